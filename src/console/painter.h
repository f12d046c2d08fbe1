#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/screen.h"

namespace quorvadel::console {

enum class ColorEncoding { none, sixteen, palette256, truecolor };

struct TerminalCaps {
  ColorEncoding colors = ColorEncoding::sixteen;
  bool utf8 = true;
  // Erasing paints the background in force (terminfo `bce`). Without it an erase paints the
  // terminal's own background, so blank cells are written as spaces instead.
  bool back_color_erase = true;
};

// What ends a synchronized frame (mode 2026); a crash that cuts a frame short sends it too.
inline constexpr std::string_view kEndSynchronizedOutput = "\x1b[?2026l";

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;

  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

// Brings a terminal from the frame it shows to the frame the cell model wants, sending only
// the cells that changed. It remembers what it sent, so each call returns the bytes of one
// frame; the caller writes them in one write. The terminal must have autowrap off (DECAWM), so
// that writing the last column never scrolls. A change of size repaints everything, since a
// resized terminal may have moved what it showed. While a frame paints, the cursor is hidden,
// so it never runs across the screen.
class Painter {
 public:
  explicit Painter(TerminalCaps caps) : caps_(caps) {}

  // The bytes that make the terminal show `wanted` (empty when nothing changed).
  std::string frame(const Screen& wanted, TerminalSize size);
  // Forget what the terminal shows: the next frame clears it and paints everything.
  void invalidate();
  // The terminal has reported its own cursor shape, which the way out puts back: from now on
  // the cursor takes the shape the model wants. Before, the shape is left as it is.
  void allow_cursor_shape() { cursor_shape_allowed_ = true; }
  // The terminal has said that it knows synchronized output (mode 2026): from now on each
  // frame that paints is wrapped in it, so the terminal shows it whole.
  void use_synchronized_output() { synchronized_output_ = true; }
  bool synchronizes_output() const { return synchronized_output_; }
  // A line of the terminal layer's own over the terminal's last row (what the program waits
  // for, how far it has come), never part of the cell model; empty for none. From the next
  // frame on it stands over whatever the model has there, and once it is gone the model's
  // cells come back.
  void set_bottom_line(std::string text) { bottom_line_ = std::move(text); }

 private:
  void paint_notice(TerminalSize size, std::string& out);
  void start_over(int model_rows, std::string& out);
  void write_spaces(int row, int first_column, std::string& out);
  void paint_cells(const Screen& wanted, int rows, std::string& out);
  void put_cell(int row, int column, Cell cell, std::string& out);
  void erase_rest_of_row(int row, int column, std::string& out);
  void put_glyph(std::uint8_t glyph, std::string& out) const;
  void take_down_bottom_line(std::string& out);
  void put_up_bottom_line(std::string& out);
  // The row lies under the bottom line and is not painted.
  bool covered(int row) const;
  bool cursor_shape_due(const Screen& wanted) const;
  void place_cursor(const Screen& wanted, std::string& out);
  void ring_bells(const Screen& wanted, std::string& out);
  void move_to(int row, int column, std::string& out);
  void move_along(int column, std::string& out);
  int along_cost(int from, int to) const;
  int resend_cost(int from, int to, int limit) const;
  void set_attribute(std::uint8_t attribute, std::string& out);
  Cell look(Cell cell) const;
  std::uint8_t shown_bits(std::uint8_t attribute) const;
  bool fits_attribute(Cell cell) const;
  const Cell& shown(int row, int column) const;

  TerminalCaps caps_;
  // What the terminal shows of the screen, each cell as look() gives it.
  std::array<Cell, kScreenRows * kScreenColumns> shown_{};
  bool synced_ = false;         // shown_ is on the terminal
  bool notice_ = false;         // the terminal shows the notice that it is too small
  TerminalSize size_{0, 0};     // the size of the last frame
  std::uint64_t revision_ = 0;  // the model's revision at the last frame
  int row_ = 0;                 // the terminal's cursor, 0 when not known
  int column_ = 0;
  std::optional<std::uint8_t> attribute_;  // the colours in force, as look() gives them
  std::optional<bool> cursor_visible_;
  bool underline_shown_ = false;  // the cursor has the underline shape, not the user's default
  bool cursor_shape_allowed_ = false;
  bool synchronized_output_ = false;
  unsigned bells_rung_ = 0;        // the model's bell count only grows; ring what it grew by
  std::string bottom_line_;        // the line wanted over the last row
  std::string bottom_line_shown_;  // the line the terminal shows there, empty for none
  int bottom_row_ = 0;             // the row it stands on: the terminal's last
};

// Chooses the colour encoding from COLORTERM, TERM and NO_COLOR.
ColorEncoding color_encoding_from(const char* colorterm, const char* term, const char* no_color);

}  // namespace quorvadel::console
