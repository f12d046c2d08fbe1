// Short inputs, one per command, and where or how the character "X" after them must print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "page/page_lines.h"

namespace quorvadel::test {
namespace {

using page::PrintHead;
using namespace page::style;
using namespace std::string_literals;

constexpr int kPica = page::kPicaAdvance;
constexpr int kFirstBaseline = page::kTopOfForm + page::kBaselineDrop;
constexpr int kInch = page::kUnitsPerInch;
constexpr PrintHead k24 = PrintHead::twenty_four_pin;
constexpr PrintHead k9 = PrintHead::nine_pin;

std::string esc(std::string rest) { return "\x1b" + rest; }
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct Case {
  std::string name;
  std::string input;  // "X" is the character looked at
  PrintHead head = k24;
  int x = 0;      // the left edge of its cell
  int below = 0;  // its baseline below the first line's
  int pitch = kPica;
  int width = 1;
  std::uint16_t flags = 0;
  bool underlined = false;
  int page = 1;
  int skipped = 0;
};

// clang-format off
const std::vector<Case> kCases{
    {"plain", "X"},
    {"reset keeps the carriage, drops the styles", esc("M") + esc("E") + esc("W\x01") + "A" + esc("@") + "X", k24, page::kEliteAdvance * 2},
    {"pica after elite", esc("M") + esc("P") + "X"},
    {"elite", esc("M") + "X", k24, 0, 0, page::kEliteAdvance},
    {"condensed from pica", "\x0fX", k24, 0, 0, page::kCondensedPicaAdvance},
    {"condensed from elite", esc("M") + "\x0fX", k24, 0, 0, page::kCondensedEliteAdvance},
    {"ESC SI is condensed too", esc("\x0f") + "X", k24, 0, 0, page::kCondensedPicaAdvance},
    {"DC2 ends condensed", "\x0f\x12X"},
    {"enlarged", esc("W\x01") + "AX", k24, 2 * kPica, 0, kPica, 2},
    {"enlarged by the character 1", esc("W1") + "X", k24, 0, 0, kPica, 2},
    {"SO enlarges the line", "\x0eX", k24, 0, 0, kPica, 2},
    {"ESC SO as well", esc("\x0e") + "X", k24, 0, 0, kPica, 2},
    {"DC4 ends it", "\x0e\x14X"},
    {"a line end ends it", "\x0e\r\nX", k24, 0, page::kDefaultLineSpacing},
    {"emphasized", esc("E") + "X", k24, 0, 0, kPica, 1, kEmphasized},
    {"no emphasized elite on the 9-pin head", esc("M") + esc("E") + "X", k9, 0, 0, page::kEliteAdvance},
    {"emphasized elite on the 24-pin head", esc("M") + esc("E") + "X", k24, 0, 0, page::kEliteAdvance, 1, kEmphasized},
    {"no emphasized condensed on the 9-pin head", "\x0f" + esc("E") + "X", k9, 0, 0, page::kCondensedPicaAdvance},
    {"double strike", esc("G") + "X", k24, 0, 0, kPica, 1, kDoubleStrike},
    {"double strike off", esc("G") + esc("H") + "X"},
    {"italic", esc("4") + "X", k24, 0, 0, kPica, 1, kItalic},
    {"italic off", esc("4") + esc("5") + "X"},
    {"NLQ", esc("x\x01") + "X", k24, 0, 0, kPica, 1, kNlq},
    {"NLQ off", esc("x\x01") + esc("x\0"s) + "X"},
    {"underline", esc("-\x01") + "X", k24, 0, 0, kPica, 1, 0, true},
    {"underline under spaces", esc("-\x01") + "  X", k24, 2 * kPica, 0, kPica, 1, 0, true},
    {"ESC o has no effect", esc("o") + "X"},
    {"master select: elite", esc("!\x01") + "X", k24, 0, 0, page::kEliteAdvance},
    {"master select: condensed", esc("!\x04") + "X", k24, 0, 0, page::kCondensedPicaAdvance},
    {"master select: bold, double, wide, italic, underlined", esc("!\xf8") + "X", k24, 0, 0, kPica, 2, kEmphasized | kDoubleStrike | kItalic, true},
    {"superscript", esc("S\0"s) + "X", k24, 0, 0, kPica, 1, kSuperscript},
    {"subscript", esc("S1") + "X", k24, 0, 0, kPica, 1, kSubscript},
    {"script off", esc("S\0"s) + esc("T") + "X"},
    {"line feed, 1/6 inch", "A\r\nX", k24, 0, kInch / 6},
    {"a line feed returns the carriage", "A\nX", k24, 0, kInch / 6},
    {"carriage return alone", "AB\rX"},
    {"ESC 0: 1/8 inch", esc("0") + "\nX", k24, 0, kInch / 8},
    {"ESC 1: 7/72 inch", esc("1") + "\nX", k24, 0, kInch * 7 / 72},
    {"ESC 2: back to 1/6", esc("0") + esc("2") + "\nX", k24, 0, kInch / 6},
    {"ESC 3 n: n/180 on 24 pins", esc("3") + bytes({36}) + "\nX", k24, 0, kInch / 5},
    {"ESC 3 n: n/216 on 9 pins", esc("3") + bytes({36}) + "\nX", k9, 0, kInch / 6},
    {"ESC A n: n/60 on 24 pins", esc("A") + bytes({12}) + "\nX", k24, 0, kInch / 5},
    {"ESC A n: n/72 on 9 pins", esc("A") + bytes({12}) + "\nX", k9, 0, kInch / 6},
    {"reset: 1/6 inch lines", esc("0") + esc("@") + "\nX", k24, 0, kInch / 6},
    {"ESC J n feeds n/180 and keeps the column", "AB" + esc("J") + bytes({90}) + "X", k24, 2 * kPica, kInch / 2},
    {"ESC J n: n/216 on 9 pins", "AB" + esc("J") + bytes({108}) + "X", k9, 2 * kPica, kInch / 2},
    {"backspace", "AB\bX", k24, kPica},
    {"backspace stops at the margin", "\b\bX"},
    {"tab: every 8 characters", "A\tX", k24, 8 * kPica},
    {"tab at a stop goes to the next", "AAAAAAAA\tX", k24, 16 * kPica},
    {"ESC $: 1/60 inch from the margin", "AAA" + esc("$") + bytes({120, 0}) + "X", k24, 2 * kInch},
    {"ESC $: high byte", esc("$") + bytes({0, 1}) + "X", k24, 256 * kInch / 60},
    {"ESC \\: 1/120 inch in draft", esc("$") + bytes({60, 0}) + esc("\\") + bytes({60, 0}) + "X", k24, kInch + kInch / 2},
    {"ESC \\: backwards", esc("$") + bytes({60, 0}) + esc("\\") + bytes({0xc4, 0xff}) + "X", k24, kInch / 2},
    {"ESC l: left margin in columns", esc("l") + bytes({10}) + "X", k24, 10 * kPica},
    {"ESC l: the carriage returns to it", esc("l") + bytes({10}) + "A\r\nX", k24, 10 * kPica, kInch / 6},
    {"ESC Q: a full line wraps", esc("Q") + bytes({10}) + "AAAAAAAAAAX", k24, 0, kInch / 6},
    {"80 pica columns, then a new line", std::string(80, 'A') + "X", k24, 0, kInch / 6},
    {"centred on 24 pins", esc("a\x01") + "X\r\n", k24, (page::kPrintableWidth - kPica) / 2},
    {"centred between the margins", esc("l") + bytes({10}) + esc("a\x01") + "X\r\n", k24, 10 * kPica + (page::kPrintableWidth - 10 * kPica - kPica) / 2},
    {"9 pins centre in NLQ", esc("x\x01") + esc("a\x01") + "X\r\n", k9, (page::kPrintableWidth - kPica) / 2, 0, kPica, 1, kNlq},
    {"9 pins do not centre draft", esc("a\x01") + "X\r\n", k9},
    {"flush right", esc("a\x02") + "X\r\n", k24, page::kPrintableWidth - kPica},
    {"form feed: the next sheet", "A\fX", k24, 0, 0, kPica, 1, 0, false, 2},
    {"after the last line that fits", std::string(65, '\n') + "X", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC C n: the page length in lines", esc("C") + bytes({4}) + "\n\n\nX", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC C 0 n: in inches", esc("C") + bytes({0, 1}) + "\n\n\n\n\nX", k24, 0, 0, kPica, 1, 0, false, 2},
    {"a code page 437 glyph prints", "\x01\x82X", k24, 2 * kPica},
    {"CAN cancels the line", "AB\x18X"},
    {"skipped by its length: ESC t n", esc("t\x01") + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"skipped: ESC ( block", esc("(t") + bytes({3, 0, 1, 2, 3}) + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"skipped: ESC D tabs to NUL", esc("D") + bytes({8, 16, 0}) + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"skipped: an unknown command", esc("~") + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"skipped: ESC * of an unknown density", esc("*") + bytes({9, 2, 0, 0xff, 0xff}) + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandsTest, PutsTheCharacterWhereTheCommandSays) {
  const Case& c = GetParam();
  const Printed printed = print(c.input, c.head);
  ASSERT_GE(printed.pages.size(), static_cast<std::size_t>(c.page));
  const page::Page& sheet = printed.pages[static_cast<std::size_t>(c.page - 1)];
  const auto run = std::find_if(sheet.runs.begin(), sheet.runs.end(), [](const auto& r) {
    return r.bytes.find('X') != std::string::npos;
  });
  ASSERT_NE(run, sheet.runs.end());
  const int x = run->x + run->advance() * static_cast<int>(run->bytes.find('X'));
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(run->baseline - kFirstBaseline, c.below);
  EXPECT_EQ(run->pitch, c.pitch);
  EXPECT_EQ(run->width, c.width);
  EXPECT_EQ(run->flags, c.flags);
  EXPECT_EQ(underlined(sheet, run->baseline, x, x + run->advance()), c.underlined);
  EXPECT_EQ(printed.skipped, c.skipped);
  // Nothing but the characters of the input prints: no parameter byte, no command letter.
  std::string printed_text;
  for (const auto& p : printed.pages) {
    for (const auto& r : p.runs) printed_text += r.bytes;
  }
  EXPECT_EQ(std::count(printed_text.begin(), printed_text.end(), 'X'), 1);
  EXPECT_TRUE(std::all_of(printed_text.begin(), printed_text.end(), [](char ch) {
    return ch == 'X' || ch == 'A' || ch == 'B' || ch == ' ' || ch == 1 || ch == '\x82';
  })) << printed_text;
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandsTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char c : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return std::to_string(info.index) + "_" + name;
});

// A Reset between two lines keeps the line above; no sheet comes out for it.
TEST(ResetTest, KeepsTheLinesAbove) {
  const Printed printed = print("A\r\n" + esc("@") + "B\r\n");
  ASSERT_EQ(printed.pages.size(), 1U);
  const auto lines = lines_of(printed.pages);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].text, "A");
  EXPECT_EQ(lines[1].baseline - lines[0].baseline, page::kDefaultLineSpacing);
}

TEST(InputEndTest, EmptyInputIsOneBlankSheet) {
  const Printed printed = print("");
  ASSERT_EQ(printed.pages.size(), 1U);
  EXPECT_TRUE(printed.pages[0].empty());
}

TEST(InputEndTest, AFormFeedAtTheEndLeavesNoBlankSheet) {
  EXPECT_EQ(print("A\f").pages.size(), 1U);
  EXPECT_EQ(print("A\f\f").pages.size(), 2U);
}

TEST(InputEndTest, ACommandCutShortIsDroppedAndNamed) {
  const Printed printed = print("X" + esc("*") + bytes({39, 5, 0, 1, 2}));
  EXPECT_EQ(printed.truncated, "ESC *");
  ASSERT_EQ(printed.pages.size(), 1U);
  EXPECT_EQ(printed.pages[0].runs.size(), 1U);
  EXPECT_TRUE(printed.pages[0].dots.empty());
  EXPECT_EQ(print("X\x1b").truncated, "ESC");
}

}  // namespace
}  // namespace quorvadel::test
