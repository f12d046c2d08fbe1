#include "render/char_tables.h"

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/cp437.h"

namespace quorvadel::render {

namespace {

struct RegisteredTable {
  std::uint16_t table;  // d2 * 256 + d3 of ESC ( t
  const char* iconv_name;
};

constexpr std::uint16_t registered(int d2, int d3) {
  return static_cast<std::uint16_t>(d2 * 256 + d3);
}

// The registered tables of ESC ( t that glibc's iconv can read.
constexpr std::array<RegisteredTable, 20> kRegisteredTables{{
    {registered(1, 0), "IBM437"},       {registered(3, 0), "IBM850"},
    {registered(4, 0), "IBM851"},       {registered(6, 0), "IBM855"},
    {registered(7, 0), "IBM860"},       {registered(8, 0), "IBM863"},
    {registered(9, 0), "IBM865"},       {registered(10, 0), "IBM852"},
    {registered(11, 0), "IBM857"},      {registered(12, 0), "IBM862"},
    {registered(13, 0), "IBM864"},      {registered(15, 0), "IBM866"},
    {registered(18, 0), "IBM869"},      {registered(27, 0), "IBM861"},
    {registered(29, 7), "ISO-8859-7"},  {registered(29, 15), "ISO-8859-15"},
    {registered(29, 16), "ISO-8859-1"}, {registered(35, 0), "CP774"},
    {registered(37, 0), "ISO-8859-2"},  {registered(44, 0), "IBM858"},
}};

// The codes a national set replaces, and each set's characters at them.
constexpr std::array<std::uint8_t, 12> kNationalCodes{35, 36, 64,  91,  92,  93,
                                                      94, 96, 123, 124, 125, 126};

struct NationalSet {
  std::uint8_t number;
  std::u32string_view characters;
};

// clang-format off
constexpr std::array<NationalSet, 15> kNationalSets{{
    {0, U"#$@[\\]^`{|}~"},   // USA
    {1, U"#$à°ç§^`éùè¨"},    // France
    {2, U"#$§ÄÖÜ^`äöüß"},    // Germany
    {3, U"£$@[\\]^`{|}~"},   // United Kingdom
    {4, U"#$@ÆØÅ^`æøå~"},    // Denmark I
    {5, U"#¤ÉÄÖÅÜéäöåü"},    // Sweden
    {6, U"#$@°\\é^ùàòèì"},   // Italy
    {7, U"₧$@¡Ñ¿^`¨ñ}~"},    // Spain I
    {8, U"#$@[¥]^`{|}~"},    // Japan
    {9, U"#¤ÉÆØÅÜéæøåü"},    // Norway
    {10, U"#$ÉÆØÅÜéæøåü"},   // Denmark II
    {11, U"#$á¡Ñ¿é`íñóú"},   // Spain II
    {12, U"#$á¡Ñ¿éüíñóú"},   // Latin America
    {13, U"#$@[₩]^`{|}~"},   // Korea
    {64, U"#$§°'\"¶`©®†™"},  // Legal
}};
// clang-format on

struct IconvRelease {
  iconv_t cd;
  ~IconvRelease() { iconv_close(cd); }
};

bool is_c1_control(wchar_t c) { return c >= 0x80 && c <= 0x9F; }

// One byte of the table to one code point, 0 where the table has no character there.
char32_t convert(iconv_t cd, std::uint8_t byte) {
  char in = static_cast<char>(byte);
  wchar_t out = 0;
  char* in_at = &in;
  auto* out_at = reinterpret_cast<char*>(&out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return 0;
  return out_left == 0 && !is_c1_control(out) ? static_cast<char32_t>(out) : 0;
}

}  // namespace

const char* iconv_name(std::uint16_t table) {
  const auto* const known =
      std::find_if(kRegisteredTables.begin(), kRegisteredTables.end(),
                   [&](const RegisteredTable& t) { return t.table == table; });
  return known == kRegisteredTables.end() ? nullptr : known->iconv_name;
}

char32_t national_character(std::uint8_t national, std::uint8_t byte) {
  const auto* const code = std::find(kNationalCodes.begin(), kNationalCodes.end(), byte);
  const auto* const set = std::find_if(kNationalSets.begin(), kNationalSets.end(),
                                       [&](const NationalSet& s) { return s.number == national; });
  if (code == kNationalCodes.end() || set == kNationalSets.end()) return 0;
  return set->characters[static_cast<std::size_t>(code - kNationalCodes.begin())];
}

char32_t CharacterTables::code_point(std::uint8_t byte, const page::Face& face) {
  if (byte >= 128) {
    const char32_t upper = upper_half(face.table)[byte - 128];
    return upper != 0 ? upper : cp437::code_point(byte);
  }
  const char32_t national = national_character(face.national, byte);
  return national != 0 ? national : cp437::code_point(byte);
}

// Positions the table leaves empty (and a table iconv cannot read) fall back to code page 437.
const std::array<char32_t, 128>& CharacterTables::upper_half(std::uint16_t table) {
  const auto known = upper_halves_.find(table);
  if (known != upper_halves_.end()) return known->second;
  std::array<char32_t, 128> half{};
  const char* name = iconv_name(table);
  const iconv_t cd = name ? iconv_open("WCHAR_T", name) : nullptr;
  // iconv_open fails with (iconv_t) -1, which no open conversion ever is.
  if (cd != nullptr && cd != iconv_t(-1)) {  // NOLINT(performance-no-int-to-ptr)
    const IconvRelease release{cd};
    for (std::size_t i = 0; i < half.size(); ++i) {
      half[i] = convert(cd, static_cast<std::uint8_t>(128 + i));
    }
  }
  return upper_halves_.emplace(table, half).first->second;
}

}  // namespace quorvadel::render
