// The progress line of a long render, on a clock the test moves.
#include "render/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvadel::render {
namespace {

using namespace std::chrono_literals;

class ProgressTest : public ::testing::Test {
 protected:
  Progress make(std::optional<std::uint64_t> size) {
    return Progress(
        size, [this](std::string_view text) { written_ += text; }, [this] { return now_; });
  }

  Progress::Clock::time_point now_{};
  std::string written_;
};

TEST_F(ProgressTest, ShownAfterASecondAtMostTenTimesASecondAndOnlyWhenChanged) {
  Progress progress = make(1000);
  progress.update(1, 100);
  now_ += 900ms;
  progress.update(2, 400);
  EXPECT_EQ(written_, "");  // a render under a second shows nothing
  now_ += 100ms;
  progress.update(3, 480);
  EXPECT_EQ(written_, "\rpage 3, 48% of input");
  now_ += 50ms;
  progress.update(4, 600);
  now_ += 50ms;
  progress.update(3, 480);  // due, but the same text
  EXPECT_EQ(written_, "\rpage 3, 48% of input");
  now_ += 100ms;
  progress.update(12, 1000);
  EXPECT_EQ(written_, "\rpage 3, 48% of input\rpage 12, 100% of input");
}

TEST_F(ProgressTest, ClearedOnceAtTheEndAndNotAtAllIfNeverShown) {
  {
    Progress progress = make(1000);
    progress.update(1, 10);
  }
  EXPECT_EQ(written_, "");
  {
    Progress progress = make(std::nullopt);
    now_ += 2s;
    progress.update(2, 3'400'000);
    progress.clear();
  }
  EXPECT_EQ(written_, "\rpage 2, 3.4 MB read\r" + std::string(19, ' ') + "\r");
}

}  // namespace
}  // namespace quorvadel::render
