#include "cli/run_program.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "posix/waiter.h"
#include "support/fakes.h"

namespace quorvadel::cli {
namespace {

// Scripted keys on a terminal that counts how often it is taken over and given back.
class FakeTerminal : public console::TerminalDevice {
 public:
  explicit FakeTerminal(std::string_view keys) : keys_(keys) {}
  void start() override { ++starts; }
  void restore() override { ++restores; }
  std::optional<std::uint8_t> wait_key() override { return keys_.wait_key(); }

  int starts = 0;
  int restores = 0;

 private:
  test::ScriptedKeys keys_;
};

struct Ended {
  Outcome outcome;
  int starts = 0;
  int restores = 0;
  std::string printed;
};

Ended run_with(const Program& program, test::ScriptedPort port = {}) {
  FakeTerminal terminal("");
  console::Screen screen;
  console::BreakNotice break_notice;
  Ended run;
  run.outcome = run_program(terminal, screen, break_notice, port, program);
  run.starts = terminal.starts;
  run.restores = terminal.restores;
  run.printed = port.received;
  return run;
}

constexpr ErrorLocation kWhere = statement_at(0x0042);

TEST(RunProgram, EveryWayOutGivesTheTerminalBackOnceWithItsOutcome) {
  struct Case {
    const char* way_out;
    Program program;
    Outcome::End end;
    int exit_status;
    std::string report_line;
    std::string reason;
  };
  const Case cases[] = {
      {"normal end", [](console::Console&, printer::PrinterChannel&) {}, Outcome::End::normal, 0,
       "", ""},
      {"end of keyboard input",
       [](console::Console& console, printer::PrinterChannel&) { console.read_key(); },
       Outcome::End::normal, 0, "", ""},
      {"printer error",
       [](console::Console&, printer::PrinterChannel& channel) { channel.write("x", kWhere); },
       Outcome::End::error, kDeviceFault, "Device Fault at address 1A2F:0042", "scripted failure"},
      {"termination signal",
       [](console::Console&, printer::PrinterChannel&) { throw posix::TerminationRequest{15}; },
       Outcome::End::signal, 128 + 15, "", ""},
      {"unexpected exception",
       [](console::Console&, printer::PrinterChannel&) { throw std::logic_error("broken"); },
       Outcome::End::failure, kSoftwareFailureExitStatus, "", "broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way_out);
    test::ScriptedPort port;
    if (c.end == Outcome::End::error) {
      port.fail_at = 0;
      port.status = printer::kStatusIoError;
    }
    const Ended run = run_with(c.program, port);
    EXPECT_EQ(run.outcome.end, c.end);
    EXPECT_EQ(run.outcome.exit_status, c.exit_status);
    EXPECT_EQ(run.outcome.report_line, c.report_line);
    EXPECT_EQ(run.outcome.reason, c.reason);
    EXPECT_EQ(run.starts, 1);
    EXPECT_EQ(run.restores, 1);
  }
}

TEST(RunProgram, AnAbsentPrinterEndsAtTheFirstWriteWithDeviceUnavailable) {
  test::ScriptedPort port;
  port.present = false;
  const Ended run = run_with(
      [](console::Console&, printer::PrinterChannel& channel) { channel.write("\x1b@", kWhere); },
      port);
  EXPECT_EQ(run.outcome.exit_status, kDeviceUnavailable);
  EXPECT_EQ(run.outcome.report_line, "Device Unavailable at address 1A2F:0042");
  EXPECT_EQ(run.printed, "");
}

TEST(RunProgram, TheScreenIsLeftAsTheLastPaintShowedIt) {
  // After an error end the report stands on the model; at every end nothing changes the model
  // once the program has stopped, so no paint is due when the terminal is given back.
  FakeTerminal terminal("");
  console::Screen screen;
  console::BreakNotice break_notice;
  test::ScriptedPort port;
  std::uint64_t revision_when_program_ended = 0;
  run_program(terminal, screen, break_notice, port,
              [&](console::Console& console, printer::PrinterChannel&) {
                console.write("bye");
                revision_when_program_ended = screen.revision;
              });
  EXPECT_EQ(screen.revision, revision_when_program_ended);
  EXPECT_TRUE(port.closed);
}

}  // namespace
}  // namespace quorvadel::cli
