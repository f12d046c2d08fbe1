#include "app/locations.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/sample_sheet.h"
#include "app/style_menus.h"

namespace quorvadel::app {
namespace {

// A report names the failing statement only if no two calling places share a location.
TEST(LocationsTest, EveryCallingPlaceHasALocationOfItsOwn) {
  std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
  std::size_t places = 0;
  auto add = [&](ErrorLocation where) {
    ++places;
    EXPECT_TRUE(seen.insert({where.segment, where.offset}).second)
        << std::hex << where.segment << ":" << where.offset << " is shared";
  };
  add(location::kRestartReset);
  add(location::kPromptLabelColor);
  add(location::kPromptKeyColor);
  add(location::kPreambleColor);
  for (std::uint16_t i = 0; i < 7; ++i) add(location::banner_color(i));
  for (std::uint16_t i = 0; i < 4; ++i) add(location::exit_screen_color(i));
  add(location::kEndOfJob);
  for (unsigned m = 0; m < kStyleMenus.size(); ++m) {
    for (unsigned k = 0; k < kStyleMenus[m].options.size(); ++k) {
      for (unsigned c = 0; c < kStyleMenus[m].options[k].sequence.size(); ++c) {
        add(location::style_command(m, k, c));
      }
    }
  }
  for (unsigned s = 1; s <= kSampleSheet.size(); ++s) add(location::sheet_step(s));
  EXPECT_EQ(seen.size(), places);
}

}  // namespace
}  // namespace quorvadel::app
