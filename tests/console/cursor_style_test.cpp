#include "console/cursor_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quorvadel::console {
namespace {

TEST(CursorStyleTest, OnlyAValidAnswerWithAStyleOfDecscusrIsTaken) {
  const struct {
    std::string_view body;
    std::optional<std::uint8_t> style;
  } cases[] = {
      {"1$r2 q", 2},          // xterm's steady block
      {"1$r0 q", 0},          // the lowest style
      {"1$r6 q", 6},          // the highest: steady bar
      {"1$r7 q", {}},         // no such style
      {"1$r q", {}},          // no style at all
      {"1$r12 q", {}},        // two digits
      {"1$r2;1 q", {}},       // more than one parameter
      {"0$r", {}},            // the terminal does not know the question
      {"0$r2 q", {}},         // nor with a body
      {"1$r2q", {}},          // no space before the final byte
      {"1$r2 m", {}},         // the answer to another question (SGR)
      {"1$r\x32 q\x1b", {}},  // a stray byte after the answer
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_style_from_report(c.body), c.style) << testing::PrintToString(c.body);
  }
}

}  // namespace
}  // namespace quorvadel::console
