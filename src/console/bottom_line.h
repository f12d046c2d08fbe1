#pragma once

#include <string>

namespace quorvadel::console {

// The terminal's last row as a line of the terminal layer's own, outside the cell model (see
// Painter::set_bottom_line): what the program waits for, how far it has come.
class BottomLine {
 public:
  virtual ~BottomLine() = default;
  // Empty for none. Shown from the next flush of the screen on; every wait flushes it.
  virtual void set_bottom_line(std::string text) = 0;
};

}  // namespace quorvadel::console
