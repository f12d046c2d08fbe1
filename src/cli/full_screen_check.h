#pragma once

#include <optional>
#include <string>

namespace quorvadel::cli {

// A program started where it cannot work ends as a usage error does.
inline constexpr int kNoFullScreenExitStatus = 2;

// Why the full screen cannot be shown, as one line for stderr; nothing when it can. On a
// terminal, TERM unset, empty or "dumb" says it cannot place the cursor or keep colours. A
// screen that is a file or a pipe takes the bytes as they come, whatever TERM says.
std::optional<std::string> why_no_full_screen(const char* term, bool screen_is_terminal);

}  // namespace quorvadel::cli
