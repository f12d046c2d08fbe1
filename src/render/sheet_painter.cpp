#include "render/sheet_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "base/cp437.h"
#include "render/dot_mask.h"
#include "render/mask_png.h"

namespace quorvadel::render {

namespace {

constexpr double kPointsPerUnit = 72.0 / page::kUnitsPerInch;

// The holes of the tractor strips: 5/32 inch, every half inch, a quarter inch in from the edge.
constexpr double kHoleRadius = page::kUnitsPerInch * 5.0 / 64.0;
constexpr double kHolePitch = page::kUnitsPerInch / 2.0;
constexpr double kHoleInset = page::kUnitsPerInch / 4.0;
constexpr double kPerforationInset = page::kUnitsPerInch / 2.0;

// The bit images' colours, lightest first; where two overlap their inks multiply, as a colour
// ribbon's and an inkjet's do on paper (yellow under magenta prints red).
constexpr std::array<page::Colour, page::kColours> kDotColourOrder{
    page::Colour::yellow,  page::Colour::light_magenta, page::Colour::light_cyan,
    page::Colour::magenta, page::Colour::cyan,          page::Colour::red,
    page::Colour::green,   page::Colour::violet,        page::Colour::black};

// A sheet in one ink draws as it lies.
std::size_t inks_of(const page::ColourDots& dots) {
  return static_cast<std::size_t>(
      std::count_if(kDotColourOrder.begin(), kDotColourOrder.end(),
                    [&](page::Colour colour) { return !dots.in(colour).empty(); }));
}

// A dotted glyph defined once as discs costs about as much as five drawings of it as strokes; a
// letter, kept there as the many pieces of its spread, as a dozen or more of its outline.
constexpr int kDotsUsesWorthASymbol = 6;
constexpr int kLetterUsesWorthASymbol = 16;

constexpr double kSmoothUnderline = page::kUnitsPerInch / 100.0;
constexpr double kDash = page::kUnitsPerInch / 40.0;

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

// cairo keeps a glyph drawn for an image as a mask of its pixels and again in the image
// compositor's cache, beside the drawing it replays, and keeps the sizes of the letters the dot
// patterns and outlines were taken from: some 16 kB a glyph of many passes. This much keeps the
// glyphs of a page of text drawn once each without ever outgrowing the page image.
constexpr double kDrawnGlyphBytes = 8.0 * 1024 * 1024;
constexpr double kBytesPerGlyph = 16.0 * 1024;
constexpr double kBytesPerGlyphPixel = 2;

std::string utf8_of(const std::string& bytes) {
  std::string text;
  for (const char c : bytes)
    cp437::append_utf8(text, cp437::code_point(static_cast<std::uint8_t>(c)));
  return text;
}

}  // namespace

SheetPainter::SheetPainter(Font& font, const Options& options)
    : font_(font),
      paper_(options.paper),
      smooth_(options.smooth),
      // 9-pin dots nearly touch; 24-pin dots overlap their neighbours.
      dot_radius_(options.head == page::PrintHead::nine_pin
                      ? page::pin_spacing(options.head) * 0.47
                      : page::pin_spacing(options.head) * 0.65),
      // An inkjet's drops at 360 dpi touch and overlap a little, at 720 dpi some more.
      image_dot_radius_(options.inkjet ? page::kUnitsPerInch / 600.0 : dot_radius_),
      patterns_(font, options.head),
      glyph_font_(font, patterns_, dot_radius_, typefaces_, options.format == Format::svg),
      svg_(options.format == Format::svg),
      pixels_per_area_(options.format == Format::png
                           ? std::pow(static_cast<double>(options.dpi) / page::kUnitsPerInch, 2)
                           : 0) {
  if (options.format == Format::pdf)
    glyph_font_.hold_at_most(kHeldGlyphDrawing, kHeldRepeatedGlyphDrawing);
}

void SheetPainter::paint(cairo_t* cr, page::Page& page, bool last_part) {
  draw_paper(cr);
  glyph_font_.use(cr);
  glyph_font_.begin_page();
  if (svg_) {
    // A sheet's symbols are its own, but cairo would keep the glyphs drawn for the last ones.
    glyph_font_.release_drawn(cr);
    count_svg_uses(page);
  }
  for (const page::GlyphRun& run : page.runs) draw_run(cr, run);
  for (const page::GlyphRun& run : page.runs) draw_defined_characters(cr, page, run);
  for (const page::ScoreLine& line : page.lines) draw_score_line(cr, line);
  // cairo's SVG has no blend modes and would make the whole sheet one picture, letters too:
  // there write_svg_ink() lays the inks one over another, a little see-through.
  if (svg_) return;
  // A PDF keeps every colour's mask to the page's end: the grids must not stay beside them.
  cairo_save(cr);
  if (inks_of(page.dots) > 1) cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
  for (const page::Colour colour : kDotColourOrder) {
    page::DotGrid& dots = page.dots.in(colour);
    draw_dot_grid(cr, dots, image_dot_radius_, colour);
    if (last_part) dots = {};
  }
  cairo_restore(cr);
}

namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16U;
    if (left > 1)
      group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8U;
    if (left > 2) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= std::min<std::size_t>(left, 3) ? kBase64[(group >> (18 - 6 * k)) & 0x3FU] : '=';
    }
  }
  return out;
}

struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

void SheetPainter::write_svg_ink(page::Page& page,
                                 const std::function<void(std::string_view)>& put) {
  // A drawing of no size to trace glyphs in, its matrix the SVG's own: page units to points.
  cairo_surface_t* nothing = cairo_image_surface_create(CAIRO_FORMAT_A1, 1, 1);
  const std::unique_ptr<cairo_t, ContextRelease> scratch(cairo_create(nothing));
  cairo_surface_destroy(nothing);
  cairo_scale(scratch.get(), kPointsPerUnit, kPointsPerUnit);
  for (const page::GlyphRun& run : page.runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      if (run.user_glyph(i) >= 0) continue;
      const GlyphKey key = key_of(run, i);
      if (!dots_written_in_place(key)) continue;
      put(glyph_font_.svg_dots_at(scratch.get(), key, 1.0 * run.x + run.offset(i),
                                  1.0 * run.baseline, run.face.colour));
    }
  }
  int masks = 0;
  for (const page::Colour colour : kDotColourOrder) {
    const page::DotGrid dots = std::exchange(page.dots.in(colour), {});
    for_each_dot_mask(
        dots, image_dot_radius_, [&](cairo_surface_t* mask, double left, double top, double pixel) {
          const std::string id = "dots" + std::to_string(++masks);
          const auto points = [](double units) { return std::to_string(units * kPointsPerUnit); };
          put("<mask id=\"" + id + "\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" +
              points(paper_.width) + "\" height=\"" + points(paper_.height) + "\">\n<image x=\"" +
              points(left) + "\" y=\"" + points(top) + "\" width=\"" +
              points(cairo_image_surface_get_width(mask) * pixel) + "\" height=\"" +
              points(cairo_image_surface_get_height(mask) * pixel) +
              "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,");
          put(base64(mask_png(mask)));
          put("\"/>\n</mask>\n<rect x=\"0\" y=\"0\" width=\"" + points(paper_.width) +
              "\" height=\"" + points(paper_.height) + "\" style=\"" + svg_ink(colour, "fill") +
              "stroke:none;\" mask=\"url(#" + id + ")\"/>\n");
        });
  }
}

page::ProportionalWidth SheetPainter::proportional_width() {
  return [this](std::uint8_t byte, const page::Face& face) {
    return glyph_font_.proportional_width(tables_.code_point(byte, face), face.typeface);
  };
}

void SheetPainter::draw_paper(cairo_t* cr) const {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (!paper_.tractor_edges) return;
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  const int holes = static_cast<int>(paper_.height / kHolePitch);
  for (int hole = 0; hole < holes; ++hole) {
    const double y = (hole + 0.5) * kHolePitch;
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

// One glyph a character, each at its cell's left edge on the baseline and carrying its text.
void SheetPainter::draw_run(cairo_t* cr, const page::GlyphRun& run) {
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  std::vector<GlyphKey> keys;
  glyphs.reserve(run.bytes.size());
  clusters.reserve(run.bytes.size());
  keys.reserve(run.bytes.size());
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    GlyphKey key = key_of(run, i);
    const std::size_t before = text.size();
    cp437::append_utf8(text, key.code_point);
    clusters.push_back({static_cast<int>(text.size() - before), 1});
    if (run.user_glyph(i) >= 0) key.code_point = U' ';  // its own dots, drawn after
    glyphs.push_back({glyph_font_.glyph(key), 1.0 * run.x + run.offset(i), 1.0 * run.baseline});
    keys.push_back(key);
  }
  set_ink(cr, run.face.colour);
  GlyphFont::size_for(cr, run);
  if (svg_) {
    draw_in_svg(cr, keys, glyphs);
    return;
  }
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(),
                         static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    if (glyph_font_.text_only(glyphs[i].index)) {
      glyph_font_.draw_at(cr, keys[i], glyphs[i].x, glyphs[i].y);
    }
  }
  if (drawn_glyphs_over_budget()) glyph_font_.release_drawn(cr);
}

