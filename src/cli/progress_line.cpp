#include "cli/progress_line.h"

#include <string>

namespace quorvadel::cli {

void ProgressLine::step(unsigned done, unsigned total) {
  const Clock::time_point now = now_();
  if (!next_update_) {
    next_update_ = now + kDelay;
    return;
  }
  if (now < *next_update_ || total == 0) return;
  next_update_ = now + kInterval;
  const unsigned percent = done * 100 / total;
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  line_.set_bottom_line("Printing the sample sheet: " + std::to_string(percent) + "%");
}

void ProgressLine::done() {
  next_update_.reset();
  if (!shown_percent_) return;
  shown_percent_.reset();
  line_.set_bottom_line({});
}

}  // namespace quorvadel::cli
