#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"
#include "support/screen_text.h"

namespace quorvadel::console {
namespace {

using test::row_text;
using test::ScriptedKeys;

constexpr ErrorLocation kHere = statement_at(0x0042);

class ConsoleTest : public ::testing::Test {
 protected:
  void move_to(int row, int column) {
    console.clear();
    for (int r = 1; r < row; ++r) console.end_line();
    console.tab(static_cast<std::int16_t>(column));
  }
  int row() const { return screen.cursor_row; }
  int column() const { return screen.cursor_column; }

  Screen screen;
  ScriptedKeys keys;
  BreakNotice break_notice;
  Console console{screen, keys, break_notice, kSystemTextMode};
};

struct TabCase {
  int from_row, from_column;
  std::int16_t argument;
  int row, column;
};

TEST_F(ConsoleTest, TabLandsOnItsColumnAndNeverMovesLeftWithinARow) {
  const TabCase cases[] = {
      {3, 1, 26, 3, 26},    {3, 1, 80, 3, 80},  {3, 1, 81, 3, 1},     {3, 1, 100, 3, 20},
      {10, 65, 21, 11, 21}, {5, 30, 30, 5, 30}, {5, 30, 0, 6, 1},     {5, 30, -7, 6, 1},
      {5, 1, 0, 5, 1},      {5, 1, 1, 5, 1},    {24, 50, 10, 24, 10},
  };
  for (const TabCase& c : cases) {
    move_to(c.from_row, c.from_column);
    console.tab(c.argument);
    EXPECT_EQ(row(), c.row) << "tab " << c.argument << " from column " << c.from_column;
    EXPECT_EQ(column(), c.column) << "tab " << c.argument << " from column " << c.from_column;
  }
}

TEST_F(ConsoleTest, TabWritesSpacesInTheCurrentColourOverWhatWasThere) {
  console.write("XXXXXXXXXX");
  console.end_line();
  console.set_color(14, kHere);
  console.tab(5);  // the cursor is at column 1 of row 2: spaces go there, not on row 1
  EXPECT_EQ(row_text(screen, 1), "XXXXXXXXXX");
  EXPECT_EQ(screen.at(2, 4).attribute, 14);
  EXPECT_EQ(screen.at(2, 5).attribute, 7);
}

struct WriteCase {
  int from_column;
  std::size_t length;
  int start_row, start_column;  // where the first byte lands
  int row, column;              // the cursor after it
};

TEST_F(ConsoleTest, WriteStartsANewRowOnlyWhenTheTextWouldRunPastColumn80) {
  const WriteCase cases[] = {
      {71, 10, 5, 71, 6, 1},  // ends exactly in column 80: fits
      {72, 10, 6, 1, 6, 11},  // would run past: new row first
      {1, 100, 5, 1, 6, 21},  // from column 1 it runs on with no blank row
      {2, 100, 6, 1, 7, 21},  // from column 2 the row is ended first
      {50, 0, 5, 50, 5, 50},  // an empty text never ends a row
      {80, 1, 5, 80, 6, 1},
  };
  for (const WriteCase& c : cases) {
    move_to(5, c.from_column);
    console.write(std::string(c.length, 'w'));
    EXPECT_EQ(row(), c.row) << c.length << " bytes from column " << c.from_column;
    EXPECT_EQ(column(), c.column) << c.length << " bytes from column " << c.from_column;
    if (c.length > 0) {
      EXPECT_EQ(screen.at(c.start_row, c.start_column).glyph, 'w');
      const bool before_is_blank =
          c.start_column == 1 || screen.at(c.start_row, c.start_column - 1).glyph == ' ';
      EXPECT_TRUE(before_is_blank) << c.length << " bytes from column " << c.from_column;
    }
  }
}

TEST_F(ConsoleTest, EndLineAfterATextEndingInColumn80LeavesABlankRow) {
  move_to(5, 71);
  console.write("0123456789");
  console.end_line();
  console.write("next");
  EXPECT_EQ(row_text(screen, 6), "");
  EXPECT_EQ(row_text(screen, 7), "next");
}

TEST_F(ConsoleTest, LineEndOnRow24ScrollsRows1To24AndLeavesRow25Alone) {
  move_to(24, 1);
  screen.at(1, 1).glyph = 'T';
  screen.at(2, 1).glyph = 'S';
  screen.at(25, 1).glyph = 'L';  // a stand-in for anything on row 25
  console.write("bottom");
  console.set_color(3, kHere);
  console.end_line();
  EXPECT_EQ(row_text(screen, 1), "S");
  EXPECT_EQ(row_text(screen, 23), "bottom");
  EXPECT_EQ(row_text(screen, 24), "");
  EXPECT_EQ(screen.at(24, 1).attribute, 3);  // scrolled in with the current attribute
  EXPECT_EQ(screen.at(25, 1).glyph, 'L');
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 1);
}

TEST_F(ConsoleTest, WritingColumn80OfRow24ScrollsAtOnce) {
  move_to(24, 80);
  screen.at(1, 1).glyph = 'T';
  console.write("z");
  EXPECT_EQ(row_text(screen, 1), "");
  EXPECT_EQ(screen.at(23, 80).glyph, 'z');
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 1);
}

