#pragma once

#include <cairo.h>

#include <string>

namespace quorvadel::render {

// A 1-bit image (CAIRO_FORMAT_A1) as a PNG of 1-bit grey pixels, white where it is set: what an
// SVG mask shows of it. cairo's own PNG of a 1-bit image takes a byte a pixel on the way.
std::string mask_png(cairo_surface_t* mask);

}  // namespace quorvadel::render
