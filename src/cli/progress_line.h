#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "app/sheet_progress.h"
#include "console/bottom_line.h"

namespace quorvadel::cli {

// The sample sheet's progress on the bottom line ("Printing the sample sheet: 41%"), once the
// sheet has been printing for about a second, so a fast printer never shows it; at most ten
// times a second, and only when the figure changed; gone at the sheet's end. The clock is read
// once a step and compared with the time of the next update, so a step costs no system call.
class ProgressLine final : public app::SheetProgress {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::chrono::seconds kDelay{1};
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit ProgressLine(console::BottomLine& line, Now now = Clock::now)
      : line_(line), now_(std::move(now)) {}

  void step(unsigned done, unsigned total) override;
  void done() override;

 private:
  console::BottomLine& line_;
  Now now_;
  std::optional<Clock::time_point> next_update_;  // none before the sheet's first step
  std::optional<unsigned> shown_percent_;         // none while the line is not shown
};

}  // namespace quorvadel::cli
