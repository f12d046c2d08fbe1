// The main menu and a style menu as a user meets them: the real program in tmux, a file as
// the printer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "e2e/at_main_menu.h"
#include "support/fakes.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kReset = bytes({27, 64});

constexpr std::array<std::string_view, 13> kEmphasizedMenu{"(A)  Emphasized Writing",
                                                           "(B)  Emphasized NLQ Writing",
                                                           "(C)  Emphasized Elite",
                                                           "(D)  Emphasized Elite NLQ",
                                                           "(E)  Emphasized Enlarged",
                                                           "(F)  Emphasized Enlarged NLQ",
                                                           "(G)  Emphasized Enlarged Italic",
                                                           "(H)  Emphasized Enlarged Italic NLQ",
                                                           "(I)  Emphasized Italic",
                                                           "(J)  Emphasized Italic NLQ",
                                                           "(K)  Emphasized Pica",
                                                           "(L)  Emphasized Pica NLQ",
                                                           "(X)  Exit this menu"};

Rows emphasized_menu_screen() {
  Rows rows = banner_screen();
  for (std::size_t i = 0; i < kEmphasizedMenu.size(); ++i) {
    rows[7 + i] = at_column(28, kEmphasizedMenu[i]);
  }
  rows[23] = at_column(25, "Press the number of menu wanted:");
  return rows;
}

// At the main menu, with a wait for what reaches the printer.
class MenusTest : public AtMainMenu {
 protected:
  // The printer file once it holds `size` bytes or more (what it holds by the deadline).
  std::string printed(std::size_t size) const {
    std::string bytes;
    wait_until([&] { return (bytes = read_file(printer)).size() >= size; });
    return bytes;
  }
};

TEST_F(MenusTest, StartsWithResetAndDrawsTheMainMenuInItsColours) {
  EXPECT_EQ(read_file(printer), kReset);

  const StyledScreen screen = session.styled_screen();
  EXPECT_TRUE(shows_banner(screen));
  const Rows menu = main_menu_screen();
  for (int row = 8; row <= 17; ++row) {
    EXPECT_TRUE(screen.shows({row, 27}, menu[row - 1].substr(26), 14)) << "row " << row;
  }
  EXPECT_TRUE(screen.shows({21, 25}, "Press the number of menu wanted: ", 1));
  EXPECT_EQ(session.cursor(), kMainMenuCursor);
}

// Keys that choose nothing are read and dropped; "i" and "I" reset the printer again. The keys
// are taken in order, so once the last Reset has arrived the others have all been handled.
TEST_F(MenusTest, ResetKeysResendResetAndOtherKeysSendNothing) {
  const StyledScreen before = session.styled_screen();

  session.send_keys({"Escape", "Up", "7", "C-c", "i", "F1", "Enter", "I"});

  EXPECT_EQ(printed(3 * kReset.size()), kReset + kReset + kReset);
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  EXPECT_TRUE(session.wait_for_cursor(kMainMenuCursor));
  EXPECT_EQ(session.styled_screen(), before);
}

// Answers a terminal sends (colours, a cursor style) are no keys: read as keys, their letters
// would open menus and select styles. The Reset after them shows they have all been read.
TEST_F(MenusTest, TerminalReportsAmongTheKeysSendNothing) {
  session.send_literal("\x1b]11;rgb:cccc/dddd/eeee\x07\x1bP1$r2 q\x1b\\");
  session.send_literal("\x1b]10;rgb:bbbb/aaaa/cccc\x1b\\");
  session.send_keys({"i"});

  EXPECT_EQ(printed(2 * kReset.size()), kReset + kReset);
  EXPECT_TRUE(session.wait_for_screen(main_menu_screen()));
}

TEST_F(MenusTest, StyleSelectionSendsItsSequenceAndReturnsToTheMainMenu) {
  session.send_keys({"c"});
  ASSERT_TRUE(session.wait_for_screen(emphasized_menu_screen()));
  EXPECT_TRUE(session.wait_for_cursor({24, 58}));

  session.send_keys({"b"});

  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  EXPECT_TRUE(session.wait_for_cursor(kMainMenuCursor));
  EXPECT_EQ(read_file(printer), kReset + bytes({27, 69, 27, 120, 1}));
}

}  // namespace
}  // namespace quorvadel::test
