// SIGTERM and SIGHUP while a printer byte waits: the command in flight gets a short grace to go
// out whole, nothing after it is sent, and the program ends by the signal, never by the printer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/pane_lines.h"
#include "support/fakes.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kReset = bytes({27, 64});
const std::string kEmphasizedOn = bytes({27, 69});
const std::string kEnlargedOn = bytes({27, 87, 1});
constexpr std::string_view kStyleMenuExit = "(X)  Exit this menu";
// Room for the Reset at start, Emphasized on and the ESC of Enlarged on.
constexpr std::size_t kRoom = 5;
constexpr auto kGrace = 2s;

struct Ending {
  std::string_view name;
  int signal;
  std::string_view timeout;  // the --timeout value, if one is given
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

// Whether `signal` still waits to be delivered to `pid` (a second one sent now would merge with
// it), from the pending masks in /proc.
bool signal_pending(pid_t pid, int signal) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  for (const std::string_view mask : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
    const std::size_t at = status.find(mask);
    if (at == std::string::npos) continue;
    const std::uint64_t bits = std::stoull(status.substr(at + mask.size(), 16), nullptr, 16);
    if (bits & (std::uint64_t{1} << (signal - 1))) return true;
  }
  return false;
}

// The program on a FIFO that takes the Reset and then stops inside Enlarged on, the second of
// the three commands of "Emphasized Enlarged NLQ" (ESC E, ESC W 1, ESC x 1).
class BlockedPrinterTest : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    std::vector<std::string> arguments{"--printer", fifo_path};
    if (!GetParam().timeout.empty()) {
      arguments.insert(arguments.end(), {"--timeout", std::string(GetParam().timeout)});
    }
    session.emplace(dir, pane_line(dir, arguments));
    ASSERT_TRUE(session->wait_for_screen(main_menu_screen()));
    session->send_keys({"c"});
    ASSERT_TRUE(session->wait_for_text(kStyleMenuExit));
    session->send_keys({"f"});
    ASSERT_TRUE(wait_until([&] { return fifo.full(); }));
  }

  // Ends the program by the signal, which must restore the terminal.
  void expect_signal_end(Clock::duration within) {
    const auto sent = Clock::now();
    EXPECT_EQ(session->wait_for_exit(), 128 + GetParam().signal);
    ended_after = Clock::now() - sent;
    EXPECT_LT(ended_after, within);
    EXPECT_EQ(session->display("#{alternate_on}"), "0");
    EXPECT_EQ(session->terminal_settings_after(), session->terminal_settings_before());
  }

  std::string cut_line() const {
    return std::string("quorvadel: ended by ") +
           (GetParam().signal == SIGTERM ? "SIGTERM" : "SIGHUP") +
           "; the printer holds half of ESC W 1: reset it before the next job\n";
  }

  TempDir dir;
  std::string fifo_path = dir.file("lp.fifo");
  TightFifo fifo{fifo_path, kRoom};
  std::optional<TmuxSession> session;
  Clock::duration ended_after{};
};

TEST_P(BlockedPrinterTest, APrinterThatNeverTakesTheRestIsLeftAfterTheGrace) {
  ASSERT_EQ(::kill(session->program_pid(), GetParam().signal), 0);

  expect_signal_end(kGrace + 1s);
  EXPECT_GE(ended_after, kGrace - 100ms);
  EXPECT_EQ(read_file(dir.file("stderr")), cut_line());
  EXPECT_EQ(fifo.read_all(), kReset + kEmphasizedOn + "\x1b");
}

TEST_P(BlockedPrinterTest, ACommandTakenInsideTheGraceGoesOutWholeAndNothingAfterIt) {
  ASSERT_EQ(::kill(session->program_pid(), GetParam().signal), 0);
  fifo.read_all();

  expect_signal_end(kGrace);
  EXPECT_EQ(read_file(dir.file("stderr")), "");
  EXPECT_EQ(fifo.read_all(), kReset + kEmphasizedOn + kEnlargedOn);
}

TEST_P(BlockedPrinterTest, ASecondSignalEndsAtOnce) {
  const pid_t program = session->program_pid();
  ASSERT_EQ(::kill(program, GetParam().signal), 0);
  ASSERT_TRUE(wait_until([&] { return !signal_pending(program, GetParam().signal); }));
  ASSERT_EQ(::kill(program, GetParam().signal), 0);

  expect_signal_end(kGrace - 500ms);
  EXPECT_EQ(read_file(dir.file("stderr")), cut_line());
  EXPECT_EQ(fifo.read_all(), kReset + kEmphasizedOn + "\x1b");
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedPrinterTest,
                         ::testing::Values(Ending{"Terminate", SIGTERM, ""},
                                           Ending{"HangUp", SIGHUP, ""},
                                           Ending{"TerminateWithALongTimeout", SIGTERM, "3000000"},
                                           Ending{"HangUpWithALongTimeout", SIGHUP, "3000000"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvadel::test
