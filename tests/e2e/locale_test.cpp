// The box-drawing characters follow the locale's name, whether that locale is installed or not.
#include <gtest/gtest.h>

#include <string>

#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

TEST(LocaleTest, TheNameDecidesTheGlyphsEvenForALocaleThatIsNotInstalled) {
  struct Case {
    const char* lang;
    const char* banner_top;  // row 1 from column 26
  };
  const Case cases[] = {
      {"xx_YY.UTF-8", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90"},  // ╔══, though xx_YY is no locale
      {"en_US.utf8", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90"},
      {"C", "+--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TempDir dir;
    TmuxSession session(dir, std::string("env LANG=") + c.lang + " " +
                                 shell_quote(QUORVADEL_BINARY) + " --printer " +
                                 shell_quote(dir.file("printer.prn")));
    ASSERT_TRUE(session.wait_for_text("Press the number of menu wanted:"));
    EXPECT_EQ(session.screen()[0].substr(25, std::string(c.banner_top).size()), c.banner_top);
  }
}

}  // namespace
}  // namespace quorvadel::test
