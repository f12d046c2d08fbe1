// Marks printed over and over on one place: two passes show (a second pass prints darker), the
// rest are dropped, so a sheet's model stays small whatever the input.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "page/page_lines.h"

namespace quorvadel::test {
namespace {

std::string times(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

struct OverprintCase {
  std::string name;
  std::string input;
  std::size_t runs;
  std::size_t lines;
};

void PrintTo(const OverprintCase& c, std::ostream* os) { *os << c.name; }

class OverprintTest : public ::testing::TestWithParam<OverprintCase> {};

TEST_P(OverprintTest, TwoPassesOfAMarkStayTheRestAreDropped) {
  const Printed printed = print(GetParam().input);
  ASSERT_EQ(printed.pages.size(), 1U);
  EXPECT_EQ(printed.pages[0].runs.size(), GetParam().runs);
  EXPECT_EQ(printed.pages[0].lines.size(), GetParam().lines);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passes, OverprintTest, ::testing::Values(
    OverprintCase{"a line printed twice, as bold by overstrike", "Bold\rBold\r\n", 2, 0},
    OverprintCase{"a line printed 10000 times after CR", times("A\r", 10000), 2, 0},
    OverprintCase{"a character struck 10000 times after BS", times("A\b", 10000) + "\r\n", 2, 0},
    OverprintCase{"two characters taking turns", times("A\rB\r", 5000), 4, 0},
    OverprintCase{"an underline printed 10000 times", "\x1b-\x01" + times("AB\r", 10000), 2, 2},
    OverprintCase{"different lines on one place all stay", "A\r\x1b" "EA\r\x1b" "4A\r", 3, 0}),
    [](const auto& info) {
      std::string name;
      for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });
// clang-format on

std::string word_of(int value) {
  return {static_cast<char>(value % 256), static_cast<char>(value / 256)};
}

// Characters struck on `rows` rows 1/360 inch apart, each row `across` times at 1/720-inch
// steps of `step`, as `text`.
std::string struck_everywhere(int rows, int across, int step, const std::string& text) {
  std::string job = "\x1b(U" + word_of(1) + "\x05";
  for (int row = 0; row < rows; ++row) {
    job += "\x1b(V" + word_of(2) + word_of(2 * row);
    for (int x = 0; x < across; ++x) job += "\x1b$" + word_of(x * step) + text;
    job += "\r";
  }
  return job;
}

// Marks on ever new places are not merged: a sheet takes so many and counts the rest, which
// keeps its memory bounded; the next sheet takes marks again.
TEST(SheetLimitTest, ASheetTakesSoManyMarksAndCountsTheRest) {
  const Printed runs = print(struck_everywhere(50, 500, 10, "A") + "\fB");
  ASSERT_EQ(runs.pages.size(), 2U);
  EXPECT_EQ(runs.pages[0].runs.size(), page::kMostMarks);
  EXPECT_EQ(runs.dropped, 50U * 500U - page::kMostMarks);
  EXPECT_EQ(runs.pages[1].runs.size(), 1U);

  const Printed characters = print(struck_everywhere(2600, 1, 0, times("A", 80)));
  std::size_t drawn = 0;
  for (const page::GlyphRun& run : characters.pages[0].runs) drawn += run.bytes.size();
  EXPECT_EQ(drawn, static_cast<std::size_t>(page::kMostCharacters));
  EXPECT_EQ(characters.dropped, 2600U * 80U - page::kMostCharacters);

  // Passes dropped as overprint do not count against the sheet.
  const Printed overprinted = print(times("ABCDEFGH\r", 300000) + "\nI");
  EXPECT_EQ(overprinted.dropped, 0U);
  EXPECT_EQ(overprinted.pages[0].runs.size(), 3U);
}

}  // namespace
}  // namespace quorvadel::test
