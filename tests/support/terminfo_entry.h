#pragma once

#include <cstdint>
#include <string>

namespace quorvadel::test {

inline constexpr std::uint16_t kTerminfoLegacy = 0432;
inline constexpr std::uint16_t kTerminfoExtendedNumbers = 01036;

// The first parts of a compiled terminfo entry: its header, names and booleans, with `bce` (the
// 29th boolean) as given and the others alternating; no numbers or strings.
inline std::string terminfo_entry(std::uint16_t magic, unsigned booleans, bool bce) {
  const std::string names = "test-256color|a test terminal";
  std::string out;
  const auto put16 = [&out](unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
  };
  for (const unsigned n : {unsigned{magic}, unsigned(names.size() + 1), booleans, 0U, 0U, 0U}) {
    put16(n);
  }
  out += names;
  out += '\0';
  for (unsigned i = 0; i < booleans; ++i) out += static_cast<char>(i == 28 ? bce : i % 2);
  return out;
}

}  // namespace quorvadel::test
