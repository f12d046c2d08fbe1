#include "support/vt_screen.h"

#include <algorithm>
#include <charconv>

namespace quorvadel::test {

namespace {

constexpr int kMissing = -1;  // a parameter left empty, as in ESC [ ; 5 H

std::size_t utf8_size(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::vector<int> parse_parameters(std::string_view text) {
  std::vector<int> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    int value = kMissing;
    if (end > start) std::from_chars(text.data() + start, text.data() + end, value);
    values.push_back(value);
    if (end == text.size()) return values;
    start = end + 1;
  }
}

}  // namespace

VtScreen::VtScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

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
  cursor_row = std::min(cursor_row, rows);
  cursor_column = std::min(cursor_column, columns);
  wrap_pending_ = false;
}

void VtScreen::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::ground:
        if (!character_.empty()) {
          character_ += c;
          if (character_.size() == character_size_) {
            print(character_);
            character_.clear();
          }
        } else if (c == '\x1b') {
          state_ = State::escape;
        } else if (byte < 0x20 || byte == 0x7F) {
          control(c);
        } else if (byte < 0x80) {
          print(std::string_view(&c, 1));
        } else {
          character_ = c;
          character_size_ = utf8_size(byte);
        }
        break;
      case State::escape:
        if (c == '[') {
          sequence_.clear();
          state_ = State::csi;
        } else {
          unknown.push_back(std::string("ESC ") + c);
          state_ = State::ground;
        }
        break;
      case State::csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          csi(c);
          state_ = State::ground;
        } else {
          sequence_ += c;
        }
        break;
    }
  }
}

void VtScreen::control(char c) {
  switch (c) {
    case '\r':
      cursor_column = 1;
      wrap_pending_ = false;
      break;
    case '\n':
      line_feed();
      break;
    case '\a':
      ++bells;
      break;
    default:
      unknown.push_back("control " + std::to_string(static_cast<unsigned char>(c)));
      break;
  }
}

void VtScreen::csi(char final_byte) {
  const bool is_private = !sequence_.empty() && sequence_.front() == '?';
  std::string_view body = sequence_;
  if (is_private) body.remove_prefix(1);
  const bool space = !body.empty() && body.back() == ' ';
  if (space) body.remove_suffix(1);
  parameters_ = parse_parameters(body);

  if (is_private && (final_byte == 'h' || final_byte == 'l')) {
    if (set_mode(final_byte == 'h')) return;
  } else if (space && final_byte == 'q') {
    cursor_shape = parameter(0, 0);
    return;
  } else if (!is_private && !space && plain_csi(final_byte)) {
    return;
  }
  unknown.push_back("CSI " + sequence_ + final_byte);
}

bool VtScreen::set_mode(bool on) {
  if (parameters_.size() != 1) return false;
  if (parameters_[0] == 25) {
    cursor_visible = on;
  } else if (parameters_[0] == 7) {
    autowrap = on;
  } else if (parameters_[0] == 1049) {
    alternate_screen = on;
  } else {
    return false;
  }
  return true;
}

bool VtScreen::plain_csi(char final_byte) {
  switch (final_byte) {
    case 'H':
    case 'f':
      move_cursor(parameter(0, 1), parameter(1, 1));
      return true;
    case 'C':
      move_cursor(cursor_row, cursor_column + parameter(0, 1));
      return true;
    case 'D':
      move_cursor(cursor_row, cursor_column - parameter(0, 1));
      return true;
    case 'J':
      if (parameter(0, 0) != 2) return false;
      std::fill(cells_.begin(), cells_.end(), blank());
      return true;
    case 'K':  // erase to the end of the line, in the pen's background
      if (parameter(0, 0) != 0) return false;
      for (int c = cursor_column; c <= columns_; ++c) cell(cursor_row, c) = blank();
      return true;
    case 'm':
      sgr();
      return true;
    default:
      return false;
  }
}

void VtScreen::sgr() {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    const int p = parameters_[i] == kMissing ? 0 : parameters_[i];
    using Kind = VtColor::Kind;
    if (p == 0) {
      pen_ = VtCell{};
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = {Kind::ansi, static_cast<std::uint32_t>(p - 30)};
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = {Kind::ansi, static_cast<std::uint32_t>(p - 90 + 8)};
    } else if (p == 39) {
      pen_.foreground = {};
    } else if (p >= 40 && p <= 47) {
      pen_.background = {Kind::ansi, static_cast<std::uint32_t>(p - 40)};
    } else if (p == 49) {
      pen_.background = {};
    } else if (p == 38 || p == 48) {
      if (!extended_color(i, p == 38 ? pen_.foreground : pen_.background)) {
        unknown.push_back("SGR " + std::to_string(p) + " without a colour");
        return;
      }
    } else {
      unknown.push_back("SGR " + std::to_string(p));
      return;
    }
  }
}

// 38/48 followed by 5;N or 2;R;G;B. On success `i` is left on the last parameter taken.
bool VtScreen::extended_color(std::size_t& i, VtColor& color) {
  const auto left = parameters_.size() - i - 1;
  if (left >= 2 && parameters_[i + 1] == 5) {
    color = {VtColor::Kind::indexed, static_cast<std::uint32_t>(parameters_[i + 2])};
    i += 2;
    return true;
  }
  if (left >= 4 && parameters_[i + 1] == 2) {
    const auto rgb = (parameters_[i + 2] << 16) | (parameters_[i + 3] << 8) | parameters_[i + 4];
    color = {VtColor::Kind::rgb, static_cast<std::uint32_t>(rgb)};
    i += 4;
    return true;
  }
  return false;
}

void VtScreen::print(std::string_view character) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    cursor_column = 1;
    line_feed();
  }
  VtCell& target = cell(cursor_row, cursor_column);
  target = pen_;
  target.text = character;
  if (cursor_column < columns_) {
    ++cursor_column;
  } else if (autowrap) {
    wrap_pending_ = true;
  }
}

void VtScreen::line_feed() {
  if (cursor_row < rows_) {
    ++cursor_row;
    return;
  }
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), blank());
}

void VtScreen::move_cursor(int row, int column) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    unknown.push_back("move outside the screen to " + std::to_string(row) + ";" +
                      std::to_string(column));
  }
  cursor_row = std::clamp(row, 1, rows_);
  cursor_column = std::clamp(column, 1, columns_);
  wrap_pending_ = false;
}

// Erased cells take the current background, as on xterm.
VtCell VtScreen::blank() const { return VtCell{" ", {}, pen_.background, false}; }

int VtScreen::parameter(std::size_t index, int fallback) const {
  if (index >= parameters_.size() || parameters_[index] == kMissing || parameters_[index] == 0) {
    return fallback;
  }
  return parameters_[index];
}

const VtCell& VtScreen::at(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

VtCell& VtScreen::cell(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string VtScreen::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += at(row, column).text;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace quorvadel::test
