#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvadel::console {

// Whether a terminal has back-colour erase (terminfo `bce`): whether erasing paints the cells
// in the background in force rather than the terminal's own. Read from the first bytes of a
// compiled terminfo entry, in the legacy or the extended-number format (they differ in the
// numbers only, which come after the booleans); none when the bytes are no such entry.
std::optional<bool> back_color_erase_in(std::string_view entry);

// Where a terminal's description is looked for, as the environment says.
struct TerminfoPlaces {
  const char* terminfo = nullptr;       // TERMINFO
  const char* home = nullptr;           // HOME, for ~/.terminfo
  const char* terminfo_dirs = nullptr;  // TERMINFO_DIRS, a colon-separated list
};

// The files that may hold the compiled entry of `term`, in the order they are tried:
// TERMINFO, ~/.terminfo, each of TERMINFO_DIRS (an empty one is /usr/share/terminfo), then
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo; in each, under the first letter of the
// name and under its hexadecimal code (as some systems file them). None for a name that could
// leave the directory.
std::vector<std::string> terminfo_paths(const TerminfoPlaces& places, std::string_view term);

}  // namespace quorvadel::console
