#include "console/terminfo.h"

#include <gtest/gtest.h>

#include <string>

#include "support/terminfo_entry.h"

namespace quorvadel::console {
namespace {

using test::terminfo_entry;
constexpr auto kLegacy = test::kTerminfoLegacy;
constexpr auto kExtendedNumbers = test::kTerminfoExtendedNumbers;

TEST(TerminfoTest, BackColorEraseIsReadFromEitherFormat) {
  const struct {
    const char* name;
    std::string bytes;
    std::optional<bool> bce;
  } cases[] = {
      {"legacy with bce", terminfo_entry(kLegacy, 37, true), true},
      {"legacy without", terminfo_entry(kLegacy, 37, false), false},
      {"extended numbers with bce", terminfo_entry(kExtendedNumbers, 44, true), true},
      {"extended numbers without", terminfo_entry(kExtendedNumbers, 44, false), false},
      {"fewer booleans than bce's place", terminfo_entry(kLegacy, 28, true), false},
      {"cut off before bce", terminfo_entry(kLegacy, 37, true).substr(0, 50), std::nullopt},
      {"another magic", terminfo_entry(0x1234, 37, true), std::nullopt},
      {"too short for a header", std::string("\x1a\x01", 2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(back_color_erase_in(c.bytes), c.bce) << c.name;
}

TEST(TerminfoTest, PlacesAreTriedInTheirOrder) {
  const TerminfoPlaces places{"/opt/ti", "/home/u", "/a::/b"};
  const std::vector<std::string> expected{"/opt/ti/s/screen",
                                          "/opt/ti/73/screen",
                                          "/home/u/.terminfo/s/screen",
                                          "/home/u/.terminfo/73/screen",
                                          "/a/s/screen",
                                          "/a/73/screen",
                                          "/usr/share/terminfo/s/screen",
                                          "/usr/share/terminfo/73/screen",
                                          "/b/s/screen",
                                          "/b/73/screen",
                                          "/etc/terminfo/s/screen",
                                          "/etc/terminfo/73/screen",
                                          "/lib/terminfo/s/screen",
                                          "/lib/terminfo/73/screen",
                                          "/usr/share/terminfo/s/screen",
                                          "/usr/share/terminfo/73/screen"};
  EXPECT_EQ(terminfo_paths(places, "screen"), expected);
  EXPECT_EQ(terminfo_paths({}, "xterm").front(), "/etc/terminfo/x/xterm");
  for (const char* bad : {"", "../x", "a/b", ".hidden"}) {
    EXPECT_EQ(terminfo_paths(places, bad), std::vector<std::string>{}) << bad;
  }
}

}  // namespace
}  // namespace quorvadel::console
