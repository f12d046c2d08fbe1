#include "console/error_report.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/fakes.h"
#include "support/screen_text.h"

namespace quorvadel::console {
namespace {

TEST(ErrorReportTest, EachNumberHasItsMessageAndTheLocationIsFourHexDigitsTwice) {
  const struct {
    std::uint8_t number;
    ErrorLocation where;
    const char* line;
  } cases[] = {
      {5, {0x1A2F, 0x0110}, "Illegal function call at address 1A2F:0110"},
      {24, {0x1A2F, 0x2001}, "Device Timeout at address 1A2F:2001"},
      {25, {0x00AB, 0x000C}, "Device Fault at address 00AB:000C"},
      {27, {0xFFFF, 0x0000}, "Out of Paper at address FFFF:0000"},
      {68, {0x1A2F, 0x0100}, "Device Unavailable at address 1A2F:0100"},
      {0, {0x1A2F, 0x0100}, "Unprintable error at address 1A2F:0100"},
      {200, {0x1A2F, 0x0100}, "Unprintable error at address 1A2F:0100"},
  };
  for (const auto& c : cases) {
    const RunTimeError error(c.number, c.where);
    EXPECT_EQ(report_line(error), c.line);
    // The error's own text is its message, never empty, even without a reason.
    EXPECT_TRUE(std::string_view(c.line).starts_with(error.what())) << error.what();
    EXPECT_EQ(error.reason(), "");
  }
}

// The report goes where the cursor is, in the colours in force, with a line end first even at
// column 1, and wraps and scrolls like any console output.
TEST(ErrorReportTest, TheReportFollowsTheCursorAndScrollsAtTheBottom) {
  Screen screen;
  test::ScriptedKeys keys;
  BreakNotice break_notice;
  Console console(screen, keys, break_notice, kSystemTextMode);
  const RunTimeError error(kIllegalFunctionCall, statement_at(0x0130));

  console.set_color(14, statement_at(1));
  console.write("prompt: ");
  write_report(console, error);
  EXPECT_EQ(test::row_text(screen, 1), "prompt:");
  EXPECT_EQ(test::row_text(screen, 2), "Illegal function call at address 1A2F:0130");
  EXPECT_EQ(screen.at(2, 1).attribute, 14);
  EXPECT_EQ(screen.cursor_row, 4);

  console.clear();
  for (int row = 1; row < 24; ++row) console.end_line();
  console.write(std::string(70, 'x'));  // the report starts on the last row, then scrolls
  write_report(console, error);
  EXPECT_EQ(test::row_text(screen, 21), std::string(70, 'x'));
  EXPECT_EQ(test::row_text(screen, 22), "Illegal function call at address 1A2F:0130");
  EXPECT_EQ(test::row_text(screen, 23), "");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
}

}  // namespace
}  // namespace quorvadel::console
