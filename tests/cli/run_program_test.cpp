#include "cli/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>
#include <string>

#include "posix/waiter.h"
#include "support/fakes.h"

namespace quorvadel::cli {
namespace {

// Scripted keys on a terminal that counts how often it is taken over and given back.
class FakeTerminal : public console::TerminalDevice {
 public:
  explicit FakeTerminal(std::string_view keys, std::string* log = nullptr)
      : keys_(keys), log_(log) {}
  void start() override { ++starts; }
  void restore() override {
    ++restores;
    if (log_) *log_ += "restore ";
  }
  std::optional<std::uint8_t> wait_key() override { return keys_.wait_key(); }
  std::optional<int> held_termination() const override { return held; }

  int starts = 0;
  int restores = 0;
  std::optional<int> held;

 private:
  test::ScriptedKeys keys_;
  std::string* log_;
};

// A port whose end is logged, and whose confirmation of the job can be scripted to fail or to
// be cut short by a termination signal.
class EndingPort : public test::ScriptedPort {
 public:
  explicit EndingPort(std::string& log) : log_(log) {}
  void close() override {
    ScriptedPort::close();
    log_ += "close ";
  }
  printer::Delivery finish() override {
    log_ += "finish ";
    if (terminated_while_waiting) throw posix::TerminationRequest{1};
    return ScriptedPort::finish();
  }
  std::string output() const override { return "request id is Q-1\n"; }

  bool terminated_while_waiting = false;

 private:
  std::string& log_;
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

// A port whose scripted failure is either its own or the end of a termination's grace.
class GraceEndingPort : public test::ScriptedPort {
 public:
  explicit GraceEndingPort(bool grace_over) : grace_over_(grace_over) {}
  printer::Delivery deliver(std::uint8_t byte) override {
    if (grace_over_ && fail_at && offered == *fail_at) throw posix::TerminationRequest{SIGHUP};
    return ScriptedPort::deliver(byte);
  }

 private:
  bool grace_over_;
};

// Once a termination has come, the signal ends the program whatever else does: a printer that
// fails in the grace, the grace running out. A command cut in half is named.
TEST(RunProgram, AnEndWhileATerminationWaitsIsTheSignals) {
  struct Case {
    const char* way_out;
    std::size_t fail_at;  // the byte of ESC x 1 that fails or is cut off
    bool grace_over;      // else the printer fails
    std::string reason;
  };
  const std::string cut =
      "ended by SIGHUP; the printer holds half of ESC x 1: reset it before "
      "the next job";
  const Case cases[] = {
      {"printer fails at the first byte", 0, false, ""},
      {"printer fails inside the command", 2, false, cut},
      {"grace over inside the command", 1, true, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way_out);
    FakeTerminal terminal("");
    terminal.held = SIGHUP;
    console::Screen screen;
    console::BreakNotice break_notice;
    GraceEndingPort port(c.grace_over);
    port.fail_at = c.fail_at;
    port.status = printer::kStatusIoError;
    const Outcome outcome = run_program(terminal, screen, break_notice, port,
                                        [](console::Console&, printer::PrinterChannel& channel) {
                                          channel.write(printer::command::kNlqOn.bytes(), kWhere);
                                        });
    EXPECT_EQ(outcome.end, Outcome::End::signal);
    EXPECT_EQ(outcome.exit_status, 128 + SIGHUP);
    EXPECT_EQ(outcome.report_line, "");
    EXPECT_EQ(outcome.reason, c.reason);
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

// The end of the job comes after the terminal is back: at a normal end the target confirms
// it, and its failure or a termination signal during that wait decides the end; every other end
// releases the port at once.
TEST(RunProgram, TheTargetConfirmsTheJobAfterTheTerminalIsBack) {
  const Program ends_normally = [](console::Console&, printer::PrinterChannel&) {};
  const Program fails = [](console::Console&, printer::PrinterChannel& channel) {
    channel.write("x", kWhere);
  };
  struct Case {
    const char* way_out;
    const Program* program;
    printer::Delivery finish_answer;
    bool terminated_while_waiting;
    std::string log;
    int exit_status;
    std::string report_line;
  };
  const Case cases[] = {
      {"confirmed", &ends_normally, {}, false, "restore finish ", 0, ""},
      {"not confirmed", &ends_normally, printer::failure(printer::kStatusTimeout, "no answer"),
       false, "restore finish ", kDeviceTimeout, "Device Timeout at address 1A2F:0150"},
      {"signal during the wait", &ends_normally, {}, true, "restore finish close ", 128 + 1, ""},
      {"error end",
       &fails,
       {},
       false,
       "restore close ",
       kDeviceFault,
       "Device Fault at address 1A2F:0042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way_out);
    std::string log;
    FakeTerminal terminal("", &log);
    EndingPort port(log);
    port.finish_answer = c.finish_answer;
    port.terminated_while_waiting = c.terminated_while_waiting;
    if (c.program == &fails) {
      port.fail_at = 0;
      port.status = printer::kStatusIoError;
    }
    console::Screen screen;
    console::BreakNotice break_notice;
    const Outcome outcome = run_program(terminal, screen, break_notice, port, *c.program);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(outcome.report_line, c.report_line);
    EXPECT_EQ(outcome.target_output, "request id is Q-1\n");
    EXPECT_EQ(terminal.restores, 1);
  }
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
  EXPECT_TRUE(port.finished);
}

}  // namespace
}  // namespace quorvadel::cli
