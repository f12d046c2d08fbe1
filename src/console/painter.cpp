#include "console/painter.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "console/cp437.h"

namespace quorvadel::console {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr int kNoWay = 1 << 20;  // the cost of a move that cannot be made
// Stale glyphs at the end of a row from which an erase is cheaper than spaces: it costs three
// bytes, a space over a glyph one, and a gap between stale glyphs a move.
constexpr int kEraseAtLeast = 3;
constexpr std::size_t kFullFrameBytes = kScreenRows * kScreenColumns * 4 + 256;
constexpr std::size_t kSmallFrameBytes = 256;
constexpr int kNeededRows = kOutputRows;  // row 25 is always blank, so 24 rows show everything
constexpr std::uint8_t kBottomLineAttribute = 0x0F;  // bright white
constexpr Cell kBlankCell{' ', 0};
// What the terminal shows where nothing is known: the background bits of its attribute are
// never part of a cell as look() gives it, so it differs from every cell and is painted.
constexpr Cell kNotKnown{'?', 0x70};

// The sixteen PC colours as SGR foreground parameters, and the black background, per encoding.
struct Palette {
  std::array<std::string_view, 16> foregrounds;
  std::string_view background;
};

constexpr Palette kTruecolor{
    {"38;2;0;0;0", "38;2;0;0;170", "38;2;0;170;0", "38;2;0;170;170", "38;2;170;0;0",
     "38;2;170;0;170", "38;2;170;85;0", "38;2;170;170;170", "38;2;85;85;85", "38;2;85;85;255",
     "38;2;85;255;85", "38;2;85;255;255", "38;2;255;85;85", "38;2;255;85;255", "38;2;255;255;85",
     "38;2;255;255;255"},
    "48;2;0;0;0"};
constexpr Palette kPalette256{
    {"38;5;16", "38;5;19", "38;5;34", "38;5;37", "38;5;124", "38;5;127", "38;5;130", "38;5;248",
     "38;5;240", "38;5;63", "38;5;83", "38;5;87", "38;5;203", "38;5;207", "38;5;227", "38;5;231"},
    "48;5;16"};
constexpr Palette kSixteen{{"30", "34", "32", "36", "31", "35", "33", "37", "90", "94", "92", "96",
                            "91", "95", "93", "97"},
                           "40"};

const Palette* palette_of(ColorEncoding encoding) {
  switch (encoding) {
    case ColorEncoding::truecolor:
      return &kTruecolor;
    case ColorEncoding::palette256:
      return &kPalette256;
    case ColorEncoding::sixteen:
      return &kSixteen;
    case ColorEncoding::none:
      break;
  }
  return nullptr;
}

constexpr bool is_blank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0; }

constexpr int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void append_number(std::string& out, int n) {
  std::array<char, 12> text{};
  auto* const end = std::to_chars(text.data(), text.data() + text.size(), n).ptr;
  out.append(text.data(), end);
}

// ESC [ n C or D; the count 1 is the default and goes unsaid.
constexpr int step_cost(int count) { return count == 1 ? 3 : 3 + digits(count); }

void append_step(std::string& out, int count, char final_byte) {
  out += kCsi;
  if (count != 1) append_number(out, count);
  out += final_byte;
}

constexpr int cup_cost(int row, int column) {
  return 3 + digits(row) + (column == 1 ? 0 : 1 + digits(column));
}

std::string notice_text(TerminalSize size) {
  // The sizes come first, so a narrow terminal still shows them.
  std::string text = "Quorvadel needs " + std::to_string(kScreenColumns) + "x" +
                     std::to_string(kNeededRows) + "; this terminal is " +
                     std::to_string(size.columns) + "x" + std::to_string(size.rows) + ".";
  text.resize(std::min(text.size(), static_cast<std::size_t>(std::max(size.columns, 0))));
  return text;
}

}  // namespace

