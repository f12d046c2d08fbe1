#include "console/cp437.h"

#include <array>

#include "base/cp437.h"

namespace quorvadel::console {

namespace {

using cp437::kCodePoints;
using cp437::Utf8Glyph;

constexpr std::array<Utf8Glyph, 256> utf8_table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte)
    table[byte] = cp437::encode(kCodePoints[byte]);
  return table;
}
constexpr std::array<Utf8Glyph, 256> kUtf8 = utf8_table();

// Box drawing runs from 179 (│) to 218 (┌); all but the plain lines are corners and joints.
constexpr char box_stand_in(std::uint8_t byte) {
  switch (byte) {
    case 196:  // ─
    case 205:  // ═
      return '-';
    case 179:  // │
    case 186:  // ║
      return '|';
    default:
      return '+';
  }
}

}  // namespace

std::string_view cp437_utf8(std::uint8_t byte) {
  const Utf8Glyph& glyph = kUtf8[byte];
  return {glyph.bytes.data(), glyph.size};
}

char cp437_ascii(std::uint8_t byte) {
  if (byte == 0 || byte == 255) return ' ';  // the two bytes the PC shows blank
  if (byte >= ' ' && byte < 127) return static_cast<char>(byte);
  if (byte >= 179 && byte <= 218) return box_stand_in(byte);
  return '?';
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  for (std::size_t byte = 0; byte < kCodePoints.size(); ++byte) {
    if (kCodePoints[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

}  // namespace quorvadel::console
