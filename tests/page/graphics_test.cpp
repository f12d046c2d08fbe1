// The graphics commands, each by where its dots land in the sheet's grid and where the
// carriage stands after it, with their cut-short, out-of-range and unknown forms.
#include "page/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "page/page_lines.h"

namespace quorvadel::test {
namespace {

using page::PrintHead;
using namespace std::string_literals;

// The head decides how far apart the dots of a one-byte column lie: in the ESC * 0 cases below, 36
// units on 24 pins and 30 units on 9. Columns of three bytes keep their 12-unit step on either
// head, as the ESC * 39 cases show.
constexpr PrintHead k24 = PrintHead::twenty_four_pin;
constexpr PrintHead k9 = PrintHead::nine_pin;
// The expected distances below are plain numbers in these units. A column at 60 dpi is 36 units
// wide, so an inch is 60 times 36, or 2160 units; the numbers in the cases hold only as long as
// that does.
constexpr int kInch = page::kUnitsPerInch;
// Cases give y from the top pin of the first line, while the grid counts from the top of the
// sheet, so a test adds this before it compares.
constexpr int kTop = page::kTopOfForm;
// Side of one grid cell in page units: at 720 cells an inch, 2160 / 720 gives 3. A dot's position
// read back from the grid is therefore a multiple of 3, whatever the command asked for.
constexpr int kCell = kInch / page::DotGrid::kCellsPerInch;

// Takes a std::string so that a zero byte can be part of the command. A plain literal would end at
// its first zero, which is why commands with a zero parameter are written with the s suffix, as in
// "*\0"s.
std::string esc(const std::string& rest) { return "\x1b" + rest; }
// Values from 0 to 255 become one char each. Zeros are kept, because the string grows by push_back
// and is not read as a C string. Counts of two bytes are written low byte first, so 0x40, 0x05 is
// 0x540.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

using Dot = std::pair<int, int>;  // x, y in page units

// Reads one colour's grid back as positions on the sheet. Dots in other colours don't appear, so a
// test that expects them must ask for each colour by name.
std::vector<Dot> dots_of(const page::ColourDots& sheet, page::Colour colour = page::Colour::black) {
  const page::DotGrid& grid = sheet.in(colour);
  std::vector<Dot> dots;
  // Going row by row and then column by column yields dots ordered by y, then x. in_cells sorts
  // the same way, and the two lists are compared element by element, so a change of order here
  // needs the same change there.
  for (int row = grid.first_row(); row < grid.end_row(); ++row) {
    for (int column = 0; column < page::DotGrid::kColumns; ++column) {
      if (grid.at(column, row)) dots.emplace_back(column * kCell, row * kCell);
    }
  }
  return dots;
}

// A dot lands in the cell nearest to it.
std::vector<Dot> in_cells(std::vector<Dot> dots) {
  // Adding 1 before the integer division rounds to the nearest multiple of 3: 4 becomes 5 / 3 * 3
  // = 3, 5 becomes 6, and 10 becomes 9. The 1 suits a cell of 3 units and positions that are not
  // negative; another cell size would need another offset.
  for (Dot& dot : dots) dot = {(dot.first + 1) / kCell * kCell, (dot.second + 1) / kCell * kCell};
  // Lets a case list its dots in whatever order reads best. Duplicates are not removed, while a
  // grid holds a cell once, so a case must not name two dots that fall in the same cell.
  std::sort(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return dots;
}

// The cases fill these fields by position, so a new field belongs at the end, with a default. With
// the defaults, a case that leaves out the last two expects the X at the left margin and no
// skipped command.
struct Case {
  std::string name;
  std::string input;  // an "X" follows it
  PrintHead head;
  std::vector<Dot> dots;  // from the left margin and the top pin of the first line
  int x_after = 0;        // where the X prints
  int skipped = 0;
};

// The first column and the last pin of an image of three columns 80 00 01 (one byte each), or
// the like in more bytes a column.
std::vector<Dot> corners(int column_step, int pin_step, int last_pin) {
  // The top bit of a column's first byte is the top pin and the lowest bit of its last byte is the
  // last pin. Steps of 36 and 36 with last pin 7 give (0, 0) and (72, 252), which catches a wrong
  // step in either direction and a reversed bit order.
  return {{0, 0}, {2 * column_step, last_pin * pin_step}};
}

// The parameters are a two-byte length of 1 and then the mode, 1. This string and the three below
// must stay above kCases, which copies them while it is being built; globals in one source file
// are initialised in the order they are defined.
const std::string kGraphicsMode = esc("(G") + bytes({1, 0, 1});
// A column count of 3 in two bytes, then a byte a column. The blank middle column makes the last
// dot land two column steps from the first.
const std::string kCorners = bytes({3, 0, 0x80, 0x00, 0x01});
// Three columns of three bytes: nine data bytes after the count, with a dot in the first and the
// last bit only.
const std::string kCorners24 = bytes({3, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x01});
// Three columns of six bytes, so eighteen data bytes follow the count. The unknown densities reuse
// these strings: if a skip took the wrong number of bytes, the X after it could be lost or the
// leftover bytes read as text.
const std::string kCorners48 =
    bytes({3, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});

// clang-format off
const std::vector<Case> kCases{
    {"ESC * 0: 60 dpi, 8 pins 1/60 inch apart on 24 pins", esc("*\0"s) + kCorners, k24, corners(36, 36, 7), 108},
    {"ESC * 0 on 9 pins: 1/72 inch apart", esc("*\0"s) + kCorners, k9, corners(36, 30, 7), 108},
    {"ESC * 1: 120 dpi", esc("*\x01") + kCorners, k9, corners(18, 30, 7), 54},
    {"ESC * 2: 120 dpi", esc("*\x02") + kCorners, k9, corners(18, 30, 7), 54},
    {"ESC * 3: 240 dpi", esc("*\x03") + kCorners, k9, corners(9, 30, 7), 27},
    {"ESC * 4: 80 dpi", esc("*\x04") + kCorners, k24, corners(27, 36, 7), 81},
    {"ESC * 5: 72 dpi", esc("*\x05") + kCorners, k9, corners(30, 30, 7), 90},
    {"ESC * 6: 90 dpi", esc("*\x06") + kCorners, k9, corners(24, 30, 7), 72},
    {"ESC * 7: 144 dpi", esc("*\x07") + kCorners, k9, corners(15, 30, 7), 45},
    {"ESC * 32: 60 dpi, 24 pins 1/180 inch apart", esc("* ") + kCorners24, k24, corners(36, 12, 23), 108},
    {"ESC * 33: 120 dpi", esc("*!") + kCorners24, k24, corners(18, 12, 23), 54},
    {"ESC * 38: 90 dpi", esc("*&") + kCorners24, k24, corners(24, 12, 23), 72},
    {"ESC * 39: 180 dpi", esc("*'") + kCorners24, k24, corners(12, 12, 23), 36},
    {"ESC * 40: 360 dpi", esc("*(") + kCorners24, k24, corners(6, 12, 23), 18},
    {"ESC * 39 on 9 pins as well", esc("*'") + kCorners24, k9, corners(12, 12, 23), 36},
    {"ESC * 64: 60 dpi, 48 dots 1/360 inch apart", esc("*@") + kCorners48, k24, corners(36, 6, 47), 108},
    {"ESC * 65: 120 dpi", esc("*A") + kCorners48, k24, corners(18, 6, 47), 54},
    {"ESC * 70: 90 dpi", esc("*F") + kCorners48, k24, corners(24, 6, 47), 72},
    {"ESC * 71: 180 dpi", esc("*G") + kCorners48, k24, corners(12, 6, 47), 36},
    {"ESC * 72: 360 dpi", esc("*H") + kCorners48, k24, corners(6, 6, 47), 18},
    {"ESC * 73: 360 dpi", esc("*I") + kCorners48, k24, corners(6, 6, 47), 18},
    {"ESC * 8: unknown, skipped by a byte a column", esc("*\x08") + kCorners, k24, {}, 0, 1},
    {"ESC * 34: unknown, skipped by three bytes a column", esc("*\"") + kCorners24, k24, {}, 0, 1},
    {"ESC * 99: unknown, skipped by six bytes a column", esc("*c") + kCorners48, k24, {}, 0, 1},
    {"ESC * 200: skipped by six bytes a column", esc("*\xc8") + kCorners48, k24, {}, 0, 1},
    {"ESC * of no columns", esc("*'") + bytes({0, 0}), k24, {}, 0},
    {"ESC K: 60 dpi", esc("K") + kCorners, k9, corners(36, 30, 7), 108},
    {"ESC L: 120 dpi", esc("L") + kCorners, k9, corners(18, 30, 7), 54},
    {"ESC Y: 120 dpi", esc("Y") + kCorners, k9, corners(18, 30, 7), 54},
    {"ESC Z: 240 dpi", esc("Z") + kCorners, k9, corners(9, 30, 7), 27},
    {"ESC ? K 3: ESC K at 240 dpi", esc("?K\x03") + esc("K") + kCorners, k9, corners(9, 30, 7), 27},
    {"ESC ? Z 39: three bytes a column", esc("?Z'") + esc("Z") + kCorners24, k24, corners(12, 12, 23), 36},
    {"ESC ? L 73: six bytes a column", esc("?LI") + esc("L") + kCorners48, k24, corners(6, 6, 47), 18},
    {"ESC ? of an unknown density changes nothing", esc("?Y\x08") + esc("Y") + kCorners, k9, corners(18, 30, 7), 54},
    {"ESC ? of another letter changes nothing", esc("?A\x03") + esc("K") + kCorners, k9, corners(36, 30, 7), 108},
    {"ESC @ undoes ESC ?", esc("?K'") + esc("@") + esc("K") + kCorners, k9, corners(36, 30, 7), 108},
    {"ESC ^ 0: 60 dpi, nine pins", esc("^\0"s) + bytes({2, 0, 0x80, 0x00, 0x00, 0x80}), k9, {{0, 0}, {36, 8 * 30}}, 72},
    {"ESC ^ 1: 120 dpi, the ninth pin alone of the second byte", esc("^\x01") + bytes({2, 0, 0x00, 0x7f, 0x01, 0x80}), k9, {{18, 7 * 30}, {18, 8 * 30}}, 36},
    {"ESC ^ 2: skipped by two bytes a column", esc("^\x02") + bytes({2, 0, 0x80, 0x00, 0x00, 0x80}), k9, {}, 0, 1},
    {"an image crossing the right margin loses its columns past it", esc("Q\x01") + esc("K") + bytes({9, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), k9,
     {{0, 0}, {36, 0}, {72, 0}, {108, 0}, {144, 0}, {180, 0}, {216, 0}}, 0},
    {"ESC . 0 at 180 dpi: rows of whole bytes", esc(".\0"s) + bytes({20, 20, 2, 9, 0, 0x80, 0x80, 0x01, 0x00}), k24, {{0, 0}, {96, 0}, {84, 12}}, 108},
    {"ESC . 0 at 360 dpi", esc(".\0"s) + bytes({10, 10, 2, 1, 0, 0x80, 0x80}), k24, {{0, 0}, {0, 6}}, 6},
    {"ESC . 0 at 720 dpi", esc(".\0"s) + bytes({5, 5, 1, 16, 0, 0x00, 0x01}), k24, {{45, 0}}, 48},
    {"ESC . 0 at 360 by 180 dpi", esc(".\0"s) + bytes({20, 10, 2, 8, 0, 0x01, 0x01}), k24, {{42, 0}, {42, 12}}, 48},
    {"ESC . 1: repeats and bytes as they are", esc(".\x01") + bytes({20, 20, 2, 16, 0, 0xff, 0x80, 0x01, 0x00, 0x01}), k24, {{0, 0}, {96, 0}, {180, 12}}, 192},
    {"ESC . 1: a run across the row end", esc(".\x01") + bytes({20, 20, 2, 8, 0, 0xff, 0x01}), k24, {{84, 0}, {84, 12}}, 96},
    {"ESC . 1: a repeat past the end is cut", esc(".\x01") + bytes({20, 20, 1, 8, 0, 0x80, 0x01}), k24, {{84, 0}}, 96},
    {"ESC . 1: bytes past the end belong to the run", esc(".\x01") + bytes({20, 20, 1, 8, 0, 0x02, 0x01, 'Y', 'Y'}), k24, {{84, 0}}, 96},
    {"ESC . 1 of no rows", esc(".\x01") + bytes({20, 20, 0, 8, 0}), k24, {}, 0, 1},
    {"ESC . 0 of no width", esc(".\0"s) + bytes({20, 20, 8, 0, 0}), k24, {}, 0},
    {"ESC . 2: another compression, skipped by its header", esc(".\x02") + bytes({10, 10, 1, 0, 0}), k24, {}, 0, 1},
    {"ESC . 3 of rows: skipped by its rows", esc(".\x03") + bytes({10, 10, 1, 8, 0, 'Y'}), k24, {}, 0, 1},
    {"ESC . of no row step: skipped by its rows", esc(".\0"s) + bytes({0, 20, 2, 8, 0, 'Y', 'Y'}), k24, {}, 0, 1},
    {"ESC . 1 of no dot step: skipped by its runs", esc(".\x01") + bytes({20, 0, 2, 8, 0, 0x01, 'Y', 'Y'}), k24, {}, 0, 1},
    {"ESC . 0 of rows 1/90 inch apart, the nozzles' pitch", esc(".\0"s) + bytes({40, 5, 2, 8, 0, 0x80, 0x80}), k24, {{0, 0}, {0, 24}}, 24},
    {"ESC . 0 of steps of no whole cell: each dot in the nearest", esc(".\0"s) + bytes({8, 8, 3, 3, 0, 0xe0, 0x80, 0x80}), k24, {{0, 0}, {6, 0}, {9, 0}, {0, 6}, {0, 9}}, 14},
    {"two passes a row apart between the nozzles", esc("(U") + bytes({1, 0, 5}) + esc(".\0"s) + bytes({40, 5, 2, 8, 0, 0x80, 0x80}) + "\r" + esc("(v") + bytes({2, 0, 1, 0}) + esc(".\0"s) + bytes({40, 5, 2, 8, 0, 0x80, 0x80}) + "\r", k24, {{0, 0}, {0, 3}, {0, 24}, {0, 27}}, 0},
    {"ESC ( \\: m/d inch right", esc("(\\") + bytes({4, 0, 0xa0, 0x05, 0x90, 0x01}), k24, {}, 600},
    {"ESC ( \\ below 0: left", esc("(\\") + bytes({4, 0, 0xa0, 0x05, 0x90, 0x01}) + esc("(\\") + bytes({4, 0, 0xa0, 0x05, 0x70, 0xff}), k24, {}, 384},
    {"ESC ( \\ of 1/1440 inch: half a cell goes to the cell on the left", esc("(\\") + bytes({4, 0, 0xa0, 0x05, 0x03, 0x00}) + esc(".\0"s) + bytes({5, 5, 1, 1, 0, 0x80}), k24, {{3, 0}}, 7},
    {"ESC ( \\ in no unit changes nothing", esc("(\\") + bytes({4, 0, 0, 0, 0x90, 0x01}), k24, {}, 0},
    {"ESC ( \\ of another length: skipped by it", esc("(\\") + bytes({2, 0, 0xa0, 0x05}), k24, {}, 0, 1},
    {"ESC ( /: right in the unit of ESC ( U", esc("(U") + bytes({1, 0, 10}) + esc("(/") + bytes({4, 0, 0x64, 0, 0, 0}), k24, {}, 600},
    {"ESC ( / below 0, 1/60 inch by default", esc("(/") + bytes({4, 0, 10, 0, 0, 0}) + esc("(/") + bytes({4, 0, 0xfe, 0xff, 0xff, 0xff}), k24, {}, 288},
    {"ESC ( e, ESC ( K, ESC ( s: dot size, monochrome, speed change nothing on paper", esc("(e") + bytes({2, 0, 0, 2}) + esc("(K") + bytes({2, 0, 0, 1}) + esc("(s") + bytes({1, 0, 2}), k24, {}, 0},
    {"ESC ( G: graphics mode returns the carriage, resets", "AB" + esc("M") + esc("(G") + bytes({1, 0, 1}), k24, {}, 0},
    {"ESC ( G of another mode changes nothing", "AB" + esc("(G") + bytes({1, 0, 2}), k24, {}, 2 * page::kPicaAdvance},
    {"ESC i in graphics mode: two bits a dot, in the steps of ESC ( D", kGraphicsMode + esc("(D") + bytes({4, 0, 0x40, 0x38, 40, 20}) + esc("i") + bytes({0, 0, 2, 1, 0, 2, 0, 0xc1, 0x80}), k24, {{0, 0}, {9, 0}, {0, 6}}, 12},
    {"ESC i 1: run-length rows", kGraphicsMode + esc("(D") + bytes({4, 0, 0x40, 0x38, 40, 20}) + esc("i") + bytes({0, 1, 1, 1, 0, 2, 0, 0xff, 0x80}), k24, {{0, 0}, {0, 6}}, 24},
    {"ESC i without ESC ( D: in the units of ESC ( U", kGraphicsMode + esc("(U") + bytes({1, 0, 10}) + esc("i") + bytes({0, 0, 1, 1, 0, 2, 0, 0x80, 0x80}), k24, {{0, 0}, {0, 6}}, 48},
    {"ESC ( D of no unit changes nothing", kGraphicsMode + esc("(D") + bytes({4, 0, 0, 0, 40, 20}) + esc("i") + bytes({0, 0, 1, 1, 0, 1, 0, 0x80}), k24, {{0, 0}}, 48},
    {"ESC i of an ink the printer lacks: skipped by its rows", kGraphicsMode + esc("i") + bytes({3, 0, 1, 1, 0, 1, 0, 0x80}), k24, {}, 0, 1},
    {"ESC i of three bits a dot: skipped by its rows", kGraphicsMode + esc("i") + bytes({0, 0, 3, 1, 0, 1, 0, 0x80}), k24, {}, 0, 1},
    {"ESC i outside graphics mode takes one byte", esc("i\x01"), k24, {}, 0},
    {"ESC @ ends graphics mode", kGraphicsMode + esc("@") + esc("i\x01"), k24, {}, 0},
    {"ESC ( r, ESC ( e, ESC ( D of other lengths: skipped by them", esc("(r") + bytes({1, 0, 1}) + esc("(e") + bytes({1, 0, 2}) + esc("(D") + bytes({2, 0, 0x40, 0x38}), k24, {}, 0, 3},
    {"ESC ( i: microweave changes nothing on paper", esc("(i") + bytes({1, 0, 1}), k24, {}, 0},
    {"two passes on one place are one dot", esc("K") + bytes({1, 0, 0x80}) + "\r" + esc("K") + bytes({1, 0, 0x81}) + "\r", k9, {{0, 0}, {0, 210}}, 0},
    {"a second pass between the pins", esc("K") + bytes({1, 0, 0x80}) + esc("J\x01") + "\r" + esc("K") + bytes({1, 0, 0x80}) + "\r", k9, {{0, 0}, {0, 10}}, 0},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own. Each entry of kCases runs as a separate test, so one failing case
// does not hide the others.
class GraphicsTest : public ::testing::TestWithParam<Case> {};

// The X added to the input serves two checks: it prints only if the command took exactly its own
// bytes, and its position tells where the carriage was left.
TEST_P(GraphicsTest, PutsTheDotsWhereTheCommandSays) {
  const Case& c = GetParam();
  const Printed printed = print(c.input + "X", c.head);
  // Must be an ASSERT, since the next line indexes the page and a failure has to end the test
  // first.
  ASSERT_EQ(printed.pages.size(), 1U);
  const page::Page& sheet = printed.pages[0];
  std::vector<Dot> expected;
  for (const auto& [x, y] : c.dots) expected.emplace_back(x, kTop + y);
  // Whole lists are compared, so an extra dot fails as surely as a missing one. kTop is added
  // before the rounding to cells, because the rounding applies to the position on the sheet.
  EXPECT_EQ(dots_of(sheet.dots), in_cells(expected));
  // No byte of a command prints.
  std::string text;
  // Text is gathered from all runs and sorted, so the check does not depend on how the page splits
  // it. A data byte taken for text would show here as an extra letter; that is why several cases
  // use 'Y' as data.
  for (const page::GlyphRun& run : sheet.runs) text += run.bytes;
  std::sort(text.begin(), text.end());
  EXPECT_EQ(text, c.input.starts_with("AB") ? "ABX" : "X");
  // The position is taken as one cell back from the end of the run, not from the run's start. That
  // gives the X's own place even if it shares a run with the AB before it, where the expected
  // value is two character advances.
  const page::GlyphRun& last = sheet.runs.back();
  EXPECT_EQ(last.end() - last.cell(), c.x_after);
  EXPECT_EQ(printed.skipped, c.skipped);
  // None of the cases ends inside a command, so a name here means that a command waited for more
  // bytes than it was due and swallowed the X.
  EXPECT_EQ(printed.truncated, "");
}

// GoogleTest takes only letters, digits and underscores in these names and needs each to be
// unique. Stripping the rest could make two names equal, so the index goes in front: "ESC * 1: 120
// dpi" at index 2 becomes "2_ESC1120dpi".
INSTANTIATE_TEST_SUITE_P(Commands, GraphicsTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char c : info.param.name) {
    // The cast is needed because isalnum is undefined for a negative char other than EOF.
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return std::to_string(info.index) + "_" + name;
});

// Here the X goes first, since anything put after a command that is cut short would be taken as
// its missing data. The inputs stop in the count, the header, the data or a run: 0x05, for one,
// announces six bytes and gets one.
TEST(GraphicsCutShortTest, AnImageCutShortIsDroppedAndNamed) {
  for (const std::string& input :
       {esc("*'") + bytes({5, 0, 1, 2}), esc("K") + bytes({2}),
        esc("^\x01") + bytes({2, 0, 1, 2, 3}), esc(".\0"s) + bytes({20, 20, 1, 16, 0, 0xff}),
        esc(".\x01") + bytes({20, 20, 1, 16, 0, 0x05, 1}), esc(".\x01") + bytes({20, 20}),
        esc("?K")}) {
    SCOPED_TRACE(testing::PrintToString(input));
    const Printed printed = print("X" + input);
    ASSERT_EQ(printed.pages.size(), 1U);
    EXPECT_TRUE(printed.pages[0].dots.empty());
    EXPECT_EQ(printed.pages[0].runs.at(0).bytes, "X");
    // Character 0 is the escape byte and character 1 the command's letter, so the expected name
    // for the first input is "ESC *".
    EXPECT_EQ(printed.truncated, "ESC " + input.substr(1, 1));
  }
}

TEST(GraphicsCutShortTest, RasterRowsOfEscICutShortAreDroppedAndNamed) {
  // The header asks for rows of one byte, two of them, and one byte comes. The row that did arrive
  // whole must be dropped too.
  const Printed printed =
      print("X" + kGraphicsMode + esc("i") + bytes({0, 0, 1, 1, 0, 2, 0, 0x80}));
  EXPECT_TRUE(printed.pages.at(0).dots.empty());
  EXPECT_EQ(printed.truncated, "ESC i");
}

// Rows past what a printer's pass holds (here 4096 bytes by 4097, 16 MB) are passed over to
// their end without being kept; what follows prints.
TEST(GraphicsCutShortTest, AnEscIOfMoreThan16MegabytesIsPassedOverWhole) {
  // Width 0x1000 is 4096 bytes and height 0x1001 is 4097 rows, low byte first. Together they make
  // 16,781,312 bytes, one row more than 16 times 1,048,576.
  const std::string header = kGraphicsMode + esc("i") + bytes({0, 0, 1, 0x00, 0x10, 0x01, 0x10});
  // The data has exactly the announced length, so passing over one byte too many would swallow the
  // X.
  const Printed printed = print(header + std::string(4096U * 4097U, '\xff') + "X");
  ASSERT_EQ(printed.pages.size(), 1U);
  EXPECT_TRUE(printed.pages[0].dots.empty());
  EXPECT_EQ(printed.pages[0].runs.at(0).bytes, "X");
  EXPECT_EQ(printed.skipped, 1);
  // Data that is passed over is still counted: after 100 of the announced bytes the command is
  // unfinished and is reported by name, like an image that would have been kept.
  const Printed cut = print(header + std::string(100, '\xff'));
  EXPECT_EQ(cut.truncated, "ESC i");
}

TEST(GraphicsJustifyTest, ACentredLineMovesItsImage) {
  const Printed printed = print(esc("a\x01") + esc("K") + bytes({2, 0, 0x80, 0x80}) + "\r\n");
  const std::vector<Dot> dots = dots_of(printed.pages.at(0).dots);
  ASSERT_EQ(dots.size(), 2U);
  // Centred means that the gap left of the first dot matches the gap right of the second. One cell
  // of difference is allowed, because dots are moved to whole cells.
  EXPECT_NEAR(dots[0].first, page::kPrintableWidth - dots[1].first, kCell);
}

TEST(GraphicsJustifyTest, CancelDropsTheLinesDotsOnly) {
  const Printed printed =
      print(esc("K") + bytes({1, 0, 0x80}) + "\r\n" + esc("K") + bytes({1, 0, 0x80}) + "\x18");
  // The first line was already ended when the cancel byte came, so its dot stays. A dot surviving
  // from the second line would appear as another entry further down.
  EXPECT_EQ(dots_of(printed.pages.at(0).dots), in_cells({{0, kTop}}));
}

// An image prints in the ribbon colour in force, into that colour's grid alone; ESC @ brings
// back black. The same image twice on one place, in red and then in black, is in both grids.
TEST(GraphicsColourTest, DotsLandInTheGridOfTheirColour) {
  for (const std::string& image :
       {esc("*'") + kCorners24, esc("K") + kCorners, esc("^\0"s) + bytes({1, 0, 0x80, 0x80}),
        esc(".\0"s) + bytes({20, 20, 1, 8, 0, 0x81})}) {
    SCOPED_TRACE(testing::PrintToString(image));
    // The carriage return puts the second image on the place of the first, and ESC @ between them
    // changes the colour from red to black.
    const Printed printed = print(esc("r\x05") + image + "\r" + esc("@") + image);
    ASSERT_EQ(printed.pages.size(), 1U);
    const page::ColourDots& dots = printed.pages[0].dots;
    const std::vector<Dot> black = dots_of(dots);
    // Without this, two empty grids would pass the comparison that follows.
    EXPECT_FALSE(black.empty());
    EXPECT_EQ(dots_of(dots, page::Colour::red), black);
    // The count covers all colours, so twice the black dots means that red and black hold
    // everything and no third grid got a dot.
    EXPECT_EQ(dots.count(), 2 * black.size());
  }
}

// ESC ( r d c: the inks of a photo inkjet; a pair it does not name leaves the ink as it was.
TEST(GraphicsColourTest, SelectInkPicksTheGridOfTheInk) {
  using page::Colour;
  // The last three pairs name no ink. Red is selected beforehand and none of the first six pairs
  // gives red, so a red dot shows that the pair was ignored.
  const std::vector<std::pair<std::string, Colour>> inks{{bytes({0, 0}), Colour::black},
                                                         {bytes({0, 1}), Colour::magenta},
                                                         {bytes({0, 2}), Colour::cyan},
                                                         {bytes({0, 4}), Colour::yellow},
                                                         {bytes({1, 1}), Colour::light_magenta},
                                                         {bytes({1, 2}), Colour::light_cyan},
                                                         {bytes({1, 4}), Colour::red},
                                                         {bytes({0, 3}), Colour::red},
                                                         {bytes({2, 1}), Colour::red}};
  for (const auto& [ink, colour] : inks) {
    SCOPED_TRACE(testing::PrintToString(ink));
    const std::string image = esc(".\0"s) + bytes({10, 10, 1, 8, 0, 0x80});
    const Printed printed = print(esc("r\x05") + esc("(r") + bytes({2, 0}) + ink + image);
    ASSERT_EQ(printed.pages.size(), 1U);
    EXPECT_EQ(dots_of(printed.pages[0].dots, colour), in_cells({{0, kTop}}));
    // An unnamed pair has no effect, yet the command itself is known and has the right length, so
    // it does not count as skipped.
    EXPECT_EQ(printed.skipped, 0);
  }
}

// A head that crosses the whole sheet (an inkjet's) prints past the 8 inches of a dot-matrix
// carriage: the move to 8.25 inches is refused on the one, the dot lands there on the other.
TEST(GraphicsMarginTest, AWiderHeadPrintsPastEightInches) {
  // 0x2e68 is 11880, and 11880 / 1440 inch is 8.25 inches. A single dot is then printed to show
  // where the carriage stands.
  const std::string job = esc("(\\") + bytes({4, 0, 0xa0, 0x05, 0x68, 0x2e}) + esc(".\0"s) +
                          bytes({5, 5, 1, 1, 0, 0x80});
  page::Settings wide;
  // Multiplying before dividing keeps the half inch: 17 / 2 on its own would be cut to 8. The same
  // goes for 33 * kInch / 4 below.
  wide.printable_width = 17 * kInch / 2;
  EXPECT_EQ(dots_of(print(job, wide).pages.at(0).dots), in_cells({{33 * kInch / 4, kTop}}));
  // A refused move leaves the carriage where it was, at the left margin; it is not shortened to
  // the edge.
  EXPECT_EQ(dots_of(print(job).pages.at(0).dots), in_cells({{0, kTop}}));
}

// ESC i names its own ink; the ink of ESC ( r stays for what follows.
TEST(GraphicsColourTest, EscIPrintsInTheInkItNames) {
  // A width of one byte and a height of one row, then the row itself with its first dot set.
  const std::string row = bytes({1, 0, 1, 0, 0x80});
  const Printed printed =
      print(kGraphicsMode + esc("(r") + bytes({2, 0, 0, 4}) + esc("i") + bytes({18, 0, 1}) + row +
            esc(".\0"s) + bytes({10, 10, 1, 8, 0, 0x40}));
  ASSERT_EQ(printed.pages.size(), 1U);
  const page::ColourDots& dots = printed.pages[0].dots;
  EXPECT_EQ(dots_of(dots, page::Colour::light_cyan), in_cells({{0, kTop}}));
  // The raster row is eight dots of 6 units wide and leaves the carriage at 48. Byte 0x40 sets the
  // second dot of the next image, 6 units further, hence 54. Yellow shows that the ink chosen
  // before ESC i is in force again.
  EXPECT_EQ(dots_of(dots, page::Colour::yellow), in_cells({{54, kTop}}));
}

// However often the same place is printed on, the sheet holds its dots once.
TEST(GraphicsOverprintTest, HeavyOverprintStaysOneImage) {
  std::string image = esc("*'") + bytes({0x40, 0x05});  // 1,344 columns, 8 inches at 180 dpi
  for (int column = 0; column < 0x540; ++column) image += bytes({0xff, 0xff, 0xff});
  std::string job;
  // Each pass ends in a carriage return without a line feed, so all 500 land on the same rows.
  for (int pass = 0; pass < 500; ++pass) job += image + "\r";
  const Printed printed = print(job);
  ASSERT_EQ(printed.pages.size(), 1U);
  // 1,344 columns of 24 dots are 32,256 dots, the count for a single pass.
  EXPECT_EQ(printed.pages[0].dots.count(), 0x540U * 24U);
  const page::DotGrid& black = printed.pages[0].dots.in(page::Colour::black);
  // The 24 pins are 12 units, or 4 cells, apart, so the image spans 23 * 4 + 1 = 93 rows. The
  // bound leaves some room but would catch passes that drift down the sheet.
  EXPECT_LE(black.end_row() - black.first_row(), 128);
}

// Run-length data: a counter of 0 to 127 brings that many bytes and one more, one of 128 to 255
// repeats the next byte 257 less that many times; the data ends with the run that fills the rows.
TEST(RunLengthTest, ExpandsAcrossRowsAndCutsAtTheEnd) {
  // The size is what the image needs, not what the data holds. The result has that length in all
  // the cases: surplus bytes are cut and missing ones stay zero.
  struct Expansion {
    std::string name;
    std::vector<std::uint8_t> data;
    std::size_t size;
    std::vector<std::uint8_t> expected;
  };
  // Worked from the counters: 0xfe is 254 and gives 257 - 254 = 3 copies, 0xf0 gives 17 of which 4
  // fit, and 0x00 brings a single byte.
  const std::vector<Expansion> cases{
      {"bytes as they are", {0x02, 1, 2, 3}, 3, {1, 2, 3}},
      {"a repeat", {0xfe, 7}, 3, {7, 7, 7}},
      {"128 repeats 129 times", {0x80, 9}, 129, std::vector<std::uint8_t>(129, 9)},
      {"255 repeats twice", {0xff, 9, 0x00, 4}, 3, {9, 9, 4}},
      {"a repeat past the end is cut", {0xf0, 5}, 4, {5, 5, 5, 5}},
      {"bytes past the end are cut", {0x04, 1, 2, 3, 4, 5}, 2, {1, 2}},
      {"data cut short leaves blank bytes", {0x03, 1, 2}, 4, {1, 2, 0, 0}},
      {"a repeat without its byte", {0xfe}, 2, {0, 0}},
  };
  for (const Expansion& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page::graphics::expand_run_length(c.data, c.size), c.expected);
  }
}

TEST(RunLengthTest, TheScanEndsWithTheRunThatFillsTheImage) {
  // Feeds the data as it would arrive, one byte longer at each step. Entry n - 1 of the result is
  // the answer after n bytes, so the lists below show at which byte the scan first reports the
  // end.
  const auto ends = [](std::size_t size, const std::vector<std::uint8_t>& data) {
    // One scan serves all the prefixes, so it must cope with being asked again as the same data
    // grows.
    page::graphics::RunLengthScan scan(size);
    std::vector<bool> whole;
    for (std::size_t n = 1; n <= data.size(); ++n)
      whole.push_back(scan.complete(std::span(data).first(n)));
    return whole;
  };
  // Two bytes, then four repeats: six, past five; whole after the repeated byte.
  EXPECT_EQ(ends(5, {0x01, 0xaa, 0xbb, 0xfd, 0xcc}),
            (std::vector<bool>{false, false, false, false, true}));
  // Four bytes as they are, where two fill the image: whole after the fourth.
  EXPECT_EQ(ends(2, {0x03, 1, 2, 3, 4}), (std::vector<bool>{false, false, false, false, true}));
}

}  // namespace
}  // namespace quorvadel::test
