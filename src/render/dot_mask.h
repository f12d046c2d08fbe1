#pragma once

#include <cairo.h>

#include "page/dot_grid.h"

namespace quorvadel::render {

// The bit images of a sheet in one stroke of ink: every dot of the grid grown into a round dot
// of `dot_radius` page units in a 1-bit image of the grid's own resolution, which masks the ink.
// A PDF holds it as one compressed image mask, a PNG gets it scaled and smoothed by cairo.
void draw_dot_grid(cairo_t* cr, const page::DotGrid& dots, double dot_radius);

}  // namespace quorvadel::render
