// The closing screen and the way out: nothing more reaches the printer, any key or the break
// signal ends the program normally, and the user's terminal is left as it was found.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "e2e/at_main_menu.h"
#include "support/fakes.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kReset = bytes({27, 64});

// The closing screen but its two address rows, which are free text (see is_address_row).
Rows exit_screen_without_address() {
  Rows rows = banner_screen();
  rows[9] = at_column(18, "Thank you.  For using Quorvadel Printer Control");
  rows[10] = at_column(21, "This program was made 3-20-1987 at 3:05 pm");
  rows[11] = at_column(23, "              by Brindlecot");
  rows[15] = at_column(23, "Please send donations or comments to:");
  rows[18] = at_column(23, "            Brindlecot");
  return rows;
}

// An address row: from column 23 eight spaces, then the text.
bool is_address_row(std::string_view row) {
  return row.size() > 30 && row.find_first_not_of(' ') == 30;
}

bool shows_exit_screen(Rows rows) {
  if (!is_address_row(rows[19]) || !is_address_row(rows[20])) return false;
  rows[19].clear();
  rows[20].clear();
  return rows == exit_screen_without_address();
}

// At the main menu, with a way to the closing screen.
class ExitTest : public AtMainMenu {
 protected:
  // "x" at the main menu; true once the closing screen stands, waiting for its key.
  bool open_exit_screen() {
    session.send_keys({"x"});
    return wait_until([&] {
      return session.cursor() == Position{24, 1} && shows_exit_screen(session.screen());
    });
  }
};

TEST_F(ExitTest, AfterSelectionsTheClosingScreenSendsNothingAndAnyLetterEnds) {
  // Emphasized NLQ, then Italic Elite NLQ: the styles the user leaves on the printer.
  session.send_keys({"c", "b", "e", "d"});
  const std::string chosen = kReset + bytes({27, 69, 27, 120, 1, 27, 52, 27, 77, 27, 120, 1});
  ASSERT_TRUE(wait_until([&] { return read_file(printer) == chosen; }));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));

  ASSERT_TRUE(open_exit_screen()) << ::testing::PrintToString(session.screen());
  const StyledScreen screen = session.styled_screen();
  EXPECT_TRUE(shows_banner(screen));
  const Rows rows = session.screen();
  for (const auto& [where, color] : {std::pair{Position{10, 18}, 14},
                                     {{11, 21}, 2},
                                     {{12, 23}, 3},
                                     {{16, 23}, 1},
                                     {{19, 23}, 14},
                                     {{20, 23}, 14},
                                     {{21, 23}, 14}}) {
    EXPECT_TRUE(screen.shows(where, rows[where.row - 1].substr(where.column - 1), color))
        << "row " << where.row;
  }

  // A letter that the main menu would take ends the program instead.
  session.send_keys({"A"});
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(read_file(printer), chosen);
}

// The ways to leave the closing screen that are not plain letters.
struct ClosingKey {
  std::string_view name;
  void (*press)(TmuxSession&);
};

void PrintTo(const ClosingKey& key, std::ostream* out) { *out << key.name; }

class ClosingKeyTest : public ExitTest, public ::testing::WithParamInterface<ClosingKey> {};

TEST_P(ClosingKeyTest, EndsNormallyAndRestoresTheTerminal) {
  ASSERT_TRUE(open_exit_screen());

  GetParam().press(session);

  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(read_file(printer), kReset);
  EXPECT_EQ(session.display("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  EXPECT_FALSE(session.terminal_settings_before().empty());
}

INSTANTIATE_TEST_SUITE_P(
    , ClosingKeyTest,
    ::testing::Values(
        // Escape alone only counts once no more bytes have followed it.
        ClosingKey{"Escape", [](TmuxSession& s) { s.send_keys({"Escape"}); }},
        ClosingKey{"Break", [](TmuxSession& s) { ASSERT_EQ(::kill(s.program_pid(), SIGINT), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvadel::test
