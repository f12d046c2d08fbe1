// The ways the program ends by itself: broken printers (the report on the screen, the line on
// stderr, the error number as exit status), the end of piped keys, and usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pane_lines.h"
#include "support/fakes.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kReset = bytes({27, 64});
constexpr std::string_view kUsage = "quorvadel [--printer TARGET] [--timeout SECONDS]";

struct ErrorEnd {
  std::string_view report;  // the line on the screen
  int status;
  std::string_view reason;  // what stderr gives after the target
};

// The program's own screen is gone once it has ended; the report line must stand alone on the
// user's screen, stderr name the target and the reason, and the terminal be as it was.
void expect_error_end(const TmuxSession& session, const TempDir& dir, const std::string& target,
                      const ErrorEnd& end) {
  EXPECT_EQ(session.wait_for_exit(), end.status);
  EXPECT_EQ(rows_written(session), std::vector<std::string>{std::string(end.report)});
  EXPECT_EQ(read_file(dir.file("stderr")),
            "quorvadel: " + target + ": " + std::string(end.reason) + "\n");
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
}

struct PlainEnd {
  int status;
  std::string out;
  std::string err;
};

// The program with no terminal at all, in `dir`: `keys` piped into it, or stdin from /dev/null;
// stdout and stderr into files. Killed at the deadline, which shows as status 137.
PlainEnd run_without_terminal(const TempDir& dir, const std::vector<std::string>& arguments,
                              std::optional<std::string_view> keys) {
  // In `dir`, so a relative target would be made there.
  std::string line = "cd " + shell_quote(dir.path()) + " && ";
  line += keys ? "printf %s " + shell_quote(*keys) + " | exec " : "exec ";
  line += program_with(arguments);
  if (!keys) line += " </dev/null";
  line += " >" + shell_quote(dir.file("stdout")) + " 2>" + shell_quote(dir.file("stderr"));
  const std::string seconds = std::to_string(kPatience.count() / 1000);
  const int status = run_command({"timeout", "-s", "KILL", seconds, "/bin/sh", "-c", line}).status;
  return {status, read_file(dir.file("stdout")), read_file(dir.file("stderr"))};
}

// A broken printer, and what must stay open for it while the program runs.
struct Printer {
  std::string target;
  std::unique_ptr<StuckFifo> held;
};

// Device paths that no run may create.
constexpr std::array<std::string_view, 2> kMissingDevices{"/dev/quorvadel-missing-lp",
                                                          "/dev/qpc-test-nonexistent"};

Printer missing_device(const TempDir&) { return {std::string(kMissingDevices[0]), nullptr}; }
// The printer unplugged: a link left to its device, and a link to that link.
Printer dangling_link_into_dev(const TempDir& dir) {
  std::filesystem::create_symlink(kMissingDevices[1], dir.file("printer"));
  return {dir.file("printer"), nullptr};
}
Printer link_chain_into_dev(const TempDir& dir) {
  std::filesystem::create_symlink(kMissingDevices[1], dir.file("unplugged"));
  std::filesystem::create_symlink("unplugged", dir.file("printer"));
  return {dir.file("printer"), nullptr};
}
Printer full_device(const TempDir&) { return {"/dev/full", nullptr}; }
Printer fifo_without_reader(const TempDir& dir) {
  make_fifo(dir.file("lp.fifo"));
  return {dir.file("lp.fifo"), nullptr};
}
Printer fifo_never_read(const TempDir& dir) {
  make_fifo(dir.file("lp.fifo"));
  return {dir.file("lp.fifo"), std::make_unique<StuckFifo>(dir.file("lp.fifo"))};
}
Printer port_without_listener(const TempDir&) { return {refused_socket_target(), nullptr}; }

// Printers that fail the Reset at start, the program's first printer operation.
struct StartFailure {
  std::string_view name;
  Printer (*make)(const TempDir&);
  std::string_view timeout;  // the --timeout value, if one is given
  ErrorEnd end;
};

constexpr std::array kStartFailures{
    StartFailure{"MissingDevice",
                 missing_device,
                 "",
                 {"Device Unavailable at address 1A2F:0100", 68, "No such file or directory"}},
    StartFailure{"DanglingLinkIntoDev",
                 dangling_link_into_dev,
                 "",
                 {"Device Unavailable at address 1A2F:0100", 68, "No such file or directory"}},
    StartFailure{"LinkChainIntoDev",
                 link_chain_into_dev,
                 "",
                 {"Device Unavailable at address 1A2F:0100", 68, "No such file or directory"}},
    StartFailure{"FullDevice",
                 full_device,
                 "",
                 {"Out of Paper at address 1A2F:0100", 27, "No space left on device"}},
    StartFailure{"FifoWithoutReader",
                 fifo_without_reader,
                 "",
                 {"Device Unavailable at address 1A2F:0100", 68, "No such device or address"}},
    StartFailure{"FifoNeverRead",
                 fifo_never_read,
                 "0.2",
                 {"Device Timeout at address 1A2F:0100", 24, "no byte taken in 0.2 s"}},
    StartFailure{"PortWithoutListener",
                 port_without_listener,
                 "",
                 {"Device Unavailable at address 1A2F:0100", 68, "Connection refused"}},
};

