#include "cli/run_program.h"

#include <string.h>

#include <exception>
#include <string>

#include "app/locations.h"
#include "base/concat.h"
#include "cli/flushing_keys.h"
#include "console/error_report.h"
#include "posix/waiter.h"

namespace quorvadel::cli {

namespace {

// Takes the terminal over for as long as it lives. Giving it back sets the start-up mode
// again and shows the cursor in its normal shape, so nothing is painted at the end.
class TerminalGuard {
 public:
  explicit TerminalGuard(console::TerminalDevice& terminal) : terminal_(terminal) {
    terminal_.start();
  }
  ~TerminalGuard() { terminal_.restore(); }
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  console::TerminalDevice& terminal_;
};

// A terminal counts as a PC display in 80-column colour text: the mode is set, which blanks
// the screen, the cursor is hidden and the screen cleared in colour 7.
void start_screen(console::Console& console) {
  console.set_mode(console::kColorTextMode);
  console.hide_cursor();
  console.clear();
}

Outcome error_end(const RunTimeError& error) {
  return {Outcome::End::error, error.number(), console::report_line(error), error.reason(), {}};
}

// A signal end that cut a command in half says so: the printer would take the next job's first
// bytes as the rest of it.
Outcome signal_end(int signal, const printer::PrinterChannel& channel) {
  std::string reason;
  if (const printer::PrinterCommand* cut = channel.cut_command()) {
    reason = concat({"ended by SIG", ::sigabbrev_np(signal), "; the printer holds half of ",
                     printer::spelled(*cut), ": reset it before the next job"});
  }
  return {Outcome::End::signal, 128 + signal, {}, reason, {}};
}

Outcome failure_end(const std::exception& failure) {
  return {Outcome::End::failure, kSoftwareFailureExitStatus, {}, failure.what(), {}};
}

// A printer error while a termination waits for the item in flight ends by the signal, which
// was the first to ask for the end.
Outcome run_to_end(console::Console& console, printer::PrinterChannel& channel,
                   const console::TerminalDevice& terminal, const Program& program) {
  try {
    channel.open();
    try {
      program(console, channel);
    } catch (const console::InputClosed&) {
      // The end of keyboard input takes the normal end.
    }
    return {};
  } catch (const RunTimeError& error) {
    if (const auto signal = terminal.held_termination()) return signal_end(*signal, channel);
    console::write_report(console, error);
    return error_end(error);
  } catch (const posix::TerminationRequest& request) {
    return signal_end(request.signal, channel);
  } catch (const std::exception& failure) {
    return failure_end(failure);
  }
}

// Once the terminal is back: at a normal end the target confirms the job, which can still make
// it an error end, and a termination signal during that wait ends the program at once. Every
// other end releases the port at once.
Outcome end_job(printer::PrinterChannel& channel, Outcome outcome) {
  if (outcome.end != Outcome::End::normal) {
    channel.close();
    return outcome;
  }
  try {
    channel.finish(app::location::kEndOfJob);
    return outcome;
  } catch (const RunTimeError& error) {
    return error_end(error);
  } catch (const posix::TerminationRequest& request) {
    channel.close();
    return signal_end(request.signal, channel);
  } catch (const std::exception& failure) {
    channel.close();
    return failure_end(failure);
  }
}

}  // namespace

Outcome run_program(console::TerminalDevice& terminal, console::Screen& screen,
                    console::BreakNotice& break_notice, printer::PrinterPort& port,
                    const Program& program) {
  printer::PrinterChannel channel(port);
  Outcome outcome;
  {
    const TerminalGuard guard(terminal);
    // The console's key waits first send what a spooled port holds back.
    FlushingKeySource keys(terminal, channel);
    console::Console console(screen, keys, break_notice, console::kColorTextMode);
    start_screen(console);
    outcome = run_to_end(console, channel, terminal, program);
  }
  outcome = end_job(channel, std::move(outcome));
  outcome.target_output = port.output();
  return outcome;
}

}  // namespace quorvadel::cli
