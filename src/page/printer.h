#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "page/overprint.h"
#include "page/page.h"

namespace quorvadel::page {

// The advance of a character in proportional spacing, in page units, at 10.5 points and normal
// width: the renderer measures it in the font it draws with.
using ProportionalWidth = std::function<int(std::uint8_t byte, const Face& face)>;

// A sheet holds at most so many runs and score lines, and characters: marks struck on ever new
// places (a character at every 1/720 inch) would otherwise grow it without end.
inline constexpr std::size_t kMostMarks = 20000;
inline constexpr int kMostCharacters = 200000;

// What the printer is and where its paper stands.
struct Settings {
  PrintHead head = PrintHead::twenty_four_pin;
  int page_length = 11 * kUnitsPerInch;
  int top_of_form = kTopOfForm;  // from the top of the sheet to the top pin on the first line
  int left_margin = 0;           // from the left edge of the paper to the head's first column
  int printable_width = kPrintableWidth;  // from the head's first column to its farthest
  ProportionalWidth proportional_width;   // none: the widths of a common proportional face
};

// The widths `Settings::proportional_width` gives when the renderer has none.
int common_proportional_width(std::uint8_t byte, const Face& face);

enum class Justification : std::uint8_t { left, centre, right };
enum class Script : std::uint8_t { normal, superscript, subscript };

// The score lines of ESC ( -, in the order of its d1, and how each prints (its d2).
enum class Score : std::uint8_t { underline, strike_through, overscore };
namespace score {
inline constexpr std::uint8_t kOff = 0;
inline constexpr std::uint8_t kSingle = 1;
inline constexpr std::uint8_t kDouble = 2;
inline constexpr std::uint8_t kSingleBroken = 5;
inline constexpr std::uint8_t kDoubleBroken = 6;
}  // namespace score

// Table 2 until ESC ( t assigns it: the user-defined characters, moved up by 128.
inline constexpr std::uint16_t kDownloadedTable = 0xFFFF;

// A distance the commands give in a unit of their own: `numerator / denominator` page units,
// held far beyond any paper (a 32-bit count could reach past an int).
struct Unit {
  static constexpr long long kFarthest = 1LL << 24U;
  int numerator = 1;
  int denominator = 1;
  int of(long long count) const {
    return static_cast<int>(std::clamp(count * numerator / denominator, -kFarthest, kFarthest));
  }
};

// The writing modes the commands switch. Reset brings back these values.
struct Modes {
  bool elite = false;
  bool fifteen_cpi = false;
  bool condensed = false;
  bool enlarged = false;
  bool enlarged_line = false;  // SO: until the line ends
  bool double_height = false;
  bool emphasized = false;
  bool double_strike = false;
  bool italic = false;
  bool nlq = false;
  bool proportional = false;
  bool user_defined = false;  // ESC % 1: defined characters print in place of the font's
  Script script = Script::normal;
  Justification justification = Justification::left;
  int line_spacing = kDefaultLineSpacing;
  std::array<std::uint8_t, 3> scores{};  // by Score
  int intercharacter_space = 0;          // ESC SP n: n dots of the draft or letter-quality column
  int motion_index = 0;                  // ESC c: every character's advance, in units; 0: none
  int fixed_pitch = 0;                   // ESC X: the advance of the pitch it chose; 0: none
  int half_points = 21;
  std::uint16_t character_style = 0;  // ESC q, as style::kOutline and style::kShadow
  Face face;
  std::uint8_t table = 1;  // ESC t: which of the four tables prints
  std::array<std::uint16_t, 4> tables{table::kItalic, table::kPc437, kDownloadedTable,
                                      table::kPc437};
  Unit page_unit{6, 1};               // ESC ( U: page length and format, 1/360 inch
  Unit vertical_unit{6, 1};           // ESC ( U: ESC ( V and ESC ( v, 1/360 inch
  std::optional<Unit> position_unit;  // ESC ( U: ESC $ and ESC \ once it has come
  std::uint8_t tab_channel = 0;       // ESC /
  // The densities of ESC * that ESC K, L, Y and Z print in, as ESC ? reassigns them.
  std::array<std::uint8_t, 4> image_densities{0, 1, 2, 3};
  bool graphics = false;  // ESC ( G: ESC i brings raster rows, not one byte
  // ESC ( D: the rows and dots of ESC i, in 1/`per_inch` inch; none: the units of ESC ( U.
  struct RasterUnit {
    int per_inch = 0;
    int row_step = 0;
    int column_step = 0;
  };
  std::optional<RasterUnit> raster_unit;
};

// A bit image of columns side by side, each `bytes_per_column` bytes, its top pin in the top
// bit of the first byte.
struct BitImageMode {
  int column_step = 0;
  int pin_step = 0;
  int bytes_per_column = 1;
  int pins = 8;
};

// A raster image: `rows` rows of `width` dots, each row whole bytes, the left dot in the top
// bits, `bits` a dot (a dot of any value but 0 prints). Its steps are in 1/`per_inch` inch,
// which the page unit need not divide: each dot lands in the cell nearest to it.
struct RasterImage {
  int column_step = 0;
  int row_step = 0;
  int width = 0;
  int rows = 0;
  int per_inch = 3600;
  int bits = 1;
};

// The printer's carriage and paper: where the next character lands, the line being built
// (it is justified when it ends), the sheet being printed. A finished sheet is handed to the
// sink, which may take its parts. A sheet comes out when a form feed ejects it or the paper moves
// past its bottom with something on it; a sheet only entered by moving past the bottom of the one
// before is not ejected again by a form feed.
class Printer {
 public:
  using PageSink = std::function<void(Page&&)>;

