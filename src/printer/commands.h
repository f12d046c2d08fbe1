#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvadel::printer {

// One control sequence of the printer's ESC/P vocabulary. The parameter of ESC "x" 1 is the
// byte 1, never the character "1".
struct PrinterCommand {
  std::string_view name;
  std::array<char, 3> code{};
  std::uint8_t size = 0;

  constexpr std::string_view bytes() const { return {code.data(), size}; }
};

namespace detail {

inline constexpr char kEsc = 27;

constexpr PrinterCommand esc(std::string_view name, char command) {
  return {name, {kEsc, command, 0}, 2};
}

constexpr PrinterCommand esc(std::string_view name, char command, std::uint8_t parameter) {
  return {name, {kEsc, command, static_cast<char>(parameter)}, 3};
}

}  // namespace detail

// The closed command set: the program sends nothing else.
namespace command {
using detail::esc;
inline constexpr PrinterCommand kReset = esc("Reset", '@');
inline constexpr PrinterCommand kCondensed{"Condensed", {15, 0, 0}, 1};  // SI
inline constexpr PrinterCommand kNlqOn = esc("NLQ on", 'x', 1);
inline constexpr PrinterCommand kNlqOff = esc("NLQ off", 'x', 0);
inline constexpr PrinterCommand kDoubleStrikeOn = esc("Double strike on", 'G');
inline constexpr PrinterCommand kDoubleStrikeOff = esc("Double strike off", 'H');
inline constexpr PrinterCommand kEmphasizedOn = esc("Emphasized on", 'E');
inline constexpr PrinterCommand kEmphasizedOff = esc("Emphasized off", 'F');
inline constexpr PrinterCommand kItalicOn = esc("Italic on", '4');
inline constexpr PrinterCommand kItalicOff = esc("Italic off", '5');
inline constexpr PrinterCommand kElite = esc("Elite", 'M');
inline constexpr PrinterCommand kPica = esc("Pica", 'P');
inline constexpr PrinterCommand kEnlargedOn = esc("Enlarged on", 'W', 1);
inline constexpr PrinterCommand kEnlargedOff = esc("Enlarged off", 'W', 0);
inline constexpr PrinterCommand kUnderlineOn = esc("Underline on", '-', 1);
inline constexpr PrinterCommand kUnderlineOff = esc("Underline off", '-', 0);
inline constexpr PrinterCommand kCentre = esc("Centre", 'a', 1);
// Sent by the two elite near-letter-quality selections and nowhere else.
inline constexpr PrinterCommand kEscO = esc("ESC \"o\"", 'o');
}  // namespace command

inline constexpr std::array kCommandSet{
    command::kReset,        command::kCondensed,      command::kNlqOn,
    command::kNlqOff,       command::kDoubleStrikeOn, command::kDoubleStrikeOff,
    command::kEmphasizedOn, command::kEmphasizedOff,  command::kItalicOn,
    command::kItalicOff,    command::kElite,          command::kPica,
    command::kEnlargedOn,   command::kEnlargedOff,    command::kUnderlineOn,
    command::kUnderlineOff, command::kCentre,         command::kEscO,
};

// The command of the set that `item` is, if it is one.
constexpr const PrinterCommand* command_of(std::string_view item) {
  for (const PrinterCommand& command : kCommandSet) {
    if (command.bytes() == item) return &command;
  }
  return nullptr;
}

// A command as a printer manual writes it: "ESC x 1", "ESC @", "SI".
std::string spelled(const PrinterCommand& command);

// An ordered list of commands, sent one channel write per command and never ending the line.
using CommandSequence = std::span<const PrinterCommand>;

}  // namespace quorvadel::printer
