#include "least_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorvadel::bench {

namespace {

constexpr int kNoWay = 1 << 20;

constexpr int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

constexpr int utf8_size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// ESC [ n X with the count 1 left out, as CUF, CUB, CUD, CUU, CHA and VPA allow.
constexpr int counted_cost(int n) { return n == 1 ? 3 : 3 + digits(n); }

// ESC [ row ; column H, where 1 may be left out on either side.
constexpr int cup_cost(int row, int column) {
  const int row_part = row == 1 ? 0 : digits(row);
  const int column_part = column == 1 ? 0 : 1 + digits(column);
  return 3 + row_part + column_part;
}

bool is_blank(const test::VtCell& cell) { return cell.glyph == U' ' && !cell.reverse; }

bool same_look(const test::VtCell& a, const test::VtCell& b) {
  return a.foreground == b.foreground && a.background == b.background && a.blink == b.blink &&
         a.reverse == b.reverse;
}

bool alike(const test::VtCell& a, const test::VtCell& b) {
  if (is_blank(a) || is_blank(b)) return is_blank(a) && is_blank(b);
  return a.glyph == b.glyph && same_look(a, b);
}

int sgr_cost(const std::optional<test::VtCell>& pen, const test::VtCell& look) {
  if (pen && same_look(*pen, look)) return 0;
  std::vector<int> parts;
  if (!pen || pen->foreground != look.foreground) {
    parts.push_back(static_cast<int>(sgr_parameter(look.foreground, true).size()));
  }
  if (!pen || pen->background != look.background) {
    parts.push_back(static_cast<int>(sgr_parameter(look.background, false).size()));
  }
  if (pen ? pen->blink != look.blink : look.blink) parts.push_back(look.blink ? 1 : 2);
  if (pen ? pen->reverse != look.reverse : look.reverse) parts.push_back(look.reverse ? 1 : 2);
  int cost = 3 + static_cast<int>(parts.size()) - 1;
  for (const int part : parts) cost += part;
  return cost;
}

struct Cursor {
  int row = 0;  // 0 when not known
  int column = 0;
  std::optional<test::VtCell> pen;
};

// Walks the changed cells in screen order, paying for each the cheapest way there.
class Walk {
 public:
  Walk(const test::VtScreen& shown, const test::VtScreen& wanted)
      : shown_(shown), wanted_(wanted) {}

  bool changed(int row, int column) const {
    return !alike(shown_.at(row, column), wanted_.at(row, column));
  }

  // The cost of one row's changes, leaving `cursor` where they end.
  int row_cost(int row, Cursor& cursor) const {
    int tail = wanted_.columns() + 1;  // the row is blank from here to its end
    while (tail > 1 && is_blank(wanted_.at(row, tail - 1))) --tail;
    Cursor spaces = cursor;
    const int by_spaces = cells_cost(row, 1, wanted_.columns(), spaces);
    Cursor erased = cursor;
    int by_erase = cells_cost(row, 1, tail - 1, erased);
    const int first_blank = first_change(row, tail);
    if (first_blank != 0) by_erase += move_cost(erased, row, first_blank) + 3;
    if (first_blank != 0 && by_erase < by_spaces) {
      erased.row = row;
      erased.column = first_blank;
      cursor = erased;
      return by_erase;
    }
    cursor = spaces;
    return by_spaces;
  }

  // A jump (CUP), or a vertical move (VPA, CUU, CUD, LF) and then one along the row (CHA, CR,
  // the relative moves, backspaces, writing cells again).
  int move_cost(const Cursor& from, int row, int column) const {
    if (from.row == row && from.column == column) return 0;
    const int jump = cup_cost(row, column);
    if (from.row == 0) return jump;
    const int down = row - from.row;
    int vertical = 0;
    if (down != 0) {
      vertical = std::min(counted_cost(row), counted_cost(std::abs(down)));
      if (down > 0) vertical = std::min(vertical, down);
    }
    int horizontal = std::min(counted_cost(column), 1 + along(from.pen, row, 1, column));
    if (from.column == column) horizontal = 0;
    if (from.column != 0) {
      horizontal = std::min(horizontal, along(from.pen, row, from.column, column));
    }
    return std::min(jump, vertical + horizontal);
  }

