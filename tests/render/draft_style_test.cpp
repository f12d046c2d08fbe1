// ESC q on draft letters, drawn as the head's dots: an outline leaves the strokes white inside
// a ring of dots around them, a shadow adds ink down and right of what prints without it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "page/page.h"
#include "render/font.h"
#include "render/options.h"
#include "render/sheet_painter.h"

namespace quorvadel::test {
namespace {

constexpr int kDpi = 360;
constexpr int kWidth = kDpi;       // an inch
constexpr int kHeight = kDpi / 2;  // half an inch

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Which pixels of the picture took ink, row by row.
using Inked = std::vector<bool>;

Inked drawn(std::uint16_t flags) {
  render::Options options;
  options.format = render::Format::png;
  render::Font font(options.font);
  render::SheetPainter painter(font, options);
  page::Page sheet;
  page::GlyphRun& run = sheet.runs.emplace_back();
  run.x = page::kUnitsPerInch / 10;
  run.baseline = page::kUnitsPerInch / 4;
  run.flags = flags;
  run.bytes = "HOW";
  const std::unique_ptr<cairo_surface_t, SurfaceRelease> image(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
  cairo_t* cr = cairo_create(image.get());
  cairo_scale(cr, static_cast<double>(kDpi) / page::kUnitsPerInch,
              static_cast<double>(kDpi) / page::kUnitsPerInch);
  painter.paint(cr, sheet);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  Inked inked;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image.get()) +
                                               y * cairo_image_surface_get_stride(image.get()));
    for (int x = 0; x < kWidth; ++x) inked.push_back(((row[x] >> 8U) & 0xFFU) < 128);
  }
  return inked;
}

// The pixels of `a` that `b` leaves white, and where they are on average.
struct Difference {
  int pixels = 0;
  double x = 0;
  double y = 0;
};

Difference beyond(const Inked& a, const Inked& b) {
  Difference d;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i] || b[i]) continue;
    ++d.pixels;
    d.x += static_cast<double>(i % kWidth);
    d.y += static_cast<double>(i / kWidth);
  }
  if (d.pixels > 0) {
    d.x /= d.pixels;
    d.y /= d.pixels;
  }
  return d;
}

struct Case {
  std::string name;
  std::uint16_t flags;
  bool hollow;    // most of the plain letters' ink left white
  bool shadowed;  // ink added down and right of the same style without the shadow
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DraftStyleTest : public ::testing::TestWithParam<Case> {};

TEST_P(DraftStyleTest, ChangesTheLettersDotsAsTheStyleSays) {
  const Case& c = GetParam();
  const Inked plain = drawn(0);
  const Inked styled = drawn(c.flags);
  const Difference all = beyond(plain, Inked(plain.size(), false));
  ASSERT_GT(all.pixels, 500);
  const double left_white = static_cast<double>(beyond(plain, styled).pixels) / all.pixels;
  if (c.hollow) {
    EXPECT_GT(left_white, 0.4);
  } else {
    EXPECT_LT(left_white, 0.02);
  }
  EXPECT_GT(beyond(styled, plain).pixels, all.pixels / 4);  // a ring or a shadow
  if (!c.shadowed) return;
  const Inked unshadowed = drawn(c.flags & ~page::style::kShadow);
  const Difference kept = beyond(unshadowed, Inked(plain.size(), false));
  const Difference shadow = beyond(styled, unshadowed);
  EXPECT_LT(beyond(unshadowed, styled).pixels, kept.pixels / 50);
  EXPECT_GT(shadow.pixels, kept.pixels / 8);
  EXPECT_GT(shadow.x, kept.x);
  EXPECT_GT(shadow.y, kept.y);
}

INSTANTIATE_TEST_SUITE_P(EscQ, DraftStyleTest,
                         ::testing::Values(Case{"outline", page::style::kOutline, true, false},
                                           Case{"shadow", page::style::kShadow, false, true},
                                           Case{"outline_and_shadow",
                                                page::style::kOutline | page::style::kShadow, true,
                                                true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvadel::test
