#include <cstdio>
#include <exception>
#include <span>

#include "app/menu_program.h"
#include "cli/lifecycle.h"
#include "cli/options.h"
#include "posix/printer_list.h"
#include "posix/printer_targets.h"

using namespace quorvadel;

int main(int argc, char** argv) {
  const cli::CommandLine command_line =
      cli::parse_command_line(std::span<const char* const>(argv + 1, argv + argc));
  switch (command_line.action) {
    case cli::CommandLineAction::kShowHelp:
    case cli::CommandLineAction::kShowVersion:
      std::fputs(command_line.message.c_str(), stdout);
      return 0;
    case cli::CommandLineAction::kUsageError:
      std::fputs(command_line.message.c_str(), stderr);
      return cli::kUsageExitStatus;
    case cli::CommandLineAction::kListPrinters:
      std::fputs(posix::printer_listing(command_line.options.timeout).c_str(), stdout);
      return 0;
    case cli::CommandLineAction::kRun:
      break;
  }

  const cli::Options& options = command_line.options;
  const std::string target = options.printer.empty() ? posix::default_printer_target() : options.printer;
  cli::Lifecycle lifecycle(target, [&](posix::Waiter& waiter) {
    return posix::make_printer_port(target, options.timeout, waiter);
  });
  try {
    return lifecycle.run([](console::Console& console, printer::PrinterChannel& channel) {
      app::MenuProgram(console, channel).run();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvadel: %s\n", e.what());
    return 70;  // EX_SOFTWARE: the terminal has been restored on the way out
  }
}
