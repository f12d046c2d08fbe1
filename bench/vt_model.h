#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvadel::bench {

// A colour as the terminal was told it, kept so the benchmark can spell it the same way again.
struct VtColor {
  enum class Kind : std::uint8_t { terminal_default, ansi, indexed, rgb };
  Kind kind = Kind::terminal_default;
  std::uint32_t value = 0;  // 0-15 for ansi, 0-255 for indexed, 0xRRGGBB for rgb

  friend constexpr bool operator==(VtColor, VtColor) = default;
};

struct VtCell {
  char32_t glyph = U' ';
  VtColor foreground;
  VtColor background;
  bool blink = false;
  bool reverse = false;

  friend constexpr bool operator==(const VtCell&, const VtCell&) = default;
};

// A small VT interpreter for measuring: enough of xterm to follow this program, whiptail
// (newt/slang) and dialog (ncurses) to their final grid. Sequences it does not know are
// parsed to their end and ignored.
class VtModel {
 public:
  VtModel(int rows, int columns);

  void feed(std::string_view bytes);
  void reset();

  const VtCell& at(int row, int column) const;  // 1-based
  std::string row_text(int row) const;          // UTF-8, trailing blanks cut
  // True when `text` stands on `row` starting at `column`.
  bool shows(int row, int column, std::string_view text) const;
  // True when `text` stands anywhere on the screen.
  bool contains(std::string_view text) const;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The colours the next character would take.
  const VtCell& pen() const { return pen_; }

 private:
  enum class State : std::uint8_t { ground, escape, escape_intermediate, csi, string };

  void ground(unsigned char byte);
  void escape(unsigned char byte);
  void csi(unsigned char byte);
  void dispatch_csi(char final_byte);
  void private_mode(bool on);
  void sgr();
  void sgr_extended(std::size_t& i, VtColor& color);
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
  int row_ = 1;
  int column_ = 1;
  int saved_row_ = 1;
  int saved_column_ = 1;
  int top_ = 1;  // the scrolling region
  int bottom_;
  bool wrap_pending_ = false;
  bool autowrap_ = true;
  bool cursor_visible_ = true;
  bool graphics_g0_ = false;  // DEC special graphics designated into G0 / G1
  bool graphics_g1_ = false;
  bool shifted_out_ = false;  // SO selected G1
  char32_t last_glyph_ = U' ';
  State state_ = State::ground;
  std::string sequence_;  // CSI parameters and intermediates
  std::vector<int> params_;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace quorvadel::bench
