#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "support/vt_screen.h"

namespace quorvadel::bench {

// Where a frame starts from: the grid the terminal shows, the cursor (when known) and the
// colours in force (when known).
struct FrameStart {
  const test::VtScreen& shown;
  bool cursor_known = false;
  std::optional<test::VtCell> pen;
  // What the terminal's rules add to a frame that changes cells: a shown cursor hidden while
  // it paints (CSI ? 25 l, and CSI ? 25 h where it is shown at the end), and the frame wrapped
  // in synchronized output (CSI ? 2026 h ... l).
  bool hidden_cursor = false;
  bool synchronized = false;
};

// The fewest bytes that take a terminal from `start` to `wanted`: the UTF-8 of every cell that
// changed, the cheapest cursor move before each run of them (CUP, CHA, VPA, CR, LF, BS, the
// relative moves, or writing the unchanged cells between again), one SGR per change of colour
// (spelled as the program spelled it, the background given with the first), an erase to the
// end of the line where that is cheaper than spaces, and the move to the final cursor. Blank
// cells count as alike whatever their colour: the program paints every background black. With
// the rules of `start`, their bytes too.
std::size_t least_bytes(const FrameStart& start, const test::VtScreen& wanted);

// The SGR parameter for a colour ("38;5;19", "94", "48;2;0;0;0").
std::string sgr_parameter(test::VtColor color, bool foreground);

}  // namespace quorvadel::bench
