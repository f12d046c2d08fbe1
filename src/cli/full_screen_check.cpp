#include "cli/full_screen_check.h"

#include <string_view>

namespace quorvadel::cli {

std::optional<std::string> why_no_full_screen(const char* term, bool screen_is_terminal) {
  if (!screen_is_terminal) return std::nullopt;
  const std::string_view name = term == nullptr ? "" : term;
  if (!name.empty() && name != "dumb") return std::nullopt;
  const std::string_view what = term == nullptr ? "is not set"
                                : name.empty()  ? "is empty"
                                                : "is dumb";
  return "quorvadel: TERM " + std::string(what) +
         "; the full screen needs the terminal's type in TERM\n";
}

}  // namespace quorvadel::cli
