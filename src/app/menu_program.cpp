#include "app/menu_program.h"

#include <array>
#include <string_view>

#include "app/exit_screen.h"
#include "app/locations.h"
#include "app/sample_sheet.h"
#include "app/screen_script.h"
#include "app/screens.h"
#include "app/style_menus.h"
#include "printer/commands.h"

namespace quorvadel::app {

namespace {

enum class Action { style_menu, sample_sheet, restart, exit_screen };

struct MainMenuEntry {
  char key;  // upper case; its lower-case twin selects it too
  std::string_view label;
  Action action;
  unsigned style_menu = 0;
};

// In screen order, which is also the order the key is tested in. "Wrinting" is the program's own
// spelling, kept as its users have always seen it.
constexpr std::array kMainMenu{
    MainMenuEntry{'A', "(A)  Condensed Writing Menu", Action::style_menu, 0},
    MainMenuEntry{'B', "(B)  Elite Writing Menu", Action::style_menu, 1},
    MainMenuEntry{'C', "(C)  Emphasized Writing Menu", Action::style_menu, 2},
    MainMenuEntry{'D', "(D)  Enlarged Wrinting Menu", Action::style_menu, 3},
    MainMenuEntry{'E', "(E)  Italic Writing Menu", Action::style_menu, 4},
    MainMenuEntry{'F', "(F)  NLQ Writing Menu", Action::style_menu, 5},
    MainMenuEntry{'G', "(G)  Pica Writing Menu", Action::style_menu, 6},
    MainMenuEntry{'H', "(H)  Print all printing options", Action::sample_sheet},
    MainMenuEntry{'I', "(I)  Reset the printer", Action::restart},
    MainMenuEntry{'X', "(X)  Save options and exit", Action::exit_screen},
};

constexpr int kLabelColumn = 27;

const MainMenuEntry* entry_for(std::uint8_t key) {
  for (const MainMenuEntry& entry : kMainMenu) {
    if (chooses(key, entry.key)) return &entry;
  }
  return nullptr;
}

}  // namespace

void MenuProgram::run() {
  restart();
  for (;;) {
    draw_menu(console_, kLabelColumn, std::span<const MainMenuEntry>(kMainMenu));
    const MainMenuEntry* entry = entry_for(prompt_for_key(console_));
    if (entry == nullptr) continue;
    switch (entry->action) {
      case Action::style_menu:
        run_style_menu(entry->style_menu, console_, channel_);
        break;
      case Action::sample_sheet:
        print_sample_sheet(console_, channel_, progress_);
        restart();
        break;
      case Action::restart:
        restart();
        break;
      case Action::exit_screen:
        show_exit_screen(console_);
        return;
    }
  }
}

void MenuProgram::restart() {
  channel_.write(printer::command::kReset.bytes(), location::kRestartReset);
}

}  // namespace quorvadel::app
