#pragma once

#include <cairo.h>

#include "page/page.h"

namespace quorvadel::render {

// The bit images of one ribbon colour in its ink: every dot of the grid grown into a round dot
// of `dot_radius` page units in a 1-bit image of the grid's own resolution, which masks the ink;
// one image for each stretch of rows with dots (rows far apart take one each). A PDF holds
// each as a compressed image mask, a PNG gets it brought down to its pixels.
void draw_dot_grid(cairo_t* cr, const page::DotGrid& dots, double dot_radius,
                   page::Colour colour = page::Colour::black);

}  // namespace quorvadel::render
