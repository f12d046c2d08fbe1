#include "render/glyph_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>

#include "base/decimal.h"

namespace quorvadel::render {

namespace {

// The second pass of emphasized goes this far right, that of double strike this far down:
// half the 9-pin head's pin spacing, which both heads show.
constexpr double kPassShift = page::kUnitsPerInch / 144.0;
// A run's font is its cell wide and this tall, times its height: every glyph advances one em,
// and a PDF reader that guesses a Type 3 font's size from a glyph's width (poppler takes
// twice the first glyph's) sees one size for all text, a little more than the letters'.
constexpr double kEmHeight = page::kUnitsPerInch / 8.0;
// The farthest a glyph reaches from its origin, in ems of the narrowest cell: an inch.
constexpr double kReach = page::kUnitsPerInch / (page::kUnitsPerInch / 20.0);

constexpr double kInk[] = {0.08, 0.08, 0.13};
// The line drawn around a letter-quality letter, and the offset of ESC q's shadow.
constexpr double kLetterSpread = page::kUnitsPerInch / 360.0;
constexpr double kShadowShift = page::kUnitsPerInch / 144.0;
constexpr double kNormalHalfPoints = 21.0;
constexpr std::uint8_t kProportionalTypeface = 0;  // Roman
constexpr double kInkAlpha = 0.88;
// How far, in points, an SVG symbol's spread may stray from the letter's curves: cairo keeps a
// stroke there as the straight-edged pieces that cover it, and at its default of a tenth of a
// point a round letter shows corners.
constexpr double kSymbolSpreadTolerance = 0.01;

const cairo_user_data_key_t kOwner{};

// The passes a style strikes, as shifts of the first.
std::vector<Point> passes(std::uint16_t flags) {
  std::vector<Point> shifts{{0, 0}};
  const bool emphasized = flags & page::style::kEmphasized;
  const bool double_strike = flags & page::style::kDoubleStrike;
  if (emphasized) shifts.push_back({kPassShift, 0});
  if (double_strike) shifts.push_back({0, kPassShift});
  if (emphasized && double_strike) shifts.push_back({kPassShift, kPassShift});
  return shifts;
}

// A run of one character shaped by the key, for the functions that place and sample letters.
page::GlyphRun shape_of(const GlyphKey& key) {
  page::GlyphRun run;
  run.pitch = key.pitch;
  if (key.flags & page::style::kProportional) {
    run.pitch = static_cast<int>(key.cell * kNormalHalfPoints / (key.width * key.half_points));
  }
  run.width = key.width;
  run.flags = key.flags;
  return run;
}

}  // namespace

// The ribbon colours of ESC r, in the order of its numbers, then the light inks.
constexpr std::array<std::array<double, 3>, page::kColours> kRibbon{{
    {kInk[0], kInk[1], kInk[2]},  // black
    {0.78, 0.10, 0.50},           // magenta
    {0.05, 0.55, 0.80},           // cyan
    {0.45, 0.20, 0.70},           // violet
    {0.92, 0.80, 0.08},           // yellow
    {0.80, 0.10, 0.10},           // red
    {0.10, 0.58, 0.22},           // green
    {0.95, 0.65, 0.82},           // light magenta
    {0.60, 0.85, 0.95},           // light cyan
}};

void set_ink(cairo_t* cr, page::Colour colour) {
  const auto& rgb = kRibbon[static_cast<std::size_t>(colour) % kRibbon.size()];
  cairo_set_source_rgba(cr, rgb[0], rgb[1], rgb[2], kInkAlpha);
}

std::string svg_ink(page::Colour colour, const char* part) {
  const auto& rgb = kRibbon[static_cast<std::size_t>(colour) % kRibbon.size()];
  std::array<char, 96> style{};
  std::snprintf(style.data(), style.size(), "%s:rgb(%.0f%%,%.0f%%,%.0f%%);%s-opacity:%.2f;", part,
                rgb[0] * 100, rgb[1] * 100, rgb[2] * 100, part, kInkAlpha);
  return style.data();
}

// A round cap on a line of no length is a dot: two numbers in a PDF, not thirteen.
namespace {

void trace_points(cairo_t* cr, const std::vector<Point>& dots) {
  for (const Point& dot : dots) {
    cairo_move_to(cr, dot.x, dot.y);
    cairo_close_path(cr);
  }
}

void stroke_traced_dots(cairo_t* cr, double radius) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2 * radius);
  cairo_stroke(cr);
}

