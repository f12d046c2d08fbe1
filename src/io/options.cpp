#include "io/options.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "printer/decimal.h"

namespace quorvadel::io {

namespace {

constexpr std::string_view kUsage =
    "quorvadel [--printer TARGET] [--timeout SECONDS] | --help | --version";

constexpr std::string_view kHelp = R"(Usage: quorvadel [--printer TARGET] [--timeout SECONDS]
       quorvadel --help | --version

Puts a dot-matrix printer (ESC/P) into a writing style - condensed, elite,
emphasized, enlarged, italic, near-letter quality (NLQ) and pica, alone or
combined - by picking entries from full-screen menus. It also prints a sample
sheet of every style and resets the printer on request; at the end the printer
keeps the style built up.

Options:
  --printer TARGET   where the printer bytes go; default /dev/usb/lp0 if it
                     exists, else /dev/lp0
  --timeout SECONDS  how long the printer may take to accept one byte before
                     it counts as a time-out; default 20, fractions allowed
                     (0.2)
  --help             show this help and exit
  --version          show the version and exit

Targets:
  /dev/usb/lp0                a USB printer
  /dev/lp0                    a parallel-port printer
  out.prn                     a file: bytes are appended, never truncated
  /tmp/printer.fifo           a FIFO: some program must be reading it
  socket://printserver:9100   raw TCP (AppSocket); the port defaults to 9100
  '|lp -d QUEUE -o raw'       the standard input of a command, such as a
                              spooler queue that takes raw bytes

Keys:
  A to G open the style menus, H prints a sample sheet of every style, I
  resets the printer, X leaves the printer in the style chosen and exits.
  Letters work in upper or lower case; any other key redraws the menu. The
  break key (Ctrl-C, or SIGINT) is harmless: it reads as a key that chooses
  nothing. Keys may come from a pipe: printf 'cbx ' | quorvadel ...

Errors:
  A printer that is absent, off, out of paper or faulty ends the program with
  a report on the screen ("Device Unavailable", "Out of Paper", ...) and a
  line on stderr that names the target and the system's reason.

Exit status:
  0 normal end; 5, 24, 25, 27 or 68 the number of the error that ended the
  program; 2 usage error; 128+N ended by signal N.

Permissions:
  /dev/usb/lp0 and /dev/lp0 belong to the group lp. To print without root:
    sudo usermod -aG lp $USER
  and log in again.
)";

constexpr std::string_view kVersion = "quorvadel " QUORVADEL_VERSION "\n";

enum class OptionId { kHelp, kVersion, kPrinter, kTimeout };

struct OptionSpec {
  std::string_view name;
  OptionId id;
  bool takes_value;
};

constexpr std::array<OptionSpec, 4> kOptions{{
    {"help", OptionId::kHelp, false},
    {"version", OptionId::kVersion, false},
    {"printer", OptionId::kPrinter, true},
    {"timeout", OptionId::kTimeout, true},
}};

// An exact name or a prefix of exactly one name, as getopt_long accepts them.
const OptionSpec* find_option(std::string_view name) {
  const OptionSpec* found = nullptr;
  for (const auto& option : kOptions) {
    if (option.name == name) return &option;
    if (!name.empty() && option.name.starts_with(name)) {
      if (found) return nullptr;
      found = &option;
    }
  }
  return found;
}

// A finite number of seconds above 0, the whole text, with '.' before the fraction.
std::optional<double> parse_seconds(std::string_view text) {
  const std::optional<double> seconds = printer::read_decimal(text);
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  return seconds;
}

class Parser {
 public:
  explicit Parser(std::span<const char* const> args) : args_(args) {}

  CommandLine run() {
    while (next_ < args_.size()) take(args_[next_++]);
    if (shown_) return {*shown_, result_.options, std::string(text_for(*shown_))};
    if (!problem_.empty()) {
      return {CommandLineAction::kUsageError, result_.options,
              "quorvadel: " + problem_ + ". Usage: " + std::string(kUsage) + "\n"};
    }
    return result_;
  }

 private:
  static std::string_view text_for(CommandLineAction action) {
    return action == CommandLineAction::kShowHelp ? kHelp : kVersion;
  }

  void take(std::string_view arg) {
    if (arg == "--") {
      if (next_ < args_.size()) note("unexpected argument '" + std::string(args_[next_]) + "'");
      next_ = args_.size();
    } else if (arg.starts_with("--")) {
      take_option(arg.substr(2));
    } else if (arg.starts_with("-") && arg.size() > 1) {
      note("unrecognized option '" + std::string(arg) + "'");
    } else {
      note("unexpected argument '" + std::string(arg) + "'");
    }
  }

  void take_option(std::string_view body) {
    const auto equals = body.find('=');
    const auto name = body.substr(0, equals);
    const OptionSpec* option = find_option(name);
    if (!option) return note("unrecognized option '--" + std::string(name) + "'");
    const std::string spelled = "'--" + std::string(option->name) + "'";
    if (!option->takes_value) {
      if (equals != std::string_view::npos) return note("option " + spelled + " takes no value");
      if (!shown_) {
        shown_ = option->id == OptionId::kHelp ? CommandLineAction::kShowHelp
                                               : CommandLineAction::kShowVersion;
      }
      return;
    }
    if (equals != std::string_view::npos) return set(*option, body.substr(equals + 1));
    if (next_ == args_.size()) return note("option " + spelled + " needs a value");
    set(*option, args_[next_++]);
  }

  void set(const OptionSpec& option, std::string_view value) {
    if (option.id == OptionId::kPrinter) {
      if (value.empty()) return note("the printer target is empty");
      result_.options.printer = value;
      return;
    }
    const auto seconds = parse_seconds(value);
    if (!seconds)
      return note("'--timeout' wants seconds above 0, not '" + std::string(value) + "'");
    result_.options.timeout = std::chrono::duration<double>(*seconds);
  }

  // The first problem is the one reported.
  void note(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
  }

  std::span<const char* const> args_;
  std::size_t next_ = 0;
  CommandLine result_;
  std::optional<CommandLineAction> shown_;
  std::string problem_;
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) {
  return Parser(args).run();
}

}  // namespace quorvadel::io
