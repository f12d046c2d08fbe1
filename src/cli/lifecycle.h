#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/break_notice.h"
#include "console/console.h"
#include "printer/printer_channel.h"
#include "printer/printer_port.h"
#include "console/screen.h"
#include "posix/waiter.h"

namespace quorvadel::cli {

// The frame around the menu program: start-up, the normal end, the error end and the ends by
// signal, each through the same closing steps, so the user's terminal is always given back.
class Lifecycle {
 public:
  using Program = std::function<void(console::Console&, printer::PrinterChannel&)>;
  // Opens the printer port; it may wait through the waiter it is given.
  using PortFactory = std::function<std::unique_ptr<printer::PrinterPort>(posix::Waiter&)>;

  Lifecycle(std::string printer_name, PortFactory open_port)
      : printer_name_(std::move(printer_name)), open_port_(std::move(open_port)) {}

  // Starts, runs the program from its restart step, ends; returns the exit status: 0 for a
  // normal end, the error number for an error end, 128 + N after signal N.
  int run(const Program& program);

 private:
  std::string printer_name_;
  PortFactory open_port_;
  console::BreakNotice break_notice_;
  console::Screen screen_;
};

}  // namespace quorvadel::cli
