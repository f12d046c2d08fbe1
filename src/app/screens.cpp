#include "app/screens.h"

#include <array>
#include <string_view>

#include "app/locations.h"
#include "app/screen_script.h"

namespace quorvadel::app {

namespace {

constexpr int kBannerColumn = 26;
constexpr std::int16_t kFrameColor = 1;
constexpr std::int16_t kTitleColor = 6;
constexpr std::int16_t kCreditColor = 2;
constexpr std::int16_t kVersionColor = 3;
constexpr std::int16_t kMenuColor = 14;

// Code page 437 box drawing: 201 ╔, 205 ═, 187 ╗, 186 ║, 200 ╚, 188 ╝.
template <char Left, char Right>
constexpr std::array<char, 31> border() {
  std::array<char, 31> row{};
  row.fill('\xCD');
  row.front() = Left;
  row.back() = Right;
  return row;
}
constexpr auto kTopBorder = border<'\xC9', '\xBB'>();
constexpr auto kBottomBorder = border<'\xC8', '\xBC'>();
constexpr std::string_view kSide = "\xBA";

// clang-format off
constexpr std::array kBanner{
    color(kFrameColor),  tab(kBannerColumn),
    text({kTopBorder.data(), kTopBorder.size()}),
    end_line(),
    tab(kBannerColumn),  text(kSide),
    color(kTitleColor),  text("  Quorvadel Printer Control"),
    color(kFrameColor),  text("  \xBA"),
    end_line(),
    tab(kBannerColumn),  text(kSide),
    color(kCreditColor), text("        by Brindlecot    "),
    color(kFrameColor),  text("    \xBA"),
    end_line(),
    tab(kBannerColumn),  text(kSide),
    color(kVersionColor), text("         version 2.0     "),
    color(kFrameColor),  text("    \xBA"),
    end_line(),
    tab(kBannerColumn),  text({kBottomBorder.data(), kBottomBorder.size()}),
    end_line(),
};
// clang-format on

}  // namespace

void draw_preamble(console::Console& console) {
  console.enter_text_mode();
  console.clear();  // row 25, where a function-key legend would stand, is never shown
  draw(console, kBanner, location::banner_color);
  console.set_color(kMenuColor, location::kPreambleColor);
}

std::uint8_t prompt_for_key(console::Console& console) {
  console.set_color(kFrameColor, location::kPromptLabelColor);
  console.tab(25);
  console.write("Press the number of menu wanted: ");
  console.set_color(kMenuColor, location::kPromptKeyColor);
  return console.read_key();
}

}  // namespace quorvadel::app