void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.name; }

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

// In tmux: the report on the user's screen, the stderr line, the status. Then the same printer
// once more without a terminal, where the program's whole output stays in a file: the report
// is drawn and no menu before it.
TEST_P(StartFailureTest, EndsWithTheReportBeforeAnyMenu) {
  const StartFailure& failure = GetParam();
  TempDir dir;
  const Printer printer = failure.make(dir);
  std::vector<std::string> arguments{"--printer", printer.target};
  if (!failure.timeout.empty()) {
    arguments.insert(arguments.end(), {"--timeout", std::string(failure.timeout)});
  }
  {
    TmuxSession session(dir, pane_line(dir, arguments));
    expect_error_end(session, dir, printer.target, failure.end);
  }

  const PlainEnd plain = run_without_terminal(dir, arguments, std::nullopt);
  EXPECT_EQ(plain.status, failure.end.status);
  EXPECT_NE(plain.out.find(failure.end.report), std::string::npos);
  EXPECT_EQ(plain.out.find("Writing Menu"), std::string::npos);
  for (const std::string_view device : kMissingDevices) {
    EXPECT_FALSE(std::filesystem::exists(device)) << device;
  }
}

INSTANTIATE_TEST_SUITE_P(BrokenPrinters, StartFailureTest, ::testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailureAfterStartTest, FifoWhoseReaderHasGoneIsADeviceFault) {
  TempDir dir;
  const std::string fifo = dir.file("lp.fifo");
  make_fifo(fifo);
  FifoReader reader(fifo);
  TmuxSession session(dir, pane_line(dir, {"--printer", fifo}));
  ASSERT_EQ(reader.wait_for_bytes(kReset.size(), kPatience), kReset);
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));

  reader.close();
  session.send_keys({"i"});

  expect_error_end(session, dir, fifo, {"Device Fault at address 1A2F:0100", 25, "Broken pipe"});
}

TEST(PipedKeysTest, TheEndOfTheKeysEndsTheProgramNormally) {
  TempDir dir;
  const std::string printer = dir.file("printer.prn");

  const PlainEnd end = run_without_terminal(dir, {"--printer", printer}, "cb");

  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(read_file(printer), kReset + bytes({27, 69, 27, 120, 1}));
}

// Input that is at its end from the start: the program must end, not wait or spin.
TEST(PipedKeysTest, NoKeysAtAllEndsAfterTheReset) {
  TempDir dir;
  const std::string printer = dir.file("printer.prn");

  const PlainEnd end = run_without_terminal(dir, {"--printer", printer}, std::nullopt);

  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(read_file(printer), kReset);
}

struct UsageError {
  std::string_view name;
  std::vector<std::string> arguments;  // after --printer FILE
};

void PrintTo(const UsageError& error, std::ostream* out) { *out << error.name; }

class UsageErrorTest : public ::testing::TestWithParam<UsageError> {};

TEST_P(UsageErrorTest, OneUsageLineAndNothingElse) {
  TempDir dir;
  const std::string printer = dir.file("printer.prn");
  std::vector<std::string> arguments{"--printer", printer};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());

  const PlainEnd end = run_without_terminal(dir, arguments, std::nullopt);

  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(std::ranges::count(end.err, '\n'), 1) << end.err;
  EXPECT_TRUE(end.err.ends_with("\n")) << end.err;
  EXPECT_NE(end.err.find(kUsage), std::string::npos) << end.err;
  EXPECT_EQ(end.out, "");
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    made.push_back(entry.path().filename().string());
  }
  std::ranges::sort(made);
  EXPECT_EQ(made, (std::vector<std::string>{"stderr", "stdout"}));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageErrorTest,
                         ::testing::Values(UsageError{"UnknownOption", {"--bogus"}},
                                           UsageError{"UnknownOptionBesideHelp", {"-h", "-x"}},
                                           UsageError{"MissingValue", {"--timeout"}},
                                           UsageError{"ZeroTimeout", {"--timeout", "0"}},
                                           UsageError{"TimeoutNotANumber", {"--timeout", "abc"}},
                                           UsageError{"BlankPrinter", {"--printer", " "}},
                                           UsageError{"CupsWithoutAQueue", {"--printer", "cups:"}},
                                           UsageError{"CupsAtNoServer", {"--printer", "cups:@"}},
                                           UsageError{"IppWithoutAHost", {"--printer", "ipp://"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvadel::test