GlyphKey SheetPainter::key_of(const page::GlyphRun& run, std::size_t i) {
  // Proportional spacing prints in letter quality, as the printers do.
  const bool smooth = smooth_ || (run.flags & (page::style::kNlq | page::style::kProportional));
  return glyph_key(run, i, smooth, tables_);
}

void SheetPainter::count_svg_uses(const page::Page& page) {
  svg_uses_.clear();
  for (const page::GlyphRun& run : page.runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) ++svg_uses_[key_of(run, i)];
  }
}

bool SheetPainter::dots_written_in_place(const GlyphKey& key) {
  if (key.smooth || key.code_point == U' ') return false;
  const auto uses = svg_uses_.find(key);
  return uses == svg_uses_.end() || uses->second < kDotsUsesWorthASymbol;
}

// A dotted glyph defined once as discs costs about as much as five drawings of it as strokes; a
// letter, kept there as the many pieces of its spread, as a dozen or more of its outline.
void SheetPainter::draw_in_svg(cairo_t* cr, const std::vector<GlyphKey>& keys,
                               const std::vector<cairo_glyph_t>& glyphs) {
  std::vector<cairo_glyph_t> defined;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].code_point == U' ' || dots_written_in_place(keys[i])) continue;
    if (svg_uses_[keys[i]] >= (keys[i].smooth ? kLetterUsesWorthASymbol : kDotsUsesWorthASymbol)) {
      defined.push_back(glyphs[i]);
    } else {
      glyph_font_.draw_at(cr, keys[i], glyphs[i].x, glyphs[i].y);
    }
  }
  cairo_show_glyphs(cr, defined.data(), static_cast<int>(defined.size()));
}

bool SheetPainter::drawn_glyphs_over_budget() const {
  if (pixels_per_area_ == 0) return false;
  const double bytes = glyph_font_.glyphs_since_release() * kBytesPerGlyph +
                       glyph_font_.area_since_release() * pixels_per_area_ * kBytesPerGlyphPixel;
  return bytes > kDrawnGlyphBytes;
}

// A broken line leaves out every third stretch of its length.
void SheetPainter::draw_score_line(cairo_t* cr, const page::ScoreLine& line) const {
  if (line.x1 <= line.x0) return;
  set_ink(cr, line.colour);
  const auto inked = [&](double x) {
    return !line.broken || std::fmod(x - line.x0, 3 * kDash) < 2 * kDash;
  };
  if (smooth_) {
    const double stretch = line.broken ? 3 * kDash : line.x1 - line.x0;
    const int stretches = static_cast<int>(std::ceil((line.x1 - line.x0) / stretch));
    for (int i = 0; i < stretches; ++i) {
      const double x = line.x0 + i * stretch;
      const double length = line.broken ? std::min(2 * kDash, line.x1 - x) : line.x1 - x;
      cairo_rectangle(cr, x, line.y - kSmoothUnderline / 2, length, kSmoothUnderline);
    }
    cairo_fill(cr);
    return;
  }
  const double step = dot_radius_;
  const int count = static_cast<int>((line.x1 - line.x0) / step);
  std::vector<Point> dots;
  dots.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const double x = line.x0 + (i + 0.5) * step;
    if (inked(x)) dots.push_back({x, 1.0 * line.y});
  }
  stroke_dots(cr, dots, dot_radius_);
}

// The columns of ESC &, top pin first, from the top pin of the character's line.
void SheetPainter::draw_defined_characters(cairo_t* cr, const page::Page& page,
                                           const page::GlyphRun& run) const {
  if (run.user_glyphs.empty()) return;
  std::vector<Point> dots;
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    const int index = run.user_glyph(i);
    if (index < 0 || static_cast<std::size_t>(index) >= page.user_glyphs.size()) continue;
    const page::UserGlyph& glyph = page.user_glyphs[static_cast<std::size_t>(index)];
    const double left = run.x + run.offset(i) + glyph.left_space;
    const double top = run.baseline - page::kBaselineDrop + glyph.top;
    const auto per_column = static_cast<std::size_t>(glyph.bytes_per_column);
    for (std::size_t c = 0; per_column > 0 && (c + 1) * per_column <= glyph.columns.size(); ++c) {
      for (std::size_t pin = 0; pin < 8 * per_column; ++pin) {
        if (glyph.columns[c * per_column + pin / 8] & (0x80U >> (pin % 8))) {
          dots.push_back({left + static_cast<double>(c) * glyph.column_step * run.width,
                          top + static_cast<double>(pin) * glyph.pin_step});
        }
      }
    }
  }
  set_ink(cr, run.face.colour);
  stroke_dots(cr, dots, dot_radius_);
}

std::string SheetPainter::svg_text(const page::Page& page) const {
  std::string svg;
  for (const page::GlyphRun& run : page.runs) {
    const double x = run.x * kPointsPerUnit;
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