std::string Painter::frame(const Screen& wanted, TerminalSize size) {
  const bool resized = size != size_;
  if (!resized && wanted.revision == revision_ && (synced_ || notice_) &&
      bottom_line_ == bottom_line_shown_ && !cursor_shape_due(wanted)) {
    return {};
  }
  size_ = size;
  revision_ = wanted.revision;

  std::string out;
  out.reserve(synced_ && !resized ? kSmallFrameBytes : kFullFrameBytes);
  const bool fits = size.columns >= kScreenColumns && size.rows >= kNeededRows;
  if (!fits) {
    if (resized || !notice_) paint_notice(size, out);
    take_down_bottom_line(out);
    put_up_bottom_line(out);
  } else {
    if (resized || !synced_) {
      start_over(std::min(size.rows, kScreenRows), out);
      synced_ = true;
      notice_ = false;
    }
    take_down_bottom_line(out);
    const int rows = std::min(size.rows, kScreenRows);
    paint_cells(wanted, rows, out);
    put_up_bottom_line(out);
  }
  const bool painted = !out.empty();
  if (painted && cursor_visible_ != false) {
    out.insert(0, kHideCursor);
    cursor_visible_ = false;
  }
  if (fits) place_cursor(wanted, out);
  ring_bells(wanted, out);
  if (painted && synchronized_output_) {
    out.insert(0, kBeginSynchronized);
    out += kEndSynchronizedOutput;
  }
  return out;
}

void Painter::invalidate() {
  synced_ = false;
  notice_ = false;
  cursor_visible_.reset();
  underline_shown_ = false;  // a terminal handed back and forth has the user's shape again
}

// Explicit colours first, so that the erase paints the background black. Without back-colour
// erase the frame writes every cell of the model's `model_rows` instead (none counts as
// shown), and spaces go here on the rest of the terminal.
void Painter::start_over(int model_rows, std::string& out) {
  attribute_.reset();
  set_attribute(shown_bits(kDefaultAttribute), out);
  bottom_line_shown_.clear();
  row_ = 0;
  column_ = 0;
  if (caps_.back_color_erase) {
    out += kCsi;
    out += "2J";
    shown_.fill(kBlankCell);
    return;
  }
  shown_.fill(kNotKnown);
  for (int row = 1; row <= size_.rows; ++row) {
    write_spaces(row, row <= model_rows ? kScreenColumns + 1 : 1, out);
  }
}

// Spaces from `first_column` to the end of the terminal's row, in the colours in force. The
// row may lie outside the cell model, so the cursor counts as not known afterwards.
void Painter::write_spaces(int row, int first_column, std::string& out) {
  if (first_column > size_.columns) return;
  move_to(row, first_column, out);
  out.append(static_cast<std::size_t>(size_.columns - first_column + 1), ' ');
  row_ = 0;
  column_ = 0;
}

void Painter::paint_notice(TerminalSize size, std::string& out) {
  start_over(0, out);
  synced_ = false;
  notice_ = true;
  const std::string text = notice_text(size);
  if (size.rows > 0 && !text.empty()) {
    move_to(1, 1, out);
    out += text;
    column_ = 0;
  }
}

// Where the rest of a row is to be blank but still shows several glyphs, one erase to the end
// of the line beats writing a space over each of them.
void Painter::paint_cells(const Screen& wanted, int rows, std::string& out) {
  for (int row = 1; row <= rows; ++row) {
    if (covered(row)) continue;
    int last_wanted = kScreenColumns;
    while (last_wanted > 0 && is_blank(wanted.at(row, last_wanted).glyph)) --last_wanted;
    int stale = 0;
    for (int column = last_wanted + 1; column <= kScreenColumns; ++column) {
      if (!is_blank(shown(row, column).glyph)) ++stale;
    }
    const bool erase = caps_.back_color_erase && stale >= kEraseAtLeast;
    const int last_painted = erase ? last_wanted : kScreenColumns;
    for (int column = 1; column <= last_painted; ++column) {
      const Cell cell = look(wanted.at(row, column));
      if (cell != shown(row, column)) put_cell(row, column, cell, out);
    }
    if (erase) erase_rest_of_row(row, last_wanted + 1, out);
  }
}

