#pragma once

#include <chrono>
#include <span>
#include <string>

#include "base/command_line.h"

namespace quorvadel::cli {

inline constexpr int kUsageExitStatus = 2;

struct Options {
  std::string printer;  // empty: the default printer device
  std::chrono::duration<double> timeout{20.0};
};

enum class CommandLineAction { kRun, kListPrinters, kShowHelp, kShowVersion, kUsageError };

using CommandLine = CommandLineOf<CommandLineAction, Options>;

// Reads the arguments after the program name as getopt_long does (base/command_line.h), with
// its messages; "-h" and "-V" (also together, "-hV") for --help and --version. --help and
// --version win over the other options, the first of them counting; any wrong argument beside
// them is still a usage error. --list-printers wins over a run.
CommandLine parse_command_line(std::span<const char* const> args);

}  // namespace quorvadel::cli
