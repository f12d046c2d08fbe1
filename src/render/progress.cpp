#include "render/progress.h"

#include <cstdio>

namespace quorvadel::render {

Progress::Progress(std::optional<std::uint64_t> input_size, Write write, Now now)
    : input_size_(input_size),
      write_(std::move(write)),
      now_(std::move(now)),
      next_update_(now_() + kDelay) {}

void Progress::update(int page, std::uint64_t read) {
  const Clock::time_point now = now_();
  if (now < next_update_) return;
  next_update_ = now + kInterval;
  const std::string line = text(page, read);
  if (line == shown_) return;
  // The new line covers the old one: it is never shorter, as its figures only grow.
  write_("\r" + line);
  shown_ = line;
}

void Progress::clear() {
  if (shown_.empty()) return;
  write_(eraser());
  shown_.clear();
}

std::string Progress::eraser() const {
  if (shown_.empty()) return {};
  // Appended, not joined with +, which GCC 12 at -O3 takes for an overlapping copy.
  std::string blank = "\r";
  blank.append(shown_.size(), ' ').append("\r");
  return blank;
}

std::string Progress::text(int page, std::uint64_t read) const {
  char figures[64];
  if (input_size_ && *input_size_ > 0) {
    const auto percent = static_cast<unsigned>(read * 100 / *input_size_);
    std::snprintf(figures, sizeof figures, "page %d, %u%% of input", page, percent);
  } else {
    std::snprintf(figures, sizeof figures, "page %d, %.1f MB read", page,
                  static_cast<double>(read) / 1e6);
  }
  return figures;
}

}  // namespace quorvadel::render
