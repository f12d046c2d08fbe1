#pragma once

#include "app/sheet_progress.h"
#include "console/console.h"
#include "printer/printer_channel.h"

namespace quorvadel::app {

// The main loop: Reset, then the main menu and its dispatch, until the exit screen's key.
// The program keeps nothing between screens; the printer holds every style chosen. The sample
// sheet tells `progress` how far it has come.
class MenuProgram {
 public:
  MenuProgram(console::Console& console, printer::PrinterChannel& channel, SheetProgress& progress)
      : console_(console), channel_(channel), progress_(progress) {}

  // Runs from the restart step; returns when the exit screen has read its key.
  void run();

 private:
  void restart();

  console::Console& console_;
  printer::PrinterChannel& channel_;
  SheetProgress& progress_;
};

}  // namespace quorvadel::app
