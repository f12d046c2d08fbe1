#pragma once

// The page model read back as printed lines: the runs of one baseline, left to right.
#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/interpreter.h"
#include "page/page.h"

namespace quorvadel::test {

struct Printed {
  std::vector<page::Page> pages;
  int skipped = 0;
  std::string skipped_summary;
  std::string truncated;
  std::uint64_t unreadable = 0;
  std::uint64_t dropped = 0;
};

inline Printed print(std::string_view bytes, const page::Settings& settings) {
  Printed printed;
  page::Interpreter interpreter(settings, [&](const page::Page& p) { printed.pages.push_back(p); });
  interpreter.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  interpreter.finish();
  printed.skipped = interpreter.skipped_commands();
  printed.skipped_summary = interpreter.skipped_summary();
  printed.truncated = interpreter.truncated_command();
  printed.unreadable = interpreter.unreadable_bytes();
  printed.dropped = interpreter.dropped_marks();
  return printed;
}

inline Printed print(std::string_view bytes,
                     page::PrintHead head = page::PrintHead::twenty_four_pin,
                     int page_length = 11 * page::kUnitsPerInch) {
  page::Settings settings;
  settings.head = head;
  settings.page_length = page_length;
  return print(bytes, settings);
}

struct PrintedLine {
  int page = 0;
  int baseline = 0;
  std::string text;
  int left = 0;   // the first cell's left edge
  int right = 0;  // the last cell's right edge
  std::vector<page::GlyphRun> runs;
};

inline std::vector<PrintedLine> lines_of(const std::vector<page::Page>& pages) {
  std::vector<PrintedLine> lines;
  for (const page::Page& sheet : pages) {
    std::map<int, std::vector<page::GlyphRun>> by_baseline;
    for (const page::GlyphRun& run : sheet.runs) by_baseline[run.baseline].push_back(run);
    for (auto& [baseline, runs] : by_baseline) {
      std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
      PrintedLine line{sheet.number, baseline, "", runs.front().x, runs.back().end(), runs};
      for (const page::GlyphRun& run : runs) line.text += run.bytes;
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// Whether an underline runs under [x0, x1] on the line of `baseline`.
inline bool underlined(const page::Page& sheet, int baseline, int x0, int x1) {
  const int y = baseline - page::kBaselineDrop + page::kUnderlineDrop;
  return std::any_of(sheet.lines.begin(), sheet.lines.end(),
                     [&](const auto& u) { return u.y == y && u.x0 <= x0 && u.x1 >= x1; });
}

inline bool any_underline(const page::Page& sheet, int baseline) {
  const int y = baseline - page::kBaselineDrop + page::kUnderlineDrop;
  return std::any_of(sheet.lines.begin(), sheet.lines.end(),
                     [&](const auto& u) { return u.y == y; });
}

}  // namespace quorvadel::test
