#include "printer/commands.h"

namespace quorvadel::printer {

namespace {

constexpr char kShiftIn = 15;

// The command character as itself; a parameter byte as its number.
std::string spelled_byte(char byte, bool parameter) {
  if (byte == detail::kEsc) return "ESC";
  if (byte == kShiftIn) return "SI";
  if (parameter) return std::to_string(static_cast<unsigned char>(byte));
  return std::string(1, byte);
}

}  // namespace

std::string spelled(const PrinterCommand& command) {
  std::string text;
  const std::string_view bytes = command.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += spelled_byte(bytes[i], i == 2);
  }
  return text;
}

}  // namespace quorvadel::printer
