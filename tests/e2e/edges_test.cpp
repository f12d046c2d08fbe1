// The program at its edges on a terminal: what the screen says while the printer keeps it
// waiting, what it leaves for the shell after it, and standard streams or system calls that
// fail it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fakes.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

using namespace std::chrono_literals;

const std::string kBinary = QUORVADEL_BINARY;
const std::string kReset = bytes({27, 64});

std::string program_with(const std::vector<std::string>& arguments) {
  std::string line = shell_quote(kBinary);
  for (const std::string& argument : arguments) line += " " + shell_quote(argument);
  return line;
}

// The notice as the bottom row shows it: cut at the terminal's width, trailing blanks cut.
std::string waiting_notice(const std::string& target, std::string_view timeout) {
  std::string notice = "Waiting for the printer " + target + " to take a byte (gives up after " +
                       std::string(timeout) + ")...";
  notice.resize(std::min<std::size_t>(notice.size(), TmuxSession::kColumns));
  notice.erase(notice.find_last_not_of(' ') + 1);
  return notice;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The index of the last row that holds `text`; -1 when none does.
int last_row_with(const Rows& rows, std::string_view text) {
  for (int row = static_cast<int>(rows.size()) - 1; row >= 0; --row) {
    if (rows[static_cast<std::size_t>(row)].find(text) != std::string::npos) return row;
  }
  return -1;
}

// An interactive shell in tmux, for what the program leaves behind for the shell after it.
class UnderAShell : public ::testing::Test {
 protected:
  // Types the shell line and Enter.
  void run(const std::string& line) {
    shell.send_literal(line);
    shell.send_keys({"Enter"});
  }
  // Once the shell has printed `marker` the line before it has ended.
  Rows after_marker(const std::string& marker) {
    EXPECT_TRUE(wait_until([&] { return last_row_with(shell.screen(), marker) >= 0; }));
    return shell.screen();
  }

  // After `before` on the shell's line, the program on a FIFO printer that goes away once
  // the Reset is out, so "i" ends it with a Device Fault; the rows once the shell has printed
  // its status.
  void end_with_a_device_fault(const std::string& before, Rows& rows) {
    const std::string fifo = dir.file("lp.fifo");
    make_fifo(fifo);
    FifoReader reader(fifo);
    run(before + program_with({"--printer", fifo}) + " 2>/dev/null; echo ended $?");
    ASSERT_EQ(reader.wait_for_bytes(kReset.size(), kPatience), kReset);
    ASSERT_TRUE(shell.wait_for_text("Press the number of menu wanted"));
    reader.close();
    shell.send_keys({"i"});
    rows = after_marker("ended 25");
  }

  TempDir dir;
  TmuxSession shell{dir, "sh -i"};
};

// A time-out of 25 days and more, longer than one poll() can wait, waits too: the program
// waits on and says so on the bottom row, outside the cell model, so the screens the model
// holds come back exact once the printer takes the byte.
TEST(WaitingNoticeTest, ShowsAfterASecondOnTheBottomRowUntilTheByteIsTaken) {
  TempDir dir;
  const std::string fifo = dir.file("lp.fifo");
  make_fifo(fifo);
  StuckFifo stuck(fifo);
  const auto started = std::chrono::steady_clock::now();
  TmuxSession session(dir, program_with({"--printer", fifo, "--timeout", "2200000"}));

  Rows shown;
  ASSERT_TRUE(wait_until([&] {
    shown = session.screen();
    return shown.size() == TmuxSession::kRows && shown.back() == waiting_notice(fifo, "2200000 s");
  })) << (shown.empty() ? "" : shown.back());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_TRUE(alive(session.program_pid()));

  const std::string& received = stuck.reader().wait_for_bytes(stuck.held() + 2, kPatience);
  EXPECT_EQ(received.substr(stuck.held()), kReset);
  EXPECT_TRUE(session.wait_for_screen(main_menu_screen()));
  EXPECT_TRUE(session.wait_for_cursor(kMainMenuCursor));
}

Rows sheet_notice_screen() {
  Rows rows = banner_screen();
  rows[12] = at_column(20, "I am now printing all the printing options");
  return rows;
}

// N of "Printing the sample sheet: N%"; -1 for any other text.
int progress_figure(std::string_view row) {
  constexpr std::string_view kProgress = "Printing the sample sheet: ";
  if (!row.starts_with(kProgress) || !row.ends_with('%')) return -1;
  const std::string_view digits = row.substr(kProgress.size(), row.size() - kProgress.size() - 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  return std::stoi(std::string(digits));
}

// A printer that takes about 20 bytes every 20 ms or so, so the sheet takes seconds:
// from about a second on the bottom row says how far it has come, counting up, over the
// model's exact screen, and once the sheet has ended the main menu comes back whole.
TEST(ProgressLineTest, OnASlowPrinterCountsUpOnTheBottomRowUntilTheSheetEnds) {
  TempDir dir;
  const std::string fifo = dir.file("lp.fifo");
  DrippingFifo printer(fifo);
  TmuxSession session(dir, program_with({"--printer", fifo}));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  const Rows notice = sheet_notice_screen();
  const PinnedApart apart(session.program_pid());
  printer.drip();
  session.send_keys({"h"});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(session.wait_for_screen(notice));

  std::vector<int> figures;  // each figure shown, as it first appeared
  std::optional<std::chrono::steady_clock::duration> first_shown;
  Rows rows;
  while ((rows = session.screen()) != main_menu_screen() &&
         std::chrono::steady_clock::now() < started + 60s) {
    ASSERT_EQ(rows.size(), TmuxSession::kRows);
    if (!rows.back().empty()) {
      const int figure = progress_figure(rows.back());
      ASSERT_GE(figure, 0) << rows.back();
      if (!first_shown) first_shown = std::chrono::steady_clock::now() - started;
      if (figures.empty() || figure != figures.back()) {
        EXPECT_TRUE(figures.empty() || figure > figures.back())
            << figure << " after " << figures.back();
        figures.push_back(figure);
      }
      EXPECT_EQ(Rows(rows.begin(), rows.end() - 1), Rows(notice.begin(), notice.end() - 1));
    }
    printer.drip();
    ::poll(nullptr, 0, 20);  // the printer's pace
  }
  EXPECT_EQ(rows, main_menu_screen()) << "the bottom row is blank again after the sheet";
  ASSERT_TRUE(first_shown);
  EXPECT_GE(*first_shown, 1s);
  EXPECT_GE(figures.size(), 2U) << "shown: " << ::testing::PrintToString(figures);
}

// Keys typed while the printer holds the start back are the program's; after it they are
// discarded, never read by the shell as a command line.
TEST_F(UnderAShell, KeysTypedForTheProgramNeverReachTheShell) {
  const std::string fifo = dir.file("lp.fifo");
  make_fifo(fifo);
  StuckFifo stuck(fifo);
  run(program_with({"--printer", fifo, "--timeout", "3"}) + " 2>/dev/null; echo ended $?");
  ASSERT_TRUE(shell.wait_for_text(waiting_notice(fifo, "3 s")));
  shell.send_literal("zzqq");

  after_marker("ended 24");
  run("echo after");
  const Rows rows = after_marker("after");
  EXPECT_EQ(last_row_with(rows, "zzqq"), -1);
  EXPECT_GE(last_row_with(rows, "Device Timeout at address 1A2F:0100"), 0);
}

// Without an alternate screen the program's own screen stays where it was, the cursor where
// the menu left it; the report line written after the end must still start a line of its own.
TEST_F(UnderAShell, WithoutAnAlternateScreenTheReportLineStartsAFreshLine) {
  ASSERT_EQ(tmux_at(shell, {"set-option", "-g", "alternate-screen", "off"}).status, 0);
  Rows rows;
  ASSERT_NO_FATAL_FAILURE(end_with_a_device_fault("", rows));
  const int ended = last_row_with(rows, "ended 25");
  ASSERT_GT(ended, 1);
  EXPECT_EQ(rows[static_cast<std::size_t>(ended - 2)], "Device Fault at address 1A2F:0100");
  EXPECT_EQ(rows[static_cast<std::size_t>(ended - 1)], "");
}

// A shell that left text on the cursor's line (a prompt without a line end): the report
// written again after the restore stands on a line of its own, a blank row after it.
TEST_F(UnderAShell, TheReportAfterTheRestoreStandsOnItsOwnLine) {
  Rows rows;
  ASSERT_NO_FATAL_FAILURE(end_with_a_device_fault("printf 'left over'; ", rows));
  const int ended = last_row_with(rows, "ended 25");
  ASSERT_GT(ended, 2);
  const auto row = [&](int index) { return rows[static_cast<std::size_t>(index)]; };
  EXPECT_TRUE(row(ended - 3).ends_with("left over")) << row(ended - 3);
  EXPECT_EQ(row(ended - 2), "Device Fault at address 1A2F:0100");
  EXPECT_EQ(row(ended - 1), "");
}

struct MissingStream {
  std::string_view name;
  std::string_view redirections;
};

constexpr std::array kMissingStreams{
    MissingStream{"Input", "<&- >/dev/null"},
    MissingStream{"Output", "</dev/null >&-"},
    MissingStream{"Error", "</dev/null >/dev/null 2>&-"},
};

void PrintTo(const MissingStream& stream, std::ostream* out) { *out << stream.name; }

class MissingStreamTest : public ::testing::TestWithParam<MissingStream> {};

// No descriptor of the program's own may take a missing stream's place: the signal pipe as
// standard input would be waited on for ever.
TEST_P(MissingStreamTest, EndsNormallyAfterTheReset) {
  TempDir dir;
  const std::string printer = dir.file("printer.prn");
  const std::string line =
      "exec " + program_with({"--printer", printer}) + " " + std::string(GetParam().redirections);
  const std::string seconds = std::to_string(kPatience.count() / 1000);
  EXPECT_EQ(run_command({"timeout", "-s", "KILL", seconds, "/bin/sh", "-c", line}).status, 0);
  EXPECT_EQ(read_file(printer), kReset);
}

INSTANTIATE_TEST_SUITE_P(StandardStreams, MissingStreamTest, ::testing::ValuesIn(kMissingStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// A poll() that fails (here: more descriptors watched than the process may have) ends the
// program with the reason, the terminal given back; it is not tried again for ever.
TEST(PollFailureTest, EndsTheProgramWithTheReason) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' run-time needs descriptors of its own to check the program";
#endif
  TempDir dir;
  const std::string printer = dir.file("printer.prn");
  TmuxSession session(
      dir, program_with({"--printer", printer}) + " 2>" + shell_quote(dir.file("stderr")));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  const rlimit one_descriptor{1, 1};
  ASSERT_EQ(::prlimit(session.program_pid(), RLIMIT_NOFILE, &one_descriptor, nullptr), 0);

  session.send_keys({"c"});

  EXPECT_EQ(session.wait_for_exit(), 70);
  EXPECT_EQ(read_file(dir.file("stderr")), "quorvadel: poll: Invalid argument\n");
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
}

}  // namespace
}  // namespace quorvadel::test
