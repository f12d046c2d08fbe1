#include "render/glyph_shapes.h"

#include <algorithm>
#include <memory>

namespace quorvadel::render {

namespace {

constexpr double kEm = kLetterEm;
// The letter fills at most this share of its cell.
constexpr double kFill = 0.92;
constexpr double kScriptScale = 0.62;
constexpr double kSuperscriptLift = page::kUnitsPerInch * 0.034;
constexpr double kSubscriptDrop = page::kUnitsPerInch * 0.02;
constexpr double kItalicSlant = 0.22;
// Samples per grid step each way.
constexpr int kOversample = 4;

constexpr std::uint16_t kShapeFlags = page::style::kItalic | page::style::kSuperscript |
                                      page::style::kSubscript | page::style::kOutline |
                                      page::style::kShadow;

// The head's columns in a cell before enlarging: about a pin's spacing apart at pica.
int columns_per_cell(page::PrintHead head) { return head == page::PrintHead::nine_pin ? 8 : 18; }

// The share of a sample square that must be ink for a dot: the 9-pin grid is as coarse as a
// stroke is wide, the 24-pin grid fine enough to follow its middle.
double ink_threshold(page::PrintHead head) {
  return head == page::PrintHead::nine_pin ? 0.28 : 0.4;
}

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// No pin prints above the top one: a letter taller than the head (an accented capital) is
// shortened to stand under it, on its baseline.
void fit_under_top_pin(cairo_t* cr, const cairo_glyph_t& glyph, cairo_matrix_t& matrix,
                       double pin_spacing) {
  cairo_text_extents_t extents;
  cairo_glyph_extents(cr, &glyph, 1, &extents);
  const double room = glyph.y + pin_spacing / 2;
  if (extents.y_bearing >= 0 || glyph.y + extents.y_bearing >= -pin_spacing / 2) return;
  const double shrink = room / -extents.y_bearing;
  matrix.yy *= shrink;
  matrix.xy *= shrink;
  cairo_set_font_matrix(cr, &matrix);
}

// The dots of a letter on the sampling grid, by row and column, with a dot's room to spare on
// every side for what ESC q adds around it.
class LetterCells {
 public:
  static constexpr int kRoom = 3;

  LetterCells(int rows, int columns)
      : columns_(columns + 2 * kRoom),
        cells_(static_cast<std::size_t>((rows + 2 * kRoom) * columns_)) {}

  bool at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row + kRoom) * columns_ + column + kRoom)];
  }
  void set(int row, int column, bool dot = true) {
    cells_[static_cast<std::size_t>((row + kRoom) * columns_ + column + kRoom)] = dot;
  }
  int rows() const { return static_cast<int>(cells_.size()) / columns_ - 2 * kRoom; }
  int columns() const { return columns_ - 2 * kRoom; }

  // Every dot and the places next to it, across and diagonally: the letter a dot bolder.
  LetterCells grown() const {
    LetterCells out = *this;
    for_each_place([&](int r, int c) {
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          if (at(r + dr, c + dc)) out.set(r, c);
        }
      }
    });
    return out;
  }
  // The same dots a row down and a column right.
  LetterCells shifted() const {
    LetterCells out(rows(), columns());
    for_each_place([&](int r, int c) { out.set(r, c, at(r - 1, c - 1)); });
    return out;
  }
  // These dots without those of `other`.
  LetterCells without(const LetterCells& other) const {
    LetterCells out = *this;
    for_each_place([&](int r, int c) { out.set(r, c, at(r, c) && !other.at(r, c)); });
    return out;
  }
  LetterCells with(const LetterCells& other) const {
    LetterCells out = *this;
    for_each_place([&](int r, int c) { out.set(r, c, at(r, c) || other.at(r, c)); });
    return out;
  }

  // The places of the grid and its room, but for the outermost ring, which stays blank.
  template <typename Visit>
  void for_each_place(Visit visit) const {
    for (int r = 1 - kRoom; r < rows() + kRoom - 1; ++r) {
      for (int c = 1 - kRoom; c < columns() + kRoom - 1; ++c) visit(r, c);
    }
  }

 private:
  int columns_;
  std::vector<bool> cells_;
};

// ESC q on the head's dots. Outline: the ring of dots just around the letter, its strokes left
// white; a draft stroke is one or two dots wide, so clearing the inside of the letter's own dots
// would leave most letters as they were. Shadow: what prints, and a copy a dot down and right
// where the letter (hollow or not) leaves paper.
LetterCells styled(const LetterCells& letter, std::uint16_t flags) {
  const bool outline = (flags & page::style::kOutline) != 0;
  const LetterCells body = outline ? letter.grown() : letter;
  LetterCells printed = outline ? body.without(letter) : letter;
  if (flags & page::style::kShadow) printed = printed.with(body.shifted().without(body));
  return printed;
}

}  // namespace

