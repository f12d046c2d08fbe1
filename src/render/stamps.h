#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "page/page.h"
#include "render/font.h"
#include "render/glyph_shapes.h"

namespace quorvadel::render {

struct Point {
  double x;
  double y;
};

// Ribbon ink: a little see-through, so a second pass over a dot shows darker.
void set_ink(cairo_t* cr);
// Round dots of ink, in one stroke.
void ink_dots(cairo_t* cr, const std::vector<Point>& dots, double radius);

// Each character in each style, with the extra passes of emphasized and double strike, drawn
// once into a small recording surface and stamped wherever it prints: a PDF holds each as one
// form used by name, not its dots or outlines again and again. A character is its dots on the
// head's grid, or, `smooth`, the letter's outline.
class Stamps {
 public:
  Stamps(Font& font, DotPatterns& patterns, double dot_radius)
      : font_(font), patterns_(patterns), dot_radius_(dot_radius) {}

  // Prints the character whose cell's left edge and baseline are at (x, y).
  void stamp(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run, bool smooth, double x,
             double y);
  // The same character drawn afresh, not stamped.
  void draw(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run, bool smooth, double x,
            double y);

 private:
  struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

  Surface make(std::uint8_t byte, const page::GlyphRun& run, bool smooth);
  void draw_dots(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run);
  void draw_outline(cairo_t* cr, std::uint8_t byte, const page::GlyphRun& run);

  Font& font_;
  DotPatterns& patterns_;
  double dot_radius_;
  std::map<std::tuple<std::uint8_t, std::uint16_t, int, int, bool>, Surface> stamps_;
};

}  // namespace quorvadel::render
