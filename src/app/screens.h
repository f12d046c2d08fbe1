#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/screen_script.h"
#include "console/console.h"

namespace quorvadel::app {

// What every screen starts with: text mode, a cleared screen (row 25, the key line, blank), the
// title banner on rows 1 to 5, then colour 14 with the cursor at row 6, column 1.
void draw_preamble(console::Console& console);

// "Press the number of menu wanted: " from column 25, then the key. The text speaks of a
// number although every entry is a letter; it is shown as it always was.
std::uint8_t prompt_for_key(console::Console& console);

// A key chooses a menu entry by its letter in upper or lower case. `letter` is upper case.
constexpr bool chooses(std::uint8_t key, char letter) {
  return key == static_cast<std::uint8_t>(letter) || key == static_cast<std::uint8_t>(letter + 32);
}

// A menu screen: the preamble, two blank lines, each entry's label on a row of its own from
// `label_column`, then `closing_label` on one more row when there is one, three blank lines.
template <typename Entry>
void draw_menu(console::Console& console, int label_column, std::span<const Entry> entries,
               std::string_view closing_label = {}) {
  const auto label_row = [&](std::string_view label) {
    console.tab(static_cast<std::int16_t>(label_column));
    console.write(label);
    console.end_line();
  };
  draw_preamble(console);
  blank_lines(console, 2);
  for (const Entry& entry : entries) label_row(entry.label);
  if (!closing_label.empty()) label_row(closing_label);
  blank_lines(console, 3);
}

}  // namespace quorvadel::app
