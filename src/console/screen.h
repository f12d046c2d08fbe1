#pragma once

#include <array>
#include <cstdint>

namespace quorvadel::console {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// Output never reaches row 25, the place of the function-key legend.
inline constexpr int kOutputRows = 24;

// PC text attribute: bit 7 blink, bits 6-4 background, bits 3-0 foreground.
inline constexpr std::uint8_t kBlinkBit = 0x80;
inline constexpr std::uint8_t kDefaultAttribute = 7;

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = kDefaultAttribute;

  friend constexpr bool operator==(Cell, Cell) = default;
};

// The 25x80 cell model of the text display: what the screen should show. It does no I/O;
// the terminal layer paints it.
struct Screen {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  int cursor_row = 1;  // 1-based, as on the PC
  int cursor_column = 1;
  bool cursor_visible = false;
  bool underline_cursor = false;  // the shape a display mode switch gives the cursor
  unsigned pending_bells = 0;     // beeps written but not yet sounded
  // Counts every change, so a painter can tell cheaply that nothing needs sending.
  std::uint64_t revision = 0;

  Cell& at(int row, int column) { return cells[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells[index(row, column)]; }

 private:
  static constexpr std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
  }
};

}  // namespace quorvadel::console
