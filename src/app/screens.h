#pragma once

#include <cstdint>

#include "console/console.h"

namespace quorvadel::app {

// What every screen starts with: text mode, a cleared screen, the key line off, the title
// banner on rows 1 to 5, then colour 14 with the cursor at row 6, column 1.
void draw_preamble(console::Console& console);

// "Press the number of menu wanted: " from column 25, then the key. The text speaks of a
// number although every entry is a letter; it is shown as it always was.
std::uint8_t prompt_for_key(console::Console& console);

}  // namespace quorvadel::app
