#include "posix/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/terminfo_entry.h"
#include "support/tmux_session.h"

namespace quorvadel::posix {
namespace {

using test::terminfo_entry;

void put_entry(const std::string& path, const std::string& bytes) {
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The first description found counts, though a later place holds another; a name found
// nowhere, or a FIFO in its place, counts as without.
TEST(TerminfoFileTest, TheFirstDescriptionFoundSaysWhetherTheTerminalHasBce) {
  const test::TempDir first, later;
  put_entry(first.file("t/test-256color"), terminfo_entry(test::kTerminfoLegacy, 37, false));
  put_entry(later.file("t/test-256color"),
            terminfo_entry(test::kTerminfoExtendedNumbers, 44, true));
  put_entry(later.file("74/test-hex"), terminfo_entry(test::kTerminfoLegacy, 37, true));
  ::mkdir(first.file("f").c_str(), 0700);
  ASSERT_EQ(::mkfifo(first.file("f/fifo").c_str(), 0600), 0);
  const std::string dirs = later.path();
  const console::TerminfoPlaces places{first.path().c_str(), nullptr, dirs.c_str()};

  EXPECT_FALSE(terminal_has_back_color_erase("test-256color", places));
  EXPECT_TRUE(terminal_has_back_color_erase("test-256color", {nullptr, nullptr, dirs.c_str()}));
  EXPECT_TRUE(terminal_has_back_color_erase("test-hex", places));
  EXPECT_FALSE(terminal_has_back_color_erase("fifo", places));
  EXPECT_FALSE(terminal_has_back_color_erase("no-such-terminal", places));
  EXPECT_FALSE(terminal_has_back_color_erase(nullptr, places));
}

}  // namespace
}  // namespace quorvadel::posix
