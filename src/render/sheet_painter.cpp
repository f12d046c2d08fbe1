#include "render/sheet_painter.h"

#include <cmath>
#include <numbers>

#include "render/cp437_glyphs.h"

namespace quorvadel::render {

namespace {

// Ribbon ink: a little see-through, so a second pass over a dot shows darker.
constexpr double kInk[] = {0.08, 0.08, 0.13, 0.88};
// Text no eye sees, yet more than nothing (cairo drops drawing that is fully transparent).
constexpr double kTextLayerAlpha = 0.01;
constexpr double kPointsPerUnit = 72.0 / page::kUnitsPerInch;

// The holes of the tractor strips: 5/32 inch, every half inch, a quarter inch in from the edge.
constexpr double kHoleRadius = page::kUnitsPerInch * 5.0 / 64.0;
constexpr double kHolePitch = page::kUnitsPerInch / 2.0;
constexpr double kHoleInset = page::kUnitsPerInch / 4.0;
constexpr double kPerforationInset = page::kUnitsPerInch / 2.0;

constexpr double kSmoothUnderline = page::kUnitsPerInch / 100.0;
// The second pass of emphasized goes this far right, that of double strike this far down:
// half the 9-pin head's pin spacing, which both heads show.
constexpr double kPassShift = page::kUnitsPerInch / 144.0;

void set_ink(cairo_t* cr) { cairo_set_source_rgba(cr, kInk[0], kInk[1], kInk[2], kInk[3]); }

std::string escape_xml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string utf8_of(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) append_utf8(text, cp437_code_point(static_cast<std::uint8_t>(c)));
  return text;
}

}  // namespace

SheetPainter::SheetPainter(Font& font, const Options& options)
    : font_(font),
      paper_(options.paper),
      head_(options.head),
      smooth_(options.smooth),
      band_left_((options.paper.width - page::kPrintableWidth) / 2.0),
      // 9-pin dots nearly touch; 24-pin dots overlap their neighbours.
      dot_radius_(options.head == page::PrintHead::nine_pin
                      ? page::pin_spacing(options.head) * 0.47
                      : page::pin_spacing(options.head) * 0.65),
      patterns_(font, options.head) {}

bool SheetPainter::drawn_smooth(const page::GlyphRun& run) const {
  return smooth_ || (run.flags & page::style::kNlq);
}

void SheetPainter::paint(cairo_t* cr, const page::Page& page, bool text_layer) {
  draw_paper(cr);
  cairo_save(cr);
  cairo_translate(cr, band_left_, 0);
  Passes passes;
  for (const page::GlyphRun& run : page.runs) {
    if (drawn_smooth(run)) {
      draw_smooth(cr, run);
    } else {
      add_dots(passes, run);
    }
  }
  for (const page::Underline& line : page.underlines) draw_underline(cr, passes, line);
  for (const page::Dot& dot : page.dots) passes.first.push_back({1.0 * dot.x, 1.0 * dot.y});
  fill_dots(cr, passes.first);
  fill_dots(cr, passes.shifted_right);
  fill_dots(cr, passes.shifted_down);
  if (text_layer) {
    for (const page::GlyphRun& run : page.runs) draw_text_layer(cr, run);
  }
  cairo_restore(cr);
}

void SheetPainter::draw_paper(cairo_t* cr) const {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (!paper_.tractor_edges) return;
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  for (double y = kHolePitch / 2; y < paper_.height; y += kHolePitch) {
    for (const double x : {kHoleInset, paper_.width - kHoleInset}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, kHoleRadius, 0, 2 * std::numbers::pi);
    }
  }
  cairo_fill(cr);
  const double dash = page::kUnitsPerInch / 32.0;
  cairo_set_dash(cr, &dash, 1, 0);
  cairo_set_line_width(cr, page::kUnitsPerInch / 200.0);
  for (const double x : {kPerforationInset, paper_.width - kPerforationInset}) {
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, paper_.height);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// Emphasized strikes each dot again a little to the right; double strike prints the line a
// second time a little lower.
void SheetPainter::add_dots(Passes& passes, const page::GlyphRun& run) {
  const double top = run.baseline - page::kBaselineDrop;
  const bool emphasized = run.flags & page::style::kEmphasized;
  const bool double_strike = run.flags & page::style::kDoubleStrike;
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(run.bytes[i]);
    const double left = run.x + static_cast<double>(i) * run.advance();
    for (const DotOffset& dot : patterns_.pattern(byte, run)) {
      const Point at{left + dot.x, top + dot.y};
      passes.first.push_back(at);
      if (emphasized) passes.shifted_right.push_back({at.x + kPassShift, at.y});
      if (double_strike) passes.shifted_down.push_back({at.x, at.y + kPassShift});
      if (emphasized && double_strike) passes.shifted_down.push_back({at.x + kPassShift, at.y + kPassShift});
    }
  }
}

