#include "render/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "base/command_line.h"
#include "base/concat.h"
#include "base/decimal.h"

namespace quorvadel::render {

namespace {

constexpr std::string_view kUsageLine = "quorvadel-render [OPTION]... INPUT -o OUTPUT";

constexpr std::string_view kHelpText =
    R"(Usage: quorvadel-render [OPTION]... INPUT -o OUTPUT
Draws the sheets a dot-matrix printer (ESC/P) would print from the bytes in
INPUT ('-': standard input) as PDF, PNG or SVG, after OUTPUT's extension.

  -o, --output=OUTPUT  .pdf (a page a sheet), .png or .svg (OUTPUT-1.png, ...);
                       '-': PDF to standard output
      --paper=PAPER    letter (default), a4, or fanfold (9.5 by 11 inches)
      --dpi=N          the resolution of a PNG, 36 to 1200 (default 180)
      --model=HEAD     the print head: 24pin (default), 9pin, or inkjet (ESC/P2
                       colour and photo inkjets: 24pin with an inkjet's small dots)
      --dots           draft characters as the print head's dots (default)
      --smooth         every style in smooth letter forms
      --font=NAME      the font family of the letters (default DejaVu Sans Mono)
      --top-of-form=LENGTH
                       where the top pin stands on a sheet's first line, from the
                       paper's top edge, as 0.25in or 6mm (default 1/6in)
      --left-margin=LENGTH
                       where the head's first column is, from the paper's left
                       edge (default: the 8-inch line in the middle of the paper)
      --max-pages=N    stop a job that would print more than N sheets (default
                       10000): nothing is written, the status is 3
  -h, --help           display this help and exit
  -V, --version        output version information and exit

Exit status:
 0  if OK,
 2  if an option, the input or the output is bad,
 3  if the job would print more than --max-pages sheets.

Full documentation: see quorvadel-render(1)
)";

constexpr std::string_view kVersionText = "quorvadel-render " QUORVADEL_VERSION "\n";

enum class OptionId : std::uint8_t {
  help,
  version,
  output,
  paper,
  dpi,
  model,
  dots,
  smooth,
  font,
  max_pages,
  top_of_form,
  left_margin
};

constexpr std::array<OptionRow<OptionId>, 12> kOptions{{
    {"help", 'h', OptionId::help, false},
    {"version", 'V', OptionId::version, false},
    {"output", 'o', OptionId::output, true},
    {"paper", '\0', OptionId::paper, true},
    {"dpi", '\0', OptionId::dpi, true},
    {"model", '\0', OptionId::model, true},
    {"dots", '\0', OptionId::dots, false},
    {"smooth", '\0', OptionId::smooth, false},
    {"font", '\0', OptionId::font, true},
    {"max-pages", '\0', OptionId::max_pages, true},
    {"top-of-form", '\0', OptionId::top_of_form, true},
    {"left-margin", '\0', OptionId::left_margin, true},
}};

constexpr std::array kPapers{kLetter, kA4, kFanfold};
constexpr int kMinDpi = 36;
constexpr int kMaxDpi = 1200;
constexpr int kMostMaxPages = 1'000'000;
constexpr int kMostLength = 5 * page::kUnitsPerInch;

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::optional<Format> format_of(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  const std::string extension = lower(path.substr(dot + 1));
  if (extension == "pdf") return Format::pdf;
  if (extension == "png") return Format::png;
  if (extension == "svg") return Format::svg;
  return std::nullopt;
}

std::optional<int> parse_whole(std::string_view text, int least, int most) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (number < least || number > most) return std::nullopt;
  return number;
}

// "0.25in" or "6.35mm" in page units, from nothing to five inches.
std::optional<int> parse_length(std::string_view text) {
  double per_unit = 0;
  if (text.ends_with("in")) per_unit = page::kUnitsPerInch;
  if (text.ends_with("mm")) per_unit = page::kUnitsPerInch / 25.4;
  if (per_unit == 0) return std::nullopt;
  const auto number = read_decimal(text.substr(0, text.size() - 2));
  if (!number || *number < 0 || *number * per_unit > kMostLength + 0.5) return std::nullopt;
  return static_cast<int>(std::lround(*number * per_unit));
}

// What the arguments mean together. A misuse of the options is told before any other problem
// and beats --help and --version; a wrong value does not.
class Meaning {
 public:
  CommandLine of(const std::vector<Argument<OptionId>>& arguments) {
    for (const auto& argument : arguments) take(argument);
    if (const auto& shown = said_.shown(); misuse_.empty() && shown) {
      return {*shown, result_.options, std::string(text_for(*shown))};
    }
    if (said_.problem().empty()) check_files();
    const std::string& told = misuse_.empty() ? said_.problem() : misuse_;
    if (!told.empty()) {
      return {Action::usage_error, result_.options,
              usage_error_line("quorvadel-render", told, kUsageLine)};
    }
    return result_;
  }

