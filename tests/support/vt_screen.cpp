#include "support/vt_screen.h"

#include <algorithm>
#include <array>

namespace quorvadel::test {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr int kTabWidth = 8;

// DEC special graphics for the bytes 0x5F-0x7E, the line drawing of curses without UTF-8.
constexpr std::array<char32_t, 32> kDecGraphics{
    U' ', U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼',
    U'⎺', U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

VtScreen::VtScreen(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows) {}

void VtScreen::reset() { *this = VtScreen(rows_, columns_); }

void VtScreen::resize(int rows, int columns) {
  std::vector<VtCell> cells(static_cast<std::size_t>(rows * columns));
  for (int r = 1; r <= std::min(rows, rows_); ++r) {
    for (int c = 1; c <= std::min(columns, columns_); ++c) {
      cells[static_cast<std::size_t>((r - 1) * columns + c - 1)] = at(r, c);
    }
  }
  cells_ = std::move(cells);
  rows_ = rows;
  columns_ = columns;
  top_ = 1;
  bottom_ = rows;
  cursor_row = std::min(cursor_row, rows);
  cursor_column = std::min(cursor_column, columns);
  wrap_pending_ = false;
}

std::string VtCell::text() const {
  std::string out;
  append_utf8(out, glyph);
  return out;
}

const VtCell& VtScreen::at(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

VtCell& VtScreen::cell(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string VtScreen::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) append_utf8(text, at(row, column).glyph);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool VtScreen::shows(int row, int column, std::string_view text) const {
  std::string cells;
  for (int c = column; c <= columns_ && cells.size() < text.size(); ++c) {
    append_utf8(cells, at(row, c).glyph);
  }
  return cells == text;
}

bool VtScreen::contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void VtScreen::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::ground:
        ground(byte);
        break;
      case State::escape:
      case State::escape_intermediate:
        escape(byte);
        break;
      case State::csi:
        csi(byte);
        break;
      case State::string:  // OSC, DCS and the like: up to BEL or ESC, only OSC acted on
        if (byte == 0x07 || byte == kEsc) {
          if (osc_) dispatch_osc();
          state_ = byte == kEsc ? State::escape : State::ground;
          sequence_.clear();
        } else if (osc_) {
          sequence_ += static_cast<char>(byte);
        }
        break;
    }
  }
}

void VtScreen::ground(unsigned char byte) {
  if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
    utf8_ = (utf8_ << 6) | (byte & 0x3F);
    if (--utf8_left_ == 0) print(utf8_);
    return;
  }
  utf8_left_ = 0;
  if (byte >= 0xC0) {
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_ = byte & (0x3F >> utf8_left_);
    return;
  }
  if (byte == kEsc) {
    state_ = State::escape;
    sequence_.clear();
  } else if (byte < 0x20 || byte == 0x7F) {
    control(byte);
  } else {
    const bool graphics = shifted_out_ ? graphics_g1_ : graphics_g0_;
    print(graphics && byte >= 0x5F && byte <= 0x7E ? kDecGraphics[byte - 0x5F] : byte);
  }
}

void VtScreen::control(unsigned char byte) {
  switch (byte) {
    case '\a':
      ++bells;
      return;
    case '\r':
      cursor_column = 1;
      wrap_pending_ = false;
      return;
    case '\n':
    case '\v':
    case '\f':
      line_feed();
      return;
    case '\b':
      cursor_column = std::max(1, cursor_column - 1);
      wrap_pending_ = false;
      return;
    case '\t':
      cursor_column =
          std::min(columns_, (cursor_column - 1) / kTabWidth * kTabWidth + kTabWidth + 1);
      return;
    case 0x0E:
      shifted_out_ = true;
      return;
    case 0x0F:
      shifted_out_ = false;
      return;
    default:
      unknown.push_back("control " + std::to_string(byte));
      return;
  }
}

void VtScreen::escape(unsigned char byte) {
  if (byte >= 0x20 && byte <= 0x2F) {  // an intermediate: ESC ( 0 and its kin
    sequence_ += static_cast<char>(byte);
    state_ = State::escape_intermediate;
    return;
  }
  state_ = State::ground;
  if (!sequence_.empty()) {
    if (sequence_ == "(") {
      graphics_g0_ = byte == '0';
    } else if (sequence_ == ")") {
      graphics_g1_ = byte == '0';
    } else {
      unknown.push_back("ESC " + sequence_ + static_cast<char>(byte));
    }
    return;
  }
  switch (byte) {
    case '[':
      state_ = State::csi;
      sequence_.clear();
      return;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      state_ = State::string;
      osc_ = byte == ']';
      sequence_.clear();
      return;
    case '7':
      saved_row_ = cursor_row;
      saved_column_ = cursor_column;
      return;
    case '8':
      move(saved_row_, saved_column_);
      return;
    case 'D':
      line_feed();
      return;
    case 'E':
      cursor_column = 1;
      line_feed();
      return;
    case 'M':
      reverse_index();
      return;
    case 'c':
      reset();
      return;
    case '\\':  // ST, the end of a string already skipped
      return;
    default:
      unknown.push_back(std::string("ESC ") + static_cast<char>(byte));
      return;
  }
}