void trace_discs(cairo_t* cr, const std::vector<Point>& dots, double radius) {
  for (const Point& dot : dots) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, dot.x, dot.y, radius, 0, 2 * std::numbers::pi);
  }
}

}  // namespace

void stroke_dots(cairo_t* cr, const std::vector<Point>& dots, double radius) {
  if (dots.empty()) return;
  trace_points(cr, dots);
  stroke_traced_dots(cr, radius);
}

void fill_dots(cairo_t* cr, const std::vector<Point>& dots, double radius) {
  trace_discs(cr, dots, radius);
  cairo_fill(cr);
}

GlyphKey glyph_key(const page::GlyphRun& run, std::size_t i, bool smooth, CharacterTables& tables) {
  GlyphKey key;
  key.code_point = tables.code_point(static_cast<std::uint8_t>(run.bytes[i]), run.face);
  key.flags = run.flags;
  key.pitch = run.pitch;
  key.width = run.width;
  key.cell = run.cell(i);
  key.height = run.height;
  key.half_points = run.half_points;
  key.typeface = run.face.typeface;
  if ((run.flags & page::style::kProportional) && key.typeface == page::kDefaultTypeface) {
    key.typeface = kProportionalTypeface;
  }
  key.smooth = smooth;
  return key;
}

GlyphFont::GlyphFont(Font& font, DotPatterns& patterns, double dot_radius, Typefaces& typefaces,
                     bool as_svg_symbol)
    : font_(font),
      typefaces_(typefaces),
      patterns_(patterns),
      dot_radius_(dot_radius),
      as_svg_symbol_(as_svg_symbol),
      face_(cairo_user_font_face_create()) {
  cairo_user_font_face_set_init_func(face_.get(), init_font);
  cairo_user_font_face_set_render_glyph_func(face_.get(), render_glyph);
  cairo_font_face_set_user_data(face_.get(), &kOwner, this, nullptr);
}

void GlyphFont::use(cairo_t* cr) const {
  cairo_set_font_face(cr, face_.get());
  // The glyphs stand where the page puts them, not on rounded advances.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void GlyphFont::size_for(cairo_t* cr, const page::GlyphRun& run) {
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, run.cell(), kEmHeight);
  cairo_set_font_matrix(cr, &size);
}

unsigned long GlyphFont::glyph(const GlyphKey& key) {
  const unsigned long number = number_of(key);
  if (numbered_since_release_.size() <= number) numbered_since_release_.resize(2 * number);
  if (!numbered_since_release_[number]) {
    numbered_since_release_[number] = true;
    ++glyphs_since_release_;
    area_since_release_ += key.cell * kEmHeight * key.height * key.half_points / kNormalHalfPoints;
  }
  return number;
}

// A key drawn in the page that prints again on the same page joins the font after all: drawn
// once there, it costs the page nothing more however often it prints.
unsigned long GlyphFont::number_of(const GlyphKey& key) {
  const auto known = glyphs_.find(key);
  if (known != glyphs_.end()) {
    const bool drawn_before =
        !key.text_only && text_only(known->second) && !drawn_in_page_.insert(key).second;
    if (!drawn_before || !fits(key, repeats_left_)) return known->second;
    known->second = own_glyph(key);
    return known->second;
  }
  if (key.smooth) font_for(key.typeface);  // here, where a missing font may throw
  if (fits(key, drawing_left_)) return glyphs_.emplace(key, own_glyph(key)).first->second;
  // One glyph of text a character and advance, whatever its style: the text layer's own.
  GlyphKey text;
  text.code_point = key.code_point;
  text.cell = key.cell;
  text.text_only = true;
  const unsigned long number = number_of(text);
  drawn_in_page_.insert(key);
  return glyphs_.emplace(key, number).first->second;
}

unsigned long GlyphFont::own_glyph(const GlyphKey& key) {
  keys_.push_back(key);
  return keys_.size();  // from 1: no glyph is number 0
}

bool GlyphFont::fits(const GlyphKey& key, std::size_t& left) {
  if (left == SIZE_MAX || key.text_only) return true;
  const std::size_t size = drawing_size(key);
  if (size > left) return false;
  left -= size;
  return true;
}

