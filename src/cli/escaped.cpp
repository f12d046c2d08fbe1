#include "cli/escaped.h"

#include <array>

namespace quorvadel::cli {

namespace {

constexpr unsigned char kDelete = 0x7F;

bool is_control(unsigned char byte) { return byte < 0x20 || byte == kDelete; }

void append_escaped(unsigned char byte, std::string& out) {
  const std::array<char, 4> octal{'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7))};
  out.append(octal.data(), octal.size());
}

// Every control byte escaped but those in `kept`.
std::string escaped_but(std::string_view text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control(byte) && kept.find(c) == std::string_view::npos) {
      append_escaped(byte, out);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view text) { return escaped_but(text, {}); }

std::string escaped_lines(std::string_view text) { return escaped_but(text, "\n"); }

}  // namespace quorvadel::cli
