#include "posix/crash_restore.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvadel::posix {
namespace {

// A crash may cut a synchronized frame short: the way out ends that update first, or a
// terminal that knows the mode would hold everything after it back until its own time-out.
TEST(CrashRestoreTest, EndsAnOpenSynchronizedUpdateOnlyWhereTheTerminalSynchronizes) {
  const std::string synchronizing(leave_screen_bytes("rgb:ff/00/00", 2, true).view());
  EXPECT_TRUE(synchronizing.starts_with("\x1b[?2026l")) << synchronizing;
  EXPECT_NE(synchronizing.find("\x1b]12;rgb:ff/00/00\x1b\\"), std::string::npos);
  EXPECT_TRUE(synchronizing.ends_with("\x1b[?1049l"));

  const std::string plain(leave_screen_bytes("", std::nullopt, false).view());
  EXPECT_EQ(plain.find("2026"), std::string::npos) << plain;
  EXPECT_TRUE(plain.ends_with("\x1b[?1049l"));
}

}  // namespace
}  // namespace quorvadel::posix
