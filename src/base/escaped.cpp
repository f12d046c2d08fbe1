#include "base/escaped.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quorvadel {

namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
// U+0080 to U+009F in UTF-8: this lead byte, then the C1 code itself as the second byte.
constexpr unsigned char kC1Lead = 0xC2;

bool is_c0_or_delete(unsigned char byte) { return byte < 0x20 || byte == kDelete; }
bool is_c1(unsigned char byte) { return byte >= kFirstC1 && byte <= kLastC1; }
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

unsigned char byte_at(std::string_view text, std::size_t at) {
  return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate,
// nothing above U+10FFFF), 0 when there is none.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const unsigned char lead = byte_at(text, at);
  const unsigned char second = byte_at(text, at + 1);
  std::size_t length = 0;
  bool second_fits = false;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    second_fits = is_continuation(second);
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    second_fits = second >= low && second <= high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    second_fits = second >= low && second <= high;
  }
  if (!second_fits) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte_at(text, at + i))) return 0;
  }
  return length;
}

void append_escaped(unsigned char byte, std::string& out) {
  const std::array<char, 4> octal{'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7))};
  out.append(octal.data(), octal.size());
}

// Whether a piece of text (one character, or a byte that starts none) is a control; the C0
// bytes in `kept` are not.
bool is_control(std::string_view piece, std::string_view kept) {
  const auto first = static_cast<unsigned char>(piece.front());
  if (piece.size() > 1) return first == kC1Lead && is_c1(static_cast<unsigned char>(piece[1]));
  if (is_c0_or_delete(first)) return kept.find(piece.front()) == std::string_view::npos;
  return is_c1(first);
}

std::string escaped_but(std::string_view text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::max<std::size_t>(utf8_length(text, at), 1);
    const std::string_view piece = text.substr(at, length);
    if (is_control(piece, kept)) {
      for (const char c : piece) append_escaped(static_cast<unsigned char>(c), out);
    } else {
      out.append(piece);
    }
    at += length;
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view text) { return escaped_but(text, {}); }

std::string escaped_lines(std::string_view text) { return escaped_but(text, "\n"); }

}  // namespace quorvadel
