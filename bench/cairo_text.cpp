// cairo alone drawing the renderer's characters: the same dotted glyphs (the same dots of the
// same letters, with the second passes of emphasized and double strike) at the same places,
// through a user font of its own, into a PDF or PNG files. No text layer, no paper, no
// underlines: the floor the renderer's text is measured against.
//   cairo_text INPUT OUTPUT.pdf
//   cairo_text INPUT OUTPUT.png DPI        (OUTPUT-1.png, OUTPUT-2.png, ...)
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/cp437.h"
#include "page/interpreter.h"
#include "render/font.h"
#include "render/glyph_shapes.h"

namespace {

using namespace quorvadel;

constexpr double kPointsPerUnit = 72.0 / page::kUnitsPerInch;
constexpr double kPassShift = page::kUnitsPerInch / 144.0;
constexpr double kDotRadius = page::kUnitsPerInch / 180.0 * 0.65;
constexpr double kSize = page::kUnitsPerInch / 10.0;
constexpr double kLeft = (page::kUnitsPerInch * 17 / 2 - page::kPrintableWidth) / 2.0;

using Key = std::tuple<char32_t, std::uint16_t, int, int>;

struct Glyphs {
  render::Font font{"DejaVu Sans Mono"};
  render::DotPatterns patterns{font, page::PrintHead::twenty_four_pin};
  std::map<Key, unsigned long> numbers;
  std::vector<Key> keys;

  unsigned long number(const Key& key) {
    const auto [known, added] = numbers.emplace(key, keys.size());
    if (added) keys.push_back(key);
    return known->second;
  }
};

const cairo_user_data_key_t kGlyphs{};

cairo_status_t init(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
  extents->ascent = extents->descent = extents->max_x_advance = 10;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t render_glyph(cairo_scaled_font_t* font, unsigned long number, cairo_t* cr,
                            cairo_text_extents_t* extents) {
  auto* glyphs = static_cast<Glyphs*>(
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font), &kGlyphs));
  const auto [code_point, flags, pitch, width] = glyphs->keys.at(number);
  page::GlyphRun run;
  run.pitch = pitch;
  run.width = width;
  run.flags = flags;
  extents->x_advance = run.cell() / kSize;
  cairo_scale(cr, 1 / kSize, 1 / kSize);
  std::vector<std::pair<double, double>> shifts{{0, 0}};
  if (flags & page::style::kEmphasized) shifts.emplace_back(kPassShift, 0);
  if (flags & page::style::kDoubleStrike) shifts.emplace_back(0, kPassShift);
  for (const render::DotOffset& dot : glyphs->patterns.pattern(code_point, run)) {
    for (const auto& [dx, dy] : shifts) {
      cairo_move_to(cr, dot.x + dx, dot.y - page::kBaselineDrop + dy);
      cairo_close_path(cr);
    }
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2 * kDotRadius);
  cairo_stroke(cr);
  return CAIRO_STATUS_SUCCESS;
}

void draw(cairo_t* cr, cairo_font_face_t* face, Glyphs& glyphs, const page::Page& sheet) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0.08, 0.08, 0.13, 0.88);
  cairo_set_font_face(cr, face);
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, kSize, kSize);
  cairo_set_font_matrix(cr, &size);
  std::vector<cairo_glyph_t> line;
  for (const page::GlyphRun& run : sheet.runs) {
    line.clear();
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const char32_t code_point = cp437::code_point(static_cast<std::uint8_t>(run.bytes[i]));
      line.push_back({glyphs.number({code_point, run.flags, run.pitch, run.width}),
                      run.x + 1.0 * run.offset(i), 1.0 * run.baseline});
    }
    cairo_show_glyphs(cr, line.data(), static_cast<int>(line.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: cairo_text INPUT OUTPUT.pdf | cairo_text INPUT OUTPUT.png DPI\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  const std::string output = argv[2];
  const bool png = output.ends_with(".png");
  const double dpi = argc > 3 ? std::stod(argv[3]) : 180;

  Glyphs glyphs;
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_init_func(face, init);
  cairo_user_font_face_set_render_glyph_func(face, render_glyph);
  cairo_font_face_set_user_data(face, &kGlyphs, &glyphs, nullptr);
  const double width = page::kUnitsPerInch * 17.0 / 2;
  const double height = page::kUnitsPerInch * 11.0;

  cairo_surface_t* pdf = png ? nullptr
                             : cairo_pdf_surface_create(output.c_str(), width * kPointsPerUnit,
                                                        height * kPointsPerUnit);
  cairo_t* pdf_cr = pdf ? cairo_create(pdf) : nullptr;
  if (pdf_cr) cairo_scale(pdf_cr, kPointsPerUnit, kPointsPerUnit);
  int sheets = 0;
  page::Settings settings;
  settings.left_margin = static_cast<int>(kLeft);  // the printable band in the middle
  page::Interpreter interpreter(settings, [&](const page::Page& sheet) {
    ++sheets;
    if (pdf_cr) {
      draw(pdf_cr, face, glyphs, sheet);
      cairo_show_page(pdf_cr);
      return;
    }
    const double scale = dpi / page::kUnitsPerInch;
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * scale + 0.5),
                                   static_cast<int>(height * scale + 0.5));
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, scale, scale);
    draw(cr, face, glyphs, sheet);
    const std::string name =
        output.substr(0, output.size() - 4) + "-" + std::to_string(sheets) + ".png";
    cairo_surface_write_to_png(image, name.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(image);
  });
  interpreter.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  interpreter.finish();
  if (pdf_cr) {
    cairo_destroy(pdf_cr);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
  }
  cairo_font_face_destroy(face);
  return 0;
}
