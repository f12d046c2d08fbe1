#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvadel::cli {
namespace {

CommandLine parse(std::vector<const char*> args) {
  return parse_command_line(args);
}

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
      {"-h"},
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

TEST(CommandLineTest, HelpAndVersionWinOverEverythingElseListPrintersOverARun) {
  struct Case {
    std::vector<const char*> args;
    CommandLineAction action;
  };
  const Case cases[] = {
      {{"--help"}, CommandLineAction::kShowHelp},
      {{"--h"}, CommandLineAction::kShowHelp},
      {{"--printer", "x", "--help"}, CommandLineAction::kShowHelp},
      {{"--bogus", "stray", "--help"}, CommandLineAction::kShowHelp},
      {{"--timeout", "0", "--version"}, CommandLineAction::kShowVersion},
      {{"--version", "--help"}, CommandLineAction::kShowVersion},
      {{"--help", "--version"}, CommandLineAction::kShowHelp},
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
  // A value is not an option, even when it looks like one.
  EXPECT_EQ(parse({"--timeout", "--help"}).action, CommandLineAction::kUsageError);
  EXPECT_EQ(parse({"--version"}).message, "quorvadel 2.0.0\n");
  EXPECT_NE(parse({"--help"}).message.find("socket://printserver:9100"), std::string::npos);
  EXPECT_NE(parse({"--help"}).message.find("cups:QUEUE@HOST[:PORT]"), std::string::npos);
  EXPECT_DOUBLE_EQ(parse({"--list-printers", "--timeout=0.5"}).options.timeout.count(), 0.5);
}

}  // namespace
}  // namespace quorvadel::cli
