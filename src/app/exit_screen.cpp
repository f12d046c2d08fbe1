#include "app/exit_screen.h"

#include <array>

#include "app/locations.h"
#include "app/screen_script.h"
#include "app/screens.h"

namespace quorvadel::app {

namespace {

// The date and the credit are left open; the tab that follows each ends its row, so they land
// on rows 11 and 12.
// clang-format off
constexpr std::array kExitScreen{
    end_line(), end_line(), end_line(), end_line(),
    tab(18), text("Thank you.  For using Quorvadel Printer Control"),
    color(2), tab(21), text("This program was made 3-20-1987 at 3:05 pm"),
    color(3), tab(23), text("              by Brindlecot"),
    color(1), end_line(), end_line(), end_line(), end_line(),
    tab(23), text("Please send donations or comments to:"), end_line(),
    end_line(), end_line(),
    color(14),
    tab(23), text("            Brindlecot"), end_line(),
    tab(23), text("        42 Tractor Feed Lane"), end_line(),
    tab(23), text("        Platen Falls, QZ 00000"), end_line(),
    end_line(), end_line(),
};
// clang-format on

}  // namespace

void show_exit_screen(console::Console& console) {
  draw_preamble(console);
  draw(console, kExitScreen, location::exit_screen_color);
  console.read_key();
}

}  // namespace quorvadel::app