 private:
  int cells_cost(int row, int from, int to, Cursor& cursor) const {
    int cost = 0;
    for (int column = from; column <= to; ++column) {
      if (!changed(row, column)) continue;
      cost += move_cost(cursor, row, column);
      const test::VtCell& cell = wanted_.at(row, column);
      if (!is_blank(cell)) {
        cost += sgr_cost(cursor.pen, cell);
        cursor.pen = cell;
      }
      cost += utf8_size(cell.glyph);
      cursor.row = row;
      cursor.column = column == wanted_.columns() ? 0 : column + 1;
    }
    return cost;
  }

  int first_change(int row, int from) const {
    for (int column = from; column <= wanted_.columns(); ++column) {
      if (changed(row, column)) return column;
    }
    return 0;
  }

  // Along a row from `from` to `to`: a relative move, backspaces, or the cells between written
  // again where they need no change of colour. The walk goes in screen order, so the cells it
  // passes over are as wanted already: untouched, or written before.
  int along(const std::optional<test::VtCell>& pen, int row, int from, int to) const {
    if (from == to) return 0;
    if (to < from) return std::min(counted_cost(from - to), from - to);
    return std::min(counted_cost(to - from), resend_cost(pen, row, from, to));
  }

  int resend_cost(const std::optional<test::VtCell>& pen, int row, int from, int to) const {
    int cost = 0;
    for (int column = from; column < to; ++column) {
      const test::VtCell& cell = wanted_.at(row, column);
      if (!is_blank(cell) && !(pen && same_look(*pen, cell))) return kNoWay;
      cost += utf8_size(cell.glyph);
    }
    return cost;
  }

  const test::VtScreen& shown_;
  const test::VtScreen& wanted_;
};

}  // namespace

std::string sgr_parameter(test::VtColor color, bool foreground) {
  std::string text(foreground ? "3" : "4");
  switch (color.kind) {
    case test::VtColor::Kind::terminal_default:
      text += '9';
      break;
    case test::VtColor::Kind::ansi:
      if (color.value >= 8) text = foreground ? "9" : "10";
      text += std::to_string(color.value % 8);
      break;
    case test::VtColor::Kind::indexed:
      text += "8;5;";
      text += std::to_string(color.value);
      break;
    case test::VtColor::Kind::rgb:
      for (const int shift : {16, 8, 0}) {
        text += shift == 16 ? "8;2;" : ";";
        text += std::to_string((color.value >> shift) & 0xFF);
      }
      break;
  }
  return text;
}

std::size_t least_bytes(const FrameStart& start, const test::VtScreen& wanted) {
  const Walk walk(start.shown, wanted);
  Cursor cursor;
  if (start.cursor_known) {
    cursor.row = start.shown.cursor_row;
    cursor.column = start.shown.cursor_column;
  }
  cursor.pen = start.pen;
  int cost = 0;
  for (int row = 1; row <= wanted.rows(); ++row) cost += walk.row_cost(row, cursor);
  if (cost > 0 && start.hidden_cursor) {
    constexpr int kCursorModeBytes = 6;  // ESC [ ? 2 5 l
    if (start.shown.cursor_visible) cost += kCursorModeBytes;
    if (wanted.cursor_visible) cost += kCursorModeBytes;
  }
  if (cost > 0 && start.synchronized) cost += 2 * 8;  // ESC [ ? 2 0 2 6 h, and l
  if (wanted.cursor_visible) {
    cost += walk.move_cost(cursor, wanted.cursor_row, wanted.cursor_column);
  }
  return static_cast<std::size_t>(cost);
}

}  // namespace quorvadel::bench
