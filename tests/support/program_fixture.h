#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/menu_program.h"
#include "console/console.h"
#include "console/error_report.h"
#include "printer/printer_channel.h"
#include "support/fakes.h"
#include "support/screen_text.h"

namespace quorvadel::test {

// The whole menu program in-process: scripted keys, a scripted printer port, the cell model.
// Set up as the start-up leaves things: the screen cleared, the printer channel open.
struct ProgramHarness {
  ProgramHarness() {
    console.set_mode(console::kColorTextMode);
    console.hide_cursor();
    console.clear();
  }

  // Runs the program from its restart step with these keys; true when it ended by the exit
  // screen, false when the keys ran out first. A RunTimeError is reported as the frame would.
  bool run(std::string_view typed) {
    keys.type(typed);
    channel.open();
    try {
      app::MenuProgram(console, channel, progress).run();
      return true;
    } catch (const console::InputClosed&) {
      return false;
    } catch (const RunTimeError& e) {
      error = e.number();
      console::write_report(console, e);
      return false;
    }
  }

  std::string row(int r) const { return row_text(screen, r); }
  std::string printed_after_reset() const { return port.received.substr(2); }

  console::Screen screen;
  ScriptedKeys keys;
  console::BreakNotice break_notice;
  console::Console console{screen, keys, break_notice, console::kColorTextMode};
  ScriptedPort port;
  printer::PrinterChannel channel{port};
  RecordedProgress progress;
  int error = 0;
};

class ProgramTest : public ::testing::Test, public ProgramHarness {};

// The main menu's first entry: seeing it means the main menu is on the screen.
inline constexpr std::string_view kMainMenuRow8 =
    "                          (A)  Condensed Writing Menu";

}  // namespace quorvadel::test
