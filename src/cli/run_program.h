#pragma once

#include <functional>
#include <string>

#include "console/break_notice.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/terminal_device.h"
#include "printer/printer_channel.h"
#include "printer/printer_port.h"

namespace quorvadel::cli {

// EX_SOFTWARE: an unexpected failure of the program itself.
inline constexpr int kSoftwareFailureExitStatus = 70;

// How a run ended, for main to turn into output and the exit status.
struct Outcome {
  enum class End { normal, error, signal, failure };
  End end = End::normal;
  int exit_status = 0;  // 0, the error number, 128 + N after signal N, or 70
  // An error end's report ("Device Fault at address 1A2F:2041"), to be written again on the
  // terminal's own screen.
  std::string report_line;
  // The system's reason behind a printer error ("Permission denied"), what failed, or after a
  // signal the command it cut in half.
  std::string reason;
  // What the printer target itself said (a print command's output), to be shown on stderr.
  std::string target_output;
};

using Program = std::function<void(console::Console&, printer::PrinterChannel&)>;

// The frame around the menu program: start-up on `terminal` and `port`, the program from its
// restart step, then the end it takes. The terminal is given back once on every way out, an
// unexpected exception included, and before the port is released: at a normal end the
// target's confirmation of the job may take a while, and its failure is an error end.
Outcome run_program(console::TerminalDevice& terminal, console::Screen& screen,
                    console::BreakNotice& break_notice, printer::PrinterPort& port,
                    const Program& program);

}  // namespace quorvadel::cli
