// The renderer's cost: the sample sheet drawn to PDF and to PNG at 180 dpi, beside cairo alone
// drawing the same characters as plain glyphs at the same places into the same kind of file
// (the floor); and the renderer's peak memory for 10 and for 1,000 sheets, which stays flat
// because each sheet is drawn and dropped as it comes out.
#include <cairo-pdf.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "page/interpreter.h"
#include "render/font.h"
#include "render/glyph_shapes.h"
#include "render/options.h"
#include "render/sheet_painter.h"
#include "render/sheet_writer.h"

namespace {

using namespace quorvadel;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 7;
constexpr double kPointsPerUnit = 72.0 / page::kUnitsPerInch;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<page::Page> sheets_of(const std::string& bytes, const render::Options& options) {
  std::vector<page::Page> pages;
  page::Interpreter interpreter(render::printer_settings(options),
                                [&](const page::Page& p) { pages.push_back(p); });
  interpreter.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  interpreter.finish();
  return pages;
}

// The median of several runs, in milliseconds.
double median_ms(const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The whole renderer in this process: bytes to page model to file.
void render_once(const std::string& bytes, const render::Options& options, render::Font& font) {
  render::SheetPainter painter(font, options);
  const auto writer = render::SheetWriter::create(options, painter);
  page::Interpreter interpreter(render::printer_settings(options),
                                [&](const page::Page& p) { writer->add(p); });
  interpreter.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  interpreter.finish();
  writer->commit();
}

void show_plain_glyphs(cairo_t* cr, const page::Page& sheet, render::Font& font) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_face(cr, font.face());
  for (const page::GlyphRun& run : sheet.runs) {
    const render::GlyphPlacement placement = render::place_glyph(run, font.advance_per_em());
    cairo_set_font_matrix(cr, &placement.matrix);
    std::vector<cairo_glyph_t> glyphs;
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      glyphs.push_back({font.glyph(cp437::code_point(static_cast<std::uint8_t>(run.bytes[i]))),
                        run.x + run.offset(i) + placement.dx, 1.0 * run.baseline});
    }
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
}

// cairo alone: the same characters, plain, into the same kind of file.
void floor_pdf(const std::vector<page::Page>& sheets, const render::Options& options,
               render::Font& font) {
  cairo_surface_t* surface =
      cairo_pdf_surface_create(options.output.c_str(), options.paper.width * kPointsPerUnit,
                               options.paper.height * kPointsPerUnit);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
  for (const page::Page& sheet : sheets) {
    show_plain_glyphs(cr, sheet, font);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void floor_png(const std::vector<page::Page>& sheets, const render::Options& options,
               render::Font& font) {
  const double scale = static_cast<double>(options.dpi) / page::kUnitsPerInch;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(options.paper.width * scale + 0.5),
        static_cast<int>(options.paper.height * scale + 0.5));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    show_plain_glyphs(cr, sheets[i], font);
    cairo_surface_write_to_png(surface,
                               (options.output + "-" + std::to_string(i + 1) + ".png").c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

// `count` sheets of a few styled lines each, ending in form feeds.
std::string many_sheets(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes +=
        "\x1b@\x1b"
        "a\x01\x1b-\x01\x1bx\x01Sheet " +
        std::to_string(i) + "\r\n";
    bytes += std::string("\x1b-\x00\x1bx\x00", 6);
    bytes +=
        "\x1b"
        "EEmphasized\r\n\x1bW\x01"
        "Enlarged\r\n\x1bW\x00\x0f"
        "Condensed " +
        std::string(60, 'x') + "\r\n\x0c";
  }
  return bytes;
}

// The peak resident memory of the renderer on `input`, in megabytes.
double peak_megabytes(const std::string& renderer, const std::string& input,
                      const std::string& output) {
  std::vector<std::string> words{renderer, input, "-o", output};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, renderer.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + renderer);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error(renderer + " failed on " + input);
  }
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void row(const std::string& measure, const std::string& ours, const std::string& floor,
         const std::string& ratio) {
  std::printf("%-44s %12s %12s %8s\n", measure.c_str(), ours.c_str(), floor.c_str(), ratio.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string sheet_path;
  std::string renderer;
  std::string work;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--sheet") sheet_path = argv[i + 1];
    if (name == "--renderer") renderer = argv[i + 1];
    if (name == "--work") work = argv[i + 1];
  }
  if (sheet_path.empty() || renderer.empty() || work.empty()) {
    std::cerr << "usage: render_bench --sheet FILE --renderer BINARY --work DIR\n";
    return 2;
  }
  try {
    const std::string bytes = read_all(sheet_path);
    render::Options options;
    render::Font font(options.font);
    const auto sheets = sheets_of(bytes, options);

    std::printf("\nquorvadel-render: the sample sheet (%zu sheets, letter, 24-pin dots)\n",
                sheets.size());
    row("measure", "renderer", "cairo alone", "ratio");
    std::printf("%s\n", std::string(79, '-').c_str());
    const auto compare = [&](const std::string& measure, render::Format format,
                             const std::string& name, const auto& floor) {
      render::Options target = options;
      target.format = format;
      target.output = work + "/" + name;
      const double ours = median_ms([&] { render_once(bytes, target, font); });
      const double least = median_ms([&] { floor(sheets, target, font); });
      row(measure, fixed(ours, 1) + " ms", fixed(least, 1) + " ms", fixed(ours / least, 1) + "x");
    };
    compare("sample sheet to PDF", render::Format::pdf, "sheet.pdf", floor_pdf);
    options.dpi = 180;
    compare("sample sheet to PNG at 180 dpi", render::Format::png, "sheet.png", floor_png);

    const std::string few = work + "/10-sheets.prn";
    const std::string lots = work + "/1000-sheets.prn";
    std::ofstream(few, std::ios::binary) << many_sheets(10);
    std::ofstream(lots, std::ios::binary) << many_sheets(1000);
    const double few_mb = peak_megabytes(renderer, few, work + "/few.pdf");
    const double lots_mb = peak_megabytes(renderer, lots, work + "/lots.pdf");
    row("peak memory to PDF, 10 / 1,000 sheets", fixed(few_mb, 1) + " MB",
        fixed(lots_mb, 1) + " MB", fixed(lots_mb / few_mb, 2) + "x");
    std::printf("  (the memory row: 10 sheets, then 1,000 sheets, and their ratio; flat is 1x)\n");
  } catch (const std::exception& e) {
    std::cerr << "render_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
