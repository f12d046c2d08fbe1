#include "cli/full_screen_check.h"

#include <gtest/gtest.h>

namespace quorvadel::cli {
namespace {

TEST(FullScreenCheckTest, OnlyATerminalWithoutAUsableTermIsRefused) {
  struct Case {
    const char* term;
    bool screen_is_terminal;
    const char* says;  // nullptr: the full screen starts
  };
  const Case cases[] = {
      {"xterm-256color", true, nullptr}, {"linux", true, nullptr},
      {"dumber", true, nullptr},         {nullptr, true, "TERM is not set"},
      {"", true, "TERM is empty"},       {"dumb", true, "TERM is dumb"},
      {nullptr, false, nullptr},         {"dumb", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term == nullptr ? "(unset)" : c.term) +
                 (c.screen_is_terminal ? " on a terminal" : " into a file"));
    const auto why = why_no_full_screen(c.term, c.screen_is_terminal);
    ASSERT_EQ(why.has_value(), c.says != nullptr);
    if (!why) continue;
    EXPECT_TRUE(why->starts_with(std::string("quorvadel: ") + c.says + "; ")) << *why;
    EXPECT_EQ(why->find('\n'), why->size() - 1) << *why;
    EXPECT_LE(why->size(), 80U) << "one row of an 80-column terminal";
  }
}

}  // namespace
}  // namespace quorvadel::cli
