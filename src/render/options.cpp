#include "render/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

namespace quorvadel::render {

namespace {

constexpr std::string_view kUsage = "quorvadel-render [OPTION]... INPUT -o OUTPUT";

constexpr std::string_view kHelp =
    R"(Usage: quorvadel-render [OPTION]... INPUT -o OUTPUT
Draws the sheets a dot-matrix printer (ESC/P) would print from the bytes in
INPUT ('-': standard input) as PDF, PNG or SVG, after OUTPUT's extension.

  -o, --output=OUTPUT  .pdf (a page a sheet), .png or .svg (OUTPUT-1.png, ...);
                       '-': PDF to standard output
      --paper=PAPER    letter (default), a4, or fanfold (9.5 by 11 inches)
      --dpi=N          the resolution of a PNG, 36 to 1200 (default 180)
      --model=HEAD     the print head: 24pin (default) or 9pin
      --dots           draft characters as the print head's dots (default)
      --smooth         every style in smooth letter forms
      --font=NAME      the font family of the letters (default DejaVu Sans Mono)
  -h, --help           display this help and exit
  -V, --version        output version information and exit

Exit status:
 0  if OK,
 2  if an option, the input or the output is bad.

Full documentation: see quorvadel-render(1)
)";

constexpr std::string_view kVersion = "quorvadel-render " QUORVADEL_VERSION "\n";

enum class OptionId : std::uint8_t { help, version, output, paper, dpi, model, dots, smooth, font };

struct OptionRow {
  std::string_view name;
  char short_name;  // 0: none
  OptionId id;
  bool takes_value;
};

constexpr std::array<OptionRow, 9> kOptions{{
    {"help", 'h', OptionId::help, false},
    {"version", 'V', OptionId::version, false},
    {"output", 'o', OptionId::output, true},
    {"paper", 0, OptionId::paper, true},
    {"dpi", 0, OptionId::dpi, true},
    {"model", 0, OptionId::model, true},
    {"dots", 0, OptionId::dots, false},
    {"smooth", 0, OptionId::smooth, false},
    {"font", 0, OptionId::font, true},
}};

constexpr std::array kPapers{kLetter, kA4, kFanfold};
constexpr int kMinDpi = 36;
constexpr int kMaxDpi = 1200;

struct Lookup {
  const OptionRow* option = nullptr;
  bool ambiguous = false;
};

// An exact name or a prefix of exactly one name.
Lookup find_long(std::string_view name) {
  Lookup found;
  for (const auto& option : kOptions) {
    if (option.name == name) return {&option, false};
    if (!name.empty() && option.name.starts_with(name)) {
      found.ambiguous = found.option != nullptr;
      found.option = &option;
    }
  }
  if (found.ambiguous) found.option = nullptr;
  return found;
}

const OptionRow* find_short(char name) {
  for (const auto& option : kOptions) {
    if (option.short_name == name) return &option;
  }
  return nullptr;
}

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

std::optional<int> parse_dpi(std::string_view text) {
  int dpi = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (dpi < kMinDpi || dpi > kMaxDpi) return std::nullopt;
  return dpi;
}

class Parser {
 public:
  explicit Parser(std::span<const char* const> args) : args_(args) {}

  CommandLine run() {
    while (next_ < args_.size()) take(args_[next_++]);
    if (!unknown_ && shown_) return {*shown_, result_.options, std::string(text_for(*shown_))};
    if (problem_.empty()) check_files();
    if (!problem_.empty()) {
      return {Action::usage_error, result_.options,
              "quorvadel-render: " + problem_ + ". Usage: " + std::string(kUsage) + "\n"};
    }
    return result_;
  }

 private:
  static std::string_view text_for(Action action) {
    return action == Action::show_help ? kHelp : kVersion;
  }

  void take(std::string_view arg) {
    if (arg == "--") {
      while (next_ < args_.size()) operand(args_[next_++]);
    } else if (arg.starts_with("--")) {
      take_long(arg.substr(2));
    } else if (arg.starts_with("-") && arg.size() > 1) {
      take_short(arg.substr(1));
    } else {
      operand(arg);
    }
  }

  void take_long(std::string_view body) {
    const auto equals = body.find('=');
    const auto name = body.substr(0, equals);
    const Lookup found = find_long(name);
    if (!found.option) {
      return unknown(found.ambiguous ? "option '--" + std::string(name) + "' is ambiguous"
                                     : "unrecognized option '--" + std::string(name) + "'");
    }
    const OptionRow& option = *found.option;
    const std::string spelled = "'--" + std::string(option.name) + "'";
    if (!option.takes_value) {
      if (equals != std::string_view::npos) return note("option " + spelled + " takes no value");
      return flag(option);
    }
    if (equals != std::string_view::npos) return set(option, body.substr(equals + 1));
    if (next_ == args_.size()) return note("option " + spelled + " needs a value");
    set(option, args_[next_++]);
  }

  // Grouped flags ("-hV"); a value is the rest of the argument or the next one.
  void take_short(std::string_view group) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      const OptionRow* option = find_short(group[i]);
      if (!option) return unknown("invalid option '-" + std::string(1, group[i]) + "'");
      if (!option->takes_value) {
        flag(*option);
        continue;
      }
      if (i + 1 < group.size()) return set(*option, group.substr(i + 1));
      if (next_ == args_.size()) {
        return note("option '-" + std::string(1, group[i]) + "' needs a value");
      }
      return set(*option, args_[next_++]);
    }
  }

  void flag(const OptionRow& option) {
    switch (option.id) {
      case OptionId::help:
        if (!shown_) shown_ = Action::show_help;
        break;
      case OptionId::version:
        if (!shown_) shown_ = Action::show_version;
        break;
      case OptionId::dots:
        result_.options.smooth = false;
        break;
      default:
        result_.options.smooth = true;
        break;
    }
  }

  void set(const OptionRow& option, std::string_view value) {
    Options& options = result_.options;
    switch (option.id) {
      case OptionId::output:
        if (value.empty()) return note("the output file name is empty");
        options.output = value;
        return;
      case OptionId::paper:
        return set_paper(value);
      case OptionId::dpi:
        if (const auto dpi = parse_dpi(value)) {
          options.dpi = *dpi;
          return;
        }
        return note("'--dpi' wants a whole number from 36 to 1200, not '" + std::string(value) +
                    "'");
      case OptionId::model:
        if (value == "9pin") options.head = page::PrintHead::nine_pin;
        if (value == "24pin") options.head = page::PrintHead::twenty_four_pin;
        if (value != "9pin" && value != "24pin") {
          note("'--model' wants 9pin or 24pin, not '" + std::string(value) + "'");
        }
        return;
      default:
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
    note("'--paper' wants letter, a4 or fanfold, not '" + std::string(value) + "'");
  }

  void operand(std::string_view arg) {
    if (!result_.options.input.empty()) {
      return note("unexpected argument '" + std::string(arg) + "'");
    }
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

  void unknown(std::string problem) {
    if (!unknown_) problem_.clear();  // an unknown option is told before any other problem
    unknown_ = true;
    note(std::move(problem));
  }

  // The first problem is the one reported.
  void note(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
  }

  std::span<const char* const> args_;
  std::size_t next_ = 0;
  CommandLine result_;
  std::optional<Action> shown_;
  std::string problem_;
  bool unknown_ = false;
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) { return Parser(args).run(); }

}  // namespace quorvadel::render
