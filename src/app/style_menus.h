#pragma once

#include <array>
#include <span>
#include <string_view>

#include "console/console.h"
#include "printer/commands.h"
#include "printer/printer_channel.h"

namespace quorvadel::app {

struct StyleOption {
  char key;  // upper case; its lower-case twin selects it too
  std::string_view label;
  printer::CommandSequence sequence;
};

struct StyleMenu {
  std::string_view name;
  std::span<const StyleOption> options;
};

// The seven style menus, in the main menu's order (keys "A" to "G").
extern const std::array<StyleMenu, 7> kStyleMenus;

// Shows style menu `menu` (0-6) until a key leaves it: a selection sends its sequence; "X"
// leaves without sending; any other key redraws the menu. Control then goes to the main menu.
void run_style_menu(unsigned menu, console::Console& console, printer::PrinterChannel& channel);

}  // namespace quorvadel::app
