#include "render/stamps.h"

#include "base/cp437.h"

namespace quorvadel::render {

namespace {

constexpr double kInk[] = {0.08, 0.08, 0.13, 0.88};
// The second pass of emphasized goes this far right, that of double strike this far down:
// half the 9-pin head's pin spacing, which both heads show.
constexpr double kPassShift = page::kUnitsPerInch / 144.0;
// A stamp reaches half a cell to each side, where a slanted letter leans, and from above the
// tallest accent to below the lowest pin; no larger, as cairo keeps track of where each lands.
constexpr double kAbove = page::kUnitsPerInch * 5.0 / 36.0;
constexpr double kHeight = page::kUnitsPerInch * 2.0 / 9.0;

}  // namespace

void set_ink(cairo_t* cr) { cairo_set_source_rgba(cr, kInk[0], kInk[1], kInk[2], kInk[3]); }

// A round cap on a line of no length is a dot: two numbers in a PDF, not thirteen.
void ink_dots(cairo_t* cr, const std::vector<Point>& dots, double radius) {
  if (dots.empty()) return;
  for (const Point& dot : dots) {
    cairo_move_to(cr, dot.x, dot.y);
    cairo_close_path(cr);
  }
  set_ink(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2 * radius);
  cairo_stroke(cr);
}

void Stamps::stamp(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run, bool smooth, double x,
                   double y) {
  const auto key = std::make_tuple(byte, run.flags, run.pitch, run.width, smooth);
  auto known = stamps_.find(key);
  if (known == stamps_.end()) known = stamps_.emplace(key, make(byte, run, smooth)).first;
  cairo_set_source_surface(cr, known->second.get(), x, y);
  cairo_paint(cr);
}

void Stamps::draw(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run, bool smooth, double x,
                  double y) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (smooth) {
    draw_outline(cr, byte, run);
  } else {
    draw_dots(cr, byte, run);
  }
  cairo_restore(cr);
}

Stamps::Surface Stamps::make(std::uint8_t byte, const page::GlyphRun& run, bool smooth) {
  const cairo_rectangle_t extents{-run.advance() / 2.0 - kPassShift, -kAbove,
                                  2.0 * run.advance() + 2 * kPassShift, kHeight};
  Surface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
  cairo_t* cr = cairo_create(surface.get());
  draw(cr, byte, run, smooth, 0, 0);
  cairo_destroy(cr);
  return surface;
}

// Emphasized strikes each dot again a little to the right; double strike prints the line a
// second time a little lower; each pass inks over the one before.
void Stamps::draw_dots(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run) {
  std::vector<Point> first;
  std::vector<Point> right;
  std::vector<Point> down;
  const bool emphasized = run.flags & page::style::kEmphasized;
  const bool double_strike = run.flags & page::style::kDoubleStrike;
  for (const DotOffset& dot : patterns_.pattern(byte, run)) {
    const Point at{dot.x, dot.y - page::kBaselineDrop};
    first.push_back(at);
    if (emphasized) right.push_back({at.x + kPassShift, at.y});
    if (double_strike) down.push_back({at.x, at.y + kPassShift});
    if (emphasized && double_strike) down.push_back({at.x + kPassShift, at.y + kPassShift});
  }
  ink_dots(cr, first, dot_radius_);
  ink_dots(cr, right, dot_radius_);
  ink_dots(cr, down, dot_radius_);
}

void Stamps::draw_outline(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run) {
  const char32_t code_point = cp437::code_point(byte);
  const GlyphPlacement placement = place_glyph(run, font_.advance_per_em(), fills_cell(code_point));
  cairo_set_font_face(cr, font_.face());
  cairo_set_font_matrix(cr, &placement.matrix);
  set_ink(cr);
  const unsigned long index = font_.glyph(code_point);
  const auto pass = [&](double dx, double dy) {
    const cairo_glyph_t glyph{index, placement.dx + dx, placement.dy + dy};
    cairo_glyph_path(cr, &glyph, 1);
    cairo_fill(cr);
  };
  pass(0, 0);
  if (run.flags & page::style::kEmphasized) pass(kPassShift, 0);
  if (run.flags & page::style::kDoubleStrike) pass(0, kPassShift);
  if ((run.flags & page::style::kEmphasized) && (run.flags & page::style::kDoubleStrike)) {
    pass(kPassShift, kPassShift);
  }
}

}  // namespace quorvadel::render
