#include "cli/options.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/concat.h"
#include "base/decimal.h"
#include "posix/cups_port.h"
#include "printer/socket_address.h"

namespace quorvadel::cli {

namespace {

constexpr std::string_view kUsageLine =
    "quorvadel [--printer TARGET] [--timeout SECONDS] | --list-printers | --help | --version";

constexpr std::string_view kHelpText = R"(Usage: quorvadel [--printer TARGET] [--timeout SECONDS]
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

TARGET is one of these; without --printer, the CUPS destination that LPDEST
names, else the one PRINTER names, else /dev/usb/lp0 if it is a device, else
/dev/lp0 (never the CUPS default destination by itself):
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

// A target of these alone names nothing the user can mean.
constexpr std::string_view kBlanks = " \t\n\v\f\r";

constexpr std::string_view kVersionText = "quorvadel " QUORVADEL_VERSION "\n";

enum class OptionId : std::uint8_t { help, version, list_printers, printer, timeout };

constexpr std::array<OptionRow<OptionId>, 5> kOptions{{
    {"help", 'h', OptionId::help, false},
    {"version", 'V', OptionId::version, false},
    {"list-printers", '\0', OptionId::list_printers, false},
    {"printer", '\0', OptionId::printer, true},
    {"timeout", '\0', OptionId::timeout, true},
}};

// A finite number of seconds above 0, the whole text, with '.' before the fraction.
std::optional<double> parse_seconds(std::string_view text) {
  const std::optional<double> seconds = read_decimal(text);
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  return seconds;
}

// What the arguments mean together: every wrong one is a usage error, the first one told.
class Meaning {
 public:
  CommandLine of(const std::vector<Argument<OptionId>>& arguments) {
    for (const auto& argument : arguments) take(argument);
    if (!said_.problem().empty()) {
      return {CommandLineAction::kUsageError, result_.options,
              usage_error_line("quorvadel", said_.problem(), kUsageLine)};
    }
    if (const auto& shown = said_.shown()) {
      return {*shown, result_.options, std::string(text_for(*shown))};
    }
    if (list_printers_) result_.action = CommandLineAction::kListPrinters;
    return result_;
  }

 private:
  static std::string_view text_for(CommandLineAction action) {
    return action == CommandLineAction::kShowHelp ? kHelpText : kVersionText;
  }

  void take(const Argument<OptionId>& argument) {
    switch (argument.kind) {
      case ArgumentKind::misuse:
        return note(argument.misuse);
      case ArgumentKind::operand:
        return note(concat({"unexpected argument '", argument.text, "'"}));
      case ArgumentKind::option:
        return take_option(argument.id, argument.text);
    }
  }

  void take_option(OptionId id, std::string_view value) {
    switch (id) {
      case OptionId::help:
        return said_.show(CommandLineAction::kShowHelp);
      case OptionId::version:
        return said_.show(CommandLineAction::kShowVersion);
      case OptionId::list_printers:
        list_printers_ = true;
        return;
      case OptionId::printer:
        return set_printer(value);
      case OptionId::timeout:
        return set_timeout(value);
    }
  }

  // A target that names nothing, or a server or queue that is not there in the text, is found
  // here, before anything is touched.
  void set_printer(std::string_view value) {
    if (value.empty()) return note("the printer target is empty");
    if (value.find_first_not_of(kBlanks) == std::string_view::npos) {
      return note(concat({"the printer target '", value, "' is blank"}));
    }
    if (const std::string problem = target_problem(value); !problem.empty()) {
      return note(concat({"'", value, "': ", problem}));
    }
    result_.options.printer = value;
  }

  static std::string target_problem(std::string_view value) {
    if (value.starts_with(printer::kSocketScheme))
      return printer::parse_socket_target(value).problem;
    if (posix::is_cups_target(value)) return posix::cups_target_problem(value);
    return {};
  }

  void set_timeout(std::string_view value) {
    const auto seconds = parse_seconds(value);
    if (!seconds) return note(concat({"'--timeout' wants seconds above 0, not '", value, "'"}));
    result_.options.timeout = std::chrono::duration<double>(*seconds);
  }

  void note(std::string_view problem) { said_.note(problem); }

  CommandLine result_;
  ArgumentsSaid<CommandLineAction> said_;
  bool list_printers_ = false;
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args) {
  return Meaning().of(read_arguments(kOptions, args));
}

}  // namespace quorvadel::cli
