#pragma once

namespace quorvadel::console {

// The locale variables that choose the glyph encoding; a null pointer is an unset variable.
struct LocaleNames {
  const char* lc_all = nullptr;
  const char* lc_ctype = nullptr;
  const char* lang = nullptr;
};

// True when the locale the environment names encodes UTF-8. The first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides, by its name alone: a codeset of "UTF-8" or "utf8" in
// any case ("en_US.UTF-8", "C.utf8") means UTF-8, anything else ("C", "POSIX", "de_DE@euro")
// does not. No locale file is read, so a locale that is not installed counts as its name says.
bool names_utf8(const LocaleNames& names);

}  // namespace quorvadel::console
