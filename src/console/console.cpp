#include "console/console.h"

#include <algorithm>
#include <utility>

namespace quorvadel::console {

namespace {

constexpr int kWidth = kScreenColumns;
constexpr std::uint8_t kTabStopWidth = 8;

}  // namespace

Console::Console(Screen& screen, KeySource& keys, BreakNotice& break_notice, std::uint8_t mode)
    : screen_(screen), keys_(keys), break_notice_(break_notice), mode_(mode) {}

void Console::enter_text_mode() {
  if (mode_ != kSystemTextMode) set_mode(kSystemTextMode);
}

void Console::set_mode(std::uint8_t mode) {
  mode_ = mode;
  foreground_ = 7;
  attribute_ = kDefaultAttribute;
  fill_rows(1, kScreenRows, Cell{' ', kDefaultAttribute});
  screen_.cursor_row = 1;
  screen_.cursor_column = 1;
  screen_.cursor_visible = true;
  screen_.underline_cursor = true;
  touch();
}

void Console::hide_cursor() {
  screen_.cursor_visible = false;
  touch();
}

void Console::clear() {
  fill_rows(1, kScreenRows, Cell{' ', attribute_});
  screen_.cursor_row = 1;
  screen_.cursor_column = 1;
  touch();
}

void Console::set_color(std::int16_t foreground, ErrorLocation where) {
  if (foreground < 0 || foreground > 31) throw RunTimeError(kIllegalFunctionCall, where);
  foreground_ = foreground;
  const auto colour = static_cast<std::uint8_t>(foreground % 16);
  attribute_ = static_cast<std::uint8_t>(foreground >= 16 ? kBlinkBit | colour : colour);
}

void Console::tab(std::int16_t column) {
  const int target = column >= 1 ? (column - 1) % kWidth + 1 : 1;
  if (screen_.cursor_column > target) line_end();
  while (screen_.cursor_column < target) put(' ');
}

void Console::write(std::string_view text) {
  const int room = kWidth - screen_.cursor_column + 1;
  if (screen_.cursor_column > 1 && std::cmp_greater(text.size(), room)) line_end();
  for (const char c : text) put(static_cast<std::uint8_t>(c));
}

std::uint8_t Console::read_key() {
  for (;;) {
    if (break_notice_.take()) return kBreakKey;
    if (const auto key = keys_.wait_key()) return *key;
  }
}

void Console::put(std::uint8_t byte) {
  switch (byte) {
    case '\r':
    case '\n':
      line_end();
      break;
    case '\t':
      put_tab_stop();
      break;
    case '\a':
      ++screen_.pending_bells;
      touch();
      break;
    case '\f':
      clear();
      break;
    case 28:
      cursor_right();
      break;
    case 29:
      cursor_left();
      break;
    default:
      put_glyph(byte);
      break;
  }
}

void Console::put_glyph(std::uint8_t glyph) {
  screen_.at(screen_.cursor_row, screen_.cursor_column) = Cell{glyph, attribute_};
  touch();
  cursor_right();
}

// One space, then more until the next stop at 9, 17, ..., 73, or until the row has wrapped.
void Console::put_tab_stop() {
  do {
    put_glyph(' ');
  } while (screen_.cursor_column != 1 && (screen_.cursor_column - 1) % kTabStopWidth != 0);
}

void Console::cursor_right() {
  if (++screen_.cursor_column > kWidth) {
    line_end();
  } else {
    touch();
  }
}

void Console::cursor_left() {
  if (screen_.cursor_column > 1) {
    --screen_.cursor_column;
  } else if (screen_.cursor_row > 1) {
    --screen_.cursor_row;
    screen_.cursor_column = kWidth;
  }
  touch();
}

void Console::line_end() {
  screen_.cursor_column = 1;
  if (screen_.cursor_row < kOutputRows) {
    ++screen_.cursor_row;
  } else {
    auto& cells = screen_.cells;
    std::copy(cells.begin() + kWidth, cells.begin() + kOutputRows * kWidth, cells.begin());
    fill_rows(kOutputRows, kOutputRows, Cell{' ', attribute_});
  }
  touch();
}

void Console::fill_rows(int first, int last, Cell blank) {
  std::fill(screen_.cells.begin() + (first - 1) * kWidth, screen_.cells.begin() + last * kWidth,
            blank);
}

}  // namespace quorvadel::console