// cairo keeps the path of every dot, and an outline twice: filled, then stroked around.
std::size_t GlyphFont::drawing_size(const GlyphKey& key) {
  if (key.code_point == U' ' || key.text_only) return 0;
  if (!scratch_) {
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_A1, 1, 1);
    scratch_.reset(cairo_create(pixel));
    cairo_surface_destroy(pixel);
  }
  cairo_t* cr = scratch_.get();
  cairo_save(cr);
  trace(cr, key, false);
  cairo_path_t* path = cairo_copy_path(cr);
  const auto size = static_cast<std::size_t>(std::max(path->num_data, 0));
  cairo_path_destroy(path);
  cairo_new_path(cr);
  cairo_restore(cr);
  return key.smooth ? 2 * size : size;
}

// cairo holds up to 256 sizes of fonts that nothing uses, the oldest going when another is
// let go: as many sizes of an empty font, made and let go at once, push all of ours out.
void GlyphFont::release_drawn(cairo_t* cr) {
  constexpr int kSizesCairoHolds = 256;
  cairo_set_font_face(cr, nullptr);
  cairo_font_face_t* empty = cairo_user_font_face_create();
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  for (int i = 1; i <= kSizesCairoHolds; ++i) {
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, i, i);
    cairo_scaled_font_destroy(cairo_scaled_font_create(empty, &size, &identity, options));
  }
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(empty);
  numbered_since_release_.assign(numbered_since_release_.size(), false);
  area_since_release_ = 0;
  glyphs_since_release_ = 0;
  use(cr);
}

// cairo takes these for the reach of any glyph when it bounds a drawing: they cover the
// widest and tallest character, enlarged and double high, so no glyph is cut.
cairo_status_t GlyphFont::init_font(cairo_scaled_font_t* /*scaled_font*/, cairo_t* /*cr*/,
                                    cairo_font_extents_t* extents) {
  extents->ascent = kReach;
  extents->descent = kReach;
  extents->height = 2 * kReach;
  extents->max_x_advance = kReach;
  extents->max_y_advance = 0;
  return CAIRO_STATUS_SUCCESS;
}

// cairo asks for each glyph once per size and surface; nothing may throw through it.
cairo_status_t GlyphFont::render_glyph(cairo_scaled_font_t* scaled_font, unsigned long glyph,
                                       cairo_t* cr, cairo_text_extents_t* extents) {
  auto* self = static_cast<GlyphFont*>(
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(scaled_font), &kOwner));
  if (!self || glyph == 0 || glyph > self->keys_.size()) return CAIRO_STATUS_SUCCESS;
  const GlyphKey& key = self->keys_[glyph - 1];
  cairo_matrix_t size;
  cairo_scaled_font_get_font_matrix(scaled_font, &size);
  extents->x_advance = key.cell / size.xx;
  if (key.text_only) {
    // No ink to take its box from: the cell up to the height of a letter, so that a reader of
    // the text layer sees a character of about its size, not one of no size.
    extents->width = extents->x_advance;
    extents->height = kLetterEm / size.yy;
    extents->y_bearing = -extents->height;
  }
  cairo_scale(cr, 1 / size.xx, 1 / size.yy);
  try {
    self->draw(cr, key, self->as_svg_symbol_);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

void GlyphFont::draw_at(cairo_t* cr, const GlyphKey& key, double x, double y) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  draw(cr, key, false);
  cairo_restore(cr);
}

namespace {

// Enough for a point's hundredth: finer than any screen or printer shows.
void append_number(std::string& out, double value) {
  out += decimal_text(std::nearbyint(value * 100) / 100 + 0.0);  // + 0.0: no "-0"
}

}  // namespace

std::string GlyphFont::svg_dots_at(cairo_t* cr, const GlyphKey& key, double x, double y,
                                   page::Colour colour) {
  if (key.code_point == U' ' || key.text_only || key.smooth) return {};
  cairo_save(cr);
  cairo_translate(cr, x, y);
  trace(cr, key, false);
  cairo_matrix_t to_points;
  cairo_get_matrix(cr, &to_points);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_restore(cr);
  std::string svg = "<path transform=\"matrix(";
  std::array<char, 128> matrix{};
  std::snprintf(matrix.data(), matrix.size(), "%.7g,%.7g,%.7g,%.7g,%.7g,%.7g)", to_points.xx,
                to_points.yx, to_points.xy, to_points.yy, to_points.x0, to_points.y0);
  svg += matrix.data();
  svg += "\" style=\"fill:none;stroke-width:";
  append_number(svg, 2 * dot_radius_);
  svg += ";stroke-linecap:round;" + svg_ink(colour, "stroke") + "\" d=\"";
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    if (path->data[i].header.type != CAIRO_PATH_MOVE_TO) continue;
    svg += 'M';
    append_number(svg, path->data[i + 1].point.x);
    svg += ' ';
    append_number(svg, path->data[i + 1].point.y);
    svg += 'Z';
  }
  cairo_path_destroy(path);
  return svg + "\"/>\n";
}