// The glyphs of a run, each at its cell's left edge and the baseline, moved by (dx, dy).
std::vector<cairo_glyph_t> SheetPainter::glyphs(const page::GlyphRun& run, double dx, double dy) {
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(run.bytes.size());
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(run.bytes[i]);
    glyphs.push_back({font_.glyph(cp437_code_point(byte)),
                      run.x + static_cast<double>(i) * run.advance() + dx, run.baseline + dy});
  }
  return glyphs;
}

// Outlines, not text: the text layer holds the characters once, whatever the passes.
void SheetPainter::draw_smooth(cairo_t* cr, const page::GlyphRun& run) {
  const GlyphPlacement placement = place_glyph(run, font_.advance_per_em());
  cairo_set_font_face(cr, font_.face());
  cairo_set_font_matrix(cr, &placement.matrix);
  set_ink(cr);
  const bool emphasized = run.flags & page::style::kEmphasized;
  const bool double_strike = run.flags & page::style::kDoubleStrike;
  const auto pass = [&](double dx, double dy) {
    const auto shifted = glyphs(run, placement.dx + dx, placement.dy + dy);
    cairo_glyph_path(cr, shifted.data(), static_cast<int>(shifted.size()));
    cairo_fill(cr);
  };
  pass(0, 0);
  if (emphasized) pass(kPassShift, 0);
  if (double_strike) pass(0, kPassShift);
  if (emphasized && double_strike) pass(kPassShift, kPassShift);
}

void SheetPainter::draw_underline(cairo_t* cr, Passes& passes, const page::Underline& line) const {
  if (smooth_) {
    set_ink(cr);
    cairo_rectangle(cr, line.x0, line.y - kSmoothUnderline / 2, line.x1 - line.x0,
                    kSmoothUnderline);
    cairo_fill(cr);
    return;
  }
  const double step = dot_radius_;
  for (double x = line.x0 + step / 2; x < line.x1; x += step) passes.first.push_back({x, 1.0 * line.y});
}

void SheetPainter::fill_dots(cairo_t* cr, const std::vector<Point>& dots) const {
  if (dots.empty()) return;
  // A round cap on a line of no length is a dot: two numbers in a PDF, not thirteen.
  for (const Point& dot : dots) {
    cairo_move_to(cr, dot.x, dot.y);
    cairo_close_path(cr);
  }
  set_ink(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2 * dot_radius_);
  cairo_stroke(cr);
}

void SheetPainter::draw_text_layer(cairo_t* cr, const page::GlyphRun& run) {
  cairo_matrix_t filling;
  cairo_matrix_init_scale(&filling, run.advance() / font_.advance_per_em(),
                          place_glyph(run, font_.advance_per_em()).matrix.yy);
  cairo_set_font_face(cr, font_.face());
  cairo_set_font_matrix(cr, &filling);
  cairo_set_source_rgba(cr, 0, 0, 0, kTextLayerAlpha);
  const auto all = glyphs(run, 0, 0);
  cairo_show_glyphs(cr, all.data(), static_cast<int>(all.size()));
}

std::string SheetPainter::svg_text(const page::Page& page) const {
  std::string svg;
  for (const page::GlyphRun& run : page.runs) {
    const double x = (band_left_ + run.x) * kPointsPerUnit;
    const double y = run.baseline * kPointsPerUnit;
    const double length = (run.end() - run.x) * kPointsPerUnit;
    const double size = place_glyph(run, font_.advance_per_em()).matrix.yy * kPointsPerUnit;
    svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" font-family=\"" +
           escape_xml(font_.family()) + "\" font-size=\"" + std::to_string(size) +
           "\" textLength=\"" + std::to_string(length) +
           "\" lengthAdjust=\"spacingAndGlyphs\" fill-opacity=\"0\" xml:space=\"preserve\">" +
           escape_xml(utf8_of(run.bytes)) + "</text>\n";
  }
  return svg;
}

}  // namespace quorvadel::render
