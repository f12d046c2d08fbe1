#pragma once

#include <cstdint>
#include <string>

#include "io/screen.h"

namespace quorvadel::io {

enum class ColorEncoding { none, sixteen, palette256, truecolor };

struct TerminalCaps {
  ColorEncoding colors = ColorEncoding::sixteen;
  bool utf8 = true;
};

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
};

// Brings a terminal from the frame it shows to the frame the cell model wants, sending only
// the cells that changed. It remembers what it sent, so each call returns the bytes of one
// frame; the caller writes them in one write.
class Painter {
 public:
  explicit Painter(TerminalCaps caps) : caps_(caps) {}

  // The bytes that make the terminal show `wanted` (empty when nothing changed).
  std::string frame(const Screen& wanted, TerminalSize size);
  // Forget what the terminal shows: the next frame clears it and paints everything.
  void invalidate();

 private:
  TerminalCaps caps_;
  // Helper-defined state: the shown frame, cursor, current colours.
};

// Chooses the colour encoding from COLORTERM, TERM and NO_COLOR.
ColorEncoding color_encoding_from(const char* colorterm, const char* term, const char* no_color);

}  // namespace quorvadel::io