// The colours in force always have a black background, so the erase paints black.
void Painter::erase_rest_of_row(int row, int column, std::string& out) {
  move_to(row, column, out);
  out += kCsi;
  out += 'K';
  auto* const first = shown_.begin() + (row - 1) * kScreenColumns;
  std::fill(first + column - 1, first + kScreenColumns, kBlankCell);
}

// Only when no line is wanted any more; a new text is put up over the old one.
void Painter::take_down_bottom_line(std::string& out) {
  if (bottom_line_shown_.empty() || !bottom_line_.empty()) return;
  if (caps_.back_color_erase) {
    move_to(bottom_row_, 1, out);
    out += kCsi;
    out += 'K';
  } else {
    write_spaces(bottom_row_, 1, out);
  }
  if (bottom_row_ <= kScreenRows) {
    auto* const first = shown_.begin() + (bottom_row_ - 1) * kScreenColumns;
    std::fill(first, first + kScreenColumns, kBlankCell);
  }
  bottom_line_shown_.clear();
}

// A terminal of one row has no room for it beside the notice of its size. Control bytes show
// as '?', so no text can act on the terminal; so do other than ASCII characters where the
// terminal cannot show them.
void Painter::put_up_bottom_line(std::string& out) {
  if (bottom_line_.empty() || bottom_line_ == bottom_line_shown_ || size_.rows < 2) return;
  bottom_row_ = size_.rows;
  move_to(bottom_row_, 1, out);
  const std::uint8_t attribute = shown_bits(kBottomLineAttribute);
  if (attribute_ != attribute) set_attribute(attribute, out);
  int width = 0;
  for (std::size_t i = 0; i < bottom_line_.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bottom_line_[i]);
    if ((byte & 0xC0) == 0x80) {
      if (caps_.utf8) out += static_cast<char>(byte);  // the rest of a UTF-8 character
      continue;
    }
    if (width == size_.columns) break;
    ++width;
    const bool shown_as_is = byte >= 0x20 && byte != 0x7F && (byte < 0x80 || caps_.utf8);
    out += shown_as_is ? static_cast<char>(byte) : '?';
  }
  if (width < size_.columns && caps_.back_color_erase) {
    out += kCsi;
    out += 'K';
  } else if (width < size_.columns) {
    out.append(static_cast<std::size_t>(size_.columns - width), ' ');
  }
  bottom_line_shown_ = bottom_line_;
  row_ = 0;  // with wide characters the column the text ends in is not known
  column_ = 0;
}

bool Painter::covered(int row) const { return !bottom_line_.empty() && row == size_.rows; }

void Painter::put_cell(int row, int column, Cell cell, std::string& out) {
  move_to(row, column, out);
  if (!fits_attribute(cell)) set_attribute(cell.attribute, out);
  put_glyph(cell.glyph, out);
  shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] = cell;
  // With autowrap off the cursor stays in the last column; rather than count on it, forget it.
  column_ = column == kScreenColumns ? 0 : column + 1;
}

void Painter::put_glyph(std::uint8_t glyph, std::string& out) const {
  if (caps_.utf8) {
    out += cp437_utf8(glyph);
  } else {
    out += cp437_ascii(glyph);
  }
}

bool Painter::cursor_shape_due(const Screen& wanted) const {
  return cursor_shape_allowed_ && wanted.cursor_visible &&
         wanted.underline_cursor != underline_shown_;
}

void Painter::place_cursor(const Screen& wanted, std::string& out) {
  const bool visible = wanted.cursor_visible;
  if (visible) {
    move_to(wanted.cursor_row, wanted.cursor_column, out);
    if (cursor_shape_due(wanted)) {
      out += kCsi;
      out += wanted.underline_cursor ? "3 q" : "0 q";  // blinking underline, as on the PC
      underline_shown_ = wanted.underline_cursor;
    }
  }
  if (cursor_visible_ != visible) {
    out += visible ? kShowCursor : kHideCursor;
    cursor_visible_ = visible;
  }
}

void Painter::ring_bells(const Screen& wanted, std::string& out) {
  if (wanted.pending_bells > bells_rung_) out.append(wanted.pending_bells - bells_rung_, '\a');
  bells_rung_ = wanted.pending_bells;
}

