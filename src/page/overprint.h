#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "page/page.h"

namespace quorvadel::page {

// Marks struck again and again on one place (a line printed over after CR, a character after
// BS): past the second pass, more ink shows no darker, so later passes are dropped and a
// sheet's memory stays bounded whatever the input.
class Passes {
 public:
  static constexpr std::uint8_t kShown = 2;

  // Whether this pass of the mark is one that shows: the first two of each.
  bool keep(const GlyphRun& run);
  bool keep(const ScoreLine& line);
  void clear() { counts_.clear(); }

 private:
  bool count(const std::string& mark);

  std::unordered_map<std::string, std::uint8_t> counts_;
};

}  // namespace quorvadel::page
