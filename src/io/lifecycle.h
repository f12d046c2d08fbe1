#pragma once

#include <functional>
#include <memory>
#include <string>

#include "io/break_notice.h"
#include "io/console.h"
#include "io/printer_channel.h"
#include "io/printer_port.h"
#include "io/screen.h"
#include "io/waiter.h"

namespace quorvadel::io {

// The frame around the menu program: start-up, the normal end, the error end and the ends by
// signal, each through the same closing steps, so the user's terminal is always given back.
class Lifecycle {
 public:
  using Program = std::function<void(Console&, PrinterChannel&)>;
  // Opens the printer port; it may wait through the waiter it is given.
  using PortFactory = std::function<std::unique_ptr<PrinterPort>(Waiter&)>;

  Lifecycle(std::string printer_name, PortFactory open_port)
      : printer_name_(std::move(printer_name)), open_port_(std::move(open_port)) {}

  // Starts, runs the program from its restart step, ends; returns the exit status: 0 for a
  // normal end, the error number for an error end, 128 + N after signal N.
  int run(const Program& program);

 private:
  std::string printer_name_;
  PortFactory open_port_;
  BreakNotice break_notice_;
  Screen screen_;
};

}  // namespace quorvadel::io
