#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/sheet_progress.h"
#include "console/console.h"
#include "printer/commands.h"
#include "printer/printer_channel.h"

namespace quorvadel::app {

// One step of the sample sheet: a command left open on the printer line, a line of text, or an
// empty line.
struct SheetStep {
  enum class Kind : std::uint8_t { send_command, text_line, blank_line };
  Kind kind;
  const printer::PrinterCommand* command = nullptr;  // send_command only
  std::string_view text{};                           // text_line only
};

// The whole sheet in printing order: a heading and one sample per option for each style menu,
// with the commands that change the modes between them. Step s (from 1) is kSampleSheet[s - 1].
extern const std::array<SheetStep, 274> kSampleSheet;

// Shows the notice, then prints every step, telling `progress` before each one how many have
// gone out, and at the end, however it ends. The printer is left in the modes of the last
// sample; the caller's restart resets it.
void print_sample_sheet(console::Console& console, printer::PrinterChannel& channel,
                        SheetProgress& progress);

}  // namespace quorvadel::app
