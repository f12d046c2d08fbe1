#pragma once

#include "console/terminfo.h"

namespace quorvadel::posix {

// Whether the terminal `term` names has back-colour erase (terminfo `bce`), from the first
// compiled description of it found in `places`. False where none is found or it cannot be
// read: painting blank cells as spaces shows right on every terminal.
bool terminal_has_back_color_erase(const char* term, const console::TerminfoPlaces& places);

}  // namespace quorvadel::posix
