#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/concat.h"
#include "printer/socket_address.h"

namespace quorvadel::cli {
namespace {

CommandLine parse(std::vector<const char*> args) { return parse_command_line(args); }

std::string joined(const std::vector<const char*>& args) {
  std::string text;
  for (const char* arg : args) text += std::string(text.empty() ? "" : " ") + arg;
  return text;
}

struct RunCase {
  std::vector<const char*> args;
  std::string printer;
  double timeout;
};

TEST(CommandLineTest, RunFormsGiveTheOptions) {
  const RunCase cases[] = {
      {{}, "", 20},
      {{"--printer", "/dev/lp0"}, "/dev/lp0", 20},
      {{"--printer=socket://host:9100"}, "socket://host:9100", 20},
      {{"--printer", "|lp -d Q -o raw=x"}, "|lp -d Q -o raw=x", 20},
      {{"--timeout", "0.2"}, "", 0.2},
      {{"--timeout=1e1", "--printer", "out.prn"}, "out.prn", 10},
      {{"--pr", "a", "--time=3"}, "a", 3},              // unique prefixes
      {{"--printer", "a", "--printer", "b"}, "b", 20},  // the last one counts
      {{"--printer", "--timeout"}, "--timeout", 20},    // a value is taken as it stands
      {{"--printer", "-"}, "-", 20},
      {{"--printer", "x", "--"}, "x", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const auto result = parse(c.args);
    EXPECT_EQ(result.action, CommandLineAction::kRun);
    EXPECT_EQ(result.options.printer, c.printer);
    EXPECT_DOUBLE_EQ(result.options.timeout.count(), c.timeout);
    EXPECT_EQ(result.message, "");
  }
}

TEST(CommandLineTest, EveryOtherArgumentIsOneUsageLine) {
  const std::vector<const char*> cases[] = {
      {"--bogus"},
      {"-x"},
      {"-hx"},
      {"-"},
      {"stray"},
      {"--printer", "x", "stray"},
      {"--", "x"},
      {"--printer"},
      {"--printer="},
      {"--timeout"},
      {"--timeout", "0"},
      {"--timeout", "-1"},
      {"--timeout", "abc"},
      {"--timeout", "1s"},
      {"--timeout", " 1"},
      {"--timeout", "inf"},
      {"--timeout", "nan"},
      {"--timeout="},
      {"--help=yes"},
      {"--version=1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(joined(args));
    const auto result = parse(args);
    EXPECT_EQ(result.action, CommandLineAction::kUsageError);
    ASSERT_FALSE(result.message.empty());
    EXPECT_EQ(result.message.find('\n'), result.message.size() - 1);
    EXPECT_NE(result.message.find("quorvadel [--printer TARGET] [--timeout SECONDS]"),
              std::string::npos);
  }
}

// The words are getopt_long's; the first wrong argument is the one told.
TEST(CommandLineTest, AUsageErrorTellsTheFirstWrongArgumentInGetoptLongsWords) {
  struct Case {
    std::vector<const char*> args;
    std::string_view problem;
  };
  const Case cases[] = {
      {{"--bogus", "-x"}, "unrecognized option '--bogus'"},
      {{"-hx"}, "invalid option -- 'x'"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--list=1"}, "option '--list-printers' doesn't allow an argument"},
      {{"--tim"}, "option '--timeout' requires an argument"},
      {{"--printer", "x", "stray"}, "unexpected argument 'stray'"},
      {{"--timeout=0", "--bogus"}, "'--timeout' wants seconds above 0, not '0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parse(c.args).message,
              concat({"quorvadel: ", c.problem,
                      ". Usage: quorvadel [--printer TARGET] [--timeout SECONDS] | "
                      "--list-printers | --help | --version\n"}));
  }
}

// A socket target is checked as the command line is read, with one line that says what is
// wrong; the port reads the same address from it.
TEST(CommandLineTest, SocketTargetsAreCheckedWhenRead) {
  struct Case {
    const char* target;
    const char* problem;  // nullptr: a good target
    std::string host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"socket://printserver", nullptr, "printserver", 9100},
      {"socket://printserver/", nullptr, "printserver", 9100},
      {"socket://10.0.0.7:9101", nullptr, "10.0.0.7", 9101},
      {"socket://h:1/", nullptr, "h", 1},
      {"socket://h:65535", nullptr, "h", 65535},
      {"socket://[::1]", nullptr, "::1", 9100},
      {"socket://[fe80::1]:515/", nullptr, "fe80::1", 515},
      {"socket://print-1.lab_b.example", nullptr, "print-1.lab_b.example", 9100},
      {"socket://h:99999", "the port '99999' is not a number from 1 to 65535", "", 0},
      {"socket://h:0", "the port '0' is not a number from 1 to 65535", "", 0},
      {"socket://h:port", "the port 'port' is not a number from 1 to 65535", "", 0},
      {"socket://h:+9", "the port '+9' is not a number from 1 to 65535", "", 0},
      {"socket://h:", "the port is missing", "", 0},
      {"socket://:9100", "the host is missing", "", 0},
      {"socket://", "the host is missing", "", 0},
      {"socket://h?waiteof=false", "options after '?'", "", 0},
      {"socket://h:9100/queue", "nothing may follow the '/'", "", 0},
      {"socket://h 1", "'h 1' is not a host name", "", 0},
      {"socket://user@h", "'user@h' is not a host name", "", 0},
      {"socket://::1", "an IPv6 address needs brackets", "", 0},
      {"socket://[::1", "'[' of the IPv6 address is not closed", "", 0},
      {"socket://[]:9100", "'[]' is not an IPv6 address", "", 0},
      {"socket://[h]:9100", "'[h]' is not an IPv6 address", "", 0},
      {"socket://[::1]x", "'x' after the host is not ':PORT'", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto result = parse({"--printer", c.target});
    const auto read = printer::parse_socket_target(c.target);
    if (!c.problem) {
      EXPECT_EQ(result.action, CommandLineAction::kRun) << result.message;
      EXPECT_EQ(read.problem, "");
      EXPECT_EQ(read.address.host, c.host);
      EXPECT_EQ(read.address.port, c.port);
      continue;
    }
    EXPECT_EQ(result.action, CommandLineAction::kUsageError);
    EXPECT_EQ(result.message.find('\n'), result.message.size() - 1);
    EXPECT_NE(result.message.find(std::string("'") + c.target + "': "), std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find(c.problem), std::string::npos) << result.message;
  }
}

// A target that names nothing, or a CUPS or IPP target without its queue or server, is a
// usage error in one line; the other forms pass as they are.
TEST(CommandLineTest, TargetsThatNameNothingAreUsageErrors) {
  struct Case {
    const char* target;
    std::string_view problem;  // empty: a good target
  };
  const Case cases[] = {
      {" ", "the printer target ' ' is blank"},
      {"\t \n", "the printer target '\t \n' is blank"},
      {"cups:", "'cups:': the queue name is missing"},
      {"cups:@", "'cups:@': the queue name is missing"},
      {"cups:@host", "'cups:@host': the queue name is missing"},
      {"cups:q@", "'cups:q@': the host is missing"},
      {"cups:q@h:0", "'cups:q@h:0': the port '0' is not a number from 1 to 65535"},
      {"ipp://", "'ipp://': the host is missing"},
      {"ipps:///printers/q", "'ipps:///printers/q': the host is missing"},
      {"ipp://:631/printers/q", "'ipp://:631/printers/q': the host is missing"},
      {"ipp://user@/printers/q", "'ipp://user@/printers/q': the host is missing"},
      {"ipp://h:99999/q", "'ipp://h:99999/q': the port '99999' is not a number from 1 to 65535"},
      {" out.prn", ""},
      {"cups:q", ""},
      {"cups:q@h:631", ""},
      {"ipp://h", ""},
      {"ipp://printserver/printers/q", ""},
      {"ipps://user@[::1]:631/ipp/print", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto result = parse({"--printer", c.target});
    if (c.problem.empty()) {
      EXPECT_EQ(result.action, CommandLineAction::kRun) << result.message;
      EXPECT_EQ(result.options.printer, c.target);
      continue;
    }
    EXPECT_EQ(result.action, CommandLineAction::kUsageError);
    EXPECT_TRUE(result.message.starts_with(concat({"quorvadel: ", c.problem, ". Usage: "})))
        << result.message;
  }
}

// --help and --version, long or short, win over valid options; a wrong argument beside them,
// before or after, is still a usage error. --list-printers wins over a run.
TEST(CommandLineTest, HelpAndVersionWinOnlyOverValidOptionsListPrintersOverARun) {
  struct Case {
    std::vector<const char*> args;
    CommandLineAction action;
  };
  const Case cases[] = {
      {{"--help"}, CommandLineAction::kShowHelp},
      {{"-h"}, CommandLineAction::kShowHelp},
      {{"--h"}, CommandLineAction::kShowHelp},
      {{"-V"}, CommandLineAction::kShowVersion},
      {{"-hV"}, CommandLineAction::kShowHelp},
      {{"-Vh"}, CommandLineAction::kShowVersion},
      {{"--printer", "x", "--help"}, CommandLineAction::kShowHelp},
      {{"--help", "--timeout=3"}, CommandLineAction::kShowHelp},
      {{"-V", "--printer", "x"}, CommandLineAction::kShowVersion},
      {{"--version", "--help"}, CommandLineAction::kShowVersion},
      {{"--help", "--version"}, CommandLineAction::kShowHelp},
      {{"--bogus", "--help"}, CommandLineAction::kUsageError},
      {{"--help", "--bogus"}, CommandLineAction::kUsageError},
      {{"-h", "stray"}, CommandLineAction::kUsageError},
      {{"-V", "-x"}, CommandLineAction::kUsageError},
      {{"--timeout", "0", "--version"}, CommandLineAction::kUsageError},
      {{"--help", "--printer"}, CommandLineAction::kUsageError},
      {{"--timeout", "--help"}, CommandLineAction::kUsageError},  // a value, not an option
      {{"--list-printers", "--help"}, CommandLineAction::kShowHelp},
      {{"--list-printers"}, CommandLineAction::kListPrinters},
      {{"--printer", "x", "--list"}, CommandLineAction::kListPrinters},
      {{"--list-printers", "--timeout", "0.5"}, CommandLineAction::kListPrinters},
      {{"--list-printers=yes"}, CommandLineAction::kUsageError},
      {{"--list-printers", "stray"}, CommandLineAction::kUsageError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parse(c.args).action, c.action);
  }
  EXPECT_EQ(parse({"-V"}).message, "quorvadel 2.0.0\n");
  EXPECT_DOUBLE_EQ(parse({"--list-printers", "--timeout=0.5"}).options.timeout.count(), 0.5);
}

// GNU's layout: the usage line first, each option on one line with its short form, every
// line within 79 columns; the target forms, the default target, the exit statuses and where to
// read more.
TEST(CommandLineTest, HelpListsOptionsTargetsAndExitStatuses) {
  const std::string help = parse({"-h"}).message;
  EXPECT_TRUE(help.starts_with("Usage: quorvadel [--printer TARGET] [--timeout SECONDS]\n"));
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(help.substr(start, end - start));
  }
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79U) << line;
  for (const std::string_view option :
       {"      --printer TARGET  ", "      --timeout SECONDS  ", "      --list-printers  ",
        "  -h, --help  ", "  -V, --version  "}) {
    EXPECT_EQ(std::ranges::count_if(
                  lines, [&](const std::string& line) { return line.starts_with(option); }),
              1)
        << option;
  }
  for (const std::string_view text :
       {"socket://printserver:9100", "'|lp -d QUEUE -o raw'", "/dev/usb/lp0", "  0  ", "  2  ",
        "  5  ", "  24  ", "  25  ", "  27  ", "  68  ", "  70  ", "  128+N  ", "README.md",
        "quorvadel(1)", "cups:QUEUE@HOST[:PORT]", "ipps://HOST[:PORT]/PATH",
        "without --printer, the CUPS destination that LPDEST\nnames, else the one PRINTER names"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorvadel::cli
