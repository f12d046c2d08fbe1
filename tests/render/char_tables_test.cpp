// Bytes to characters through the character tables and national sets, and typefaces to fonts.
#include "render/char_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "base/cp437.h"
#include "render/sheet_painter.h"
#include "render/typefaces.h"

namespace quorvadel::render {
namespace {

page::Face face_of(std::uint16_t table, std::uint8_t national = 0) {
  page::Face face;
  face.table = table;
  face.national = national;
  return face;
}

TEST(CharacterTablesTest, CodePage437ThroughIconvIsThePcsOwn) {
  CharacterTables tables;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(tables.code_point(b, face_of(page::table::kPc437)), cp437::code_point(b)) << byte;
  }
}

TEST(CharacterTablesTest, TheUpperHalfComesFromTheSelectedCodePage) {
  struct Case {
    int d2;
    int d3;
    std::uint8_t byte;
    char32_t expected;
  };
  const Case cases[]{
      {3, 0, 0xD5, U'ı'},    // 850, multilingual
      {7, 0, 0x84, U'ã'},    // 860, Portugal
      {9, 0, 0x9B, U'ø'},    // 865, Norway
      {10, 0, 0xA5, U'ą'},   // 852, East Europe
      {15, 0, 0x80, U'А'},   // 866, Russian
      {29, 16, 0xE9, U'é'},  // ISO Latin 1
      {44, 0, 0xD5, U'€'},   // 858, multilingual with the euro
      {5, 0, 0x9B, U'¢'},    // 853: no iconv table, so code page 437
      {99, 9, 0x9B, U'¢'},   // no such table
      {29, 16, 0x85, U'à'},  // a C1 control in Latin 1 prints as code page 437
  };
  CharacterTables tables;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.d2) + " " + std::to_string(c.d3));
    EXPECT_EQ(tables.code_point(c.byte, face_of(static_cast<std::uint16_t>(c.d2 * 256 + c.d3))),
              c.expected);
  }
}

TEST(CharacterTablesTest, NationalSetsReplaceTheirTwelveCodesOnly) {
  CharacterTables tables;
  const auto in = [&](std::uint8_t national, char c) {
    return tables.code_point(static_cast<std::uint8_t>(c), face_of(page::table::kPc437, national));
  };
  EXPECT_EQ(in(2, '['), U'Ä');  // Germany
  EXPECT_EQ(in(2, '~'), U'ß');
  EXPECT_EQ(in(3, '#'), U'£');    // United Kingdom
  EXPECT_EQ(in(8, '\\'), U'¥');   // Japan
  EXPECT_EQ(in(13, '\\'), U'₩');  // Korea
  EXPECT_EQ(in(7, '#'), U'₧');    // Spain I
  EXPECT_EQ(in(64, '~'), U'™');   // Legal
  EXPECT_EQ(in(2, 'A'), U'A');
  EXPECT_EQ(in(0, '['), U'[');
  EXPECT_EQ(in(77, '['), U'[');  // no such set
  // Above 127 the table alone decides.
  EXPECT_EQ(tables.code_point(0x8E, face_of(page::table::kPc437, 2)), U'Ä');
}

TEST(TypefacesTest, EveryTypefaceEndsInADejaVuFamilyAndFindsAnInstalledOne) {
  Typefaces typefaces;
  for (const int typeface : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30, 31, 200}) {
    const auto families = typeface_families(static_cast<std::uint8_t>(typeface));
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(families.back().substr(0, 6), "DejaVu") << typeface;
    const std::string& family = typefaces.family(static_cast<std::uint8_t>(typeface));
    EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
  }
  EXPECT_EQ(typeface_families(200).front(), typeface_families(0).front());
  EXPECT_EQ(typeface_families(1).front(), "Sans Serif");
  EXPECT_EQ(typeface_families(2).front(), "Courier");
}

// The printer's proportional cells are the glyphs' own advances, in a proportional face even
// when the letters' font is monospaced.
TEST(ProportionalWidthTest, AnIIsNarrowerThanAnMInTheFontThatDrawsThem) {
  Font font("DejaVu Sans Mono");
  SheetPainter painter(font, Options{});
  const page::ProportionalWidth width = painter.proportional_width();
  const page::Face roman_by_default;
  EXPECT_GT(width('i', roman_by_default), 0);
  EXPECT_LT(2 * width('i', roman_by_default), width('M', roman_by_default));
  page::Face courier;
  courier.typeface = 2;
  EXPECT_EQ(width('i', courier), width('M', courier));
}

}  // namespace
}  // namespace quorvadel::render

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration for the life of the process, by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
