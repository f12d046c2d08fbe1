#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvadel::console {

// Code page 437: every byte is a glyph on the PC display, the control range included.

// The glyph of a byte as UTF-8 (1 is "☺", 186 is "║", 205 is "═").
std::string_view cp437_utf8(std::uint8_t byte);
// An ASCII stand-in for terminals whose locale is not UTF-8 ('+', '-', '|', '?').
char cp437_ascii(std::uint8_t byte);
// The byte whose glyph is this Unicode code point, if code page 437 has one.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

}  // namespace quorvadel::console
