#include "render/mask_png.h"

#include <array>
#include <string>
#include <string_view>

#include "render/png_rows.h"

namespace quorvadel::render {

namespace {

// cairo keeps a 1-bit image's first pixel in a byte's lowest bit, a PNG in its highest.
constexpr std::array<unsigned char, 256> kReversedBits = [] {
  std::array<unsigned char, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned bits = 0;
    for (unsigned bit = 0; bit < 8; ++bit) bits |= ((byte >> bit) & 1U) << (7U - bit);
    reversed[byte] = static_cast<unsigned char>(bits);
  }
  return reversed;
}();

}  // namespace

std::string mask_png(cairo_surface_t* mask) {
  cairo_surface_flush(mask);
  const int height = cairo_image_surface_get_height(mask);
  const auto row_bytes = static_cast<std::size_t>((cairo_image_surface_get_width(mask) + 7) / 8);
  const int stride = cairo_image_surface_get_stride(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  std::string png;
  PngRows rows(cairo_image_surface_get_width(mask), height, PngRows::Pixels::grey_1_bit,
               [&png](std::string_view bytes) {
                 png += bytes;
                 return true;
               });
  std::string row(row_bytes + 1, '\0');  // no filter
  for (int y = 0; y < height; ++y) {
    const unsigned char* cells = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::size_t i = 0; i < row_bytes; ++i)
      row[i + 1] = static_cast<char>(kReversedBits[cells[i]]);
    rows.add(row);
  }
  rows.finish();
  return png;
}

}  // namespace quorvadel::render
