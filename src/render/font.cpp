#include "render/font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/cp437.h"
#include "render/render_error.h"

namespace quorvadel::render {

namespace {

struct PatternRelease {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool has_family(FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (same_name(reinterpret_cast<const char*>(name), family)) return true;
  }
  return false;
}

Pattern match_family(const std::string& family) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch || !has_family(match.get(), family)) {
    throw RenderError("no font '" + family + "' is installed (fc-list shows those there are)");
  }
  return match;
}

void check(cairo_status_t status, const std::string& family) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw RenderError("font '" + family + "': " + cairo_status_to_string(status));
  }
}

}  // namespace

Font::Font(const std::string& family) : family_(family) {
  const Pattern match = match_family(family);
  face_.reset(cairo_ft_font_face_create_for_pattern(match.get()));
  check(cairo_font_face_status(face_.get()), family);
  cairo_matrix_t unit;
  cairo_matrix_init_identity(&unit);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  unit_font_.reset(cairo_scaled_font_create(face_.get(), &unit, &unit, options));
  cairo_font_options_destroy(options);
  check(cairo_scaled_font_status(unit_font_.get()), family);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(unit_font_.get(), &extents);
  if (extents.max_x_advance > 0) advance_per_em_ = extents.max_x_advance;
}

double Font::advance_of(char32_t code_point) {
  const cairo_glyph_t one{glyph(code_point), 0, 0};
  cairo_text_extents_t extents;
  cairo_scaled_font_glyph_extents(unit_font_.get(), &one, 1, &extents);
  return extents.x_advance > 0 ? extents.x_advance : advance_per_em_;
}

unsigned long Font::glyph(char32_t code_point) {
  const auto known = glyphs_.find(code_point);
  if (known != glyphs_.end()) return known->second;
  std::string utf8;
  cp437::append_utf8(utf8, code_point);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  unsigned long index = 0;
  if (cairo_scaled_font_text_to_glyphs(unit_font_.get(), 0, 0, utf8.c_str(),
                                       static_cast<int>(utf8.size()), &glyphs, &count, nullptr,
                                       nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
      count == 1) {
    index = glyphs[0].index;
  }
  cairo_glyph_free(glyphs);
  glyphs_.emplace(code_point, index);
  return index;
}

}  // namespace quorvadel::render
