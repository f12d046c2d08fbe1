#pragma once

#include "io/console.h"
#include "io/printer_channel.h"

namespace quorvadel::app {

// The main loop: Reset, then the main menu and its dispatch, until the exit screen's key.
// The program keeps nothing between screens; the printer holds every style chosen.
class MenuProgram {
 public:
  MenuProgram(io::Console& console, io::PrinterChannel& channel)
      : console_(console), channel_(channel) {}

  // Runs from the restart step; returns when the exit screen has read its key.
  void run();

 private:
  void restart();
  void draw_main_menu();

  io::Console& console_;
  io::PrinterChannel& channel_;
};

}  // namespace quorvadel::app
