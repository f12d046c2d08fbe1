#include "app/sample_sheet.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/locations.h"
#include "app/screens.h"
#include "app/style_menus.h"
#include "support/fakes.h"
#include "support/screen_text.h"

namespace quorvadel::app {
namespace {

using Kind = SheetStep::Kind;
namespace command = printer::command;

const std::string kNoticeRow = std::string(19, ' ') + "I am now printing all the printing options";

// The screen and printer as the main loop hands them over: screen cleared, channel open.
struct SheetHarness {
  SheetHarness() {
    console.set_mode(console::kColorTextMode);
    console.hide_cursor();
    console.clear();
    channel.open();
  }
  // Leaves the printer line at `column`, as earlier selections would, and forgets those bytes.
  void start_at(std::uint8_t column) {
    channel.write(std::string(column, ' '), statement_at(0));
    port.received.clear();
    port.offered = 0;
  }
  std::string row(int r) const { return test::row_text(screen, r); }

  console::Screen screen;
  test::ScriptedKeys keys;
  console::BreakNotice break_notice;
  console::Console console{screen, keys, break_notice};
  test::ScriptedPort port;
  printer::PrinterChannel channel{port};
  test::RecordedProgress progress;
};

// What a step puts on a printer line that never reaches the width.
std::string bytes_of(const SheetStep& step) {
  switch (step.kind) {
    case Kind::send_command:
      return std::string(step.command->bytes());
    case Kind::text_line:
      return std::string(step.text) + "\r\n";
    case Kind::blank_line:
      break;
  }
  return "\r\n";
}

std::string sheet_bytes() {
  std::string stream;
  for (const SheetStep& step : kSampleSheet) stream += bytes_of(step);
  return stream;
}

std::size_t offset_of_step(unsigned step) {
  std::size_t offset = 0;
  for (unsigned s = 1; s < step; ++s) offset += bytes_of(kSampleSheet[s - 1]).size();
  return offset;
}

bool is_heading(std::string_view text) { return text.ends_with(" Printer Fonts"); }

struct CommandCount {
  const printer::PrinterCommand& command;
  int count;
};

const CommandCount kCommandCounts[] = {
    {command::kNlqOn, 38},          {command::kNlqOff, 24},        {command::kEmphasizedOn, 14},
    {command::kCentre, 13},         {command::kEmphasizedOff, 13}, {command::kReset, 11},
    {command::kItalicOn, 8},        {command::kUnderlineOn, 7},    {command::kUnderlineOff, 7},
    {command::kEnlargedOn, 7},      {command::kPica, 6},           {command::kEnlargedOff, 4},
    {command::kCondensed, 3},       {command::kElite, 3},          {command::kDoubleStrikeOn, 2},
    {command::kDoubleStrikeOff, 2}, {command::kItalicOff, 2},      {command::kEscO, 0},
};

TEST(SampleSheetScriptTest, HasTheStatedShapeCommandCountsAndTexts) {
  std::map<Kind, int> kinds;
  std::map<std::string_view, int> sent;
  for (const SheetStep& step : kSampleSheet) {
    ++kinds[step.kind];
    if (step.kind == Kind::send_command) ++sent[step.command->bytes()];
    if (step.kind != Kind::text_line) continue;
    EXPECT_GE(step.text.size(), 8u) << step.text;
    EXPECT_LE(step.text.size(), 30u) << step.text;
    for (const char c : step.text) EXPECT_TRUE(c >= 32 && c <= 126) << step.text;
  }
  EXPECT_EQ(kinds[Kind::send_command], 164);
  EXPECT_EQ(kinds[Kind::text_line], 71);
  EXPECT_EQ(kinds[Kind::blank_line], 39);
  EXPECT_EQ(kinds[Kind::text_line] + kinds[Kind::blank_line], 110) << "printer lines";

  int counted = 0;
  for (const CommandCount& c : kCommandCounts) {
    EXPECT_EQ(sent[c.command.bytes()], c.count) << c.command.name;
    counted += c.count;
  }
  EXPECT_EQ(counted, 164) << "no command outside the set";
}

// Modes the sheet's own commands have set since the last Reset, by the commands' names.
void apply(const printer::PrinterCommand& command, std::set<std::string_view>& modes) {
  const std::string_view name = command.name;
  if (name == "Reset") {
    modes.clear();
  } else if (name.ends_with(" off")) {
    modes.erase(name.substr(0, name.size() - 4));
  } else if (name.ends_with(" on")) {
    modes.insert(name.substr(0, name.size() - 3));
  } else {
    modes.insert(name);  // Centre, Condensed, Elite, Pica: until the next Reset
  }
}

TEST(SampleSheetScriptTest, EveryLineIsCentredHeadingsAreUnderlinedBoldNlqSamplesNeverUnderlined) {
  std::set<std::string_view> modes;
  for (const SheetStep& step : kSampleSheet) {
    if (step.kind == Kind::send_command) apply(*step.command, modes);
    if (step.kind != Kind::text_line) continue;
    EXPECT_TRUE(modes.contains("Centre")) << step.text;
    if (is_heading(step.text)) {
      for (const char* mode : {"Underline", "Emphasized", "NLQ"}) {
        EXPECT_TRUE(modes.contains(mode)) << step.text << " without " << mode;
      }
    } else {
      EXPECT_FALSE(modes.contains("Underline")) << step.text;
    }
  }
}

TEST(SampleSheetScriptTest, HeadingsAndSamplesNameTheMenusAndTheirOptionsInOrder) {
  // The sheet's own wording where it differs from the menu label.
  const std::map<std::string_view, std::string_view> reworded = {
      {"(E)  Elite NLQ Emphasized", "Elite Emphasized NLQ"},
      {"(G)  Elite NLQ Enlarged", "Elite Enlarged NLQ"},
      {"(I)  Elite Enlarged NLQ Italic", "Elite Enlarged Italic NLQ"},
      {"(B)  Enlarged NLQ Wrinting", "Enlarged NLQ Writing"},
  };
  std::vector<std::string> expected;
  for (const StyleMenu& menu : kStyleMenus) {
    expected.push_back(std::string(menu.name) + " Printer Fonts");
    for (const StyleOption& option : menu.options) {
      const auto it = reworded.find(option.label);
      expected.emplace_back(it != reworded.end() ? it->second : option.label.substr(5));
    }
  }
  std::vector<std::string> texts;
  for (const SheetStep& step : kSampleSheet) {
    if (step.kind == Kind::text_line) texts.emplace_back(step.text);
  }
  EXPECT_EQ(texts, expected);
}

TEST(SampleSheetScriptTest, WhatComesBetweenEachHeadingAndTheLineBeforeIt) {
  // c a command, b a blank line: the Reset ending the last group, blank lines, then the
  // heading's commands; Elite has its blank lines after the commands, Italic has ten.
  const std::vector<std::string> expected = {
      "cccc", "cccccbbb", "cbbbcccc", "cbbbcccc", "cbbbbbbbbbbcccc", "cbbbcccc", "cbbbcccc",
  };
  std::vector<std::string> between;
  std::string run;
  for (const SheetStep& step : kSampleSheet) {
    if (step.kind == Kind::text_line) {
      if (is_heading(step.text)) between.push_back(run);
      run.clear();
    } else {
      run += step.kind == Kind::blank_line ? 'b' : 'c';
    }
  }
  EXPECT_EQ(between, expected);
}

TEST(SampleSheetPrintTest, FromColumnZeroSendsExactlyTheStepsWithCrLfPerLineEnd) {
  SheetHarness h;
  print_sample_sheet(h.console, h.channel, h.progress);
  const std::string& sent = h.port.received;
  EXPECT_EQ(sent, sheet_bytes());

  std::size_t command_bytes = 0;
  for (const CommandCount& c : kCommandCounts) command_bytes += c.count * c.command.bytes().size();
  EXPECT_EQ(sent.size(), command_bytes + 1239 + 110 * 2) << "commands, texts, line ends";
  EXPECT_TRUE(sent.starts_with(command::kCentre.bytes())) << "no Reset or line end first";
  EXPECT_TRUE(sent.ends_with("Pica Italic NLQ\r\n")) << "no Reset after the last line";

  // 110 printer lines, none of them near the width.
  int lines = 0;
  int printing = 0;
  for (const char c : sent) {
    if (c == '\r') {
      ++lines;
      printing = 0;
    } else if (static_cast<unsigned char>(c) >= 32) {
      EXPECT_LE(++printing, 31) << "on line " << lines + 1;
    }
  }
  EXPECT_EQ(lines, 110);
  EXPECT_EQ(h.channel.column(), 0);
}

TEST(SampleSheetPrintTest, ANearlyFullFirstLineGetsExactlyOneExtraLineEnd) {
  constexpr std::size_t kNone = std::string::npos;
  // Byte offsets in the sheet: steps 1 to 4 are 3 + 2 + 3 + 3 bytes, the heading 23.
  const struct {
    std::uint8_t column;
    std::size_t line_end_at;
  } cases[] = {
      {0, kNone},   // room to spare
      {52, kNone},  // the heading ends in column 79
      {53, 34},     // the heading fills the line: an empty line follows it
      {54, 11},     // from here to 74, before the heading text
      {74, 11},     // the commands end in column 78
      {75, 8},      // before Underline on
      {76, 5},      // before NLQ on
      {77, 5},      // Centre and Emphasized on still fit
      {78, 0},      // before Centre
      {79, 0},      // the last column
  };
  const std::string sheet = sheet_bytes();
  for (const auto& c : cases) {
    SheetHarness h;
    h.start_at(c.column);
    print_sample_sheet(h.console, h.channel, h.progress);
    std::string expected = sheet;
    if (c.line_end_at != kNone) expected.insert(c.line_end_at, "\r\n");
    EXPECT_EQ(h.port.received, expected) << "from column " << int{c.column};
  }
}

TEST(SampleSheetPrintTest, APrinterFaultStopsTheSheetAtTheFailingStep) {
  const struct {
    unsigned step;
    std::size_t byte;  // within the step
  } cases[] = {
      {1, 0},     // the very first byte
      {5, 24},    // the LF of the heading's line end
      {10, 0},    // a blank line's CR
      {174, 1},   // mid-sheet command
      {274, 16},  // the last byte of the sheet
  };
  const std::string sheet = sheet_bytes();
  for (const auto& c : cases) {
    SheetHarness h;
    const std::size_t failing = offset_of_step(c.step) + c.byte;
    h.port.fail_at = failing;
    h.port.status = printer::kStatusIoError;
    try {
      print_sample_sheet(h.console, h.channel, h.progress);
      ADD_FAILURE() << "step " << c.step << " did not fail";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), kDeviceFault) << "step " << c.step;
      EXPECT_EQ(e.where(), location::sheet_step(c.step)) << "step " << c.step;
    }
    EXPECT_EQ(h.port.received, sheet.substr(0, failing)) << "step " << c.step;
    EXPECT_EQ(h.row(13), kNoticeRow) << "the notice is up before printing starts";
  }
}

