#include "vt_model.h"

#include <algorithm>

namespace quorvadel::bench {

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

VtModel::VtModel(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows) {}

void VtModel::reset() {
  *this = VtModel(rows_, columns_);
}

const VtCell& VtModel::at(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

VtCell& VtModel::cell(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string VtModel::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) append_utf8(text, at(row, column).glyph);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool VtModel::shows(int row, int column, std::string_view text) const {
  std::string cells;
  for (int c = column; c <= columns_ && cells.size() < text.size(); ++c) {
    append_utf8(cells, at(row, c).glyph);
  }
  return cells == text;
}

bool VtModel::contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void VtModel::feed(std::string_view bytes) {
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
      case State::string:  // OSC, DCS and the like: skipped up to BEL or ESC
        if (byte == 0x07) state_ = State::ground;
        if (byte == kEsc) state_ = State::escape;
        break;
    }
  }
}

void VtModel::ground(unsigned char byte) {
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
  switch (byte) {
    case kEsc:
      state_ = State::escape;
      sequence_.clear();
      return;
    case '\r':
      column_ = 1;
      wrap_pending_ = false;
      return;
    case '\n':
    case '\v':
    case '\f':
      line_feed();
      return;
    case '\b':
      column_ = std::max(1, column_ - 1);
      wrap_pending_ = false;
      return;
    case '\t':
      column_ = std::min(columns_, (column_ - 1) / kTabWidth * kTabWidth + kTabWidth + 1);
      return;
    case 0x0E:
      shifted_out_ = true;
      return;
    case 0x0F:
      shifted_out_ = false;
      return;
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7F) return;
  const bool graphics = shifted_out_ ? graphics_g1_ : graphics_g0_;
  if (graphics && byte >= 0x5F && byte <= 0x7E) {
    print(kDecGraphics[byte - 0x5F]);
  } else {
    print(byte);
  }
}

void VtModel::escape(unsigned char byte) {
  if (byte >= 0x20 && byte <= 0x2F) {  // an intermediate: ESC ( 0 and its kin
    sequence_ += static_cast<char>(byte);
    state_ = State::escape_intermediate;
    return;
  }
  state_ = State::ground;
  if (!sequence_.empty()) {
    if (sequence_ == "(") graphics_g0_ = byte == '0';
    if (sequence_ == ")") graphics_g1_ = byte == '0';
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
      state_ = State::string;
      return;
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      return;
    case '8':
      move(saved_row_, saved_column_);
      return;
    case 'D':
      line_feed();
      return;
    case 'E':
      column_ = 1;
      line_feed();
      return;
    case 'M':
      reverse_index();
      return;
    case 'c':
      reset();
      return;
    default:
      return;
  }
}

void VtModel::csi(unsigned char byte) {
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

int VtModel::param(std::size_t index, int fallback) const {
  return index < params_.size() && params_[index] > 0 ? params_[index] : fallback;
}

void VtModel::dispatch_csi(char final_byte) {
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
  if (other_intermediate) return;
  if (private_marker) {
    if (final_byte == 'h' || final_byte == 'l') private_mode(final_byte == 'h');
    return;
  }
  const int n = param(0, 1);
  switch (final_byte) {
    case 'H':
    case 'f':
      move(param(0, 1), param(1, 1));
      break;
    case 'A':
      move(std::max(row_ - n, 1), column_);
      break;
    case 'B':
    case 'e':
      move(std::min(row_ + n, rows_), column_);
      break;
    case 'C':
    case 'a':
      move(row_, std::min(column_ + n, columns_));
      break;
    case 'D':
      move(row_, std::max(column_ - n, 1));
      break;
    case 'E':
      move(std::min(row_ + n, rows_), 1);
      break;
    case 'F':
      move(std::max(row_ - n, 1), 1);
      break;
    case 'G':
    case '`':
      move(row_, n);
      break;
    case 'd':
      move(n, column_);
      break;
    case 'J':
      erase_display(param(0, 0));
      break;
    case 'K': {
      const int mode = param(0, 0);
      erase(row_, mode == 0 ? column_ : 1, mode == 1 ? column_ : columns_);
      break;
    }
    case 'X':
      erase(row_, column_, std::min(columns_, column_ + n - 1));
      break;
    case '@': {
      auto* line = &cell(row_, 1);
      std::move_backward(line + column_ - 1, line + std::max(columns_ - n, column_ - 1),
                         line + columns_);
      erase(row_, column_, std::min(columns_, column_ + n - 1));
      break;
    }
    case 'P': {
      auto* line = &cell(row_, 1);
      std::move(line + std::min(columns_, column_ - 1 + n), line + columns_, line + column_ - 1);
      erase(row_, std::max(column_, columns_ - n + 1), columns_);
      break;
    }
    case 'L':
      if (row_ >= top_ && row_ <= bottom_) scroll_down(row_, n);
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) scroll_up(row_, n);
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
      break;
  }
}

