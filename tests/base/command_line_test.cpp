#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvadel {
namespace {

enum class Id : std::uint8_t { help, output, dots, dpi };

constexpr std::array<OptionRow<Id>, 4> kTable{{
    {"help", 'h', Id::help, false},
    {"output", 'o', Id::output, true},
    {"dots", '\0', Id::dots, false},
    {"dpi", '\0', Id::dpi, true},
}};

// Each argument as read, in a line: "help", "output=x", "operand x", or the misuse's words.
std::string read(std::vector<const char*> args) {
  std::string line;
  for (const Argument<Id>& argument : read_arguments(kTable, args)) {
    if (!line.empty()) line += " | ";
    switch (argument.kind) {
      case ArgumentKind::option:
        line += kTable[static_cast<std::size_t>(argument.id)].name;
        if (kTable[static_cast<std::size_t>(argument.id)].takes_value) {
          line += "=" + std::string(argument.text);
        }
        break;
      case ArgumentKind::operand:
        line += "operand " + std::string(argument.text);
        break;
      case ArgumentKind::misuse:
        line += argument.misuse;
        break;
    }
  }
  return line;
}

TEST(ArgumentReaderTest, ReadsAsGetoptLongDoesWithItsWords) {
  struct Case {
    std::vector<const char*> args;
    std::string read;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--output", "x", "--output=y"}, "output=x | output=y"},
      {{"--output="}, "output="},
      {{"--output", "--help"}, "output=--help"},  // a value is taken as it stands
      {{"--out", "x", "--he", "--dot", "--dp=3"}, "output=x | help | dots | dpi=3"},
      {{"--d"}, "option '--d' is ambiguous; possibilities: '--dots' '--dpi'"},
      {{"--d=1"}, "option '--d' is ambiguous; possibilities: '--dots' '--dpi'"},
      {{"--bogus=1"}, "unrecognized option '--bogus'"},
      {{"--"}, ""},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--output"}, "option '--output' requires an argument"},
      {{"-o", "x", "-oy", "-ho", "z"}, "output=x | output=y | help | output=z"},
      {{"-hh"}, "help | help"},
      {{"-o"}, "option requires an argument -- 'o'"},
      {{"-hxh", "in"}, "help | invalid option -- 'x' | operand in"},
      {{"-", "in", "--", "--help", "-h"}, "operand - | operand in | operand --help | operand -h"},
      {{"--bogus", "--help"}, "unrecognized option '--bogus' | help"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const char* arg : c.args) joined += std::string(arg) + " ";
    EXPECT_EQ(read(c.args), c.read) << joined;
  }
}

}  // namespace
}  // namespace quorvadel
