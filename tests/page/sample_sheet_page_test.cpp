// The sample sheet as the program prints it, read by the interpreter: where every line lands,
// in which pitch and width, what is underlined and centred.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "page/page_lines.h"
#include "page/printed_sheet.h"

namespace quorvadel::page {

void PrintTo(PrintHead head, std::ostream* out) {
  *out << (head == PrintHead::nine_pin ? "9-pin head" : "24-pin head");
}

}  // namespace quorvadel::page

namespace quorvadel::test {
namespace {

using page::PrintHead;

// clang-format off
const std::vector<std::string> kSheetTexts{
    "Condensed Printer Fonts", "Condensed Writing", "Condensed NLQ Writing",
    "Condensed Double Strike", "Condensed Italic", "Condensed Italic NLQ", "Elite Printer Fonts",
    "Elite Writing", "Elite NLQ Writing", "Elite Double Strike", "Elite Emphasized",
    "Elite Emphasized NLQ", "Elite Enlarged", "Elite Enlarged NLQ", "Elite Enlarged Italic",
    "Elite Enlarged Italic NLQ", "Emphasized Printer Fonts", "Emphasized Writing",
    "Emphasized NLQ Writing", "Emphasized Elite", "Emphasized Elite NLQ", "Emphasized Enlarged",
    "Emphasized Enlarged NLQ", "Emphasized Enlarged Italic", "Emphasized Enlarged Italic NLQ",
    "Emphasized Italic", "Emphasized Italic NLQ", "Emphasized Pica", "Emphasized Pica NLQ",
    "Enlarged Printer Fonts", "Enlarged Writing", "Enlarged NLQ Writing", "Enlarged Elite",
    "Enlarged Elite NLQ", "Enlarged Emphasized", "Enlarged Emphasized NLQ", "Enlarged Italic",
    "Enlarged Italic NLQ", "Enlarged Pica", "Enlarged Pica NLQ", "Italic Printer Fonts",
    "Italic Writing", "Italic NLQ Writing", "Italic Elite", "Italic Elite NLQ",
    "Italic Emphasized", "Italic Emphasized NLQ", "Italic Enlarged", "Italic Enlarged NLQ",
    "Italic Pica", "Italic Pica NLQ", "NLQ Printer Fonts", "NLQ Writing", "NLQ Condensed",
    "NLQ Elite", "NLQ Emphasized", "NLQ Enlarged", "NLQ Enlarged Italic", "NLQ Italic", "NLQ Pica",
    "Pica Printer Fonts", "Pica Writing", "Pica NLQ Writing", "Pica Emphasized",
    "Pica Emphasized NLQ", "Pica Enlarged", "Pica Enlarged NLQ", "Pica Enlarged Italic",
    "Pica Enlarged Italic NLQ", "Pica Italic", "Pica Italic NLQ",
};
// clang-format on

const std::string& sheet_bytes() {
  static const std::string bytes = printed_sample_sheet();
  return bytes;
}

bool is_heading(const PrintedLine& line) { return line.text.ends_with(" Printer Fonts"); }

class SampleSheetPage : public ::testing::TestWithParam<PrintHead> {
 protected:
  void SetUp() override {
    printed_ = print(sheet_bytes(), GetParam());
    lines_ = lines_of(printed_.pages);
  }
  const page::Page& sheet_of(const PrintedLine& line) const {
    return printed_.pages.at(static_cast<std::size_t>(line.page - 1));
  }

