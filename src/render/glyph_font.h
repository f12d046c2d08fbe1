#pragma once

#include <cairo.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "page/page.h"
#include "render/char_tables.h"
#include "render/font.h"
#include "render/glyph_shapes.h"
#include "render/typefaces.h"

namespace quorvadel::render {

struct Point {
  double x;
  double y;
};

// Ribbon ink: a little see-through, so a second pass over a dot shows darker; black unless
// the ribbon has colours.
void set_ink(cairo_t* cr, page::Colour colour = page::Colour::black);
// The same ink as an SVG style's colour and opacity, for what the program writes of an SVG
// itself: `part` is "fill" or "stroke".
std::string svg_ink(page::Colour colour, const char* part);
// Round dots in the current source, in one stroke.
void stroke_dots(cairo_t* cr, const std::vector<Point>& dots, double radius);
// The same dots as discs filled in one fill.
void fill_dots(cairo_t* cr, const std::vector<Point>& dots, double radius);

// What makes a printed character look as it does: one glyph of the font each. A field of the
// run that place_glyph() or the dot patterns read belongs here.
struct GlyphKey {
  char32_t code_point = 0;
  std::uint16_t flags = 0;  // the style bits that change the letter or its passes
  int pitch = page::kPicaAdvance;
  int width = 1;
  int cell = page::kPicaAdvance;  // the advance, which the text layer reads
  int height = 1;
  int half_points = 21;
  std::uint8_t typeface = page::kDefaultTypeface;
  bool smooth = false;
  // A glyph without ink that carries the text of a character drawn in the page itself.
  bool text_only = false;

  auto operator<=>(const GlyphKey&) const = default;
};

// The key of a run's character `i`, drawn smooth or as the head's dots.
GlyphKey glyph_key(const page::GlyphRun& run, std::size_t i, bool smooth, CharacterTables& tables);

// The printed characters as one cairo user font. Each key is a glyph of its own, drawn the
// first time it prints and used by number after: a Type 3 font in a PDF, a symbol in an SVG,
// cairo's glyph cache in an image. A glyph is the character's dots on the head's grid with the
// extra passes of emphasized and double strike, or, smooth, the letter's outline with its passes.
// Glyphs are in page units, with their origin at the cell's left edge on the baseline. A dot is a
// round-capped stroke of no length, which every PDF viewer shows at least a pixel wide.
// cairo's SVG keeps of a glyph only the outline it fills, and a stroke as the many straight
// pieces that cover it: for its symbols (`as_svg_symbol`) a dot is a filled disc, and a
// letter's spread is kept finer (one outline, inked once, as in an image).
class GlyphFont {
 public:
  GlyphFont(Font& font, DotPatterns& patterns, double dot_radius, Typefaces& typefaces,
            bool as_svg_symbol = false);

  // Sets the font on `cr`, whose units are page units, and then the size of a run's glyphs.
  void use(cairo_t* cr) const;
  static void size_for(cairo_t* cr, const page::GlyphRun& run);
  // The glyph of a key by number. Past the drawing the font may hold, a new key is given a
  // glyph of its text only (text_only() says so), and the character is drawn with draw_at(),
  // the first time it prints on each page; printed again on that page, it gets its own glyph
  // while the share for such repeats lasts, and is drawn in its page again after that.
  unsigned long glyph(const GlyphKey& key);
  // The next page begins: no key has been drawn in it yet.
  void begin_page() { drawn_in_page_.clear(); }
  bool text_only(unsigned long glyph) const { return keys_[glyph - 1].text_only; }
  // For a surface that holds every glyph's drawing to its end (a PDF, as its fonts): how many
  // cairo path elements the font's glyphs may have in all, and how many more the glyphs past
  // them that print again on their page may add. Without it a font has no bound.
  void hold_at_most(std::size_t path_elements, std::size_t repeated_path_elements) {
    drawing_left_ = path_elements;
    repeats_left_ = repeated_path_elements;
  }
  // The path elements of a glyph's drawing, as a surface that holds it keeps them.
  std::size_t drawing_size(const GlyphKey& key);
  // The glyph drawn afresh at (x, y), its dots as strokes, not through the font: in an SVG, what
  // a glyph printed only a few times costs least as.
  void draw_at(cairo_t* cr, const GlyphKey& key, double x, double y);
  // The dotted glyph at (x, y) as one SVG <path> of round dots in `colour`, in the points of a
  // drawing whose matrix `cr` has; written by the program, not kept by cairo's SVG surface.
  std::string svg_dots_at(cairo_t* cr, const GlyphKey& key, double x, double y,
                          page::Colour colour);
  // The cell of a character in proportional spacing: its own advance in its typeface's font
  // (Roman when the job chose none, since the printers space only their letter-quality faces).
  int proportional_width(char32_t code_point, std::uint8_t typeface);
  // The glyphs numbered since cairo last let go of the ones it drew, and the area they cover in
  // page units: cairo keeps each glyph drawn in every size, with the letters its dots and
  // outline were taken from, and lets go of a size only when a few hundred others came after.
  double area_since_release() const { return area_since_release_; }
  int glyphs_since_release() const { return glyphs_since_release_; }
  // Lets cairo forget every glyph drawn in a size no surface holds (a PDF holds its own to the
  // end, as its fonts); `cr` goes on with the font.
  void release_drawn(cairo_t* cr);

 private:
  struct FaceRelease {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
  };

  static cairo_status_t init_font(cairo_scaled_font_t* scaled_font, cairo_t* cr,
                                  cairo_font_extents_t* extents);
  static cairo_status_t render_glyph(cairo_scaled_font_t* scaled_font, unsigned long glyph,
                                     cairo_t* cr, cairo_text_extents_t* extents);
  struct ContextRelease {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  };

  unsigned long number_of(const GlyphKey& key);
  unsigned long own_glyph(const GlyphKey& key);
  // Whether the drawing of a new key fits in what the font may still hold, taking it if so.
  bool fits(const GlyphKey& key, std::size_t& left);
  void draw(cairo_t* cr, const GlyphKey& key, bool as_svg_symbol);
  // The glyph's path, in the units draw() scales to, and then its ink.
  void trace(cairo_t* cr, const GlyphKey& key, bool as_svg_symbol);
  void trace_dots(cairo_t* cr, const GlyphKey& key, const page::GlyphRun& shape, bool as_discs);
  void trace_outline(cairo_t* cr, const GlyphKey& key, const page::GlyphRun& shape);
  void ink(cairo_t* cr, const GlyphKey& key, bool as_svg_symbol) const;
  // The font of a typeface, opened the first time a glyph asks for it.
  Font& font_for(std::uint8_t typeface);

  Font& font_;
  Typefaces& typefaces_;
  std::map<std::uint8_t, std::unique_ptr<Font>> typeface_fonts_;
  DotPatterns& patterns_;
  double dot_radius_;
  bool as_svg_symbol_;
  std::unique_ptr<cairo_font_face_t, FaceRelease> face_;
  std::map<GlyphKey, unsigned long> glyphs_;
  std::vector<GlyphKey> keys_;                // by glyph number
  std::vector<bool> numbered_since_release_;  // by glyph number
  double area_since_release_ = 0;
  int glyphs_since_release_ = 0;
  std::size_t drawing_left_ = SIZE_MAX;
  std::size_t repeats_left_ = SIZE_MAX;
  std::set<GlyphKey> drawn_in_page_;  // of the keys without a glyph of their own
  // Where glyphs are traced to be measured: a context on a surface of one pixel.
  std::unique_ptr<cairo_t, ContextRelease> scratch_;
};

}  // namespace quorvadel::render
