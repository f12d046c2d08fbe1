#include "app/exit_screen.h"

#include <gtest/gtest.h>

#include "support/program_fixture.h"

namespace quorvadel::app {
namespace {

using test::ProgramTest;

struct TextRow {
  int row;
  int column;
  int colour;
  std::string_view text;
};

TEST_F(ProgramTest, TheExitScreenShowsItsTextsWhereTabledAndWaitsAtRow24) {
  keys.type("x");
  keys.script.push_back(test::ScriptedKeys::kBreak);  // keep it waiting at the exit screen
  EXPECT_FALSE(run(""));
  const TextRow rows[] = {
      {10, 18, 14, "Thank you.  For using Quorvadel Printer Control"},
      {11, 21, 2, "This program was made 3-20-1987 at 3:05 pm"},
      {12, 23, 3, "              by Brindlecot"},
      {16, 23, 1, "Please send donations or comments to:"},
      {19, 23, 14, "            Brindlecot"},
  };
  for (const TextRow& r : rows) {
    EXPECT_EQ(row(r.row),
              std::string(static_cast<std::size_t>(r.column - 1), ' ') + std::string(r.text))
        << "row " << r.row;
    for (std::size_t i = 0; i < r.text.size(); ++i) {
      const int column = r.column + static_cast<int>(i);
      EXPECT_EQ(screen.at(r.row, column).attribute, r.colour)
          << "row " << r.row << " col " << column;
    }
  }
  // The address: each line eight spaces from column 23, in yellow, ending before column 80.
  for (const int r : {20, 21}) {
    const std::string line = row(r);
    EXPECT_EQ(line.substr(0, 30), std::string(30, ' ')) << "row " << r;
    EXPECT_NE(line[30], ' ') << "row " << r;
    EXPECT_LT(line.size(), 80u) << "row " << r;
    EXPECT_EQ(screen.at(r, 31).attribute, 14) << "row " << r;
  }
  for (const int r : {6, 7, 8, 9, 13, 14, 15, 17, 18, 22, 23, 24, 25}) {
    EXPECT_EQ(row(r), "") << "row " << r;
  }
  EXPECT_EQ(row(2), "                         \xBA  Quorvadel Printer Control  \xBA");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(port.received, "\x1b@");
}

TEST_F(ProgramTest, AnyKeyAtTheExitScreenEndsTheProgramAndIsNotDispatched) {
  using namespace std::string_view_literals;
  for (const std::string_view keys_typed : {"xA"sv, "xi"sv, "x\x03"sv, "x\0"sv}) {
    test::ProgramHarness program;
    EXPECT_TRUE(program.run(keys_typed));
    EXPECT_EQ(program.port.received, "\x1b@") << "the key was dispatched";
    EXPECT_TRUE(program.keys.script.empty());
  }
}

TEST_F(ProgramTest, SavingSendsNothingAfterTheSelections) {
  EXPECT_TRUE(run("cbAeX "));
  // clang-format off
  EXPECT_EQ(port.received, "\x1b@" "\x1b" "E" "\x1bx\x01" "\x0f" "\x1b" "4" "\x1bx\x01");
  // clang-format on
}

}  // namespace
}  // namespace quorvadel::app
