#pragma once

#include "console/console.h"

namespace quorvadel::app {

// The closing screen of "(X)  Save options and exit": a thank-you, the date the program was
// made, the credit and an address. It sends nothing to the printer, so the printer keeps the
// styles chosen since the last Reset. Returns once any key has been pressed.
void show_exit_screen(console::Console& console);

}  // namespace quorvadel::app
