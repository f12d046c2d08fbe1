#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorvadel::console {
namespace {

// The one code point of a UTF-8 glyph, or 0xFFFFFFFF when it is not exactly one valid one.
char32_t decode(std::string_view text) {
  constexpr char32_t kBad = 0xFFFFFFFF;
  if (text.empty()) return kBad;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t size = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (size == 0 || size != text.size()) return kBad;
  char32_t code_point = size == 1 ? lead : lead & (size == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return kBad;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return code_point;
}

TEST(Cp437Test, EveryByteHasItsOwnGlyphAndTheReverseMapFindsIt) {
  std::set<std::string> glyphs;
  for (int byte = 1; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    const std::string_view glyph = cp437_utf8(b);
    glyphs.emplace(glyph);
    const char32_t code_point = decode(glyph);
    ASSERT_NE(code_point, 0xFFFFFFFF) << "byte " << byte;
    EXPECT_EQ(cp437_from_unicode(code_point), b) << "byte " << byte;
  }
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437Test, GlyphsOfNamedBytes) {
  const struct {
    std::uint8_t byte;
    std::string_view utf8;
  } cases[] = {
      {0, " "},   {1, "☺"},   {31, "▼"},  {65, "A"},       {127, "⌂"}, {128, "Ç"},
      {176, "░"}, {177, "▒"}, {178, "▓"}, {186, "║"},      {201, "╔"}, {205, "═"},
      {219, "█"}, {224, "α"}, {254, "■"}, {255, "\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_utf8(c.byte), c.utf8) << int{c.byte};
}

TEST(Cp437Test, AsciiMapsToItselfAndUnknownCodePointsToNothing) {
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(cp437_from_unicode(c), c);
  EXPECT_EQ(cp437_from_unicode(U'€'), std::nullopt);
  EXPECT_EQ(cp437_from_unicode(U'\u00A0'), 255);
}

TEST(Cp437Test, AsciiStandInsArePrintable) {
  const struct {
    std::uint8_t byte;
    char ascii;
  } cases[] = {
      {'A', 'A'}, {'~', '~'}, {' ', ' '}, {0, ' '},   {255, ' '}, {1, '?'},
      {127, '?'}, {176, '?'}, {179, '|'}, {186, '|'}, {196, '-'}, {205, '-'},
      {201, '+'}, {188, '+'}, {197, '+'}, {218, '+'}, {219, '?'}, {130, '?'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_ascii(c.byte), c.ascii) << int{c.byte};
  for (int byte = 0; byte < 256; ++byte) {
    const char ascii = cp437_ascii(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(ascii >= ' ' && ascii < 127) << byte;
  }
}

}  // namespace
}  // namespace quorvadel::console
