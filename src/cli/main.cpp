#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "app/menu_program.h"
#include "base/escaped.h"
#include "cli/full_screen_check.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/run_program.h"
#include "posix/end_waiter.h"
#include "posix/printer_list.h"
#include "posix/printer_targets.h"
#include "posix/signals.h"
#include "posix/standard_streams.h"
#include "posix/terminal.h"

using namespace quorvadel;

namespace {

// After the terminal has been given back: an error end's report again on the terminal's own
// screen, so it stays readable, laid out as on the program's screen (a line end before it, so
// it never joins what the shell left on the cursor's line, and a blank row after it); what the
// target said, and the reason on stderr.
void report(const cli::Outcome& outcome, const std::string& target) {
  if (!outcome.report_line.empty()) std::printf("\n%s\n\n", outcome.report_line.c_str());
  std::fflush(stdout);
  std::fputs(escaped_lines(outcome.target_output).c_str(), stderr);
  if (outcome.reason.empty()) return;
  if (outcome.end == cli::Outcome::End::failure || outcome.end == cli::Outcome::End::signal) {
    std::fprintf(stderr, "quorvadel: %s\n", escaped(outcome.reason).c_str());
  } else {
    std::fprintf(stderr, "quorvadel: %s: %s\n", escaped(target).c_str(),
                 escaped(outcome.reason).c_str());
  }
}

// The default device is not there; the CUPS default destination is named, never used, as it
// may be a printer that speaks no ESC/P.
void report_no_printer(std::chrono::duration<double> timeout, posix::Waiter& end_waiter) {
  const std::string cups_default = posix::cups_default_destination(timeout, end_waiter);
  const std::string hint =
      cups_default.empty() ? "see --help" : "the CUPS default is " + escaped(cups_default);
  std::fprintf(stderr, "quorvadel: no printer found; name one with --printer (%s)\n", hint.c_str());
}

int run(const cli::Options& options) {
  const std::string target =
      options.printer.empty() ? posix::default_printer_target().target : options.printer;
  console::Screen screen;
  console::BreakNotice break_notice;
  posix::SignalHandlers signals;
  posix::TerminalSession::Settings settings = posix::TerminalSession::settings_from_environment();
  settings.printer_name = escaped(target);
  settings.printer_timeout = options.timeout;
  posix::TerminalSession terminal(STDIN_FILENO, STDOUT_FILENO, screen, signals, break_notice,
                                  settings);
  posix::EndWaiter end_waiter(signals);
  const auto port =
      posix::make_printer_port(options.printer, options.timeout, terminal, end_waiter);
  try {
    port->prepare();
  } catch (const posix::TerminationRequest& request) {
    return 128 + request.signal;
  }
  cli::ProgressLine progress(terminal);
  const cli::Outcome outcome =
      cli::run_program(terminal, screen, break_notice, *port,
                       [&progress](console::Console& console, printer::PrinterChannel& channel) {
                         app::MenuProgram(console, channel, progress).run();
                       });
  report(outcome, target);
  if (options.printer.empty() && target.starts_with('/') &&
      outcome.end == cli::Outcome::End::error && !posix::is_character_device(target)) {
    try {
      report_no_printer(options.timeout, end_waiter);
    } catch (const posix::TerminationRequest& request) {
      return 128 + request.signal;
    }
  }
  return outcome.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  posix::open_missing_standard_streams();
  const cli::CommandLine command_line =
      cli::parse_command_line(std::span<const char* const>(argv + 1, argv + argc));
  switch (command_line.action) {
    case cli::CommandLineAction::kShowHelp:
    case cli::CommandLineAction::kShowVersion:
      std::fputs(command_line.message.c_str(), stdout);
      return 0;
    case cli::CommandLineAction::kUsageError:
      std::fputs(escaped_lines(command_line.message).c_str(), stderr);
      return cli::kUsageExitStatus;
    case cli::CommandLineAction::kListPrinters:
      std::fputs(posix::printer_listing(command_line.options.timeout).c_str(), stdout);
      return 0;
    case cli::CommandLineAction::kRun:
      break;
  }
  // Before the terminal is touched: it stays exactly as it was.
  if (const auto why = cli::why_no_full_screen(std::getenv("TERM"), ::isatty(STDOUT_FILENO) == 1)) {
    std::fputs(why->c_str(), stderr);
    return cli::kNoFullScreenExitStatus;
  }
  try {
    return run(command_line.options);
  } catch (const std::exception& failure) {
    // Only what fails before the terminal is taken over gets here.
    std::fprintf(stderr, "quorvadel: %s\n", escaped(failure.what()).c_str());
    return cli::kSoftwareFailureExitStatus;
  }
}
