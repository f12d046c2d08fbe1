#include "console/terminal_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvadel::console {
namespace {

TEST(TerminalAnswersTest, OnlyAValidAnswerWithAStyleOfDecscusrIsTaken) {
  const struct {
    std::string_view report;
    std::optional<std::uint8_t> style;
  } cases[] = {
      {"P1$r2 q", 2},          // xterm's steady block
      {"P1$r0 q", 0},          // the lowest style
      {"P1$r6 q", 6},          // the highest: steady bar
      {"P1$r7 q", {}},         // no such style
      {"P1$r q", {}},          // no style at all
      {"P1$r12 q", {}},        // two digits
      {"P1$r2;1 q", {}},       // more than one parameter
      {"P0$r", {}},            // the terminal does not know the question
      {"P0$r2 q", {}},         // nor with a body
      {"P1$r2q", {}},          // no space before the final byte
      {"P1$r2 m", {}},         // the answer to another question (SGR)
      {"P1$r\x32 q\x1b", {}},  // a stray byte after the answer
      {"]1$r2 q", {}},         // not a DCS string
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_style_from_report(c.report), c.style) << testing::PrintToString(c.report);
  }
}

TEST(TerminalAnswersTest, ACursorColourIsTakenAsTheTerminalSpelledIt) {
  const struct {
    std::string report;
    std::optional<std::string> color;
  } cases[] = {
      {"]12;rgb:ffff/0000/0000", "rgb:ffff/0000/0000"},  // xterm
      {"]12;rgb:aa/bb/cc", "rgb:aa/bb/cc"},
      {"]12;#ff0000", "#ff0000"},
      {"]12;", {}},                    // nothing said
      {"]12;?", {}},                   // the question itself
      {"]12;rgb:ff/00/00;x", {}},      // a second parameter
      {"]12;red\x1b[2J", {}},          // a control byte
      {"]12;caf\xc3\xa9", {}},         // other than ASCII
      {"]11;rgb:0000/0000/0000", {}},  // the background's colour
      {"P12;rgb:ffff/0000/0000", {}},  // not an OSC string
      {"]12;" + std::string(64, 'a'), std::string(64, 'a')},
      {"]12;" + std::string(65, 'a'), {}},  // longer than is kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_color_from_report(c.report), c.color) << testing::PrintToString(c.report);
  }
}

TEST(TerminalAnswersTest, SynchronizedOutputIsOfUseWhereTheModeCanBeSetAndReset) {
  const struct {
    std::string_view report;
    std::optional<bool> known;
  } cases[] = {
      {"[?2026;1$y", true},  {"[?2026;2$y", true},  {"[?2026;0$y", false},
      {"[?2026;4$y", false}, {"[?2026;3$y", false}, {"[?2026;5$y", {}},
      {"[?2026;$y", {}},     {"[?25;1$y", {}},      {"[?2026;2y", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(synchronized_output_from_report(c.report), c.known)
        << testing::PrintToString(c.report);
  }
}

}  // namespace
}  // namespace quorvadel::console
