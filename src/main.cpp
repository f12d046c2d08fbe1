/*
 * Either prints the message the command line calls for and exits, or runs the menu program. For a
 * run it settles the printer target, then gives it to a Lifecycle with a callback that makes the
 * port. The lifecycle passes the console and channel to the menu program, and its result is the
 * exit status.
 */
#include <cstdio>
#include <exception>
#include <span>

#include "app/menu_program.h"
#include "io/lifecycle.h"
#include "io/options.h"
#include "io/printer_targets.h"

using namespace quorvadel;

int main(int argc, char** argv) {
  const io::CommandLine command_line =
      io::parse_command_line(std::span<const char* const>(argv + 1, argv + argc));
  switch (command_line.action) {
    case io::CommandLineAction::kShowHelp:
    case io::CommandLineAction::kShowVersion:
      std::fputs(command_line.message.c_str(), stdout);
      return 0;
    case io::CommandLineAction::kUsageError:
      std::fputs(command_line.message.c_str(), stderr);
      return io::kUsageExitStatus;
    case io::CommandLineAction::kRun:
      break;
  }

  const io::Options& options = command_line.options;
  const std::string target = options.printer.empty() ? io::default_printer_target() : options.printer;
  // The callback holds target and options by reference; both are declared before the lifecycle, so
  // they outlive it.
  io::Lifecycle lifecycle(target, [&](io::Waiter& waiter) {
    return io::make_printer_port(target, options.timeout, waiter);
  });
  try {
    return lifecycle.run([](io::Console& console, io::PrinterChannel& channel) {
      app::MenuProgram(console, channel).run();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvadel: %s\n", e.what());
    return 70;  // EX_SOFTWARE: the terminal has been restored on the way out
  }
}
