#pragma once

#include <optional>

#include "console/console.h"

namespace quorvadel::console {

// What the program's frame needs of the user's terminal besides its keys: taking it over at
// start and giving it back at the end.
class TerminalDevice : public KeySource {
 public:
  // Raw mode and a screen of the program's own.
  virtual void start() = 0;
  // Gives the terminal back in one fixed order: colours reset, the user's cursor colour and
  // shape (as far as the terminal reported them) and the cursor shown, the program's screen
  // left, the terminal modes restored.
  virtual void restore() = 0;
  // A termination signal that has arrived while a printer item was going out, and that waits
  // for it: whatever ends the program now, the signal has ended it.
  virtual std::optional<int> held_termination() const { return std::nullopt; }
};

}  // namespace quorvadel::console
