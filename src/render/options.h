#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/command_line.h"
#include "page/page.h"
#include "page/printer.h"

namespace quorvadel::render {

inline constexpr int kBadInputStatus = 2;
inline constexpr int kRunawayStatus = 3;
// The name of standard input as INPUT and of standard output as OUTPUT.
inline constexpr std::string_view kStandardInput = "-";
inline constexpr std::string_view kStandardOutput = "-";

enum class Format : std::uint8_t { pdf, png, svg };

struct Paper {
  std::string_view name;
  int width = 0;  // in page units
  int height = 0;
  bool tractor_edges = false;
};

// US letter, A4 (210 by 297 mm), and 9.5 by 11 inch continuous paper with its tractor strips.
inline constexpr Paper kLetter{"letter", page::kUnitsPerInch * 17 / 2, page::kUnitsPerInch * 11,
                               false};
inline constexpr Paper kA4{"a4", page::kUnitsPerInch * 210 * 10 / 254,
                           page::kUnitsPerInch * 297 * 10 / 254, false};
inline constexpr Paper kFanfold{"fanfold", page::kUnitsPerInch * 19 / 2, page::kUnitsPerInch * 11,
                                true};

struct Options {
  Paper paper = kLetter;
  int dpi = 180;
  page::PrintHead head = page::PrintHead::twenty_four_pin;
  // An ESC/P2 inkjet: the 24-pin head's commands, its image dots 1/300 inch across.
  bool inkjet = false;
  bool smooth = false;
  std::string font = "DejaVu Sans Mono";
  int max_pages = 10'000;  // a job that would print more is stopped as a runaway
  // In page units from the paper's edges; none: the paper's own (printer_settings()).
  std::optional<int> top_of_form;
  std::optional<int> left_margin;
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output, as PDF
  Format format = Format::pdf;
};

enum class Action : std::uint8_t { render, show_help, show_version, usage_error };

using CommandLine = CommandLineOf<Action, Options>;

// Reads the arguments after the program name as getopt_long does (base/command_line.h), with
// its messages. --help and --version win over the other options, the first of them counting,
// and over a wrong value, but not over a misused option (unknown, ambiguous, a value missing).
CommandLine parse_command_line(std::span<const char* const> args);

// The printer and its paper as the options describe them: the head's first column centred on
// the paper's width.
page::Settings printer_settings(const Options& options);

}  // namespace quorvadel::render