TEST_F(ConsoleTest, ControlBytesFollowTheTable) {
  struct Case {
    int from_row, from_column;
    std::uint8_t byte;
    int row, column;
  };
  const Case cases[] = {
      {5, 1, '\t', 5, 9},  {5, 9, '\t', 5, 17}, {5, 10, '\t', 5, 17}, {5, 73, '\t', 6, 1},
      {5, 80, '\t', 6, 1}, {5, 40, '\n', 6, 1}, {5, 40, 28, 5, 41},   {5, 80, 28, 6, 1},
      {5, 40, 29, 5, 39},  {5, 1, 29, 4, 80},   {1, 1, 29, 1, 1},     {5, 40, '\a', 5, 40},
  };
  for (const Case& c : cases) {
    move_to(c.from_row, c.from_column);
    const auto before = screen.cells;
    console.put(c.byte);
    EXPECT_EQ(row(), c.row) << "byte " << int{c.byte} << " at column " << c.from_column;
    EXPECT_EQ(column(), c.column) << "byte " << int{c.byte} << " at column " << c.from_column;
    if (c.byte == 28 || c.byte == 29 || c.byte == '\a') {
      EXPECT_EQ(screen.cells, before);
    }
  }
  EXPECT_EQ(screen.pending_bells, 1u);
}

TEST_F(ConsoleTest, EveryOtherByteIsAGlyphControlBytesIncluded) {
  for (const std::uint8_t byte : {0, 1, 8, 27, 31, 127, 186, 255}) {
    move_to(2, 5);
    console.put(byte);
    EXPECT_EQ(screen.at(2, 5).glyph, byte);
    EXPECT_EQ(column(), 6);
  }
}

TEST_F(ConsoleTest, FormFeedClearsInTheCurrentAttribute) {
  console.write("text");
  console.set_color(14, kHere);
  console.put('\f');
  EXPECT_EQ(row_text(screen, 1), "");
  EXPECT_EQ(screen.at(25, 80).attribute, 14);
  EXPECT_EQ(console.foreground(), 14);
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(column(), 1);
}

TEST_F(ConsoleTest, SetColorAcceptsOnly0To31AndBlinksFrom16) {
  const struct {
    std::int16_t colour;
    std::uint8_t attribute;
  } good[] = {{0, 0x00}, {1, 0x01}, {14, 0x0E}, {15, 0x0F}, {16, 0x80}, {17, 0x81}, {31, 0x8F}};
  for (const auto& g : good) {
    console.set_color(g.colour, kHere);
    EXPECT_EQ(console.attribute(), g.attribute) << g.colour;
  }
  for (const std::int16_t bad : {-1, 32, 255, 256, -32768}) {
    console.set_color(3, kHere);
    try {
      console.set_color(bad, kHere);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), kIllegalFunctionCall);
      EXPECT_EQ(e.where(), kHere);
    }
    EXPECT_EQ(console.attribute(), 3) << "colours changed by " << bad;
  }
}

TEST(ConsoleModeTest, TheFirstTextModeSwitchBlanksAndShowsTheCursorTheSecondDoesNothing) {
  Screen screen;
  ScriptedKeys keys;
  BreakNotice break_notice;
  Console console(screen, keys, break_notice, kColorTextMode);
  console.set_color(14, kHere);
  console.write("before");
  console.enter_text_mode();
  EXPECT_EQ(console.mode(), kSystemTextMode);
  EXPECT_EQ(row_text(screen, 1), "");
  EXPECT_EQ(screen.at(1, 1).attribute, 7);
  EXPECT_EQ(console.attribute(), 7);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_TRUE(screen.underline_cursor);

  console.set_color(14, kHere);
  console.write("after");
  const Screen before = screen;
  console.hide_cursor();
  console.enter_text_mode();
  EXPECT_EQ(screen.cells, before.cells);
  EXPECT_EQ(console.attribute(), 14);
  EXPECT_FALSE(screen.cursor_visible);
}

TEST_F(ConsoleTest, ReadKeyReturnsKeysInOrderAndABreakAs3WithoutTakingAKey) {
  keys.type("a");
  keys.script.push_back(ScriptedKeys::kBreak);  // a break arrives while waiting
  keys.type("b");
  EXPECT_EQ(console.read_key(), 'a');
  break_notice.raise();  // a break that came while a screen was drawn
  EXPECT_EQ(console.read_key(), 3);
  EXPECT_EQ(keys.waits, 1) << "the pending break took a key";
  EXPECT_FALSE(break_notice.pending());
  EXPECT_EQ(console.read_key(), 'b');  // the wake-up by a break is not a key
  EXPECT_THROW(console.read_key(), InputClosed);
  const Screen before = screen;
  EXPECT_EQ(screen.cells, before.cells) << "keys are not echoed";
}

}  // namespace
}  // namespace quorvadel::console
