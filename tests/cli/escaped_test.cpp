#include "cli/escaped.h"

#include <gtest/gtest.h>

namespace quorvadel::cli {
namespace {

TEST(Escaped, ControlBytesBecomeOctalEscapesAndTextStays) {
  struct Case {
    std::string_view text;
    std::string one_line;
    std::string lines;
  };
  const Case cases[] = {
      {"/tmp/out.prn", "/tmp/out.prn", "/tmp/out.prn"},
      {"/tmp/\x1b[2Jx", "/tmp/\\033[2Jx", "/tmp/\\033[2Jx"},
      {"a\nb\r\t\x7f", "a\\012b\\015\\011\\177", "a\nb\\015\\011\\177"},
      {std::string_view("\0z", 2), "\\000z", "\\000z"},
      {"caf\xC3\xA9 \xE2\x95\x90", "caf\xC3\xA9 \xE2\x95\x90", "caf\xC3\xA9 \xE2\x95\x90"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(c.text), c.one_line);
    EXPECT_EQ(escaped_lines(c.text), c.lines);
  }
}

}  // namespace
}  // namespace quorvadel::cli
