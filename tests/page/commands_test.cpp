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
  int height = 1;
  int half_points = 21;
  int spacing = 0;
  page::Face face{};
  // The score lines under the character's cell, as drops below the line's top pin; none
  // given: only the underline that `underlined` says.
  std::vector<int> lines{};
};

page::Face face(std::uint8_t typeface = page::kDefaultTypeface,
                std::uint16_t table = page::table::kPc437, std::uint8_t national = 0,
                page::Colour colour = page::Colour::black) {
  return {typeface, table, national, colour};
}

constexpr int kLine = page::kDefaultLineSpacing;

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
    {"skipped: a command the page does not show", esc("h\x01") + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"skipped by its length: an unknown ESC ( block", esc("(i") + bytes({3, 0, 1, 'X', 3}) + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"skipped: an unknown command", esc("~") + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"no effect on paper, not skipped: ESC U", esc("U\x01") + "X"},
    // Horizontal tabs.
    {"ESC D: stops in columns", esc("D") + bytes({4, 10, 0}) + "\tX", k24, 4 * kPica},
    {"ESC D: the second stop", esc("D") + bytes({4, 10, 0}) + "\t\tX", k24, 10 * kPica},
    {"ESC D NUL clears every stop", esc("D") + bytes({0}) + "A\tX", k24, kPica},
    {"ESC D: a stop past the right margin is never reached", esc("D") + bytes({90, 0}) + "\tX"},
    {"ESC D: a stop not above the last ends the command", esc("D") + bytes({8, 4}) + "\tX", k24, 8 * kPica},
    {"ESC D: stops stay where the pitch set them", esc("M") + esc("D") + bytes({10, 0}) + esc("P") + "\tX", k24, 10 * page::kEliteAdvance},
    {"ESC D: stops count from the left margin", esc("l\x05") + esc("D") + bytes({4, 0}) + "\tX", k24, 9 * kPica},
    {"ESC @ brings back a stop every 8 columns", esc("D") + bytes({4, 0}) + esc("@") + "\tX", k24, 8 * kPica},
    {"ESC e 0 n: a stop every n columns", esc("e") + bytes({0, 5}) + "A\t\tX", k24, 10 * kPica},
    {"ESC f 0 n: n columns to the right", esc("f") + bytes({0, 5}) + "X", k24, 5 * kPica},
    // Vertical tabs.
    {"VT before any stop: a line feed", "AB\vX", k24, 0, kLine},
    {"ESC B: stops in lines", esc("B") + bytes({3, 0}) + "\vX", k24, 0, 3 * kLine},
    {"ESC B: the next stop below", esc("B") + bytes({2, 5, 0}) + "\v\vX", k24, 0, 5 * kLine},
    {"ESC B NUL: VT only returns the carriage", esc("B") + bytes({0}) + "AB\vX"},
    {"VT past the last stop: the next sheet", esc("B") + bytes({2, 0}) + "\v\vX", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC B: stops keep the spacing they were set in", esc("0") + esc("B") + bytes({4, 0}) + esc("2") + "\vX", k24, 0, kInch / 2},
    {"ESC b and ESC /: a channel of its own", esc("b") + bytes({1, 4, 0}) + esc("/\x01") + "\vX", k24, 0, 4 * kLine},
    {"ESC @ clears the vertical stops", esc("B") + bytes({3, 0}) + esc("@") + "\vX", k24, 0, kLine},
    {"ESC f 1 n: n lines down", esc("f") + bytes({1, 2}) + "X", k24, 0, 2 * kLine},
    // Space between characters.
    {"ESC SP n: n/120 inch after each in draft", esc(" \x06") + "AX", k24, kPica + 108, 0, kPica, 1, 0, false, 1, 0, 1, 21, 108},
    {"ESC SP n: n/180 inch in letter quality", esc("x\x01") + esc(" \x06") + "AX", k24, kPica + 72, 0, kPica, 1, kNlq, false, 1, 0, 1, 21, 72},
    {"ESC SP n: twice as much enlarged", esc("W\x01") + esc(" \x06") + "AX", k24, 2 * kPica + 216, 0, kPica, 2, 0, false, 1, 0, 1, 21, 216},
    {"ESC SP n past 127 is ignored", esc(" ") + bytes({200}) + "AX", k24, kPica},
    {"ESC c: the motion index in 1/360 inch", esc("c") + bytes({90, 0}) + "AX", k24, 540, 0, 540},
    {"ESC SP ends the motion index", esc("c") + bytes({90, 0}) + esc(" ") + bytes({0}) + "AX", k24, kPica},
    // Proportional spacing, pitch and point.
    {"ESC p 1: each character its own width", esc("p\x01") + "iX", k24, 108, 0, kPica, 1, kProportional},
    {"ESC p: a wide letter", esc("p\x01") + "MX", k24, 288, 0, kPica, 1, kProportional},
    {"ESC p 0: back to the pitch", esc("p\x01") + esc("p0") + "iX", k24, kPica},
    {"ESC ! 2 is proportional", esc("!\x02") + "iX", k24, 108, 0, kPica, 1, kProportional},
    {"ESC X 1: proportional", esc("X") + bytes({1, 0, 0}) + "iX", k24, 108, 0, kPica, 1, kProportional},
    {"ESC X m: 360/m characters an inch", esc("X") + bytes({30, 0, 0}) + "AX", k24, 180, 0, 180},
    {"ESC X: the point size in half points", esc("X") + bytes({0, 40, 0}) + "X", k24, 0, 0, kPica, 1, 0, false, 1, 0, 1, 40},
    {"ESC X: a point size it lacks is ignored", esc("X") + bytes({0, 41, 0}) + "X"},
    {"ESC P goes back to 10.5 points", esc("X") + bytes({30, 40, 0}) + esc("P") + "AX", k24, kPica},
    // Double height and width.
    {"ESC w 1: double height", "\n" + esc("w\x01") + "X", k24, 0, kLine, kPica, 1, 0, false, 1, 0, 2},
    {"ESC w 1 on the first line stays single", esc("w\x01") + "X"},
    {"ESC w 0 ends it", "\n" + esc("w\x01") + esc("w0") + "X", k24, 0, kLine},
    {"ESC W and ESC w together", "\n" + esc("W\x01") + esc("w1") + "X", k24, 0, kLine, kPica, 2, 0, false, 1, 0, 2},
    // Character styles and score lines.
    {"ESC q 1: outline", esc("q\x01") + "X", k24, 0, 0, kPica, 1, kOutline},
    {"ESC q 3: outline and shadow", esc("q\x03") + "X", k24, 0, 0, kPica, 1, kOutline | kShadow},
    {"ESC q 4 is ignored", esc("q\x04") + "X"},
    {"ESC - 2 is not one of its values", esc("-\x02") + "X"},
    {"ESC ( -: underline", esc("(-") + bytes({3, 0, 1, 1, 1}) + "X", k24, 0, 0, kPica, 1, 0, true},
    {.name = "ESC ( -: strike-through", .input = esc("(-") + bytes({3, 0, 1, 2, 1}) + "X", .lines = {page::kStrikeDrop}},
    {.name = "ESC ( -: double overscore", .input = esc("(-") + bytes({3, 0, 1, 3, 2}) + "X", .lines = {page::kOverscoreDrop, page::kOverscoreDrop + page::kDoubleScoreGap}},
    {.name = "ESC ( -: all three", .input = esc("(-") + bytes({3, 0, 1, 1, 5}) + esc("(-") + bytes({3, 0, 1, 2, 1}) + esc("(-") + bytes({3, 0, 1, 3, 1}) + "X", .lines = {page::kOverscoreDrop, page::kStrikeDrop, page::kUnderlineDrop}},
    {"ESC ( -: d2 0 ends it", esc("(-") + bytes({3, 0, 1, 2, 1}) + esc("(-") + bytes({3, 0, 1, 2, 0}) + "X"},
    {"ESC ( -: an unknown line is ignored", esc("(-") + bytes({3, 0, 1, 4, 1}) + "X"},
    // Vertical moves, units, page length and format.
    {"ESC j n: back n/180 inch", "AB" + esc("J") + bytes({90}) + esc("j") + bytes({45}) + "X", k24, 2 * kPica, kInch / 4},
    {"ESC j n: n/216 on 9 pins", "AB" + esc("J") + bytes({108}) + esc("j") + bytes({54}) + "X", k9, 2 * kPica, kInch / 4},
    {"ESC j: never above the top margin", esc("j") + bytes({100}) + "X"},
    {"ESC ( V: from the top margin in 1/360 inch", esc("(V") + bytes({2, 0, 208, 2}) + "X", k24, 0, 2 * kInch},
    {"ESC ( U: a unit of m/3600 inch", esc("(U") + bytes({1, 0, 20}) + esc("(V") + bytes({2, 0, 180, 0}) + "X", k24, 0, kInch},
    {"ESC ( U: P, V and H over a base", esc("(U") + bytes({5, 0, 4, 4, 2, 160, 5}) + esc("(V") + bytes({2, 0, 104, 1}) + esc("$") + bytes({180, 0}) + "X", k24, kInch / 4, kInch},
    {"ESC ( U: ESC ( V and ( v in V, not P", esc("(U") + bytes({5, 0, 4, 2, 2, 160, 5}) + esc("(V") + bytes({2, 0, 104, 1}) + esc("(v") + bytes({2, 0, 104, 1}) + "X", k24, 0, kInch},
    {"ESC ( U: an m not of the references is ignored", esc("(U") + bytes({1, 0, 15}) + esc("(V") + bytes({2, 0, 104, 1}) + "X", k24, 0, kInch},
    {"ESC ( V: not more than 179/360 inch up", esc("(V") + bytes({2, 0, 208, 2}) + esc("(V") + bytes({2, 0, 104, 1}) + "X", k24, 0, 2 * kInch},
    {"ESC ( V: past the bottom, the next sheet", esc("(V") + bytes({2, 0, 0xff, 0x7f}) + "X", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC ( v: down by 1/360 inch", esc("(v") + bytes({2, 0, 90, 0}) + "X", k24, 0, kInch / 4},
    {"ESC ( v: never above the top margin", esc("(v") + bytes({2, 0, 0xa6, 0xff}) + "X"},
    {"ESC ( v: up", "\n\n" + esc("(v") + bytes({2, 0, 0xc4, 0xff}) + "X", k24, 0, 2 * kLine - kInch / 6},
    {"ESC ( $: from the left margin", esc("($") + bytes({4, 0, 120, 0, 0, 0}) + "X", k24, 2 * kInch},
    {"ESC ( $: a position past the paper is ignored", esc("($") + bytes({4, 0, 0xff, 0xff, 0xff, 0x7f}) + "X"},
    {"ESC ( V of a length it lacks is skipped whole and named", esc("(V") + bytes({3, 0, 1, 2, 3}) + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"ESC ( c of 64 KB is skipped whole and named", esc("(c") + bytes({0xff, 0xff}) + std::string(65535, 'A') + "X", k24, 0, 0, kPica, 1, 0, false, 1, 1},
    {"ESC $ in the defined unit", esc("(U") + bytes({1, 0, 10}) + esc("$") + bytes({180, 0}) + "X", k24, kInch / 2},
    {"ESC \\ in the defined unit", esc("(U") + bytes({1, 0, 10}) + esc("\\") + bytes({180, 0}) + "X", k24, kInch / 2},
    {"ESC ( C: the page length in units", esc("(C") + bytes({2, 0, 56, 4}) + std::string(17, '\n') + "X", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC ( C: within it", esc("(C") + bytes({2, 0, 56, 4}) + std::string(16, '\n') + "X", k24, 0, 16 * kLine},
    {"ESC ( C beyond 22 inches is ignored", esc("(C") + bytes({2, 0, 0xff, 0xff}) + std::string(17, '\n') + "X", k24, 0, 17 * kLine},
    {"ESC ( c: a sheet not begun starts at the top margin", esc("(c") + bytes({4, 0, 104, 1, 56, 4}) + "X", k24, 0, kInch},
    {"ESC ( c: the next sheet too", esc("(c") + bytes({4, 0, 104, 1, 56, 4}) + "A\fX", k24, 0, kInch, kPica, 1, 0, false, 2},
    {"ESC ( c: the bottom margin ends the sheet", esc("(c") + bytes({4, 0, 0, 0, 56, 4}) + std::string(18, '\n') + "X", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC ( c: a top margin below the bottom is ignored", esc("(c") + bytes({4, 0, 56, 4, 104, 1}) + "X"},
    {"ESC N n: the last n lines skipped", esc("C") + bytes({0, 3}) + esc("N\x06") + std::string(12, '\n') + "X", k24, 0, 0, kPica, 1, 0, false, 2},
    {"ESC O: no bottom margin", esc("C") + bytes({0, 3}) + esc("N\x06") + esc("O") + std::string(12, '\n') + "X", k24, 0, 12 * kLine},
    // Typefaces, tables, national sets, colours.
    {.name = "ESC k n: the typeface", .input = esc("k\x01") + "X", .face = face(1)},
    {.name = "ESC k 0: Roman", .input = esc("k") + bytes({0}) + "X", .face = face(0)},
    {"ESC k: a typeface it lacks is ignored", esc("k\x32") + "X"},
    {.name = "ESC t 0: the upper half is the lower in italics", .input = esc("t0") + "\xd8", .flags = kItalic},
    {.name = "ESC ( t: a registered table for table 1", .input = esc("(t") + bytes({3, 0, 1, 3, 0}) + "X", .face = face(page::kDefaultTypeface, 0x0300)},
    {.name = "ESC ( t and ESC t: table 3", .input = esc("(t") + bytes({3, 0, '3', 15, 0}) + esc("t3") + "X", .face = face(page::kDefaultTypeface, 0x0F00)},
    {"ESC t: a table it lacks is ignored", esc("t\x05") + "X"},
    {"ESC @ brings back the tables", esc("(t") + bytes({3, 0, 1, 3, 0}) + esc("@") + "X"},
    {.name = "ESC R n: the national set", .input = esc("R\x02") + "X", .face = face(page::kDefaultTypeface, page::table::kPc437, 2)},
    {.name = "ESC R 64: legal", .input = esc("R@") + "X", .face = face(page::kDefaultTypeface, page::table::kPc437, 64)},
    {"ESC R: a set it lacks is ignored", esc("R\x14") + "X"},
    {.name = "ESC r n: the ribbon colour", .input = esc("r\x04") + "X", .face = face(page::kDefaultTypeface, page::table::kPc437, 0, page::Colour::yellow)},
    {"ESC r: a colour it lacks is ignored", esc("r\x07") + "X"},
    {"ESC ( ^: the bytes print as characters", esc("(^") + bytes({2, 0, 'A', 'X'}), k24, kPica},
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
  ASSERT_EQ(printed.truncated, "");
  ASSERT_NE(run, sheet.runs.end());
  const int x = run->x + run->offset(run->bytes.find('X'));
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(run->baseline - kFirstBaseline, c.below);
  EXPECT_EQ(run->pitch, c.pitch);
  EXPECT_EQ(run->width, c.width);
  EXPECT_EQ(run->flags, c.flags);
  EXPECT_EQ(run->height, c.height);
  EXPECT_EQ(run->half_points, c.half_points);
  EXPECT_EQ(run->spacing, c.spacing);
  EXPECT_TRUE(run->face == c.face);
  const std::size_t at = run->bytes.find('X');
  std::vector<int> drops;
  for (const page::ScoreLine& line : sheet.lines) {
    if (line.x0 <= x && line.x1 >= x + run->cell(at))
      drops.push_back(line.y - (run->baseline - page::kBaselineDrop));
  }
  std::sort(drops.begin(), drops.end());
  EXPECT_EQ(drops,
            c.lines.empty() && c.underlined ? std::vector<int>{page::kUnderlineDrop} : c.lines);
  EXPECT_EQ(printed.skipped, c.skipped);
  // Nothing but the characters of the input prints: no parameter byte, no command letter.
  std::string printed_text;
  for (const auto& p : printed.pages) {
    for (const auto& r : p.runs) printed_text += r.bytes;
  }
  EXPECT_EQ(std::count(printed_text.begin(), printed_text.end(), 'X'), 1);
  EXPECT_TRUE(std::all_of(printed_text.begin(), printed_text.end(), [](char ch) {
    return std::string_view("XABiM \x01\x82").find(ch) != std::string_view::npos;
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