GlyphPlacement place_glyph(const page::GlyphRun& run, double advance_per_em, bool fill_cell) {
  const bool script = (run.flags & (page::style::kSuperscript | page::style::kSubscript)) != 0;
  const double em = script ? kEm * kScriptScale : kEm;
  const double natural = advance_per_em * em;
  // A proportional letter is as wide as the font draws it; its cell was measured to fit.
  const bool proportional = (run.flags & page::style::kProportional) != 0;
  const double squeeze = fill_cell      ? run.pitch / natural
                         : proportional ? 1.0
                                        : std::min(1.0, kFill * run.pitch / natural);
  const double em_x = em * squeeze * run.width;
  GlyphPlacement placement{};
  const double slant = (run.flags & page::style::kItalic) ? -kItalicSlant * em : 0.0;
  cairo_matrix_init(&placement.matrix, em_x, 0, slant, em, 0, 0);
  placement.dx = (run.cell() - natural * squeeze * run.width) / 2.0;
  if (run.flags & page::style::kSuperscript) placement.dy = -kSuperscriptLift;
  if (run.flags & page::style::kSubscript) placement.dy = kSubscriptDrop;
  return placement;
}

double DotPatterns::column_step(const page::GlyphRun& run) const {
  return static_cast<double>(run.cell()) / (columns_per_cell(head_) * run.width);
}

const std::vector<DotOffset>& DotPatterns::pattern(char32_t code_point, const page::GlyphRun& run) {
  const auto key = std::make_tuple(code_point, static_cast<std::uint16_t>(run.flags & kShapeFlags),
                                   run.pitch, run.width);
  const auto known = cache_.find(key);
  if (known != cache_.end()) return known->second;
  std::vector<DotOffset> dots = sample(code_point, run);
  if (cached_dots_ + dots.size() > kMostDotsKept) {
    cache_.clear();
    cached_dots_ = 0;
  }
  cached_dots_ += dots.size();
  return cache_.emplace(key, std::move(dots)).first->second;
}

// Draws the glyph into a small coverage mask, one square of samples around each grid point,
// and keeps the points whose square is inked enough. A slanted letter leans past its cell, so
// the mask reaches half a cell to either side.
std::vector<DotOffset> DotPatterns::sample(char32_t code_point, const page::GlyphRun& run) {
  const int columns = columns_per_cell(head_) * run.width;
  const int margin = columns / 2;
  const int rows = page::pin_count(head_);
  const double step_x = column_step(run);
  const double step_y = page::pin_spacing(head_);
  std::unique_ptr<cairo_surface_t, SurfaceRelease> mask(cairo_image_surface_create(
      CAIRO_FORMAT_A8, (columns + 2 * margin) * kOversample, rows * kOversample));
  std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(mask.get()));
  cairo_scale(cr.get(), kOversample / step_x, kOversample / step_y);
  cairo_translate(cr.get(), margin * step_x, step_y / 2);
  GlyphPlacement placement = place_glyph(run, font_.advance_per_em(), fills_cell(code_point));
  cairo_set_font_face(cr.get(), font_.face());
  cairo_set_font_matrix(cr.get(), &placement.matrix);
  const cairo_glyph_t glyph{font_.glyph(code_point), placement.dx,
                            page::kBaselineDrop + placement.dy};
  fit_under_top_pin(cr.get(), glyph, placement.matrix, step_y);
  cairo_show_glyphs(cr.get(), &glyph, 1);
  cairo_surface_flush(mask.get());

  const unsigned char* data = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  const double threshold = ink_threshold(head_) * 255 * kOversample * kOversample;
  LetterCells letter(rows, columns + 2 * margin);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns + 2 * margin; ++c) {
      int ink = 0;
      for (int y = 0; y < kOversample; ++y) {
        const unsigned char* row = data + (r * kOversample + y) * stride + c * kOversample;
        for (int x = 0; x < kOversample; ++x) ink += row[x];
      }
      letter.set(r, c, ink >= threshold);
    }
  }
  const LetterCells printed = styled(letter, run.flags);
  std::vector<DotOffset> dots;
  printed.for_each_place([&](int r, int c) {
    if (printed.at(r, c)) {
      dots.push_back(
          {static_cast<float>((c - margin + 0.5) * step_x), static_cast<float>(r * step_y)});
    }
  });
  return dots;
}

}  // namespace quorvadel::render
