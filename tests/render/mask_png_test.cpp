// A 1-bit mask written as a PNG of 1-bit grey pixels: read back, every pixel is white where the
// mask is set and black where it is not, across a width that is not whole bytes.
#include "render/mask_png.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorvadel::test {
namespace {

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

constexpr int kWidth = 70;
constexpr int kHeight = 5;

bool set_at(int x, int y) { return (x * 7 + y * 3) % 5 == 0 || x == kWidth - 1; }

struct Reading {
  std::string_view png;
  std::size_t at = 0;
};

cairo_status_t read_from(void* closure, unsigned char* data, unsigned int length) {
  auto* reading = static_cast<Reading*>(closure);
  if (reading->png.size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
  reading->png.copy(reinterpret_cast<char*>(data), length, reading->at);
  reading->at += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(MaskPngTest, ReadsBackAsTheMaskInOneBitGrey) {
  const Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, kHeight));
  cairo_surface_flush(mask.get());
  unsigned char* data = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  for (int y = 0; y < kHeight; ++y) {
    auto* words = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < kWidth; ++x) {
      if (set_at(x, y)) words[x / 32] |= 1U << static_cast<unsigned>(x % 32);
    }
  }
  cairo_surface_mark_dirty(mask.get());

  const std::string png = render::mask_png(mask.get());
  ASSERT_GT(png.size(), 26U);
  EXPECT_EQ(png[24], 1) << "bit depth";
  EXPECT_EQ(png[25], 0) << "grey";
  Reading reading{png};
  const Surface image(cairo_image_surface_create_from_png_stream(read_from, &reading));
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(image.get()), kWidth);
  ASSERT_EQ(cairo_image_surface_get_height(image.get()), kHeight);
  const unsigned char* pixels = cairo_image_surface_get_data(image.get());
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        pixels + y * cairo_image_surface_get_stride(image.get()));
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(row[x] & 0xFFFFFFU, set_at(x, y) ? 0xFFFFFFU : 0U) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace quorvadel::test
