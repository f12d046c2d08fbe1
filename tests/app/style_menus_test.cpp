#include "app/style_menus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/program_fixture.h"

namespace quorvadel::app {
namespace {

using test::kMainMenuRow8;
using test::ProgramTest;

// Reads the printer notation: "SI" or ESC "c" with an optional byte parameter, comma-separated.
std::string bytes_of(std::string_view notation) {
  std::string out;
  std::istringstream in{std::string(notation)};
  std::string token;
  while (in >> token) {
    if (token == "SI" || token == "SI,") {
      out += '\x0f';
    } else if (token == "ESC") {
      std::string quoted;
      in >> quoted;  // "c" or "c",
      out += '\x1b';
      out += quoted[1];
      if (quoted.back() != ',' && in.peek() == ' ') {
        const auto at = in.tellg();
        std::string parameter;
        in >> parameter;
        if (!parameter.empty() && std::isdigit(static_cast<unsigned char>(parameter[0]))) {
          out += static_cast<char>(std::stoi(parameter));
        } else {
          in.seekg(at);
        }
      }
    }
  }
  return out;
}

struct OptionCase {
  char menu;  // the main-menu key
  char option;
  const char* sends;
};

// Every option of every menu, as the printer must receive it from column 0.
// clang-format off
constexpr OptionCase kAllOptions[] = {
    {'A', 'A', R"(SI)"}, {'A', 'B', R"(SI, ESC "x" 1)"}, {'A', 'C', R"(SI, ESC "G")"},
    {'A', 'D', R"(SI, ESC "4")"}, {'A', 'E', R"(SI, ESC "4", ESC "x" 1)"},
    {'B', 'A', R"(ESC "M")"}, {'B', 'B', R"(ESC "o")"}, {'B', 'C', R"(ESC "M", ESC "G")"},
    {'B', 'D', R"(ESC "M", ESC "E")"}, {'B', 'E', R"(ESC "M", ESC "E", ESC "x" 1)"},
    {'B', 'F', R"(ESC "M", ESC "W" 1)"}, {'B', 'G', R"(ESC "M", ESC "W" 1, ESC "x" 1)"},
    {'B', 'H', R"(ESC "M", ESC "W" 1, ESC "4")"},
    {'B', 'I', R"(ESC "M", ESC "W" 1, ESC "4", ESC "x" 1)"},
    {'C', 'A', R"(ESC "E")"}, {'C', 'B', R"(ESC "E", ESC "x" 1)"},
    {'C', 'C', R"(ESC "E", ESC "M")"}, {'C', 'D', R"(ESC "E", ESC "M", ESC "x" 1)"},
    {'C', 'E', R"(ESC "E", ESC "W" 1)"}, {'C', 'F', R"(ESC "E", ESC "W" 1, ESC "x" 1)"},
    {'C', 'G', R"(ESC "E", ESC "W" 1, ESC "4")"},
    {'C', 'H', R"(ESC "E", ESC "W" 1, ESC "4", ESC "x" 1)"},
    {'C', 'I', R"(ESC "E", ESC "4")"}, {'C', 'J', R"(ESC "E", ESC "4", ESC "x" 1)"},
    {'C', 'K', R"(ESC "P")"}, {'C', 'L', R"(ESC "P", ESC "x" 1)"},
    {'D', 'A', R"(ESC "W" 1)"}, {'D', 'B', R"(ESC "W" 1, ESC "x" 1)"},
    {'D', 'C', R"(ESC "W" 1, ESC "M")"}, {'D', 'D', R"(ESC "W" 1, ESC "M", ESC "x" 1)"},
    {'D', 'E', R"(ESC "W" 1, ESC "E")"}, {'D', 'F', R"(ESC "W" 1, ESC "E", ESC "x" 1)"},
    {'D', 'G', R"(ESC "W" 1, ESC "4")"}, {'D', 'H', R"(ESC "W" 1, ESC "4", ESC "x" 1)"},
    {'D', 'I', R"(ESC "W" 1, ESC "P")"}, {'D', 'J', R"(ESC "W" 1, ESC "P", ESC "x" 1)"},
    {'E', 'A', R"(ESC "4")"}, {'E', 'B', R"(ESC "4", ESC "x" 1)"},
    {'E', 'C', R"(ESC "4", ESC "M")"}, {'E', 'D', R"(ESC "4", ESC "M", ESC "x" 1)"},
    {'E', 'E', R"(ESC "4", ESC "E")"}, {'E', 'F', R"(ESC "4", ESC "E", ESC "x" 1)"},
    {'E', 'G', R"(ESC "4", ESC "W" 1)"}, {'E', 'H', R"(ESC "4", ESC "W" 1, ESC "x" 1)"},
    {'E', 'I', R"(ESC "4", ESC "P")"}, {'E', 'J', R"(ESC "4", ESC "P", ESC "x" 1)"},
    {'F', 'A', R"(ESC "x" 1)"}, {'F', 'B', R"(SI, ESC "x" 1)"}, {'F', 'C', R"(ESC "o")"},
    {'F', 'D', R"(ESC "E", ESC "x" 1)"}, {'F', 'E', R"(ESC "W" 1, ESC "x" 1)"},
    {'F', 'F', R"(ESC "W" 1, ESC "4", ESC "x" 1)"}, {'F', 'G', R"(ESC "4", ESC "x" 1)"},
    {'F', 'H', R"(ESC "x" 1, ESC "P")"},
    {'G', 'A', R"(ESC "P")"}, {'G', 'B', R"(ESC "P", ESC "x" 1)"}, {'G', 'C', R"(ESC "P")"},
    {'G', 'D', R"(ESC "P", ESC "x" 1)"}, {'G', 'E', R"(ESC "W" 1, ESC "P")"},
    {'G', 'F', R"(ESC "W" 1, ESC "P", ESC "x" 1)"},
    {'G', 'G', R"(ESC "P", ESC "W" 1, ESC "4")"},
    {'G', 'H', R"(ESC "P", ESC "W" 1, ESC "4", ESC "x" 1)"},
    {'G', 'I', R"(ESC "4", ESC "P")"}, {'G', 'J', R"(ESC "4", ESC "P", ESC "x" 1)"},
};
// clang-format on

TEST(StyleMenuTableTest, SixtyFourOptionsInSevenMenus) {
  std::size_t options = 0;
  for (const StyleMenu& menu : kStyleMenus) options += menu.options.size();
  EXPECT_EQ(options, 64u);
  EXPECT_EQ(std::size(kAllOptions), 64u);
  EXPECT_EQ(bytes_of(R"(ESC "x" 1, SI, ESC "o")"), "\x1bx\x01\x0f\x1bo");
}

TEST(StyleMenuSelectionTest, EachOptionSendsExactlyItsSequenceAndGoesToTheMainMenu) {
  bool lower = false;
  for (const OptionCase& c : kAllOptions) {
    test::ProgramHarness program;
    // Alternate the case of the keys: both spellings select.
    const char menu_key = lower ? static_cast<char>(c.menu + 32) : c.menu;
    const char option_key = lower ? c.option : static_cast<char>(c.option + 32);
    lower = !lower;
    EXPECT_FALSE(program.run(std::string{menu_key, option_key}));
    EXPECT_EQ(program.printed_after_reset(), bytes_of(c.sends)) << c.menu << c.option;
    EXPECT_EQ(program.row(8), kMainMenuRow8) << c.menu << c.option;
    EXPECT_EQ(program.keys.waits, 2) << c.menu << c.option;
  }
}

TEST_F(ProgramTest, TheEmphasizedMenuEndsWithItsPromptOnRow24WithoutScrolling) {
  EXPECT_FALSE(run("c"));
  EXPECT_EQ(row(1).substr(25, 1), "\xC9");
  EXPECT_EQ(row(8), "                           (A)  Emphasized Writing");
  EXPECT_EQ(row(15), "                           (H)  Emphasized Enlarged Italic NLQ");
  EXPECT_EQ(row(19), "                           (L)  Emphasized Pica NLQ");
  EXPECT_EQ(row(20), "                           (X)  Exit this menu");
  for (int r : {6, 7, 21, 22, 23, 25}) EXPECT_EQ(row(r), "") << "row " << r;
  EXPECT_EQ(row(24), "                        Press the number of menu wanted:");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 58);
  for (int r = 8; r <= 20; ++r) EXPECT_EQ(screen.at(r, 28).attribute, 14) << "row " << r;
}

TEST_F(ProgramTest, TheCondensedMenuHasFiveOptionsAndItsPromptOnRow17) {
  EXPECT_FALSE(run("A"));
  EXPECT_EQ(row(8), "                           (A)  Condensed Writing");
  EXPECT_EQ(row(12), "                           (E)  Condensed Italic NLQ");
  EXPECT_EQ(row(13), "                           (X)  Exit this menu");
  EXPECT_EQ(row(17), "                        Press the number of menu wanted:");
  for (int r = 18; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
}

TEST(StyleMenuPromptRowTest, EachMenuPutsItsPromptOnItsRow) {
  const struct {
    char key;
    int prompt_row;
  } menus[] = {{'A', 17}, {'B', 21}, {'C', 24}, {'D', 22}, {'E', 22}, {'F', 20}, {'G', 22}};
  for (const auto& m : menus) {
    test::ProgramHarness program;
    program.run(std::string{m.key});
    EXPECT_EQ(program.screen.cursor_row, m.prompt_row) << m.key;
    EXPECT_EQ(program.screen.cursor_column, 58) << m.key;
  }
}

TEST(StyleMenuKeyTest, UnlistedKeysRedrawTheSameMenuAndSendNothing) {
  // Per menu: the first letter it does not list, a cursor key (0), the break key (3), Escape.
  const struct {
    char key;
    char unlisted;
    const char* first_label;
  } menus[] = {
      {'A', 'F', "(A)  Condensed Writing"},  {'B', 'J', "(A)  Elite Writing"},
      {'C', 'M', "(A)  Emphasized Writing"}, {'D', 'K', "(A)  Enlarged Writing"},
      {'E', 'K', "(A)  Italic Writing"},     {'F', 'I', "(A)  NLQ Writing"},
      {'G', 'K', "(A)  Pica Writing"},
  };
  for (const auto& m : menus) {
    test::ProgramHarness program;
    program.run(
        std::string{m.key, m.unlisted, '\0', '\x03', '\x1b', static_cast<char>(m.unlisted + 32)});
    EXPECT_EQ(program.port.received, "\x1b@") << m.key;
    EXPECT_EQ(program.row(8), std::string(27, ' ') + m.first_label) << m.key;
  }
}

TEST_F(ProgramTest, ExitThisMenuGoesBackWithoutSendingOrResetting) {
  EXPECT_FALSE(run("bXgx"));
  EXPECT_EQ(port.received, "\x1b@");
  EXPECT_EQ(row(8), kMainMenuRow8);
}

TEST_F(ProgramTest, SelectionsAccumulateAndTheChannelEndsTheLineWhenACommandNoLongerFits) {
  // Emphasized "B" (ESC "E", ESC "x" 1) thirty-nine times: 2 + 78 columns; the 39th NLQ on
  // no longer fits at column 78.
  std::string typed;
  for (int i = 0; i < 39; ++i) typed += "cb";
  EXPECT_FALSE(run(typed));
  // clang-format off
  const std::string one = "\x1b" "E" "\x1bx\x01";
  // clang-format on
  std::string expected = "\x1b@";
  for (int i = 0; i < 38; ++i) expected += one;
  // clang-format off
  expected += "\x1b" "E" "\r\n" "\x1bx\x01";
  // clang-format on
  EXPECT_EQ(port.received, expected);
  EXPECT_EQ(channel.column(), 1);
}

TEST_F(ProgramTest, AFailureAfterASelectionIsReportedBelowThePromptRow) {
  port.fail_at = 3;  // the second byte of Condensed "B": the ESC of NLQ on
  port.status = printer::kStatusTimeout;
  EXPECT_FALSE(run("ab"));
  EXPECT_EQ(error, kDeviceTimeout);
  EXPECT_EQ(row(17), "                        Press the number of menu wanted:");
  EXPECT_EQ(row(18), "Device Timeout at address 1A2F:1011");
  EXPECT_EQ(row(19), "");
  EXPECT_EQ(screen.cursor_row, 20);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(port.received, "\x1b@\x0f") << "nothing after the failed byte";
}

}  // namespace
}  // namespace quorvadel::app
