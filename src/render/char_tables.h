#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "page/page.h"

namespace quorvadel::render {

// What a byte prints as: the upper half (128 to 255) from the run's character table, read
// through the system's iconv for the PC code pages; the lower half ASCII with the 12 codes of
// the national set replaced; the control codes and 127 as the PC shows them. A table the
// system cannot read prints as code page 437.
class CharacterTables {
 public:
  char32_t code_point(std::uint8_t byte, const page::Face& face);

 private:
  const std::array<char32_t, 128>& upper_half(std::uint16_t table);

  std::map<std::uint16_t, std::array<char32_t, 128>> upper_halves_;
};

// The character of a national set (ESC R n) at one of its 12 codes, or 0 when the code is
// not one of them or the set is unknown.
char32_t national_character(std::uint8_t national, std::uint8_t byte);

// The iconv name of a registered character table, or null when the system has none for it.
const char* iconv_name(std::uint16_t table);

}  // namespace quorvadel::render
