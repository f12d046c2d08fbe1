// Any bytes into the ESC/P interpreter, with either head and any page length: every sheet
// comes out numbered in order with everything on it inside the paper's reach; the items on a
// sheet are bounded by the bytes that made them; and the same bytes fed in two pieces give
// the same sheets as fed at once.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "check.h"
#include "page/interpreter.h"

namespace {

using namespace quorvadel::page;

// The widest advance: a motion index of 3 inches (ESC c); the head's first column a quarter
// inch in.
constexpr int kWidestCell = 3 * kUnitsPerInch;
constexpr int kLeftMargin = kUnitsPerInch / 4;
constexpr int kRightEdge = kLeftMargin + kPrintableWidth + kWidestCell;
constexpr int kLongestPage = 22 * kUnitsPerInch;
// The most a line feed or ESC J can move the paper at once, beyond the page's end.
constexpr int kLongestFeed = 255 * (kUnitsPerInch / 60);
constexpr int kDotCell = kUnitsPerInch / DotGrid::kCellsPerInch;

bool same_runs(const std::vector<GlyphRun>& a, const std::vector<GlyphRun>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].baseline != b[i].baseline || a[i].pitch != b[i].pitch ||
        a[i].width != b[i].width || a[i].height != b[i].height ||
        a[i].half_points != b[i].half_points || a[i].spacing != b[i].spacing ||
        a[i].flags != b[i].flags || !(a[i].face == b[i].face) || a[i].bytes != b[i].bytes ||
        a[i].cells != b[i].cells || a[i].user_glyphs != b[i].user_glyphs) {
      return false;
    }
  }
  return true;
}

bool same_grid(const DotGrid& a, const DotGrid& b) {
  if (a.first_row() != b.first_row() || a.end_row() != b.end_row()) return false;
  for (int row = a.first_row(); row < a.end_row(); ++row) {
    const DotGrid::Word* x = a.row(row);
    const DotGrid::Word* y = b.row(row);
    if (!x || !y) {
      if (x != y && !std::all_of(x ? x : y, (x ? x : y) + DotGrid::kRowWords,
                                 [](DotGrid::Word v) { return v == 0; }))
        return false;
      continue;
    }
    if (!std::equal(x, x + DotGrid::kRowWords, y)) return false;
  }
  return true;
}

bool same_dots(const ColourDots& a, const ColourDots& b) {
  for (std::size_t c = 0; c < kColours; ++c) {
    const auto colour = static_cast<Colour>(c);
    if (!same_grid(a.in(colour), b.in(colour))) return false;
  }
  return true;
}

bool same_page(const Page& a, const Page& b) {
  if (a.number != b.number || !same_runs(a.runs, b.runs)) return false;
  if (a.lines.size() != b.lines.size() || !same_dots(a.dots, b.dots)) return false;
  if (a.user_glyphs.size() != b.user_glyphs.size()) return false;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const ScoreLine& u = a.lines[i];
    const ScoreLine& v = b.lines[i];
    if (u.x0 != v.x0 || u.x1 != v.x1 || u.y != v.y || u.broken != v.broken ||
        u.colour != v.colour) {
      return false;
    }
  }
  return true;
}

// `coloured`: the input holds an `r` or an `i`, so ESC r, ESC ( r or ESC i may have chosen
// another ink.
void check_page(const Page& page, int expected_number, std::size_t input_size, bool coloured) {
  FUZZ_CHECK(page.number == expected_number);
  const int lowest = kLongestPage + kLongestFeed + kUnitsPerInch;
  for (const GlyphRun& run : page.runs) {
    FUZZ_CHECK(!run.bytes.empty());
    FUZZ_CHECK(run.x >= kLeftMargin && run.end() <= kRightEdge);
    FUZZ_CHECK(run.width == 1 || run.width == 2);
    FUZZ_CHECK(run.height == 1 || run.height == 2);
    FUZZ_CHECK(run.cells.empty() || run.cells.size() == run.bytes.size());
    FUZZ_CHECK(run.user_glyphs.empty() || run.user_glyphs.size() == run.bytes.size());
    for (const int glyph : run.user_glyphs) {
      FUZZ_CHECK(glyph >= -1 && glyph < static_cast<int>(page.user_glyphs.size()));
    }
    FUZZ_CHECK(run.baseline > 0 && run.baseline <= lowest);
  }
  for (const ScoreLine& line : page.lines) {
    FUZZ_CHECK(line.x0 >= kLeftMargin && line.x0 < line.x1 && line.x1 <= kRightEdge);
    FUZZ_CHECK(line.y > 0 && line.y <= lowest);
  }
  // Dots stay within the printable band.
  FUZZ_CHECK(page.dots.end_column() <= (kLeftMargin + kPrintableWidth) / kDotCell + 1);
  // A byte prints at most one character with three score lines, each maybe double; a byte of a
  // bit image at most 8 dots (a repeat of run-length data 129 bytes of them); a defined
  // character takes at least 3 bytes.
  FUZZ_CHECK(page.runs.size() <= input_size && page.lines.size() <= 6 * input_size);
  FUZZ_CHECK(page.user_glyphs.size() <= input_size / 3);
  FUZZ_CHECK(page.dots.count() <= 8 * 129 * input_size);
  // Without ESC r, ESC ( r and ESC i every dot is black.
  FUZZ_CHECK(coloured || page.dots.count() == page.dots.in(Colour::black).count());
}

std::vector<Page> interpret(Settings settings, std::span<const std::uint8_t> bytes,
                            std::size_t split) {
  std::vector<Page> pages;
  const bool coloured = std::find(bytes.begin(), bytes.end(), 'r') != bytes.end() ||
                        std::find(bytes.begin(), bytes.end(), 'i') != bytes.end();
  Interpreter interpreter(settings, [&](const Page& page) {
    check_page(page, static_cast<int>(pages.size()) + 1, bytes.size(), coloured);
    pages.push_back(page);
  });
  interpreter.feed(bytes.first(split));
  interpreter.feed(bytes.subspan(split));
  interpreter.finish();
  FUZZ_CHECK(!pages.empty());
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Settings settings;
  settings.head = (data[0] & 1U) ? PrintHead::nine_pin : PrintHead::twenty_four_pin;
  settings.page_length = (1 + (data[0] >> 1U) % 22) * kUnitsPerInch;
  settings.left_margin = kLeftMargin;
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);
  const std::vector<Page> whole = interpret(settings, bytes, 0);
  const std::vector<Page> pieces = interpret(settings, bytes, data[1] % (bytes.size() + 1));
  FUZZ_CHECK(whole.size() == pieces.size());
  for (std::size_t i = 0; i < whole.size(); ++i) FUZZ_CHECK(same_page(whole[i], pieces[i]));
  return 0;
}
