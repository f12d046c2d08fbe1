// The dot grid drawn as one mask: each dot a round dot of ink where its cell is, overlapping dots
// one stretch of ink, and a PDF holding the mask as one image mask.
#include "render/dot_mask.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "page/page.h"

namespace quorvadel::test {
namespace {

constexpr double kRadius = 7.8;  // the 24-pin head's dot, in page units

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// A white image of `inches` square at `dpi` with the grid drawn on it, in page units.
Surface drawn(const page::DotGrid& dots, int dpi, int inches = 1) {
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, dpi * inches, dpi * inches));
  cairo_t* cr = cairo_create(image.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, static_cast<double>(dpi) / page::kUnitsPerInch,
              static_cast<double>(dpi) / page::kUnitsPerInch);
  render::draw_dot_grid(cr, dots, kRadius);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  return image;
}

// How much ink a pixel took, 0 (white) to 255, by its green.
int ink(cairo_surface_t* image, int x, int y) {
  const unsigned char* row =
      cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
  return 255 - static_cast<int>((pixel >> 8U) & 0xFFU);
}

// A dot at half an inch from the corner: at 180 dpi, on the corner of pixels 89 and 90.
TEST(DotMaskTest, ADotInksThePixelsAroundItsCentreOnly) {
  page::DotGrid dots;
  dots.set(360, 360);
  for (const int dpi : {180, 360, 1440}) {
    SCOPED_TRACE(dpi);
    const Surface image = drawn(dots, dpi);
    const int centre = dpi / 2;
    EXPECT_GT(ink(image.get(), centre, centre), 0);
    EXPECT_GT(ink(image.get(), centre - 1, centre - 1), 0);
    // 7.8 units is 0.65, 1.3 and 5.2 pixels at these resolutions.
    const int beyond = static_cast<int>(kRadius * dpi / page::kUnitsPerInch) + 2;
    EXPECT_EQ(ink(image.get(), centre + beyond, centre), 0);
    EXPECT_EQ(ink(image.get(), centre, centre - beyond - 1), 0);
    int inked = 0;
    for (int y = 0; y < dpi; ++y) {
      for (int x = 0; x < dpi; ++x) inked += ink(image.get(), x, y) > 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 0);
    EXPECT_LE(inked, 4 * (beyond + 1) * (beyond + 1));
  }
}

// Dots 1/180 inch apart overlap: inside a block of them every pixel is inked, and where more
// dots meet the ink is no darker than one dot's (the small holes between four dots are the
// round dots' own).
TEST(DotMaskTest, OverlappingDotsAreOneStretchOfInk) {
  page::DotGrid dots;
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) dots.set(360 + 4 * column, 360 + 4 * row);
  }
  page::DotGrid one;
  one.set(360, 360);
  const Surface block = drawn(dots, 360);
  const Surface single = drawn(one, 360);
  const int darkest = ink(single.get(), 180, 180);
  EXPECT_GT(darkest, 128);
  for (int y = 184; y < 196; ++y) {
    for (int x = 184; x < 196; ++x) {
      EXPECT_LE(ink(block.get(), x, y), darkest) << x << "," << y;
      EXPECT_GT(ink(block.get(), x, y), darkest / 2) << x << "," << y;
    }
  }
}

cairo_status_t append(void* text, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(text)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The grid drawn into a letter-size PDF.
std::string pdf_of(const page::DotGrid& dots) {
  std::string pdf;
  const Surface surface(cairo_pdf_surface_create_for_stream(append, &pdf, 612, 792));
  cairo_t* cr = cairo_create(surface.get());
  cairo_scale(cr, 72.0 / page::kUnitsPerInch, 72.0 / page::kUnitsPerInch);
  render::draw_dot_grid(cr, dots, kRadius);
  cairo_destroy(cr);
  cairo_surface_finish(surface.get());
  return pdf;
}

std::size_t image_masks(const std::string& pdf) {
  std::size_t masks = 0;
  for (auto at = pdf.find("/ImageMask true"); at != std::string::npos;
       at = pdf.find("/ImageMask true", at + 1)) {
    ++masks;
  }
  return masks;
}

TEST(DotMaskTest, APdfHoldsTheDotsAsOneImageMask) {
  page::DotGrid dots;
  for (int column = 0; column < 2000; column += 2) dots.set(column, 700 + column % 7);
  const std::string pdf = pdf_of(dots);
  EXPECT_EQ(image_masks(pdf), 1U);
  EXPECT_LT(pdf.size(), 20000U);  // a thousand dots, not a thousand paths
}

// Dots an inch apart down the sheet take a mask each, not one as tall as the sheet; dots a few
// rows apart share one.
TEST(DotMaskTest, StretchesOfRowsFarApartTakeAMaskEach) {
  page::DotGrid far;
  far.set(100, 700);
  far.set(100, 1420);
  EXPECT_EQ(image_masks(pdf_of(far)), 2U);
  page::DotGrid near;
  near.set(100, 700);
  near.set(100, 740);
  EXPECT_EQ(image_masks(pdf_of(near)), 1U);
}

// cairo 1.16's SVG surface keeps only the mask's own matrix: the mask must still come out at a
// tenth of a point a cell, where its dots are.
TEST(DotMaskTest, AnSvgPlacesTheMaskWhereItsDotsAre) {
  page::DotGrid dots;
  dots.set(360, 360);  // half an inch from the corner: 36 points
  std::string svg;
  {
    const Surface surface(cairo_svg_surface_create_for_stream(append, &svg, 612, 792));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, 72.0 / page::kUnitsPerInch, 72.0 / page::kUnitsPerInch);
    render::draw_dot_grid(cr, dots, kRadius);
    cairo_destroy(cr);
    cairo_surface_finish(surface.get());
  }
  const auto at = svg.find("transform=\"matrix(0.1,0,0,0.1,");
  ASSERT_NE(at, std::string::npos) << svg.substr(0, 2000);
  double x = 0;
  double y = 0;
  ASSERT_EQ(std::sscanf(svg.c_str() + at, "transform=\"matrix(0.1,0,0,0.1,%lf,%lf)", &x, &y), 2);
  // The mask begins a word of cells left of the dot's word (cell 256) and a dot's reach (two
  // cells) above it, its pixels centred on their cells.
  EXPECT_NEAR(x, 36 - (360 - 256) * 0.1 - 0.05, 0.01);
  EXPECT_NEAR(y, 36 - 2 * 0.1 - 0.05, 0.01);
}

}  // namespace
}  // namespace quorvadel::test
