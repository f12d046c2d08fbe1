#include "cli/run_program.h"

#include <exception>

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

Outcome run_to_end(console::Console& console, printer::PrinterChannel& channel,
                   const Program& program) {
  try {
    channel.open();
    try {
      program(console, channel);
    } catch (const console::InputClosed&) {
      // The end of keyboard input takes the normal end.
    }
    return {};
  } catch (const RunTimeError& error) {
    console::write_report(console, error);
    return {Outcome::End::error, error.number(), console::report_line(error), error.reason()};
  } catch (const posix::TerminationRequest& request) {
    return {Outcome::End::signal, 128 + request.signal, {}, {}};
  } catch (const std::exception& failure) {
    return {Outcome::End::failure, kSoftwareFailureExitStatus, {}, failure.what()};
  }
}

}  // namespace

Outcome run_program(console::TerminalDevice& terminal, console::Screen& screen,
                    console::BreakNotice& break_notice, printer::PrinterPort& port,
                    const Program& program) {
  const TerminalGuard guard(terminal);
  printer::PrinterChannel channel(port);
  // The console's key waits first send what a spooled port holds back.
  FlushingKeySource keys(terminal, channel);
  console::Console console(screen, keys, break_notice, console::kColorTextMode);
  start_screen(console);
  Outcome outcome = run_to_end(console, channel, program);
  channel.close();
  console.hide_key_line();
  return outcome;
}

}  // namespace quorvadel::cli
