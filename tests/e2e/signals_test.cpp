// Signals from outside and changes of the window while the program waits at its main menu.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "e2e/at_main_menu.h"
#include "support/fakes.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kBinary = QUORVADEL_BINARY;
const std::string kReset = bytes({27, 64});
const std::string kEmphasizedNlq = bytes({27, 69, 27, 120, 1});
constexpr std::string_view kStyleMenuExit = "(X)  Exit this menu";

// The process state letter from /proc: 'T' while it is stopped.
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t after_name = stat.rfind(") ");
  return after_name == std::string::npos ? '?' : stat[after_name + 2];
}

bool rows_blank_from(const Rows& rows, std::size_t first) {
  for (std::size_t i = first; i < rows.size(); ++i) {
    if (!rows[i].empty()) return false;
  }
  return true;
}

// At the main menu, with a style selection to make first.
class AtMainMenuTest : public AtMainMenu {
 protected:
  // "c" then "b": Emphasized NLQ is sent and the main menu is back.
  void select_emphasized_nlq() {
    session.send_keys({"c"});
    ASSERT_TRUE(session.wait_for_text(kStyleMenuExit));
    session.send_keys({"b"});
    ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
    ASSERT_TRUE(wait_until([&] { return read_file(printer) == kReset + kEmphasizedNlq; }));
  }
};

// The break reads as a key that chooses nothing. A key sent after it is read after it, so once
// that key's screen is up the break has been dealt with.
TEST_F(AtMainMenuTest, BreakRedrawsTheMenuAndSendsNothing) {
  ASSERT_EQ(::kill(session.program_pid(), SIGINT), 0);
  session.send_keys({"c"});

  ASSERT_TRUE(session.wait_for_text(kStyleMenuExit));
  EXPECT_EQ(read_file(printer), kReset);
}

TEST_F(AtMainMenuTest, TooSmallWindowShowsANoticeUntilItIsLargeEnough) {
  tmux_at(session, {"resize-window", "-x", "70", "-y", "20"});

  // One line that names the size there is and the size needed, on an otherwise blank screen.
  Rows shown;
  EXPECT_TRUE(wait_until([&] {
    shown = session.screen();
    return shown[0].find("80x24") != std::string::npos &&
           shown[0].find("70x20") != std::string::npos && rows_blank_from(shown, 1);
  })) << shown[0];

  tmux_at(session, {"resize-window", "-x", "80", "-y", "25"});
  EXPECT_TRUE(session.wait_for_screen(main_menu_screen()));
  EXPECT_TRUE(session.wait_for_cursor(kMainMenuCursor));
}

class EndingSignalTest : public AtMainMenuTest, public ::testing::WithParamInterface<int> {};

// After a selection the printer line is open; the end must not close it, nor send anything.
TEST_P(EndingSignalTest, EndsWithTheTerminalAsItWasAndNothingSent) {
  select_emphasized_nlq();

  ASSERT_EQ(::kill(session.program_pid(), GetParam()), 0);

  EXPECT_EQ(session.wait_for_exit(), 128 + GetParam());
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  EXPECT_FALSE(session.terminal_settings_before().empty());
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  EXPECT_EQ(read_file(printer), kReset + kEmphasizedNlq);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "Terminate" : "HangUp");
                         });

// A stop takes effect only under a shell with job control: in a process group without one (as
// a pane's own command is) the system drops it. Such a shell takes the terminal back while the
// program is stopped, so its "fg" continues it; a bare SIGCONT would leave the program in the
// background, where its first terminal call stops it again.
TEST(SuspendTest, StopLeavesTheScreenAndContinueBringsTheMenuBack) {
  TempDir dir;
  const std::string pid_file = dir.file("program.pid");
  const std::string script = dir.file("suspended.sh");
  std::ofstream(script) << "echo $$ > " << shell_quote(pid_file) << "\nexec "
                        << shell_quote(kBinary) << " --printer "
                        << shell_quote(dir.file("printer.prn")) << "\n";
  TmuxSession shell(dir, "sh -i");
  shell.send_literal("sh " + shell_quote(script));
  shell.send_keys({"Enter"});
  ASSERT_TRUE(shell.wait_for_screen(main_menu_screen()));
  ASSERT_TRUE(wait_until([&] { return read_file(pid_file).ends_with("\n"); }));
  const pid_t program = std::stoi(read_file(pid_file));
  ASSERT_GT(program, 1);

  ASSERT_EQ(::kill(program, SIGTSTP), 0);
  EXPECT_TRUE(wait_until(
      [&] { return process_state(program) == 'T' && shell.display("#{alternate_on}") == "0"; }));

  shell.send_literal("fg");
  shell.send_keys({"Enter"});
  EXPECT_TRUE(shell.wait_for_screen(main_menu_screen()));
  EXPECT_TRUE(shell.wait_for_cursor(kMainMenuCursor));
  // Raw mode is back: a single key is taken without Enter.
  shell.send_keys({"c"});
  EXPECT_TRUE(shell.wait_for_text(kStyleMenuExit));
}

}  // namespace
}  // namespace quorvadel::test
