#include "base/escaped.h"

#include <gtest/gtest.h>

namespace quorvadel {
namespace {

TEST(Escaped, ControlsBecomeOctalEscapesAndTextStays) {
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
      {"caf\xC3\xA9 \xE2\x95\x90 \xF0\x9F\x96\xA8", "caf\xC3\xA9 \xE2\x95\x90 \xF0\x9F\x96\xA8",
       "caf\xC3\xA9 \xE2\x95\x90 \xF0\x9F\x96\xA8"},
      // C1 as UTF-8: CSI (U+009B), U+0080 and U+009F; U+00A0 and U+201B are text.
      {"a\xC2\x9B"
       "2Jb",
       "a\\302\\2332Jb", "a\\302\\2332Jb"},
      {"\xC2\x80\xC2\x9F\xC2\xA0\xE2\x80\x9B", "\\302\\200\\302\\237\xC2\xA0\xE2\x80\x9B",
       "\\302\\200\\302\\237\xC2\xA0\xE2\x80\x9B"},
      // C1 as lone bytes, also where they would end a cut sequence; other bad bytes stay.
      {"\x9B"
       "2J\x85\n",
       "\\2332J\\205\\012", "\\2332J\\205\n"},
      {"\xE2\x95\x9B\xE2\x95 \xC2\xFF\xED\xA0\x80", "\xE2\x95\x9B\xE2\\225 \xC2\xFF\xED\xA0\\200",
       "\xE2\x95\x9B\xE2\\225 \xC2\xFF\xED\xA0\\200"},
      {"\xC0\x9B\xF4\x90\x80\x80", "\xC0\\233\xF4\\220\\200\\200", "\xC0\\233\xF4\\220\\200\\200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    EXPECT_EQ(escaped(c.text), c.one_line);
    EXPECT_EQ(escaped_lines(c.text), c.lines);
  }
}

}  // namespace
}  // namespace quorvadel
