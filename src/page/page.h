#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/dot_grid.h"

namespace quorvadel::page {

// Every position on a page is a whole number of 1/2160 inch: the unit divides the pitches
// (1/10, 1/12, 1/17.14, 1/20 inch), the pin spacings (1/72, 1/180 inch) and every line-spacing
// and graphics step of the command set (1/60, 1/72, 1/90, 1/120, 1/144, 1/180, 1/216,
// 1/240, 1/360 inch) exactly.
inline constexpr int kUnitsPerInch = 2160;
inline constexpr int kPicaAdvance = kUnitsPerInch / 10;
inline constexpr int kEliteAdvance = kUnitsPerInch / 12;
inline constexpr int kCondensedPicaAdvance = kUnitsPerInch * 7 / 120;  // 17.14 cpi
inline constexpr int kCondensedEliteAdvance = kUnitsPerInch / 20;
inline constexpr int kDefaultLineSpacing = kUnitsPerInch / 6;
// The printable band: 8 inches, 80 pica columns.
inline constexpr int kPrintableWidth = 8 * kUnitsPerInch;
// Where the top pin stands for the first line of a sheet.
inline constexpr int kTopOfForm = kUnitsPerInch / 6;

enum class PrintHead : std::uint8_t { nine_pin, twenty_four_pin };

constexpr int pin_spacing(PrintHead head) {
  return head == PrintHead::nine_pin ? kUnitsPerInch / 72 : kUnitsPerInch / 180;
}
constexpr int pin_count(PrintHead head) { return head == PrintHead::nine_pin ? 9 : 24; }
// From the top pin to the characters' baseline: the caps stand on the seventh of 9 pins.
inline constexpr int kBaselineDrop = kUnitsPerInch * 13 / 144;
// The underline runs two pins below the baseline on the 9-pin head.
inline constexpr int kUnderlineDrop = kBaselineDrop + 2 * kUnitsPerInch / 72;

// The style of a printed character, as bits.
namespace style {
inline constexpr std::uint16_t kEmphasized = 1U << 0U;
inline constexpr std::uint16_t kDoubleStrike = 1U << 1U;
inline constexpr std::uint16_t kItalic = 1U << 2U;
inline constexpr std::uint16_t kNlq = 1U << 3U;
inline constexpr std::uint16_t kSuperscript = 1U << 4U;
inline constexpr std::uint16_t kSubscript = 1U << 5U;
}  // namespace style

// Characters printed side by side in one style: one cell of `advance()` units per byte.
// The bytes are the printer's own (code page 437 above 127); drawing maps them to glyphs.
struct GlyphRun {
  int x = 0;         // left edge of the first cell, from the left edge of the printable band
  int baseline = 0;  // from the top of the sheet
  int pitch = kPicaAdvance;  // the cell the pitch gives, before enlarging
  int width = 1;             // 2 when enlarged
  std::uint16_t flags = 0;
  std::string bytes;

  int advance() const { return pitch * width; }
  int end() const { return x + advance() * static_cast<int>(bytes.size()); }
};

struct Underline {
  int x0 = 0;
  int x1 = 0;
  int y = 0;
};

// One sheet as the printer leaves it.
struct Page {
  int number = 1;
  std::vector<GlyphRun> runs;
  std::vector<Underline> underlines;
  DotGrid dots;  // the bit images

  bool empty() const { return runs.empty() && underlines.empty() && dots.empty(); }
};

}  // namespace quorvadel::page