  Printer(Settings settings, PageSink sink);

  Modes modes;

  PrintHead head() const { return settings_.head; }
  // The cell of the current pitch, before enlarging.
  int pitch() const;
  // Sheets given to the sink so far, and whether the open one has begun.
  int pages_out() const { return pages_out_; }
  // Characters and score lines not drawn because their sheet held all it can.
  std::uint64_t dropped_marks() const { return dropped_marks_; }
  bool page_started() const { return paper_moved_ || !page_.empty() || !line_dots_.empty(); }

  void print(std::uint8_t byte);
  void carriage_return();
  void line_feed();
  void form_feed();
  void feed_paper(int units);
  void reverse_feed(int units);
  void backspace();
  void tab();
  void vertical_tab();
  void cancel_line();
  void move_to(int from_margin);
  void move_by(int units);
  void move_down_to(int from_top_margin);
  void move_down_by(int units);
  void set_left_margin(int columns);
  void set_right_margin(int columns);
  void set_page_length(int units);
  void set_page_format(int top, int bottom);
  void set_bottom_margin(int lines);
  void cancel_bottom_margin();
  // Tab stops in columns of the current pitch (horizontal) or lines (vertical); none given
  // clears them all.
  void set_tabs(std::span<const int> columns);
  void set_vertical_tabs(std::uint8_t channel, std::span<const int> lines);
  void define_character(std::uint8_t code, UserGlyph glyph, int cell);
  void clear_defined_characters();
  void bit_image(BitImageMode mode, std::span<const std::uint8_t> data);
  void raster_image(RasterImage image, std::span<const std::uint8_t> rows);
  void reset();
  // The end of the input: the open line prints and the last sheet goes out. An input with
  // nothing on it still gives one blank sheet.
  void finish();

 private:
  struct Character {
    std::uint8_t byte;
    std::uint16_t flags;
    std::uint16_t table;
    int defined;  // the defined character that prints in its place, or -1
  };
  struct DefinedCharacter {
    UserGlyph glyph;
    int cell = 0;      // its own width, for proportional spacing
    int on_page = -1;  // its index in the page's list once it printed there
  };

  Character character(std::uint8_t byte);
  int user_glyph_on_page(std::uint8_t code);
  std::uint16_t style_flags() const;
  int width() const { return modes.enlarged || modes.enlarged_line ? 2 : 1; }
  int column() const;
  int cell_of(const Character& c) const;
  int spacing() const;
  int advance() const { return column() * width() + spacing(); }
  void place(const Character& c, int cell);
  static bool continues_run(const GlyphRun& last, const GlyphRun& next);
  bool sheet_full() const;
  void score(int x0, int x1);
  void add_score_line(ScoreLine line);
  void end_line();
  int ink_end() const;
  void drop_blank_cells_after(int ink_end);
  void shift_line(int units);
  void advance_paper(int units);
  int top_margin() const { return settings_.top_of_form + top_margin_; }
  void eject();
  void drop_repeated_passes();
  void put_dot(int x, int y);
  void put_fine_dot(long long x, long long y);

  Settings settings_;
  PageSink sink_;
  Page page_;
  int pages_out_ = 0;
  bool paper_moved_ = false;      // on the open sheet, since it came under the head
  bool entered_by_feed_ = false;  // the open sheet came when the paper crossed the last one's end
  int x_ = 0;
  int y_;
  int left_margin_ = 0;
  int right_margin_;
  int page_length_;
  int top_margin_ = 0;  // below the top of form
  int bottom_;          // the top pin stays this far above it
  // Horizontal stops from the left margin, in units; none: every eight characters.
  std::optional<std::vector<int>> tabs_;
  // Vertical stops below the top of form, per channel; none: never set since reset.
  std::array<std::optional<std::vector<int>>, 8> vertical_tabs_;
  std::array<std::optional<DefinedCharacter>, 256> defined_{};
  // Where the items of the open line begin in the page's lists.
  std::size_t line_runs_ = 0;
  std::size_t line_lines_ = 0;
  ColourDots line_dots_;
  // The passes of each mark on the open line, and on the sheet.
  Passes line_passes_;
  Passes sheet_passes_;
  // The characters fixed on the sheet and on the open line, and what did not fit.
  int sheet_characters_ = 0;
  int line_characters_ = 0;
  std::uint64_t dropped_marks_ = 0;
};

}  // namespace quorvadel::page
