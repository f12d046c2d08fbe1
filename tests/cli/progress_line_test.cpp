#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvadel::cli {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

struct RecordedLine : console::BottomLine {
  void set_bottom_line(std::string text) override { lines.push_back(std::move(text)); }
  std::vector<std::string> lines;
};

// A sheet whose steps come at the times given, with a clock that only the test moves.
struct ProgressHarness {
  ProgressHarness() : progress(line, [this] { return now; }) {}
  void step_at(Clock::duration since_start, unsigned done, unsigned total = 274) {
    now = Clock::time_point{} + since_start;
    progress.step(done, total);
  }

  Clock::time_point now{};
  RecordedLine line;
  ProgressLine progress;
};

std::string line_of(int percent) {
  return "Printing the sample sheet: " + std::to_string(percent) + "%";
}

TEST(ProgressLineTest, ShowsAfterASecondAtMostTenTimesASecondOnlyWhenTheFigureChanges) {
  ProgressHarness h;
  h.step_at(0ms, 0);
  h.step_at(999ms, 100);   // not yet a second
  h.step_at(1000ms, 112);  // 40.9%
  h.step_at(1099ms, 150);  // too soon after
  h.step_at(1100ms, 111);  // still 40%: nothing new to show
  h.step_at(1150ms, 137);  // too soon after that look
  h.step_at(1200ms, 137);
  h.progress.done();
  EXPECT_EQ(h.line.lines, (std::vector<std::string>{line_of(40), line_of(50), ""}));
}

TEST(ProgressLineTest, AFastSheetNeverShowsAndEachSheetWaitsItsOwnSecond) {
  ProgressHarness h;
  h.step_at(0ms, 0);
  h.step_at(900ms, 273);
  h.progress.done();
  EXPECT_TRUE(h.line.lines.empty()) << "nothing shown, nothing taken down";

  h.step_at(5s, 0);  // the next sheet starts its own second
  h.step_at(5s + 999ms, 137);
  h.step_at(6s, 137);
  h.progress.done();
  EXPECT_EQ(h.line.lines, (std::vector<std::string>{line_of(50), ""}));
}

}  // namespace
}  // namespace quorvadel::cli
