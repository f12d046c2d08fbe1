// The paper as the job means it (which sheets come out, where the first line and column are),
// defined characters, proportional widths from the settings, score lines, and what the
// interpreter says it skipped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "page/page_lines.h"

namespace quorvadel::test {
namespace {

using namespace std::string_literals;

constexpr int kInch = page::kUnitsPerInch;
constexpr int kPica = page::kPicaAdvance;

std::string esc(const std::string& rest) { return "\x1b" + rest; }
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}
std::string lines(int count) { return std::string(static_cast<std::size_t>(count), '\n'); }

// 65 line feeds of 1/6 inch take the head past the bottom of an 11-inch sheet.
constexpr int kLinesToCross = 65;

struct SheetCase {
  std::string name;
  std::string input;
  std::size_t sheets;
  int top_of_form = page::kTopOfForm;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class SheetCountTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetCountTest, ASheetComesOutOnlyWhenSomethingIsOnItOrAFormFeedAsksForIt) {
  page::Settings settings;
  settings.top_of_form = GetParam().top_of_form;
  EXPECT_EQ(print(GetParam().input, settings).pages.size(), GetParam().sheets);
}

std::string full_page_of_text(int rows) {
  std::string text;
  for (int row = 0; row < rows; ++row) text += "A\r\n";
  return text;
}

// ESC/P2 raster bands of 24 rows at 1/360 inch, one under the other to the bottom of an
// 11-inch sheet, as netpbm's converter prints a full page.
std::string raster_to_the_bottom() {
  std::string job = esc("(G") + bytes({1, 0, 1}) + esc("+") + bytes({24});
  const std::string band = esc(".") + bytes({0, 10, 10, 24, 8, 0}) + std::string(24, '\x80') + "\n";
  for (int band_number = 0; band_number < 11 * 360 / 24; ++band_number) job += band;
  return job;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BlankSheets, SheetCountTest, ::testing::Values(
    SheetCase{"nothing at all: one blank sheet", "", 1},
    SheetCase{"a form feed alone", "\f", 1},
    SheetCase{"text and a form feed", "A\f", 1},
    SheetCase{"a second form feed asks for a blank sheet", "A\f\f", 2},
    SheetCase{"the head crossing the bottom, then the job's form feed", "A" + lines(kLinesToCross) + "\f", 1},
    SheetCase{"the head crossing the bottom at the end", "A" + lines(kLinesToCross), 1},
    SheetCase{"text after the crossing", "A" + lines(kLinesToCross) + "B\f", 2},
    SheetCase{"paper fed after the crossing", "A" + lines(kLinesToCross) + "\n\f", 2},
    SheetCase{"two form feeds after the crossing", "A" + lines(kLinesToCross) + "\f\f", 2},
    SheetCase{"ESC J past the bottom, then a form feed", "A" + esc("J") + bytes({255}) + esc("J") + bytes({255}) + std::string(6, ' ') + esc("J") + bytes({255}) + esc("J") + bytes({255}) + esc("J") + bytes({255}) + esc("J") + bytes({255}) + esc("J") + bytes({255}) + esc("J") + bytes({255}) + "\f", 1},
    SheetCase{"ESC ( V past the bottom, then a form feed", "A" + esc("(V") + bytes({2, 0, 0xff, 0x7f}) + "\f", 1},
    SheetCase{"66 lines from the top of form at the paper's edge, a form feed", full_page_of_text(66) + "\f", 1, 0},
    SheetCase{"66 lines from 1/6 inch down: the last one on a second sheet", full_page_of_text(66) + "\f", 2},
    SheetCase{"raster bands to the sheet's edge, a form feed", raster_to_the_bottom() + "\f", 1, 0},
    SheetCase{"raster bands from 1/6 inch down: the last on a second sheet", raster_to_the_bottom() + "\f", 2}),
    [](const auto& info) { return std::to_string(info.index); });
// clang-format on

TEST(PageOriginTest, TheTopOfFormAndTheLeftMarginOfTheSettingsPlaceEverything) {
  page::Settings settings;
  settings.top_of_form = 0;
  settings.left_margin = kInch / 4;
  const Printed printed =
      print(esc("-\x01") + "X" + esc("K") + bytes({1, 0, 0x80}) + "\fY", settings);
  ASSERT_EQ(printed.pages.size(), 2U);
  const page::Page& first = printed.pages[0];
  ASSERT_EQ(first.runs.size(), 1U);
  EXPECT_EQ(first.runs[0].x, kInch / 4);
  EXPECT_EQ(first.runs[0].baseline, page::kBaselineDrop);
  ASSERT_EQ(first.lines.size(), 1U);
  EXPECT_EQ(first.lines[0].x0, kInch / 4);
  EXPECT_EQ(first.lines[0].y, page::kUnderlineDrop);
  constexpr int kCell = kInch / page::DotGrid::kCellsPerInch;
  EXPECT_EQ(first.dots.count(), 1U);
  EXPECT_TRUE(first.dots.in(page::Colour::black).at((kInch / 4 + kPica) / kCell, 0));
  EXPECT_EQ(printed.pages[1].runs.at(0).x, kInch / 4);
  EXPECT_EQ(printed.pages[1].runs.at(0).baseline, page::kBaselineDrop);
}

TEST(SkippedTest, NamesEachCommandWithItsCountInTheOrderFirstMet) {
  const Printed printed =
      print("A" + esc("(S") + bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + esc("d") + esc("h\x01") +
            esc("d") + esc("\x01") + esc("d") + esc("\x80") + "B");
  EXPECT_EQ(printed.skipped_summary, "ESC ( S x1, ESC d x3, ESC h x1, ESC SOH x1, ESC 128 x1");
  EXPECT_EQ(printed.skipped, 7);
  // Unknown commands are unreadable; a known form skipped by its length is not.
  EXPECT_EQ(printed.unreadable, 10U);
  EXPECT_EQ(lines_of(printed.pages).at(0).text, "AB");
}

TEST(SkippedTest, TheRemoteModeOfEscP2PassesOverItsCommandsToItsEnd) {
  const std::string remote = esc("(R") + bytes({8, 0, 0}) + "REMOTE1" + "SN" +
                             bytes({3, 0, 0, 0, 0}) + "PP" + bytes({3, 0, 0, 1, 0xff}) + esc("") +
                             bytes({0, 0, 0});
  const Printed printed = print("A" + remote + "B" + esc("(R") + bytes({2, 0, 'X', 'Y'}) + "C");
  EXPECT_EQ(lines_of(printed.pages).at(0).text, "ABC");
  EXPECT_EQ(printed.skipped, 0);
  EXPECT_EQ(printed.unreadable, 0U);
}

TEST(SkippedTest, ACommandCutShortByTheEndIsUnreadable) {
  const Printed printed = print("X" + esc("(V") + bytes({2, 0, 1}));
  EXPECT_EQ(printed.truncated, "ESC (");
  EXPECT_EQ(printed.unreadable, 6U);
  ASSERT_EQ(printed.pages.size(), 1U);
  EXPECT_EQ(printed.pages[0].runs.size(), 1U);
}

// ESC & 0 n m, 24 pins: left space, width and right space in columns, three bytes a column.
std::string define_a_24_pin() {
  return esc("&") + bytes({0, 'A', 'A', 1, 2, 1, 0x80, 0, 0, 0, 0, 1});
}

TEST(DefinedCharacterTest, TwentyFourPinsPrintTheDefinedColumnsInPlaceOfTheFont) {
  const Printed printed = print(define_a_24_pin() + esc("%\x01") + "A" + esc("%0") + "A");
  const page::Page& sheet = printed.pages.at(0);
  ASSERT_EQ(sheet.user_glyphs.size(), 1U);
  const page::UserGlyph& glyph = sheet.user_glyphs[0];
  EXPECT_EQ(glyph.left_space, kInch / 120);
  EXPECT_EQ(glyph.column_step, kInch / 120);
  EXPECT_EQ(glyph.pin_step, kInch / 180);
  EXPECT_EQ(glyph.bytes_per_column, 3);
  EXPECT_EQ(glyph.columns, (std::vector<std::uint8_t>{0x80, 0, 0, 0, 0, 1}));
  ASSERT_EQ(sheet.runs.size(), 1U);
  EXPECT_EQ(sheet.runs[0].bytes, "AA");
  EXPECT_EQ(sheet.runs[0].user_glyphs, (std::vector<int>{0, -1}));
  EXPECT_EQ(printed.truncated, "");
}

TEST(DefinedCharacterTest, InProportionalSpacingACharacterIsAsWideAsItsColumns) {
  const Printed printed = print(define_a_24_pin() + esc("%\x01") + esc("p\x01") + "AA");
  const page::GlyphRun& run = printed.pages.at(0).runs.at(0);
  EXPECT_EQ(run.cells, (std::vector<int>{4 * kInch / 120, 4 * kInch / 120}));
  EXPECT_EQ(run.offset(1), 4 * kInch / 120);
  EXPECT_EQ(run.user_glyphs, (std::vector<int>{0, 0}));
}

TEST(DefinedCharacterTest, NinePinsGiveAnAttributeAndElevenColumns) {
  const std::string define = esc("&") + bytes({0,  'A',  'B', 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9,   10,
                                               11, 0x8B, 0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
  const Printed printed = print(define + esc("%\x01") + "BA", page::PrintHead::nine_pin);
  const page::Page& sheet = printed.pages.at(0);
  ASSERT_EQ(sheet.user_glyphs.size(), 2U);
  EXPECT_EQ(sheet.user_glyphs[0].top, 0);  // B: the top bit of its attribute set
  EXPECT_EQ(sheet.user_glyphs[0].columns.back(), 0xFF);
  EXPECT_EQ(sheet.user_glyphs[1].top, kInch / 72);  // A drops a pin
  EXPECT_EQ(sheet.user_glyphs[1].columns.size(), 11U);
  EXPECT_EQ(sheet.user_glyphs[1].pin_step, kInch / 72);
  EXPECT_EQ(sheet.runs.at(0).user_glyphs, (std::vector<int>{0, 1}));
}

TEST(DefinedCharacterTest, EachDefinitionGoesOntoASheetOnceAndARedefinitionAgain) {
  const Printed printed = print(define_a_24_pin() + esc("%\x01") + "AA" + esc("&") +
                                bytes({0, 'A', 'A', 0, 1, 0, 0xFF, 0xFF, 0xFF}) + "A\fA");
  ASSERT_EQ(printed.pages.size(), 2U);
  EXPECT_EQ(printed.pages[0].user_glyphs.size(), 2U);
  EXPECT_EQ(printed.pages[0].runs.at(0).user_glyphs, (std::vector<int>{0, 0, 1}));
  ASSERT_EQ(printed.pages[1].user_glyphs.size(), 1U);
  EXPECT_EQ(printed.pages[1].user_glyphs[0].columns.size(), 3U);
}

TEST(DefinedCharacterTest, TableTwoPrintsThemInTheUpperHalfAndEscColonForgetsThem) {
  const Printed upper = print(define_a_24_pin() + esc("t\x02") + "\xc1");
  EXPECT_EQ(upper.pages.at(0).runs.at(0).user_glyphs, (std::vector<int>{0}));
  const Printed forgotten =
      print(define_a_24_pin() + esc(":") + bytes({0, 0, 0}) + esc("%\x01") + "A");
  EXPECT_TRUE(forgotten.pages.at(0).user_glyphs.empty());
  EXPECT_TRUE(forgotten.pages.at(0).runs.at(0).user_glyphs.empty());
}

TEST(DefinedCharacterTest, ADefinitionCutShortIsNotMade) {
  const Printed printed = print(esc("&") + bytes({0, 'A', 'B', 0, 2, 0, 1, 2, 3, 4, 5, 6, 0, 1}));
  EXPECT_EQ(printed.truncated, "ESC &");
}

TEST(ProportionalTest, WidthsComeFromTheSettingsScaledByPointSizeAndEnlarging) {
  page::Settings settings;
  settings.proportional_width = [](std::uint8_t byte, const page::Face& face) {
    return byte == 'i' ? 100 : 200 + face.national;
  };
  const Printed printed = print(
      esc("p\x01") + "iA" + esc("X") + bytes({0, 40, 0}) + "i" + esc("W\x01") + "i", settings);
  const std::vector<page::GlyphRun>& runs = printed.pages.at(0).runs;
  ASSERT_EQ(runs.size(), 3U);
  EXPECT_EQ(runs[0].cells, (std::vector<int>{100, 200}));
  EXPECT_EQ(runs[1].cells, (std::vector<int>{100 * 40 / 21}));
  EXPECT_EQ(runs[1].x, 300);
  EXPECT_EQ(runs[2].cells, (std::vector<int>{2 * 100 * 40 / 21}));
}

TEST(ScoreLineTest, OneLineAcrossTheCharactersInItsColourAndDashes) {
  const Printed printed = print(esc("r\x05") + esc("(-") + bytes({3, 0, 1, 1, 6}) + "AB\tC");
  const std::vector<page::ScoreLine>& lines = printed.pages.at(0).lines;
  // Double: two lines under "AB", two under "C"; the tab's gap has none.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0].x0, 0);
  EXPECT_EQ(lines[0].x1, 2 * kPica);
  EXPECT_EQ(lines[1].y - lines[0].y, page::kDoubleScoreGap);
  EXPECT_EQ(lines[2].x0, 8 * kPica);
  for (const page::ScoreLine& line : lines) {
    EXPECT_TRUE(line.broken);
    EXPECT_EQ(line.colour, page::Colour::red);
  }
}

}  // namespace
}  // namespace quorvadel::test
