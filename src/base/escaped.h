#pragma once

#include <string>
#include <string_view>

namespace quorvadel {

// Text for the user's terminal from outside the program (a path, an option, a command's
// message), with every control shown as octal escapes ("\033"), so none of it can act on the
// terminal: C0 and DEL, and C1 both as UTF-8 (U+0080 to U+009F) and as a lone byte 0x80 to
// 0x9F, which an 8-bit terminal takes as a control. Other text, valid UTF-8 or not, stays as
// it is. escaped() is for one line; escaped_lines() keeps the line ends.
std::string escaped(std::string_view text);
std::string escaped_lines(std::string_view text);

}  // namespace quorvadel
