// Any sequence of console operations with any arguments and bytes: the cursor stays within
// rows 1 to 24 and columns 1 to 80, row 25 stays blank, error 5 comes from set_color exactly
// for colours outside 0 to 31 and changes nothing, and the cursor lands where the line rules
// of write, tab and end_line put it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "check.h"
#include "console/console.h"

namespace {

using quorvadel::ErrorLocation;
using quorvadel::RunTimeError;
using quorvadel::console::BreakNotice;
using quorvadel::console::Cell;
using quorvadel::console::Console;
using quorvadel::console::KeySource;
using quorvadel::console::Screen;

constexpr int kRows = 24;
constexpr int kColumns = 80;
constexpr ErrorLocation kWhere{0x1A2F, 0x0042};

// Keys from the input; a break arrives as the signal handler would deliver it.
class FuzzKeys : public KeySource {
 public:
  FuzzKeys(FuzzedDataProvider& input, BreakNotice& notice) : input_(input), notice_(notice) {}
  std::optional<std::uint8_t> wait_key() override {
    ++waits;
    if (input_.ConsumeBool()) {
      notice_.raise();
      return std::nullopt;
    }
    return input_.ConsumeIntegral<std::uint8_t>();
  }
  int waits = 0;

 private:
  FuzzedDataProvider& input_;
  BreakNotice& notice_;
};

bool is_control(std::uint8_t byte) {
  return byte == 7 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 28 ||
         byte == 29;
}

struct Cursor {
  int row;
  int column;
  friend bool operator==(Cursor, Cursor) = default;
};

Cursor cursor_of(const Screen& screen) { return {screen.cursor_row, screen.cursor_column}; }

// `count` cells on from column 1 of `row`, rows 1 to 24 scrolling at the bottom.
Cursor advance_from_row_start(int row, std::size_t count) {
  const std::size_t cells = static_cast<std::size_t>(row - 1) * kColumns + count;
  const auto rows_down = static_cast<int>(std::min<std::size_t>(cells / kColumns, kRows - 1));
  return {rows_down + 1, static_cast<int>(cells % kColumns) + 1};
}

Cursor after_line_end(Cursor at) { return {std::min(at.row + 1, kRows), 1}; }

void check_always(const Console& console) {
  const Screen& screen = console.screen();
  FUZZ_CHECK(screen.cursor_row >= 1 && screen.cursor_row <= kRows);
  FUZZ_CHECK(screen.cursor_column >= 1 && screen.cursor_column <= kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    FUZZ_CHECK(screen.at(kRows + 1, column).glyph == ' ');
  }
}

std::int16_t some_value(FuzzedDataProvider& input) {
  // Mostly near the edges that matter (0, 31, 80, 81), sometimes anything at all.
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int16_t>(-3, 170)
                             : input.ConsumeIntegral<std::int16_t>();
}

void set_color(Console& console, std::int16_t colour) {
  const int foreground = console.foreground();
  const std::uint8_t attribute = console.attribute();
  const std::uint64_t revision = console.screen().revision;
  const bool legal = colour >= 0 && colour <= 31;
  try {
    console.set_color(colour, kWhere);
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(!legal && error.number() == 5 && error.where() == kWhere);
    FUZZ_CHECK(console.foreground() == foreground && console.attribute() == attribute);
    FUZZ_CHECK(console.screen().revision == revision);
    return;
  }
  FUZZ_CHECK(legal && console.foreground() == colour);
  FUZZ_CHECK(console.attribute() == ((colour >= 16 ? 0x80 : 0) | (colour % 16)));
}

void write(Console& console, const std::string& text) {
  const Cursor at = cursor_of(console.screen());
  console.write(text);
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return is_control(static_cast<std::uint8_t>(c)); })) {
    return;  // control bytes move the cursor by their own rules
  }
  const bool fits = at.column == 1 || std::cmp_less_equal(text.size(), kColumns - at.column + 1);
  const Cursor expected = fits ? advance_from_row_start(at.row, (at.column - 1) + text.size())
                               : advance_from_row_start(after_line_end(at).row, text.size());
  const Screen& screen = console.screen();
  FUZZ_CHECK(cursor_of(screen) == expected);
  if (text.empty()) return;
  // The last byte stands right before the cursor, in the current colours.
  const Cell& last = screen.cursor_column > 1 ? screen.at(expected.row, expected.column - 1)
                                              : screen.at(expected.row - 1, kColumns);
  FUZZ_CHECK(last == (Cell{static_cast<std::uint8_t>(text.back()), console.attribute()}));
}

void tab(Console& console, std::int16_t column) {
  const Cursor at = cursor_of(console.screen());
  const int target = column >= 1 ? (column - 1) % kColumns + 1 : 1;
  console.tab(column);
  const int row = at.column > target ? after_line_end(at).row : at.row;
  FUZZ_CHECK(cursor_of(console.screen()) == (Cursor{row, target}));
}

void end_line(Console& console) {
  const Screen before = console.screen();
  console.end_line();
  const Screen& after = console.screen();
  FUZZ_CHECK(cursor_of(after) == after_line_end(cursor_of(before)));
  if (before.cursor_row < kRows) return;
  for (int row = 1; row < kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      FUZZ_CHECK(after.at(row, column) == before.at(row + 1, column));
    }
  }
  for (int column = 1; column <= kColumns; ++column) {
    FUZZ_CHECK(after.at(kRows, column) == (Cell{' ', console.attribute()}));
  }
}

void clear(Console& console) {
  console.clear();
  const Screen& screen = console.screen();
  FUZZ_CHECK(cursor_of(screen) == (Cursor{1, 1}));
  for (const Cell& cell : screen.cells) FUZZ_CHECK(cell == (Cell{' ', console.attribute()}));
}

// Reading a key leaves the screen alone; a pending break is 3 at once, with no key taken.
void read_key(Console& console, FuzzKeys& keys, BreakNotice& notice, bool break_pending) {
  if (break_pending) notice.raise();
  const Screen before = console.screen();
  const int waits = keys.waits;
  const std::uint8_t key = console.read_key();
  if (break_pending) FUZZ_CHECK(key == 3 && keys.waits == waits);
  FUZZ_CHECK(!notice.pending());
  FUZZ_CHECK(console.screen().cells == before.cells);
  FUZZ_CHECK(cursor_of(console.screen()) == cursor_of(before));
  FUZZ_CHECK(console.screen().cursor_visible == before.cursor_visible);
}

void step(Console& console, FuzzedDataProvider& input, FuzzKeys& keys, BreakNotice& notice) {
  constexpr std::size_t kMaxText = 300;
  switch (input.ConsumeIntegralInRange(0, 9)) {
    case 0:
      return console.enter_text_mode();
    case 1:
      return clear(console);
    case 2:
      return set_color(console, some_value(input));
    case 3:
      return tab(console, some_value(input));
    case 4:
      return write(console, input.ConsumeRandomLengthString(kMaxText));
    case 5:
      return end_line(console);
    case 6:
      return console.put(input.ConsumeIntegral<std::uint8_t>());
    case 7:
      return console.set_mode(input.ConsumeIntegralInRange<std::uint8_t>(0, 7));
    case 8:
      return console.hide_cursor();
    default:
      return read_key(console, keys, notice, input.ConsumeBool());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Screen screen;
  BreakNotice notice;
  FuzzKeys keys(input, notice);
  Console console(screen, keys, notice, input.ConsumeIntegralInRange<std::uint8_t>(0, 7));
  check_always(console);
  while (input.remaining_bytes() > 0) {
    step(console, input, keys, notice);
    check_always(console);
  }
  return 0;
}
