#include "console/locale.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvadel::console {
namespace {

struct Case {
  LocaleNames names;
  bool utf8;
};

TEST(LocaleTest, TheFirstSetNameDecidesByItsCodeset) {
  constexpr std::array kCases{
      // One variable, each name form.
      Case{{.lang = "C.UTF-8"}, true},
      Case{{.lang = "en_US.UTF-8"}, true},
      Case{{.lang = "en_US.utf8"}, true},
      Case{{.lang = "de_DE.Utf-8"}, true},
      Case{{.lang = "sr_RS.UTF-8@latin"}, true},
      Case{{.lang = "C"}, false},
      Case{{.lang = "POSIX"}, false},
      Case{{.lang = "de_DE@euro"}, false},
      Case{{.lang = "de_DE.ISO-8859-15@euro"}, false},
      Case{{.lang = "en_US"}, false},
      Case{{.lang = "UTF-8"}, false},  // no codeset: a language named so
      Case{{.lang = "en_US.UTF-16"}, false},
      // Precedence: LC_ALL over LC_CTYPE over LANG, whichever way they point.
      Case{{.lc_all = "C", .lc_ctype = "C.UTF-8", .lang = "C.UTF-8"}, false},
      Case{{.lc_all = "en_US.UTF-8", .lc_ctype = "C", .lang = "C"}, true},
      Case{{.lc_ctype = "POSIX", .lang = "en_US.UTF-8"}, false},
      Case{{.lc_ctype = "en_US.utf8", .lang = "C"}, true},
      // An empty variable counts as unset.
      Case{{.lc_all = "", .lc_ctype = "", .lang = "C.UTF-8"}, true},
      Case{{.lc_all = "", .lc_ctype = "C.UTF-8", .lang = "C"}, true},
      Case{{.lc_all = "", .lang = ""}, false},
      // Nothing set: the C locale.
      Case{{}, false},
  };
  for (const Case& c : kCases) {
    const auto shown = [](const char* name) { return name == nullptr ? "(unset)" : name; };
    EXPECT_EQ(names_utf8(c.names), c.utf8)
        << "LC_ALL=" << shown(c.names.lc_all) << " LC_CTYPE=" << shown(c.names.lc_ctype)
        << " LANG=" << shown(c.names.lang);
  }
}

}  // namespace
}  // namespace quorvadel::console