void GlyphFont::draw(cairo_t* cr, const GlyphKey& key, bool as_svg_symbol) {
  if (key.code_point == U' ' || key.text_only) return;
  cairo_save(cr);
  trace(cr, key, as_svg_symbol);
  ink(cr, key, as_svg_symbol);
  cairo_restore(cr);
}

// Double height and a larger type grow the letter upward from the baseline; a proportional
// letter keeps its width in its own cell.
void GlyphFont::trace(cairo_t* cr, const GlyphKey& key, bool as_svg_symbol) {
  const page::GlyphRun shape = shape_of(key);
  const double size = key.half_points / kNormalHalfPoints;
  const bool proportional = (key.flags & page::style::kProportional) != 0;
  cairo_scale(cr, proportional ? size : 1.0, size * key.height);
  if (key.smooth) {
    trace_outline(cr, key, shape);
  } else {
    trace_dots(cr, key, shape, as_svg_symbol);
  }
}

void GlyphFont::trace_dots(cairo_t* cr, const GlyphKey& key, const page::GlyphRun& shape,
                           bool as_discs) {
  const std::vector<Point> shifts = passes(key.flags);
  std::vector<Point> dots;
  for (const DotOffset& dot : patterns_.pattern(key.code_point, shape)) {
    for (const Point& shift : shifts) {
      dots.push_back({dot.x + shift.x, dot.y - page::kBaselineDrop + shift.y});
    }
  }
  if (as_discs) {
    trace_discs(cr, dots, dot_radius_);
  } else {
    trace_points(cr, dots);
  }
}

// The letter's outline, with its passes and ESC q's shadow down and right.
void GlyphFont::trace_outline(cairo_t* cr, const GlyphKey& key, const page::GlyphRun& shape) {
  Font& font = font_for(key.typeface);
  const bool proportional = (key.flags & page::style::kProportional) != 0;
  const GlyphPlacement placement =
      place_glyph(shape, proportional ? font.advance_of(key.code_point) : font.advance_per_em(),
                  fills_cell(key.code_point));
  cairo_set_font_face(cr, font.face());
  cairo_set_font_matrix(cr, &placement.matrix);
  const unsigned long index = font.glyph(key.code_point);
  std::vector<Point> shifts = passes(key.flags);
  if (key.flags & page::style::kShadow) shifts.push_back({kShadowShift, kShadowShift});
  for (const Point& shift : shifts) {
    const cairo_glyph_t glyph{index, placement.dx + shift.x, placement.dy + shift.y};
    cairo_glyph_path(cr, &glyph, 1);
  }
}

// Dots are round; an outline is spread by a line around it so that a letter-quality stroke
// inks at least as much as the draft dots' (a round dot reaches past the stroke it samples),
// and ESC q draws it hollow.
void GlyphFont::ink(cairo_t* cr, const GlyphKey& key, bool as_svg_symbol) const {
  if (!key.smooth) {
    if (as_svg_symbol) {
      cairo_fill(cr);
    } else {
      stroke_traced_dots(cr, dot_radius_);
    }
    return;
  }
  cairo_set_line_width(cr, kLetterSpread);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (as_svg_symbol) cairo_set_tolerance(cr, kSymbolSpreadTolerance);
  if (!(key.flags & page::style::kOutline)) cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

int GlyphFont::proportional_width(char32_t code_point, std::uint8_t typeface) {
  if (typeface == page::kDefaultTypeface) typeface = kProportionalTypeface;
  return static_cast<int>(std::lround(font_for(typeface).advance_of(code_point) * kLetterEm));
}

Font& GlyphFont::font_for(std::uint8_t typeface) {
  if (typeface == page::kDefaultTypeface) return font_;
  auto& font = typeface_fonts_[typeface];
  if (!font) font = std::make_unique<Font>(typefaces_.family(typeface));
  return *font;
}

}  // namespace quorvadel::render
