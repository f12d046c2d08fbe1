#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace quorvadel::render {

// The font families that can stand for a typeface of ESC k, the closest first; the last is a
// DejaVu family, there wherever the renderer is.
std::span<const std::string_view> typeface_families(std::uint8_t typeface);

// The first of a typeface's families that fontconfig has installed, looked up once each.
class Typefaces {
 public:
  const std::string& family(std::uint8_t typeface);

 private:
  std::map<std::uint8_t, std::string> families_;
};

}  // namespace quorvadel::render
