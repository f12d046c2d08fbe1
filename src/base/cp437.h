#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Code page 437, the PC's character set, as Unicode: what the screen shows and what the printer
// prints for each byte. Shared by the console and the renderer.
namespace quorvadel::cp437 {

// Bytes 0 to 31 as the PC shows them; byte 0 shows blank.
// clang-format off
inline constexpr std::array<char32_t, 32> kControlGlyphs{
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};
// clang-format on

inline constexpr char32_t kHouse = U'⌂';              // byte 127
inline constexpr char32_t kNoBreakSpace = U'\u00A0';  // byte 255, blank on the PC

// Bytes 128 to 254, a row of 16 a line.
// clang-format off
inline constexpr std::array<char32_t, 127> kHighGlyphs{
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
inline constexpr std::array<char32_t, 256> kCodePoints = code_point_table();

constexpr char32_t code_point(std::uint8_t byte) { return kCodePoints[byte]; }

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

// Appends a code point of the table as UTF-8.
inline void append_utf8(std::string& out, char32_t code_point) {
  const Utf8Glyph glyph = encode(code_point);
  out.append(glyph.bytes.data(), glyph.size);
}

}  // namespace quorvadel::cp437
