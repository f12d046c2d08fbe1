#include "cli/lifecycle.h"

#include <unistd.h>

#include <cstdio>

#include "cli/flushing_keys.h"
#include "console/error_report.h"
#include "posix/signals.h"
#include "posix/terminal.h"

namespace quorvadel::cli {

namespace {

// The closing steps shared by every way out; `restore_mode` at a normal end only, so an
// error report stays on the screen it was written to.
void close_frame(console::Console& console, posix::TerminalSession& terminal, std::uint8_t startup_mode,
                 bool restore_mode) {
  console.hide_key_line();
  if (restore_mode && console.mode() != startup_mode) console.set_mode(startup_mode);
  console.show_cursor(true);
  // No last frame: leaving the alternate screen gives the terminal its own screen back, so
  // anything painted now would be thrown away.
  terminal.restore();
}

}  // namespace

int Lifecycle::run(const Program& program) {
  posix::SignalHandlers signals(break_notice_);
  posix::TerminalSession terminal(STDIN_FILENO, STDOUT_FILENO, screen_, signals,
                           posix::TerminalSession::settings_from_environment());
  // A terminal counts as a PC display in 80-column colour text, not the program's text mode.
  constexpr std::uint8_t startup_mode = console::kColorTextMode;
  // The port is made before the console, whose key waits first flush it; it opens below.
  std::unique_ptr<printer::PrinterPort> port = open_port_(terminal);
  printer::PrinterChannel channel(*port);
  FlushingKeySource keys(terminal, channel);
  console::Console console(screen_, keys, break_notice_, startup_mode);
  terminal.start();
  console.set_mode(startup_mode);
  console.show_cursor(false);
  console.clear();

  try {
    channel.open();
    try {
      program(console, channel);
    } catch (const console::InputClosed&) {
      // The end of keyboard input takes the normal end.
    }
    console.end_line();
    channel.close();
    close_frame(console, terminal, startup_mode, true);
    return 0;
  } catch (const RunTimeError& error) {
    console::write_report(console, error);
    channel.close();
    close_frame(console, terminal, startup_mode, false);
    // The terminal's own screen is back: write the report there too, so it stays readable.
    terminal.write_plain(console::report_line(error) + "\n");
    if (!error.reason().empty()) {
      std::fprintf(stderr, "quorvadel: %s: %s\n", printer_name_.c_str(), error.reason().c_str());
    }
    return error.number();
  } catch (const posix::TerminationRequest& request) {
    channel.close();
    close_frame(console, terminal, startup_mode, true);
    return 128 + request.signal;
  }
}

}  // namespace quorvadel::cli