void VtScreen::csi(unsigned char byte) {
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::ground;
    dispatch_csi(static_cast<char>(byte));
  } else if (byte == kEsc) {
    state_ = State::escape;
    sequence_.clear();
  } else {
    sequence_ += static_cast<char>(byte);
  }
}

int VtScreen::param(std::size_t index, int fallback) const {
  return index < params_.size() && params_[index] > 0 ? params_[index] : fallback;
}

// The cursor colour; a question ("12;?") and the other OSC strings (titles and the like)
// change nothing here.
void VtScreen::dispatch_osc() {
  if (sequence_ == "112") {
    cursor_color.clear();
  } else if (sequence_.starts_with("12;") && sequence_ != "12;?") {
    cursor_color = sequence_.substr(3);
  }
}

void VtScreen::dispatch_csi(char final_byte) {
  const bool private_marker = !sequence_.empty() && sequence_.front() == '?';
  params_.clear();
  params_.push_back(-1);
  bool other_intermediate = false;
  for (const char c : sequence_) {
    if (c >= '0' && c <= '9') {
      params_.back() = std::max(params_.back(), 0) * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      params_.push_back(-1);
    } else if (c != '?') {
      other_intermediate = true;  // ' q' (cursor shape), '>c' and the like
    }
  }
  if (!private_marker && sequence_.ends_with(' ') && final_byte == 'q') {
    cursor_shape = param(0, 0);
  } else if (private_marker && sequence_.ends_with('$') && final_byte == 'p') {
    // DECRQM, a question for a mode: this terminal does not answer.
  } else if (private_marker && !other_intermediate && (final_byte == 'h' || final_byte == 'l')) {
    private_mode(final_byte == 'h');
  } else if (private_marker || other_intermediate || !plain_csi(final_byte)) {
    unknown.push_back("CSI " + sequence_ + final_byte);
  }
}

// The CSI sequences without a marker or intermediate; false for one it does not know.
bool VtScreen::plain_csi(char final_byte) {
  const int n = param(0, 1);
  switch (final_byte) {
    case 'H':
    case 'f':
      move(param(0, 1), param(1, 1));
      break;
    case 'A':
      move(std::max(cursor_row - n, 1), cursor_column);
      break;
    case 'B':
    case 'e':
      move(std::min(cursor_row + n, rows_), cursor_column);
      break;
    case 'C':
    case 'a':
      move(cursor_row, cursor_column + n);
      break;
    case 'D':
      move(cursor_row, cursor_column - n);
      break;
    case 'E':
      move(std::min(cursor_row + n, rows_), 1);
      break;
    case 'F':
      move(std::max(cursor_row - n, 1), 1);
      break;
    case 'G':
    case '`':
      move(cursor_row, n);
      break;
    case 'd':
      move(n, cursor_column);
      break;
    case 'J':
      ++erases;
      erase_display(param(0, 0));
      break;
    case 'K': {
      ++erases;
      const int mode = param(0, 0);
      erase(cursor_row, mode == 0 ? cursor_column : 1, mode == 1 ? cursor_column : columns_);
      break;
    }
    case 'X':
      ++erases;
      erase(cursor_row, cursor_column, std::min(columns_, cursor_column + n - 1));
      break;
    case '@': {
      auto* line = &cell(cursor_row, 1);
      std::move_backward(line + cursor_column - 1, line + std::max(columns_ - n, cursor_column - 1),
                         line + columns_);
      erase(cursor_row, cursor_column, std::min(columns_, cursor_column + n - 1));
      break;
    }
    case 'P': {
      auto* line = &cell(cursor_row, 1);
      std::move(line + std::min(columns_, cursor_column - 1 + n), line + columns_,
                line + cursor_column - 1);
      erase(cursor_row, std::max(cursor_column, columns_ - n + 1), columns_);
      break;
    }
    case 'L':
      if (cursor_row >= top_ && cursor_row <= bottom_) scroll_down(cursor_row, n);
      break;
    case 'M':
      if (cursor_row >= top_ && cursor_row <= bottom_) scroll_up(cursor_row, n);
      break;
    case 'S':
      scroll_up(top_, n);
      break;
    case 'T':
      scroll_down(top_, n);
      break;
    case 'b':
      for (int i = 0; i < n; ++i) print(last_glyph_);
      break;
    case 'r':
      top_ = param(0, 1);
      bottom_ = std::min(param(1, rows_), rows_);
      move(1, 1);
      break;
    case 'm':
      sgr();
      break;
    default:
      return false;
  }
  return true;
}

