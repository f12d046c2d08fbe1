#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvadel::test {

// A colour as a terminal was told it: the terminal's own default, one of the 16 ANSI colours
// (30-37 as 0-7, 90-97 as 8-15), an entry of the 256-colour table, or 0xRRGGBB; kept as it was
// spelled, so a benchmark can spell it the same way again.
struct VtColor {
  enum class Kind : std::uint8_t { terminal_default, ansi, indexed, rgb };
  Kind kind = Kind::terminal_default;
  std::uint32_t value = 0;

  friend constexpr bool operator==(VtColor, VtColor) = default;
};

struct VtCell {
  char32_t glyph = U' ';
  VtColor foreground;
  VtColor background;
  bool blink = false;
  bool reverse = false;

  // The glyph as UTF-8.
  std::string text() const;

  friend constexpr bool operator==(const VtCell&, const VtCell&) = default;
};

// A small VT interpreter, shared by the tests and the benchmark: enough of xterm to follow this
// program's painter, whiptail (newt/slang) and dialog (ncurses) to their final grid. Sequences
// it does not know are parsed to their end and listed in `unknown`, and so is addressing a cell
// outside the grid, so a test can insist that nothing unexpected was sent.
class VtScreen {
 public:
  VtScreen(int rows, int columns);

  void feed(std::string_view bytes);
  // Like a terminal window made larger or smaller: what fits stays where it was.
  void resize(int rows, int columns);
  // As after RIS (ESC c): a blank screen of the same size.
  void reset();

  const VtCell& at(int row, int column) const;  // 1-based
  // The characters of a row as UTF-8, trailing blanks cut.
  std::string row_text(int row) const;
  // True when `text` stands on `row` starting at `column`.
  bool shows(int row, int column, std::string_view text) const;
  // True when `text` stands anywhere on the screen.
  bool contains(std::string_view text) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The colours the next character would take.
  const VtCell& pen() const { return pen_; }

  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  int cursor_shape = 0;              // the DECSCUSR number, 0 the user's default
  std::string cursor_color;          // as OSC 12 set it; empty for the terminal's own (OSC 112)
  bool synchronized_output = false;  // mode 2026
  bool autowrap = true;
  bool alternate_screen = false;
  int bells = 0;
  // Erasing paints the current background (bce); without it, the terminal's default one.
  bool back_color_erase = true;
  int erases = 0;  // ED, EL and ECH received
  std::vector<std::string> unknown;

 private:
  enum class State : std::uint8_t { ground, escape, escape_intermediate, csi, string };

  void ground(unsigned char byte);
  void control(unsigned char byte);
  void escape(unsigned char byte);
  void csi(unsigned char byte);
  void dispatch_csi(char final_byte);
  void dispatch_osc();
  bool plain_csi(char final_byte);
  void private_mode(bool on);
  void sgr();
  bool sgr_extended(std::size_t& i, VtColor& color);
  void print(char32_t glyph);
  void line_feed();
  void reverse_index();
  void scroll_up(int top, int count);
  void scroll_down(int top, int count);
  void erase(int row, int from, int to);
  void erase_display(int mode);
  void move(int row, int column);
  int param(std::size_t index, int fallback) const;
  VtCell blank() const;
  VtCell& cell(int row, int column);

  int rows_;
  int columns_;
  std::vector<VtCell> cells_;
  VtCell pen_;
  int saved_row_ = 1;
  int saved_column_ = 1;
  int top_ = 1;  // the scrolling region
  int bottom_;
  bool wrap_pending_ = false;
  bool graphics_g0_ = false;  // DEC special graphics designated into G0 / G1
  bool graphics_g1_ = false;
  bool shifted_out_ = false;  // SO selected G1
  char32_t last_glyph_ = U' ';
  State state_ = State::ground;
  std::string sequence_;  // CSI parameters and intermediates, or an escape's intermediates
  bool osc_ = false;      // the string being skipped is an OSC string, kept in sequence_
  std::vector<int> params_;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace quorvadel::test
