#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "page/page.h"
#include "render/font.h"
#include "render/glyph_shapes.h"
#include "render/options.h"
#include "render/stamps.h"

namespace quorvadel::render {

// Draws a sheet of the page model on any cairo surface, in page units with the origin at the
// sheet's top left corner: the paper, draft characters as ink dots (or smooth), NLQ in smooth
// letter forms, the extra passes of emphasized and double strike, underlines, bit images.
class SheetPainter {
 public:
  SheetPainter(Font& font, const Options& options);

  // For a PDF the characters also go down as invisible text, each filling its cell, so the
  // page can be searched and copied.
  void paint(cairo_t* cr, const page::Page& page, Format format);
  // Every character as SVG <text> elements without ink, in points, for a surface that draws
  // glyphs as shapes.
  std::string svg_text(const page::Page& page) const;

  const Paper& paper() const { return paper_; }

 private:
  void draw_paper(cairo_t* cr) const;
  void draw_run(cairo_t* cr, const page::GlyphRun& run, bool stamped);
  void draw_underline(cairo_t* cr, std::vector<Point>& dots, const page::Underline& line) const;
  void draw_text_layer(cairo_t* cr, const page::GlyphRun& run);
  std::vector<cairo_glyph_t> glyphs(const page::GlyphRun& run, double dx, double dy);

  Font& font_;
  Paper paper_;
  bool smooth_;
  double band_left_;
  double dot_radius_;
  DotPatterns patterns_;
  Stamps stamps_;
};

}  // namespace quorvadel::render
