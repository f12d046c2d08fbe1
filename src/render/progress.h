#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvadel::render {

// A long render's progress on the terminal, one line updated in place: "page 12, 48% of input"
// (or "page 12, 3.4 MB read" when the input's size is unknown), once the render has run for
// about a second, so a short one never shows it; at most ten times a second, and only when
// the text changed; gone when the render ends, however it ends.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using Write = std::function<void(std::string_view)>;

  static constexpr std::chrono::seconds kDelay{1};
  static constexpr std::chrono::milliseconds kInterval{100};

  Progress(std::optional<std::uint64_t> input_size, Write write, Now now = Clock::now);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `page`: the sheet being drawn; `read`: the input's bytes read so far.
  void update(int page, std::uint64_t read);
  // Takes the line away, if it is shown.
  void clear();
  // What takes the shown line away (for a signal's handler to write), or empty.
  std::string eraser() const;

 private:
  std::string text(int page, std::uint64_t read) const;

  std::optional<std::uint64_t> input_size_;
  Write write_;
  Now now_;
  Clock::time_point next_update_;
  std::string shown_;
};

}  // namespace quorvadel::render
