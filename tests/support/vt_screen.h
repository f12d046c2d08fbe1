#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvadel::test {

// A colour as a terminal was told it: the terminal's own default, one of the 16 ANSI colours
// (30-37 as 0-7, 90-97 as 8-15), an entry of the 256-colour table, or 0xRRGGBB.
struct VtColor {
  enum class Kind : std::uint8_t { terminal_default, ansi, indexed, rgb };
  Kind kind = Kind::terminal_default;
  std::uint32_t value = 0;

  friend bool operator==(VtColor, VtColor) = default;
};

struct VtCell {
  std::string text = " ";  // one character, UTF-8
  VtColor foreground;
  VtColor background;
  bool blink = false;
};

// A tiny VT interpreter: the subset of escape sequences the painter sends, applied to a grid.
// Anything else it is fed lands in `unknown`, and so does addressing a cell outside the grid,
// so a test can insist that both stay empty.
class VtScreen {
 public:
  VtScreen(int rows, int columns);

  void feed(std::string_view bytes);
  // Like a terminal window made larger or smaller: what fits stays where it was.
  void resize(int rows, int columns);

  const VtCell& at(int row, int column) const;  // 1-based
  // The characters of a row as UTF-8, trailing blanks cut.
  std::string row_text(int row) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  int cursor_shape = 0;  // the DECSCUSR number, 0 the user's default
  bool autowrap = true;
  bool alternate_screen = false;
  int bells = 0;
  std::vector<std::string> unknown;

 private:
  enum class State : std::uint8_t { ground, escape, csi };

  void control(char c);
  void csi(char final_byte);
  bool set_mode(bool on);
  bool plain_csi(char final_byte);
  void sgr();
  bool extended_color(std::size_t& i, VtColor& color);
  void print(std::string_view character);
  void line_feed();
  void move_cursor(int row, int column);
  VtCell blank() const;
  int parameter(std::size_t index, int fallback) const;
  VtCell& cell(int row, int column);

  int rows_;
  int columns_;
  std::vector<VtCell> cells_;
  VtCell pen_;  // the colours and blink the next character takes
  bool wrap_pending_ = false;
  State state_ = State::ground;
  std::string sequence_;   // the CSI sequence being read, after ESC [
  std::string character_;  // a UTF-8 character being read
  std::size_t character_size_ = 0;
  std::vector<int> parameters_;
};

}  // namespace quorvadel::test
