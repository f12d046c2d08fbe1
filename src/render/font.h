#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace quorvadel::render {

// A font found through fontconfig by its family name, as a cairo font face. A name that
// fontconfig can only answer with some other family is an error, never a fallback.
class Font {
 public:
  explicit Font(const std::string& family);

  cairo_font_face_t* face() const { return face_.get(); }
  const std::string& family() const { return family_; }
  // The glyph of a code point (0: the font has none), looked up once.
  unsigned long glyph(char32_t code_point);
  // The advance of the font's glyphs for a 1-unit em (a monospaced font has one).
  double advance_per_em() const { return advance_per_em_; }
  // One glyph's own advance for a 1-unit em, as a proportional face spaces it.
  double advance_of(char32_t code_point);

 private:
  struct FaceRelease {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
  };
  struct ScaledRelease {
    void operator()(cairo_scaled_font_t* font) const { cairo_scaled_font_destroy(font); }
  };

  std::string family_;
  std::unique_ptr<cairo_font_face_t, FaceRelease> face_;
  std::unique_ptr<cairo_scaled_font_t, ScaledRelease> unit_font_;
  std::unordered_map<char32_t, unsigned long> glyphs_;
  double advance_per_em_ = 0.6;
};

}  // namespace quorvadel::render
