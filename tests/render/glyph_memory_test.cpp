// What the renderer keeps for the glyphs it drew stays bounded: the dot patterns it sampled,
// and the glyphs cairo holds drawn, which it forgets without changing what is drawn next.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "page/page.h"
#include "render/font.h"
#include "render/glyph_font.h"
#include "render/glyph_shapes.h"
#include "render/typefaces.h"

namespace quorvadel::test {
namespace {

using render::DotPatterns;

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

TEST(GlyphMemoryTest, DotPatternsOfEveryPitchStayUnderTheBound) {
  render::Font font("DejaVu Sans Mono");
  DotPatterns patterns(font, page::PrintHead::twenty_four_pin);
  page::GlyphRun run;
  run.flags = page::style::kEmphasized;
  const std::vector<render::DotOffset> first = patterns.pattern(U'\u2588', run);
  ASSERT_FALSE(first.empty());
  std::size_t sampled = 0;
  for (int pitch = 5; pitch <= 127; ++pitch) {
    for (const std::uint16_t flags : {0, static_cast<int>(page::style::kItalic)}) {
      for (const char32_t letter : {U'\u2588', U'M', U'W', U'#', U'@', U'\u2593'}) {
        run.pitch = pitch * page::kUnitsPerInch / 360;
        run.width = 1 + pitch % 2;
        run.flags = flags;
        sampled += patterns.pattern(letter, run).size();
        ASSERT_LE(patterns.cached_dots(), DotPatterns::kMostDotsKept) << "pitch " << pitch;
      }
    }
  }
  ASSERT_GT(sampled, DotPatterns::kMostDotsKept);  // so some were let go
  run = page::GlyphRun{};
  run.flags = page::style::kEmphasized;
  const std::vector<render::DotOffset> again = patterns.pattern(U'\u2588', run);
  ASSERT_EQ(again.size(), first.size());
  EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof first[0]), 0);
}

// A line of letters through the font on a small image, as its pixels.
std::vector<unsigned char> drawn_line(render::GlyphFont& glyphs, cairo_t* cr,
                                      cairo_surface_t* image) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  render::set_ink(cr);
  page::GlyphRun run;
  run.bytes = "Ab#";
  run.baseline = page::kUnitsPerInch / 4;
  render::GlyphFont::size_for(cr, run);
  std::vector<cairo_glyph_t> line;
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    render::GlyphKey key;
    key.code_point = static_cast<unsigned char>(run.bytes[i]);
    line.push_back({glyphs.glyph(key), 1.0 * run.offset(i), 1.0 * run.baseline});
  }
  cairo_show_glyphs(cr, line.data(), static_cast<int>(line.size()));
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  return {data,
          data + cairo_image_surface_get_stride(image) * cairo_image_surface_get_height(image)};
}

TEST(GlyphMemoryTest, ForgottenGlyphsAreDrawnAgainAlike) {
  render::Font font("DejaVu Sans Mono");
  DotPatterns patterns(font, page::PrintHead::twenty_four_pin);
  render::Typefaces typefaces;
  render::GlyphFont glyphs(font, patterns, 7.8, typefaces);
  const std::unique_ptr<cairo_surface_t, SurfaceRelease> image(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 60));
  const std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(image.get()));
  cairo_scale(cr.get(), 180.0 / page::kUnitsPerInch, 180.0 / page::kUnitsPerInch);
  glyphs.use(cr.get());
  const std::vector<unsigned char> before = drawn_line(glyphs, cr.get(), image.get());
  EXPECT_EQ(glyphs.glyphs_since_release(), 3);
  EXPECT_GT(glyphs.area_since_release(), 0);

  glyphs.release_drawn(cr.get());
  EXPECT_EQ(glyphs.glyphs_since_release(), 0);
  EXPECT_EQ(glyphs.area_since_release(), 0);
  EXPECT_EQ(drawn_line(glyphs, cr.get(), image.get()), before);
  EXPECT_EQ(glyphs.glyphs_since_release(), 3);
  EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
}

// Past what the font may hold, a new key is drawn in the page and gets a glyph of its text only,
// one for each character and advance; keys already numbered keep their glyphs, and what is left
// still takes a glyph that fits. A key drawn in the page that prints again on that page gets a
// glyph of its own, so no page draws one key twice.
TEST(GlyphMemoryTest, PastWhatTheFontMayHoldNewKeysGetGlyphsOfTextOnly) {
  render::Font font("DejaVu Sans Mono");
  DotPatterns patterns(font, page::PrintHead::twenty_four_pin);
  render::Typefaces typefaces;
  render::GlyphFont glyphs(font, patterns, 7.8, typefaces);
  render::GlyphKey letter;
  letter.code_point = U'W';
  render::GlyphKey bold = letter;
  bold.flags = page::style::kEmphasized | page::style::kDoubleStrike;
  render::GlyphKey smooth = letter;
  smooth.smooth = true;
  render::GlyphKey stop;
  stop.code_point = U'.';
  render::GlyphKey wide = bold;
  wide.width = 2;
  wide.cell = 2 * wide.pitch;
  EXPECT_GT(glyphs.drawing_size(bold), 3 * glyphs.drawing_size(letter));  // its four passes
  ASSERT_GT(glyphs.drawing_size(smooth), glyphs.drawing_size(stop));
  // Repeats on a page may add the bold letter once.
  glyphs.hold_at_most(glyphs.drawing_size(letter) + glyphs.drawing_size(stop),
                      glyphs.drawing_size(bold));

  const unsigned long kept = glyphs.glyph(letter);
  EXPECT_FALSE(glyphs.text_only(kept));
  const unsigned long text = glyphs.glyph(bold);
  EXPECT_TRUE(glyphs.text_only(text));
  EXPECT_EQ(glyphs.glyph(smooth), text);
  const unsigned long wide_text = glyphs.glyph(wide);
  EXPECT_TRUE(glyphs.text_only(wide_text));
  EXPECT_NE(wide_text, text);
  EXPECT_FALSE(glyphs.text_only(glyphs.glyph(stop)));
  EXPECT_EQ(glyphs.glyph(letter), kept);

  const unsigned long again = glyphs.glyph(bold);
  EXPECT_FALSE(glyphs.text_only(again));
  glyphs.begin_page();
  EXPECT_EQ(glyphs.glyph(bold), again);
  EXPECT_EQ(glyphs.glyph(smooth), text);
  EXPECT_EQ(glyphs.glyph(wide), wide_text);
  EXPECT_EQ(glyphs.glyph(wide), wide_text) << "a repeat past the repeats' share";
}

}  // namespace
}  // namespace quorvadel::test