  Printed printed_;
  std::vector<PrintedLine> lines_;
};

// No parameter byte (ESC x 1, ESC W 1, ESC - 0, ESC a 1, ...) ever prints: every line holds
// exactly its text, and there is no other line.
TEST_P(SampleSheetPage, PrintsEveryTextOnceInOrderAndNothingElse) {
  std::vector<std::string> texts;
  for (const PrintedLine& line : lines_) texts.push_back(line.text);
  EXPECT_EQ(texts, kSheetTexts);
  EXPECT_EQ(printed_.pages.size(), 2U);
  EXPECT_EQ(printed_.skipped, 0);
  EXPECT_EQ(printed_.truncated, "");
}

TEST_P(SampleSheetPage, HeadingsAreCentredAndUnderlinedAndNoSampleIsUnderlined) {
  for (const PrintedLine& line : lines_) {
    SCOPED_TRACE(line.text);
    if (!is_heading(line)) {
      EXPECT_FALSE(any_underline(sheet_of(line), line.baseline));
      continue;
    }
    const int left_gap = line.left;
    const int right_gap = page::kPrintableWidth - line.right;
    EXPECT_LE(std::abs(left_gap - right_gap), line.runs.front().cell());
    EXPECT_TRUE(underlined(sheet_of(line), line.baseline, line.left, line.right));
  }
}

// The 24-pin head centres every line after ESC a 1; the 9-pin head only those in NLQ, so its
// draft samples start at the margin.
TEST_P(SampleSheetPage, SamplesAreCentredAsTheHeadAllows) {
  for (const PrintedLine& line : lines_) {
    SCOPED_TRACE(line.text);
    const bool nlq = (line.runs.front().flags & page::style::kNlq) != 0;
    const int gaps = std::abs(line.left - (page::kPrintableWidth - line.right));
    if (GetParam() == PrintHead::nine_pin && !nlq) {
      EXPECT_EQ(line.left, 0);
    } else {
      EXPECT_LE(gaps, line.runs.front().cell());
    }
  }
}

TEST_P(SampleSheetPage, EnlargedSamplesAdvanceTwiceTheirPitch) {
  for (const PrintedLine& line : lines_) {
    if (is_heading(line) || line.text.find("Enlarged") == std::string::npos) continue;
    SCOPED_TRACE(line.text);
    ASSERT_EQ(line.runs.size(), 1U);
    EXPECT_EQ(line.runs.front().width, 2);
    EXPECT_EQ(line.right - line.left,
              2 * line.runs.front().pitch * static_cast<int>(line.text.size()));
  }
}

// A line of n characters spans n / cpi inches.
TEST_P(SampleSheetPage, PitchesSpanTheirCharactersPerInch) {
  struct Case {
    std::string text;
    double cpi;
  };
  const std::array<Case, 5> cases{{{"Pica Writing", 10},
                                   {"Elite Writing", 12},
                                   {"Condensed Writing", 120.0 / 7},
                                   {"NLQ Condensed", 120.0 / 7},
                                   {"Emphasized Elite", 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto line = std::find_if(lines_.begin(), lines_.end(),
                                   [&](const PrintedLine& l) { return l.text == c.text; });
    ASSERT_NE(line, lines_.end());
    EXPECT_NEAR(line->right - line->left, c.text.size() * page::kUnitsPerInch / c.cpi, 1e-6);
  }
}

// Each line end is CR LF; the line of text k of the byte stream (counted over the whole
// stream) stands k sixths of an inch below the first line of its sheet, and the second sheet
// begins after the last line that fits on the first.
TEST_P(SampleSheetPage, BaselinesAreASixthOfAnInchApart) {
  std::vector<int> line_numbers;
  std::size_t start = 0;
  std::size_t next_text = 0;
  for (int number = 0; next_text < kSheetTexts.size(); ++number) {
    const std::size_t end = sheet_bytes().find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    if (sheet_bytes().substr(start, end - start).ends_with(kSheetTexts[next_text])) {
      line_numbers.push_back(number);
      ++next_text;
    }
    start = end + 2;
  }
  const int head_height = page::pin_count(GetParam()) * page::pin_spacing(GetParam());
  const int lines_per_sheet =
      (11 * page::kUnitsPerInch - page::kTopOfForm - head_height) / page::kDefaultLineSpacing + 1;
  ASSERT_EQ(lines_.size(), line_numbers.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    SCOPED_TRACE(lines_[i].text);
    const int sheet = line_numbers[i] / lines_per_sheet + 1;
    const int row = line_numbers[i] % lines_per_sheet;
    EXPECT_EQ(lines_[i].page, sheet);
    EXPECT_EQ(lines_[i].baseline,
              page::kTopOfForm + page::kBaselineDrop + row * page::kDefaultLineSpacing);
  }
}

INSTANTIATE_TEST_SUITE_P(Heads, SampleSheetPage,
                         ::testing::Values(PrintHead::twenty_four_pin, PrintHead::nine_pin),
                         [](const auto& info) {
                           return info.param == PrintHead::nine_pin ? "NinePin" : "TwentyFourPin";
                         });

}  // namespace
}  // namespace quorvadel::test
