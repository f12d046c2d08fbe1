#pragma once

#include <cairo.h>

#include <functional>

#include "page/page.h"

namespace quorvadel::render {

// The bit images of one ribbon colour in its ink: every dot of the grid grown into a round dot
// of `dot_radius` page units in a 1-bit image of the grid's own resolution, which masks the ink;
// one image for each stretch of rows with dots (rows far apart take one each). A PDF holds
// each as a compressed image mask, a PNG gets it brought down to its pixels.
void draw_dot_grid(cairo_t* cr, const page::DotGrid& dots, double dot_radius,
                   page::Colour colour = page::Colour::black);

// The same masks one by one, for a writer of its own: each as a 1-bit image, the page units
// of its top left corner and of a pixel's side.
using DotMaskSink =
    std::function<void(cairo_surface_t* mask, double left, double top, double pixel)>;
void for_each_dot_mask(const page::DotGrid& dots, double dot_radius, const DotMaskSink& sink);

}  // namespace quorvadel::render
