#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvadel {

// The pieces one after the other, appended into one string. Also keeps GCC 12 at -O3 quiet:
// it takes "'" + std::string(...) for an overlapping copy (-Wrestrict) that cannot happen.
inline std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace quorvadel
