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

}  // namespace
}  // namespace quorvadel::test