// Before each step the sink hears how many have gone out, and the end once, also when a fault
// cuts the sheet short.
TEST(SampleSheetPrintTest, TellsTheProgressBeforeEachStepAndTheEndHoweverItEnds) {
  for (const std::optional<unsigned> failing_step : {std::optional<unsigned>{}, {174U}}) {
    SheetHarness h;
    if (failing_step) {
      h.port.fail_at = offset_of_step(*failing_step);
      h.port.status = printer::kStatusIoError;
    }
    try {
      print_sample_sheet(h.console, h.channel, h.progress);
    } catch (const RunTimeError&) {
    }
    // The failing step was begun, so it was told too.
    std::vector<unsigned> expected(failing_step.value_or(kSampleSheet.size()));
    std::iota(expected.begin(), expected.end(), 0U);
    EXPECT_EQ(h.progress.steps, expected);
    EXPECT_EQ(h.progress.last_total, kSampleSheet.size());
    EXPECT_EQ(h.progress.ends, 1);
  }
}

TEST(SampleSheetPrintTest, TheNoticeStandsAloneUnderTheBannerAndNoKeyIsRead) {
  SheetHarness banner;
  draw_preamble(banner.console);
  SheetHarness h;
  print_sample_sheet(h.console, h.channel, h.progress);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(h.row(r), banner.row(r)) << "row " << r;
  EXPECT_EQ(h.row(13), kNoticeRow);
  EXPECT_EQ(test::row_attributes(h.screen, 13).substr(19, 42), std::string(42, 'e'));
  for (int r = 6; r <= 25; ++r) {
    if (r == 13) continue;
    EXPECT_EQ(h.row(r), "") << "row " << r;
  }
  EXPECT_EQ(h.screen.cursor_row, 19);
  EXPECT_EQ(h.screen.cursor_column, 1);
  EXPECT_EQ(h.keys.waits, 0);
}

}  // namespace
}  // namespace quorvadel::app