 private:
  static std::string_view text_for(Action action) {
    return action == Action::show_help ? kHelpText : kVersionText;
  }

  void take(const Argument<OptionId>& argument) {
    switch (argument.kind) {
      case ArgumentKind::misuse:
        if (misuse_.empty()) misuse_ = argument.misuse;
        return;
      case ArgumentKind::operand:
        return operand(argument.text);
      case ArgumentKind::option:
        return take_option(argument.id, argument.text);
    }
  }

  void take_option(OptionId id, std::string_view value) {
    Options& options = result_.options;
    switch (id) {
      case OptionId::help:
        return said_.show(Action::show_help);
      case OptionId::version:
        return said_.show(Action::show_version);
      case OptionId::output:
        if (value.empty()) return note("the output file name is empty");
        options.output = value;
        return;
      case OptionId::paper:
        return set_paper(value);
      case OptionId::dpi:
        return set_dpi(value);
      case OptionId::max_pages:
        return set_max_pages(value);
      case OptionId::top_of_form:
        return set_length("--top-of-form", value, result_.options.top_of_form);
      case OptionId::left_margin:
        return set_length("--left-margin", value, result_.options.left_margin);
      case OptionId::model:
        return set_model(value);
      case OptionId::dots:
        options.smooth = false;
        return;
      case OptionId::smooth:
        options.smooth = true;
        return;
      case OptionId::font:
        if (value.empty()) return note("the font name is empty");
        options.font = value;
        return;
    }
  }

  void set_paper(std::string_view value) {
    const std::string name = lower(value);
    for (const Paper& paper : kPapers) {
      if (paper.name == name) {
        result_.options.paper = paper;
        return;
      }
    }
    note(concat({"'--paper' wants letter, a4 or fanfold, not '", value, "'"}));
  }

  void set_length(std::string_view option, std::string_view value, std::optional<int>& length) {
    length = parse_length(value);
    if (!length) {
      constexpr std::string_view kWanted =
          "' wants a length from 0 to 5in or 127mm, such as 0.25in or 6mm, not '";
      note(concat({"'", option, kWanted, value, "'"}));
    }
  }

  void set_max_pages(std::string_view value) {
    const auto most = parse_whole(value, 1, kMostMaxPages);
    if (!most) {
      return note(
          concat({"'--max-pages' wants a whole number from 1 to 1000000, not '", value, "'"}));
    }
    result_.options.max_pages = *most;
  }

  void set_dpi(std::string_view value) {
    const auto dpi = parse_whole(value, kMinDpi, kMaxDpi);
    if (!dpi)
      return note(concat({"'--dpi' wants a whole number from 36 to 1200, not '", value, "'"}));
    result_.options.dpi = *dpi;
  }

  void set_model(std::string_view value) {
    result_.options.inkjet = value == "inkjet";
    if (value == "9pin") {
      result_.options.head = page::PrintHead::nine_pin;
    } else if (value == "24pin" || value == "inkjet") {
      result_.options.head = page::PrintHead::twenty_four_pin;
    } else {
      note(concat({"'--model' wants 9pin, 24pin or inkjet, not '", value, "'"}));
    }
  }

  void operand(std::string_view arg) {
    if (!result_.options.input.empty()) return note(concat({"unexpected argument '", arg, "'"}));
    result_.options.input = arg;
  }

  void check_files() {
    Options& options = result_.options;
    if (options.input.empty()) return note("no INPUT given ('-' reads standard input)");
    if (options.output.empty()) return note("no output given (-o OUTPUT)");
    if (options.output == kStandardOutput) {
      options.format = Format::pdf;  // one stream holds one document, so a PDF
      return;
    }
    const auto format = format_of(options.output);
    if (!format) {
      return note("'" + options.output + "': unknown output format (use .pdf, .png or .svg)");
    }
    options.format = *format;
  }

  void note(std::string_view problem) { said_.note(problem); }

  CommandLine result_;
  ArgumentsSaid<Action> said_;
  std::string misuse_;  // the first misused option, told before any other problem
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) {
  return Meaning().of(read_arguments(kOptions, args));
}

page::Settings printer_settings(const Options& options) {
  page::Settings settings;
  settings.head = options.head;
  settings.page_length = options.paper.height;
  settings.top_of_form = options.top_of_form.value_or(page::kTopOfForm);
  settings.left_margin =
      options.left_margin.value_or((options.paper.width - page::kPrintableWidth) / 2);
  // An inkjet's head crosses the whole sheet, not a dot-matrix carriage's 8 inches.
  const int to_the_edge = options.paper.width - settings.left_margin;
  if (options.inkjet && to_the_edge > 0) settings.printable_width = to_the_edge;
  return settings;
}

}  // namespace quorvadel::render
