#pragma once

#include <algorithm>
#include <array>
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
// Where the top pin stands for the first line of a sheet unless the settings say otherwise.
inline constexpr int kTopOfForm = kUnitsPerInch / 6;

enum class PrintHead : std::uint8_t { nine_pin, twenty_four_pin };

constexpr int pin_spacing(PrintHead head) {
  return head == PrintHead::nine_pin ? kUnitsPerInch / 72 : kUnitsPerInch / 180;
}
constexpr int pin_count(PrintHead head) { return head == PrintHead::nine_pin ? 9 : 24; }
// From the top pin to the characters' baseline: the caps stand on the seventh of 9 pins.
inline constexpr int kBaselineDrop = kUnitsPerInch * 13 / 144;
// The underline runs two pins below the baseline on the 9-pin head, the strike-through across
// the middle of the small letters, the overscore one pin above the top pin.
inline constexpr int kUnderlineDrop = kBaselineDrop + 2 * kUnitsPerInch / 72;
inline constexpr int kStrikeDrop = kBaselineDrop - 3 * kUnitsPerInch / 72;
inline constexpr int kOverscoreDrop = -kUnitsPerInch / 72;
// The second line of a double score line, below the first.
inline constexpr int kDoubleScoreGap = kUnitsPerInch / 120;

// The style of a printed character, as bits.
namespace style {
inline constexpr std::uint16_t kEmphasized = 1U << 0U;
inline constexpr std::uint16_t kDoubleStrike = 1U << 1U;
inline constexpr std::uint16_t kItalic = 1U << 2U;
inline constexpr std::uint16_t kNlq = 1U << 3U;
inline constexpr std::uint16_t kSuperscript = 1U << 4U;
inline constexpr std::uint16_t kSubscript = 1U << 5U;
inline constexpr std::uint16_t kProportional = 1U << 6U;  // each glyph at its own width
inline constexpr std::uint16_t kOutline = 1U << 7U;       // ESC q: hollow letters
inline constexpr std::uint16_t kShadow = 1U << 8U;        // ESC q: a shadow down and right
}  // namespace style

// The ribbon colours of ESC r, then the light inks of photo inkjets (ESC ( r).
enum class Colour : std::uint8_t {
  black,
  magenta,
  cyan,
  violet,
  yellow,
  red,
  green,
  light_magenta,
  light_cyan
};
inline constexpr std::size_t kColours = 9;

// The bit images of a sheet, a grid for each ribbon colour: a colour that never printed holds
// no band, so a job in black alone costs what one grid does.
class ColourDots {
 public:
  DotGrid& in(Colour colour) { return grids_[static_cast<std::size_t>(colour)]; }
  const DotGrid& in(Colour colour) const { return grids_[static_cast<std::size_t>(colour)]; }
  bool empty() const {
    return std::all_of(grids_.begin(), grids_.end(), [](const DotGrid& g) { return g.empty(); });
  }
  std::size_t count() const {
    std::size_t dots = 0;
    for (const DotGrid& grid : grids_) dots += grid.count();
    return dots;
  }
  int end_column() const {
    int end = 0;
    for (const DotGrid& grid : grids_) end = std::max(end, grid.end_column());
    return end;
  }
  // Every dot of `other`, moved `shift` (0 or more) columns right, added in its own colour.
  void merge(const ColourDots& other, int shift) {
    for (std::size_t c = 0; c < kColours; ++c) grids_[c].merge(other.grids_[c], shift);
  }
  void clear() {
    for (DotGrid& grid : grids_) grid.clear();
  }

 private:
  std::array<DotGrid, kColours> grids_;
};

// A character table the printer holds, as ESC ( t names it: its two bytes d2 d3 as d2 * 256 + d3.
namespace table {
inline constexpr std::uint16_t kItalic = 0x0000;  // upper half: the lower half in italics
inline constexpr std::uint16_t kPc437 = 0x0100;
}  // namespace table

// What a run's bytes stand for and the ink they print in.
// No typeface chosen: the renderer's own font.
inline constexpr std::uint8_t kDefaultTypeface = 0xFF;

struct Face {
  std::uint8_t typeface = kDefaultTypeface;  // ESC k n: 0 Roman, 1 Sans Serif, 2 Courier, ...
  std::uint16_t table = table::kPc437;       // the character table of the upper half (128 to 255)
  std::uint8_t national = 0;                 // ESC R n: the set of 12 replaced codes below 128
  Colour colour = Colour::black;

  bool operator==(const Face&) const = default;
};

// Characters printed side by side in one style. The bytes are the printer's own; drawing maps
// them to glyphs through the face's table and national set.
struct GlyphRun {
  int x = 0;                 // left edge of the first cell, from the left edge of the paper
  int baseline = 0;          // from the top of the sheet
  int pitch = kPicaAdvance;  // the cell the pitch gives, before enlarging
  int width = 1;             // 2 when enlarged
  int height = 1;            // 2 when double-high: the glyph grows upward from the baseline
  int half_points = 21;      // the type size (ESC X), 10.5 points unless scaled
  int spacing = 0;           // ESC SP: space added after every cell
  std::uint16_t flags = 0;
  Face face;
  std::string bytes;
  // Proportional: each character's own cell, enlarged; empty: every cell is `cell()`.
  std::vector<int> cells;
  // Each character's glyph in `Page::user_glyphs`, or -1 for the font's; empty: all the font's.
  std::vector<int> user_glyphs;

  int cell() const { return pitch * width; }
  int cell(std::size_t i) const { return cells.empty() ? cell() : cells[i]; }
  // The left edge of character i, from `x`.
  int offset(std::size_t i) const {
    if (cells.empty()) return static_cast<int>(i) * (cell() + spacing);
    int sum = 0;
    for (std::size_t c = 0; c < i; ++c) sum += cells[c] + spacing;
    return sum;
  }
  int end() const { return x + offset(bytes.size()); }
  int user_glyph(std::size_t i) const { return user_glyphs.empty() ? -1 : user_glyphs[i]; }
};

// An underline, strike-through or overscore: one line of dots, one pin high. A double line is
// two of them.
struct ScoreLine {
  int x0 = 0;
  int x1 = 0;
  int y = 0;
  bool broken = false;  // dashed
  Colour colour = Colour::black;
};

// A character defined by ESC &: columns of pins like a bit image, top pin first, from the top
// pin of the line it prints on.
struct UserGlyph {
  int top = 0;         // the first pin's drop below the line's top pin
  int left_space = 0;  // units before the first column
  int column_step = 0;
  int pin_step = 0;
  int bytes_per_column = 3;
  std::vector<std::uint8_t> columns;
};

// One sheet as the printer leaves it.
struct Page {
  int number = 1;
  std::vector<GlyphRun> runs;
  std::vector<ScoreLine> lines;
  ColourDots dots;  // the bit images
  std::vector<UserGlyph> user_glyphs;

  bool empty() const { return runs.empty() && lines.empty() && dots.empty(); }
};

}  // namespace quorvadel::page