void VtModel::private_mode(bool on) {
  for (const int mode : params_) {
    switch (mode) {
      case 7:
        autowrap_ = on;
        break;
      case 25:
        cursor_visible_ = on;
        break;
      case 47:
      case 1047:
      case 1049: {  // either screen starts blank here: nothing is shown before the program
        const VtCell pen = pen_;
        pen_ = VtCell{};
        erase_display(2);
        pen_ = pen;
        break;
      }
      default:
        break;
    }
  }
}

void VtModel::sgr() {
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
    } else if (p == 38) {
      sgr_extended(i, pen_.foreground);
    } else if (p == 48) {
      sgr_extended(i, pen_.background);
    } else if (p == 39) {
      pen_.foreground = {};
    } else if (p == 49) {
      pen_.background = {};
    }
  }
}

// 38;5;N or 38;2;R;G;B (and the same for 48), with `i` on the 38.
void VtModel::sgr_extended(std::size_t& i, VtColor& color) {
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(k < params_.size() ? std::max(params_[k], 0) : 0);
  };
  if (at(i + 1) == 5) {
    color = {VtColor::Kind::indexed, at(i + 2)};
    i += 2;
  } else if (at(i + 1) == 2) {
    color = {VtColor::Kind::rgb, at(i + 2) << 16 | at(i + 3) << 8 | at(i + 4)};
    i += 4;
  }
}

void VtModel::print(char32_t glyph) {
  if (wrap_pending_ && autowrap_) {
    column_ = 1;
    line_feed();
  }
  wrap_pending_ = false;
  VtCell& target = cell(row_, column_);
  target = pen_;
  target.glyph = glyph;
  last_glyph_ = glyph;
  if (column_ < columns_) {
    ++column_;
  } else {
    wrap_pending_ = true;
  }
}

void VtModel::line_feed() {
  wrap_pending_ = false;
  if (row_ == bottom_) {
    scroll_up(top_, 1);
  } else if (row_ < rows_) {
    ++row_;
  }
}

void VtModel::reverse_index() {
  if (row_ == top_) {
    scroll_down(top_, 1);
  } else if (row_ > 1) {
    --row_;
  }
}

// Lines from `top` to the region's bottom move up by `count`; blank lines come in below.
void VtModel::scroll_up(int top, int count) {
  count = std::min(count, bottom_ - top + 1);
  auto* first = &cell(top, 1);
  auto* last = &cell(bottom_, 1) + columns_;
  std::move(first + count * columns_, last, first);
  for (int row = bottom_ - count + 1; row <= bottom_; ++row) erase(row, 1, columns_);
}

void VtModel::scroll_down(int top, int count) {
  count = std::min(count, bottom_ - top + 1);
  auto* first = &cell(top, 1);
  auto* last = &cell(bottom_, 1) + columns_;
  std::move_backward(first, last - count * columns_, last);
  for (int row = top; row < top + count; ++row) erase(row, 1, columns_);
}

VtCell VtModel::blank() const {
  VtCell cell;
  cell.background = pen_.background;  // erasing paints the current background (bce)
  cell.reverse = pen_.reverse;
  return cell;
}

void VtModel::erase(int row, int from, int to) {
  for (int column = from; column <= to; ++column) cell(row, column) = blank();
  wrap_pending_ = false;
}

void VtModel::erase_display(int mode) {
  const int first = mode == 0 ? row_ : 1;
  const int last = mode == 1 ? row_ : rows_;
  for (int row = first; row <= last; ++row) {
    const int from = mode == 0 && row == row_ ? column_ : 1;
    const int to = mode == 1 && row == row_ ? column_ : columns_;
    erase(row, from, to);
  }
}

void VtModel::move(int row, int column) {
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, columns_);
  wrap_pending_ = false;
}

}  // namespace quorvadel::bench
