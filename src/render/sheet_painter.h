#pragma once

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "page/printer.h"
#include "render/font.h"
#include "render/glyph_font.h"
#include "render/glyph_shapes.h"
#include "render/options.h"

namespace quorvadel::render {

// Draws a sheet of the page model on any cairo surface, in page units with the origin at the
// sheet's top left corner: the paper, the characters through the font of printed glyphs
// (draft as ink dots or smooth, NLQ smooth, with the extra passes of emphasized and double
// strike), score lines, bit images.
class SheetPainter {
 public:
  SheetPainter(Font& font, const Options& options);

  // A PDF holds every glyph's drawing to its end, to write its fonts: its glyphs may have this
  // many cairo path elements in all (a dot takes 5, of some 3.5 bytes each as cairo keeps them:
  // some 4 MB, seven times what the sample sheet draws); the glyphs past them are drawn in their
  // page, which cairo lets go of when the page is out, and their text goes through the font as
  // glyphs without ink.
  static constexpr std::size_t kHeldGlyphDrawing = 1'000'000;
  // And twice as much for the glyphs past them that print again on their page, which then join
  // the font rather than be drawn there once more; past that too, they are drawn each time.
  static constexpr std::size_t kHeldRepeatedGlyphDrawing = 2 * kHeldGlyphDrawing;

  // The characters' glyphs carry their text, so a PDF's page can be searched and copied. The
  // page's bit images are taken from it: each colour's grid goes once its ink is drawn.
  void paint(cairo_t* cr, page::Page& page) { paint(cr, page, true); }
  // A part of the sheet (a strip of an image, the surface's clip); its grids stay for the next
  // part unless this is the last.
  void paint(cairo_t* cr, page::Page& page, bool last_part);
  // For an SVG, cairo's SVG surface keeps a sheet's whole drawing until the sheet ends, so
  // paint() leaves to this what would take the most: the dotted glyphs printed too few times
  // to be symbols, as paths of round dots, then the bit images, each colour's as a mask of its
  // ink. Each piece goes to `put` as soon as it is made, after cairo's drawing.
  void write_svg_ink(page::Page& page, const std::function<void(std::string_view)>& put);
  // Every character as SVG <text> elements without ink, in points, for a surface that draws
  // glyphs as shapes.
  std::string svg_text(const page::Page& page) const;

  const Paper& paper() const { return paper_; }
  // The widths of proportional spacing, measured in the fonts the letters are drawn in, for
  // the printer's settings.
  page::ProportionalWidth proportional_width();

 private:
  void draw_paper(cairo_t* cr) const;
  void draw_run(cairo_t* cr, const page::GlyphRun& run);
  GlyphKey key_of(const page::GlyphRun& run, std::size_t i);
  void count_svg_uses(const page::Page& page);
  void draw_in_svg(cairo_t* cr, const std::vector<GlyphKey>& keys,
                   const std::vector<cairo_glyph_t>& glyphs);
  // In an SVG: a glyph of round dots printed too few times on the sheet to be a symbol.
  bool dots_written_in_place(const GlyphKey& key);
  void draw_score_line(cairo_t* cr, const page::ScoreLine& line) const;
  void draw_defined_characters(cairo_t* cr, const page::Page& page,
                               const page::GlyphRun& run) const;

  Font& font_;
  Paper paper_;
  bool smooth_;
  double dot_radius_;
  double image_dot_radius_;
  DotPatterns patterns_;
  Typefaces typefaces_;
  GlyphFont glyph_font_;
  CharacterTables tables_;
  // cairo's SVG keeps each character drawn as its own copy of the glyph's every dot: there a
  // glyph printed often on the sheet goes through the font, one symbol used by each character.
  bool svg_;
  std::map<GlyphKey, int> svg_uses_;  // how often each glyph prints on the sheet being painted
  // Whether cairo keeps the glyphs it drew more than it is allowed to.
  bool drawn_glyphs_over_budget() const;

  // For an image, the pixels of a page unit squared; zero for a surface whose glyphs live as
  // long as it does (PDF), where letting cairo forget the rest costs more than it frees.
  double pixels_per_area_;
};

}  // namespace quorvadel::render