// The cheapest of: a jump (CUP), or along the row from the cursor or from a carriage return.
void Painter::move_to(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (row == row_) {
    const int from_cursor = column_ != 0 ? along_cost(column_, column) : kNoWay;
    const int from_start = 1 + along_cost(1, column);
    if (std::min(from_cursor, from_start) < cup_cost(row, column)) {
      if (from_start < from_cursor) {
        out += '\r';
        column_ = 1;
      }
      move_along(column, out);
      return;
    }
  }
  out += kCsi;
  append_number(out, row);
  if (column != 1) {
    out += ';';
    append_number(out, column);
  }
  out += 'H';
  row_ = row;
  column_ = column;
}

void Painter::move_along(int column, std::string& out) {
  if (column < column_) {
    append_step(out, column_ - column, 'D');
  } else if (column > column_) {
    const int step = step_cost(column - column_);
    if (resend_cost(column_, column, step) <= step) {
      for (int c = column_; c < column; ++c) put_glyph(shown(row_, c).glyph, out);
    } else {
      append_step(out, column - column_, 'C');
    }
  }
  column_ = column;
}

int Painter::along_cost(int from, int to) const {
  if (to == from) return 0;
  if (to < from) return step_cost(from - to);
  const int step = step_cost(to - from);
  return std::min(step, resend_cost(from, to, step));
}

// Writing the unchanged cells again, which works only when they need no change of colour.
int Painter::resend_cost(int from, int to, int limit) const {
  int cost = 0;
  for (int c = from; c < to; ++c) {
    const Cell cell = shown(row_, c);
    if (!fits_attribute(cell)) return kNoWay;
    cost += caps_.utf8 ? static_cast<int>(cp437_utf8(cell.glyph).size()) : 1;
    if (cost > limit) return kNoWay;
  }
  return cost;
}

// Only what changed: blink on or off, the foreground; the background stays black.
void Painter::set_attribute(std::uint8_t attribute, std::string& out) {
  const Palette* palette = palette_of(caps_.colors);
  const bool blink = (attribute & kBlinkBit) != 0;
  const std::string_view foreground =
      palette ? palette->foregrounds[attribute & kForegroundBits] : std::string_view{};
  out += kCsi;
  if (!attribute_) {
    out += '0';
    if (blink) out += ";5";
    if (palette) {
      out += ';';
      out += foreground;
      out += ';';
      out += palette->background;
    }
  } else {
    const bool blink_changes = blink != ((*attribute_ & kBlinkBit) != 0);
    if (blink_changes) out += blink ? "5" : "25";
    if (palette && ((attribute ^ *attribute_) & kForegroundBits) != 0) {
      if (blink_changes) out += ';';
      out += foreground;
    }
  }
  out += 'm';
  attribute_ = attribute;
}

// Blank cells show only the background, which is always black, so they all look alike; and
// without colours only the blink bit shows.
Cell Painter::look(Cell cell) const {
  return is_blank(cell.glyph) ? kBlankCell : Cell{cell.glyph, shown_bits(cell.attribute)};
}

std::uint8_t Painter::shown_bits(std::uint8_t attribute) const {
  const int bits = caps_.colors == ColorEncoding::none ? kBlinkBit : kBlinkBit | kForegroundBits;
  return static_cast<std::uint8_t>(attribute & bits);
}

bool Painter::fits_attribute(Cell cell) const {
  return attribute_ && (is_blank(cell.glyph) || cell.attribute == *attribute_);
}

const Cell& Painter::shown(int row, int column) const {
  return shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
}

ColorEncoding color_encoding_from(const char* colorterm, const char* term, const char* no_color) {
  if (no_color && *no_color) return ColorEncoding::none;
  const std::string_view truecolor = colorterm ? colorterm : "";
  if (truecolor == "truecolor" || truecolor == "24bit") return ColorEncoding::truecolor;
  if (term && std::string_view(term).find("256color") != std::string_view::npos) {
    return ColorEncoding::palette256;
  }
  return ColorEncoding::sixteen;
}

}  // namespace quorvadel::console
