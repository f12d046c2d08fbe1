// The renderer's command line read with getopt_long's habits.
#include "render/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvadel::render {
namespace {

CommandLine parse(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  return parse_command_line(args);
}

TEST(RenderCommandLineTest, SpellingsOfTheSameOptions) {
  const std::vector<std::vector<std::string>> spellings{
      {"--paper", "a4", "--dpi", "300", "--model", "9pin", "--smooth", "--max-pages", "7", "in.prn",
       "-o", "out.png"},
      {"--paper=A4", "--dpi=300", "--model=9pin", "--smooth", "--max-pages=7", "-oout.png",
       "in.prn"},
      {"--pap", "a4", "--dp=300", "--mo", "9pin", "--sm", "--ma", "7", "--output", "out.png",
       "in.prn"},
      {"--dots", "--smooth", "--paper=a4", "--dpi=300", "--model=9pin", "--max-pages=7", "-o",
       "out.png", "--", "in.prn"},
  };
  for (const auto& words : spellings) {
    SCOPED_TRACE(words.front());
    const CommandLine line = parse(words);
    ASSERT_EQ(line.action, Action::render) << line.message;
    EXPECT_EQ(line.options.paper.name, "a4");
    EXPECT_EQ(line.options.dpi, 300);
    EXPECT_EQ(line.options.head, page::PrintHead::nine_pin);
    EXPECT_TRUE(line.options.smooth);
    EXPECT_EQ(line.options.max_pages, 7);
    EXPECT_EQ(line.options.input, "in.prn");
    EXPECT_EQ(line.options.output, "out.png");
    EXPECT_EQ(line.options.format, Format::png);
  }
}

// An inkjet reads the 24-pin head's commands; the last --model given counts.
TEST(RenderCommandLineTest, AnInkjetIsATwentyFourPinHeadWithSmallDots) {
  const CommandLine inkjet = parse({"--model=inkjet", "in.prn", "-o", "out.pdf"});
  EXPECT_EQ(inkjet.options.head, page::PrintHead::twenty_four_pin);
  EXPECT_TRUE(inkjet.options.inkjet);
  const CommandLine nine = parse({"--model=inkjet", "--model=9pin", "in.prn", "-o", "out.pdf"});
  EXPECT_EQ(nine.options.head, page::PrintHead::nine_pin);
  EXPECT_FALSE(nine.options.inkjet);
}

// Its head crosses the sheet from its first column to the paper's right edge.
TEST(RenderCommandLineTest, AnInkjetPrintsToTheRightEdgeOfThePaper) {
  const page::Settings inkjet = printer_settings(
      parse({"--model=inkjet", "--left-margin=0.125in", "in.prn", "-o", "o.pdf"}).options);
  EXPECT_EQ(inkjet.printable_width, page::kUnitsPerInch * 17 / 2 - page::kUnitsPerInch / 8);
  const page::Settings dot_matrix = printer_settings(parse({"in.prn", "-o", "o.pdf"}).options);
  EXPECT_EQ(dot_matrix.printable_width, page::kPrintableWidth);
}

TEST(RenderCommandLineTest, DefaultsAndStandardInput) {
  const CommandLine line = parse({"-", "-o", "Sheet.PDF"});
  ASSERT_EQ(line.action, Action::render) << line.message;
  EXPECT_EQ(line.options.input, "-");
  EXPECT_EQ(line.options.format, Format::pdf);
  EXPECT_EQ(line.options.paper.name, "letter");
  EXPECT_EQ(line.options.dpi, 180);
  EXPECT_EQ(line.options.head, page::PrintHead::twenty_four_pin);
  EXPECT_FALSE(line.options.smooth);
  EXPECT_EQ(line.options.font, "DejaVu Sans Mono");
  EXPECT_EQ(line.options.max_pages, 10'000);
  for (const auto& words : std::vector<std::vector<std::string>>{{"-", "-o", "-"}, {"-o-", "-"}}) {
    const CommandLine piped = parse(words);
    ASSERT_EQ(piped.action, Action::render) << piped.message;
    EXPECT_EQ(piped.options.output, "-");
    EXPECT_EQ(piped.options.format, Format::pdf);
  }
}

TEST(RenderCommandLineTest, WhereThePaperStartsInInchesOrMillimetres) {
  const CommandLine line =
      parse({"--top-of-form", "0.25in", "--left-margin=6.35mm", "-", "-o", "-"});
  ASSERT_EQ(line.action, Action::render) << line.message;
  EXPECT_EQ(line.options.top_of_form, page::kUnitsPerInch / 4);
  EXPECT_EQ(line.options.left_margin, page::kUnitsPerInch / 4);
  EXPECT_EQ(parse({"--top-of-form=0in", "-", "-o", "-"}).options.top_of_form, 0);
  EXPECT_EQ(parse({"--left-margin=127mm", "-", "-o", "-"}).options.left_margin,
            5 * page::kUnitsPerInch);
  EXPECT_FALSE(parse({"-", "-o", "-"}).options.top_of_form.has_value());
  for (const std::string bad : {"1", "5.1in", "-1mm", "in", "0.25 in", "1cm", "abc"}) {
    SCOPED_TRACE(bad);
    const CommandLine wrong = parse({"--left-margin", bad, "-", "-o", "-"});
    EXPECT_EQ(wrong.action, Action::usage_error);
    EXPECT_NE(wrong.message.find("'--left-margin' wants a length from 0 to 5in or 127mm"),
              std::string::npos)
        << wrong.message;
  }
}

TEST(RenderCommandLineTest, HelpAndVersionWinButNotOverAnUnknownOption) {
  EXPECT_EQ(parse({"-hV"}).action, Action::show_help);
  EXPECT_EQ(parse({"-V", "--help"}).action, Action::show_version);
  EXPECT_EQ(parse({"--dpi=0", "--version"}).action, Action::show_version);
  EXPECT_EQ(parse({"--version", "--frobnicate"}).action, Action::usage_error);
  EXPECT_EQ(parse({"-h", "-q"}).action, Action::usage_error);
}

// A misused option is told before a wrong value, in getopt_long's words.
TEST(RenderCommandLineTest, AMisusedOptionIsToldFirstInGetoptLongsWords) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--dpi=9", "--d", "in.prn"}, "option '--d' is ambiguous; possibilities: '--dpi' '--dots'"},
      {{"--paper=x", "-q", "-o"}, "invalid option -- 'q'"},
      {{"in.prn", "-o"}, "option requires an argument -- 'o'"},
      {{"in.prn", "-o", "x.pdf", "--out"}, "option '--output' requires an argument"},
      {{"--dots=1", "-h"}, "option '--dots' doesn't allow an argument"},
  };
  for (const auto& [words, problem] : cases) {
    SCOPED_TRACE(words.front());
    EXPECT_EQ(parse(words).message, "quorvadel-render: " + problem +
                                        ". Usage: quorvadel-render [OPTION]... INPUT -o OUTPUT\n");
  }
}

TEST(RenderCommandLineTest, TheFirstProblemIsTheOneTold) {
  const CommandLine line = parse({"--dpi=9", "--paper=legal", "in.prn", "-o", "x.pdf"});
  EXPECT_EQ(line.action, Action::usage_error);
  EXPECT_EQ(line.message,
            "quorvadel-render: '--dpi' wants a whole number from 36 to 1200, not '9'. Usage: "
            "quorvadel-render [OPTION]... INPUT -o OUTPUT\n");
  EXPECT_NE(parse({"--smooth=1", "in.prn", "-o", "x.pdf"})
                .message.find("option '--smooth' doesn't allow an argument"),
            std::string::npos);
  EXPECT_NE(parse({"in.prn", "-o", "dir.pdf/out"}).message.find("unknown output format"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvadel::render