void VtScreen::private_mode(bool on) {
  for (const int mode : params_) {
    switch (mode) {
      case 7:
        autowrap = on;
        break;
      case 25:
        cursor_visible = on;
        break;
      case 2026:
        synchronized_output = on;
        break;
      case 47:
      case 1047:
      case 1049: {  // either screen starts blank here: nothing is shown before the program
        alternate_screen = on;
        const VtCell pen = pen_;
        pen_ = VtCell{};
        erase_display(2);
        pen_ = pen;
        break;
      }
      default:
        unknown.push_back("CSI ?" + std::to_string(mode) + (on ? "h" : "l"));
        break;
    }
  }
}

void VtScreen::sgr() {
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const int p = std::max(params_[i], 0);
    if (p == 0) {
      pen_ = VtCell{};
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = {VtColor::Kind::ansi, static_cast<std::uint32_t>(p - 30)};
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = {VtColor::Kind::ansi, static_cast<std::uint32_t>(p - 90 + 8)};
    } else if (p >= 40 && p <= 47) {
      pen_.background = {VtColor::Kind::ansi, static_cast<std::uint32_t>(p - 40)};
    } else if (p >= 100 && p <= 107) {
      pen_.background = {VtColor::Kind::ansi, static_cast<std::uint32_t>(p - 100 + 8)};
    } else if (p == 38 || p == 48) {
      if (!sgr_extended(i, p == 38 ? pen_.foreground : pen_.background)) {
        unknown.push_back("SGR " + std::to_string(p) + " without a colour");
        return;
      }
    } else if (p == 39) {
      pen_.foreground = {};
    } else if (p == 49) {
      pen_.background = {};
    } else {
      unknown.push_back("SGR " + std::to_string(p));
    }
  }
}

// 38;5;N or 38;2;R;G;B (and the same for 48), with `i` on the 38; false for anything else.
bool VtScreen::sgr_extended(std::size_t& i, VtColor& color) {
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(k < params_.size() ? std::max(params_[k], 0) : 0);
  };
  if (at(i + 1) == 5) {
    color = {VtColor::Kind::indexed, at(i + 2)};
    i += 2;
  } else if (at(i + 1) == 2) {
    color = {VtColor::Kind::rgb, at(i + 2) << 16 | at(i + 3) << 8 | at(i + 4)};
    i += 4;
  } else {
    return false;
  }
  return true;
}

void VtScreen::print(char32_t glyph) {
  if (wrap_pending_ && autowrap) {
    cursor_column = 1;
    line_feed();
  }
  wrap_pending_ = false;
  VtCell& target = cell(cursor_row, cursor_column);
  target = pen_;
  target.glyph = glyph;
  last_glyph_ = glyph;
  if (cursor_column < columns_) {
    ++cursor_column;
  } else {
    wrap_pending_ = true;
  }
}

void VtScreen::line_feed() {
  wrap_pending_ = false;
  if (cursor_row == bottom_) {
    scroll_up(top_, 1);
  } else if (cursor_row < rows_) {
    ++cursor_row;
  }
}

void VtScreen::reverse_index() {
  if (cursor_row == top_) {
    scroll_down(top_, 1);
  } else if (cursor_row > 1) {
    --cursor_row;
  }
}

// Lines from `top` to the region's bottom move up by `count`; blank lines come in below.
void VtScreen::scroll_up(int top, int count) {
  count = std::min(count, bottom_ - top + 1);
  auto* first = &cell(top, 1);
  auto* last = &cell(bottom_, 1) + columns_;
  std::move(first + count * columns_, last, first);
  for (int row = bottom_ - count + 1; row <= bottom_; ++row) erase(row, 1, columns_);
}

void VtScreen::scroll_down(int top, int count) {
  count = std::min(count, bottom_ - top + 1);
  auto* first = &cell(top, 1);
  auto* last = &cell(bottom_, 1) + columns_;
  std::move_backward(first, last - count * columns_, last);
  for (int row = top; row < top + count; ++row) erase(row, 1, columns_);
}

VtCell VtScreen::blank() const {
  VtCell cell;
  if (back_color_erase) {
    cell.background = pen_.background;
    cell.reverse = pen_.reverse;
  }
  return cell;
}

void VtScreen::erase(int row, int from, int to) {
  for (int column = from; column <= to; ++column) cell(row, column) = blank();
  wrap_pending_ = false;
}

void VtScreen::erase_display(int mode) {
  const int first = mode == 0 ? cursor_row : 1;
  const int last = mode == 1 ? cursor_row : rows_;
  for (int row = first; row <= last; ++row) {
    const int from = mode == 0 && row == cursor_row ? cursor_column : 1;
    const int to = mode == 1 && row == cursor_row ? cursor_column : columns_;
    erase(row, from, to);
  }
}

void VtScreen::move(int row, int column) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    unknown.push_back("move outside the screen to " + std::to_string(row) + ";" +
                      std::to_string(column));
  }
  cursor_row = std::clamp(row, 1, rows_);
  cursor_column = std::clamp(column, 1, columns_);
  wrap_pending_ = false;
}

}  // namespace quorvadel::test
