#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "page/page.h"
#include "render/font.h"

namespace quorvadel::render {

// The em of the letters: the capitals as tall as the 9-pin head's seven upper pins.
inline constexpr double kLetterEm = page::kUnitsPerInch * 2.0 / 15.0;

// Where a glyph stands in its cell: its font matrix (page units) and its origin from the
// cell's left edge and the run's baseline.
struct GlyphPlacement {
  cairo_matrix_t matrix;
  double dx = 0;
  double dy = 0;
};

// Box-drawing and block characters, which join their neighbours across the cell.
constexpr bool fills_cell(char32_t code_point) {
  return code_point >= 0x2500 && code_point <= 0x259F;
}

// The letter is as tall as the 9-pin head's seven upper pins; narrow pitches squeeze it,
// enlarging stretches it, italic slants it, super- and subscript shrink and lift or drop it.
// A character that fills its cell is stretched to the cell's width.
GlyphPlacement place_glyph(const page::GlyphRun& run, double advance_per_em,
                           bool fill_cell = false);

struct DotOffset {
  float x;  // from the cell's left edge
  float y;  // from the top pin
};

// The dots that draw a character on the print head's grid: the glyph sampled from the font at
// the pins (1/72 or 1/180 inch apart) and the head's columns, worked out once per character
// and shape.
class DotPatterns {
 public:
  DotPatterns(Font& font, page::PrintHead head) : font_(font), head_(head) {}

  // A pattern is sampled once and kept while the kept ones stay under a bound: a job of many
  // sizes and styles samples afresh what it no longer finds.
  const std::vector<DotOffset>& pattern(char32_t code_point, const page::GlyphRun& run);
  static constexpr std::size_t kMostDotsKept = 256 * 1024;
  std::size_t cached_dots() const { return cached_dots_; }

 private:
  // The step between the head's columns in a run's cells.
  double column_step(const page::GlyphRun& run) const;
  std::vector<DotOffset> sample(char32_t code_point, const page::GlyphRun& run);

  Font& font_;
  page::PrintHead head_;
  // code point, shape flags, pitch, width
  std::map<std::tuple<char32_t, std::uint16_t, int, int>, std::vector<DotOffset>> cache_;
  std::size_t cached_dots_ = 0;
};

}  // namespace quorvadel::render
