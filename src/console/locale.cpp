#include "console/locale.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorvadel::console {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// The codeset of a name of the form language[_territory][.codeset][@modifier].
std::string_view codeset_of(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

}  // namespace

bool names_utf8(const LocaleNames& names) {
  for (const char* name : std::array{names.lc_all, names.lc_ctype, names.lang}) {
    if (name == nullptr || *name == '\0') continue;
    const std::string_view codeset = codeset_of(name);
    return same_ignoring_case(codeset, "utf-8") || same_ignoring_case(codeset, "utf8");
  }
  return false;
}

}  // namespace quorvadel::console
