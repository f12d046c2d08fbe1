#include "console/cp437.h"

#include <array>

namespace quorvadel::console {

namespace {

// Bytes 0 to 31 as the PC shows them; byte 0 shows blank.
// clang-format off
constexpr std::array<char32_t, 32> kControlGlyphs{
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};
// clang-format on

constexpr char32_t kHouse = U'⌂';              // byte 127
constexpr char32_t kNoBreakSpace = U'\u00A0';  // byte 255, blank on the PC

// Bytes 128 to 254, a row of 16 a line.
// clang-format off
constexpr std::array<char32_t, 127> kHighGlyphs{
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■',
};
// clang-format on

// The tables are built by named functions, not by lambdas called in place: cppcheck misreads
// a loop's `<` inside the latter as a template bracket.
constexpr std::array<char32_t, 256> code_point_table() {
  std::array<char32_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    if (byte < kControlGlyphs.size()) {
      table[byte] = kControlGlyphs[byte];
    } else if (byte < 127) {
      table[byte] = static_cast<char32_t>(byte);
    } else if (byte == 127) {
      table[byte] = kHouse;
    } else if (byte == 255) {
      table[byte] = kNoBreakSpace;
    } else {
      table[byte] = kHighGlyphs[byte - 128];
    }
  }
  return table;
}
constexpr std::array<char32_t, 256> kCodePoints = code_point_table();

// Every glyph of the code page lies below U+10000, so three bytes suffice.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
};

constexpr Utf8Glyph encode(char32_t code_point) {
  Utf8Glyph glyph;
  auto put = [&glyph](unsigned value) { glyph.bytes[glyph.size++] = static_cast<char>(value); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return glyph;
}

constexpr std::array<Utf8Glyph, 256> utf8_table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = encode(kCodePoints[byte]);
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
