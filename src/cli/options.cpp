#include "cli/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "base/concat.h"
#include "base/decimal.h"
#include "printer/socket_address.h"

namespace quorvadel::cli {

namespace {

constexpr std::string_view kUsage =
    "quorvadel [--printer TARGET] [--timeout SECONDS] | --list-printers | --help | --version";

constexpr std::string_view kHelp = R"(Usage: quorvadel [--printer TARGET] [--timeout SECONDS]
  or:  quorvadel --list-printers
  or:  quorvadel -h | --help | -V | --version
Put a dot-matrix printer (ESC/P) into a writing style - condensed, elite,
emphasized, enlarged, italic, near-letter quality (NLQ) and pica, alone or
combined - from full-screen menus, print a sample sheet of every style, or
reset the printer. At the end the printer keeps the style built up.

      --printer TARGET   where the printer bytes go (the forms below)
      --timeout SECONDS  how long a byte may wait for the printer (default 20)
      --list-printers    list the printer devices, the CUPS queues and the
                         default target, one a line, tab-separated, and exit
  -h, --help             show this help and exit
  -V, --version          show the version and exit

TARGET is one of these; without --printer, /dev/usb/lp0 if it exists, else
/dev/lp0:
  /dev/usb/lp0                a USB printer
  /dev/lp0                    a parallel-port printer, reset when it starts
  out.prn                     a file: bytes are appended, never truncated
  /tmp/printer.fifo           a FIFO: some program must be reading it
  socket://printserver:9100   raw TCP (AppSocket); the port defaults to 9100
  '|lp -d QUEUE -o raw'       the standard input of a command, here a spooler
  cups:QUEUE                  a CUPS queue on the server libcups chooses
                              (CUPS_SERVER, client.conf); a raw job
  cups:QUEUE@HOST[:PORT]      a CUPS queue on the server HOST
  ipp://HOST[:PORT]/PATH      an IPP printer or print server queue by its
  ipps://HOST[:PORT]/PATH     URI (ipps: encrypted)

Keys: A to G open the style menus, H prints the sample sheet, I resets the
printer, X leaves it in the style chosen and exits; upper or lower case alike.
Any other key redraws the menu, and so does the break key (Ctrl-C, SIGINT).
Keys may come from a pipe: printf 'cbx ' | quorvadel ...

A printer that is absent, off, out of paper or faulty ends the program with a
report on the screen and a line on stderr that names the target and the reason.
/dev/usb/lp0 and /dev/lp0 belong to the group lp; to print without root, run
'sudo usermod -aG lp $USER' and log in again.

Exit status:
  0      normal end
  2      usage error, or TERM unset or dumb while the screen is a terminal
  5      Illegal function call
  24     Device Timeout: the printer took no byte within the time-out
  25     Device Fault
  27     Out of Paper
  68     Device Unavailable
  70     an internal failure of the program
  128+N  ended by signal N

Full documentation: README.md in the source tree; see also quorvadel(1).
)";

constexpr std::string_view kVersion = "quorvadel " QUORVADEL_VERSION "\n";

enum class OptionId { kHelp, kVersion, kListPrinters, kPrinter, kTimeout };

struct OptionRow {
  std::string_view name;
  char short_name;  // '\0': none
  OptionId id;
  bool takes_value;
};

constexpr std::array<OptionRow, 5> kOptions{{
    {"help", 'h', OptionId::kHelp, false},
    {"version", 'V', OptionId::kVersion, false},
    {"list-printers", '\0', OptionId::kListPrinters, false},
    {"printer", '\0', OptionId::kPrinter, true},
    {"timeout", '\0', OptionId::kTimeout, true},
}};

// An exact name or a prefix of exactly one name, as getopt_long accepts them.
const OptionRow* find_option(std::string_view name) {
  const OptionRow* found = nullptr;
  for (const auto& option : kOptions) {
    if (option.name == name) return &option;
    if (!name.empty() && option.name.starts_with(name)) {
      if (found) return nullptr;
      found = &option;
    }
  }
  return found;
}

// An argument holds no '\0', so no letter finds an option without a short name.
const OptionRow* find_short_option(char letter) {
  const auto* const option = std::ranges::find(kOptions, letter, &OptionRow::short_name);
  return option == kOptions.end() ? nullptr : option;
}

// A finite number of seconds above 0, the whole text, with '.' before the fraction.
std::optional<double> parse_seconds(std::string_view text) {
  const std::optional<double> seconds = read_decimal(text);
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  return seconds;
}

class Parser {
 public:
  explicit Parser(std::span<const char* const> args) : args_(args) {}

  CommandLine run() {
    while (next_ < args_.size()) take(args_[next_++]);
    if (!problem_.empty()) {
      return {CommandLineAction::kUsageError, result_.options,
              "quorvadel: " + problem_ + ". Usage: " + std::string(kUsage) + "\n"};
    }
    if (shown_) return {*shown_, result_.options, std::string(text_for(*shown_))};
    if (list_printers_) result_.action = CommandLineAction::kListPrinters;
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
      take_short_options(arg.substr(1));
    } else {
      note("unexpected argument '" + std::string(arg) + "'");
    }
  }

  void take_option(std::string_view body) {
    const auto equals = body.find('=');
    const auto name = body.substr(0, equals);
    const OptionRow* option = find_option(name);
    if (!option) return note("unrecognized option '--" + std::string(name) + "'");
    const std::string spelled = "'--" + std::string(option->name) + "'";
    if (!option->takes_value) {
      if (equals != std::string_view::npos) return note("option " + spelled + " takes no value");
      if (option->id == OptionId::kListPrinters) {
        list_printers_ = true;
        return;
      }
      return show(*option);
    }
    if (equals != std::string_view::npos) return set(*option, body.substr(equals + 1));
    if (next_ == args_.size()) return note("option " + spelled + " needs a value");
    set(*option, args_[next_++]);
  }

  // Letters after one dash, as "-hV"; only --help and --version have one.
  void take_short_options(std::string_view letters) {
    for (const char letter : letters) {
      const OptionRow* option = find_short_option(letter);
      if (!option) return note("invalid option -- '" + std::string(1, letter) + "'");
      show(*option);
    }
  }

  // The first of --help and --version counts.
  void show(const OptionRow& option) {
    if (shown_) return;
    shown_ = option.id == OptionId::kHelp ? CommandLineAction::kShowHelp
                                          : CommandLineAction::kShowVersion;
  }

  void set(const OptionRow& option, std::string_view value) {
    if (option.id == OptionId::kPrinter) {
      if (value.empty()) return note("the printer target is empty");
      if (value.starts_with(printer::kSocketScheme)) {
        const auto socket = printer::parse_socket_target(value);
        if (!socket.problem.empty()) return note(concat({"'", value, "': ", socket.problem}));
      }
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
  bool list_printers_ = false;
  std::string problem_;
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) { return Parser(args).run(); }

}  // namespace quorvadel::cli
