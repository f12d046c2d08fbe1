// Started on a terminal that cannot show the full screen (TERM unset, empty or dumb), the
// program says so in one line and ends as a usage error does, the terminal as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

struct UnfitTerm {
  std::string_view name;
  std::string_view env;   // what env(1) does to TERM
  std::string_view says;  // how the line starts
};

void PrintTo(const UnfitTerm& term, std::ostream* out) { *out << term.name; }

class UnfitTerminalTest : public ::testing::TestWithParam<UnfitTerm> {};

TEST_P(UnfitTerminalTest, OneLineStatusTwoAndTheTerminalUntouched) {
  const TempDir dir;
  const std::string printer = dir.file("printer.prn");
  const TmuxSession session(dir, "env " + std::string(GetParam().env) + " " +
                                     shell_quote(QUORVADEL_BINARY) + " --printer " +
                                     shell_quote(printer));

  EXPECT_EQ(session.wait_for_exit(), 2);
  const Rows screen = session.screen();
  ASSERT_FALSE(screen.empty());
  EXPECT_TRUE(screen[0].starts_with(GetParam().says)) << screen[0];
  EXPECT_EQ(std::ranges::count_if(screen, [](const std::string& row) { return !row.empty(); }), 1);
  EXPECT_EQ(session.cursor(), (Position{2, 1}));
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  EXPECT_FALSE(std::filesystem::exists(printer)) << "nothing is sent anywhere";
}

INSTANTIATE_TEST_SUITE_P(
    Term, UnfitTerminalTest,
    ::testing::Values(UnfitTerm{"Dumb", "TERM=dumb", "quorvadel: TERM is dumb; "},
                      UnfitTerm{"Unset", "-u TERM", "quorvadel: TERM is not set; "},
                      UnfitTerm{"Empty", "TERM=", "quorvadel: TERM is empty; "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvadel::test
