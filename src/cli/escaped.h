#pragma once

#include <string>
#include <string_view>

namespace quorvadel::cli {

// Text for the user's terminal from outside the program (a path, an option, a command's
// message), with every control byte shown as an octal escape ("\033"), so none of it can act
// on the terminal. escaped() is for one line; escaped_lines() keeps the line ends.
std::string escaped(std::string_view text);
std::string escaped_lines(std::string_view text);

}  // namespace quorvadel::cli
