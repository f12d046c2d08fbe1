// The renderer's cost on bit images: a 24-pin page of Ghostscript's lq850 device drawn to PDF
// and to PNG at 180 dpi, beside cairo alone drawing the same dots, one pixel each, as one image
// mask into the same kind of file (the floor); the renderer's peak memory on that page and on
// a job that prints one band over itself for a megabyte, on the longest page all ink, and on
// colour pages (Ghostscript's epsonc and stcolor, and a letter page of ESC/P2 raster at 720 by
// 720 dpi in four inks) also to SVG; and the time poppler's pdftoppm takes to draw each of the
// two PDFs.
#include <cairo-pdf.h>
#include <cairo.h>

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

#include "child_runs.h"
#include "page/interpreter.h"
#include "render/font.h"
#include "render/options.h"
#include "render/sheet_painter.h"
#include "render/sheet_writer.h"

namespace {

using namespace quorvadel;
using bench::fixed;
using bench::row;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

constexpr int kRepeats = 11;
constexpr double kPointsPerUnit = 72.0 / page::kUnitsPerInch;
constexpr int kUnitsPerCell = page::kUnitsPerInch / page::DotGrid::kCellsPerInch;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void interpret(const std::string& bytes, const render::Options& options,
               const page::Printer::PageSink& sink) {
  page::Interpreter interpreter(render::printer_settings(options), sink);
  interpreter.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  interpreter.finish();
}

// The dots of a sheet, as the cells of the grid: what the floor draws.
struct Cell {
  int column;
  int row;
};
using Sheet = std::vector<Cell>;

std::vector<Sheet> sheets_of(const std::string& bytes, const render::Options& options) {
  std::vector<Sheet> sheets;
  interpret(bytes, options, [&](const page::Page& page) {
    Sheet& cells = sheets.emplace_back();
    const page::DotGrid& dots = page.dots.in(page::Colour::black);  // the producers print black
    for (int row = dots.first_row(); row < dots.end_row(); ++row) {
      for (int column = 0; column < page::DotGrid::kColumns; ++column) {
        if (dots.at(column, row)) cells.push_back({column, row});
      }
    }
  });
  return sheets;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double elapsed_ms(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The medians of several runs of each, in milliseconds, taken in turns so that a change in the
// machine's load falls on both.
std::pair<double, double> median_ms(const std::function<void()>& ours,
                                    const std::function<void()>& floor) {
  std::vector<double> our_times;
  std::vector<double> floor_times;
  for (int i = 0; i < kRepeats; ++i) {
    our_times.push_back(elapsed_ms(ours));
    floor_times.push_back(elapsed_ms(floor));
  }
  return {median(our_times), median(floor_times)};
}

// The whole renderer in this process: bytes to page model to file.
void render_once(const std::string& bytes, const render::Options& options, render::Font& font) {
  render::SheetPainter painter(font, options);
  const auto writer = render::SheetWriter::create(options, painter);
  interpret(bytes, options, [&](page::Page&& p) { writer->add(std::move(p)); });
  writer->commit();
}

// One pixel a dot in a 1-bit image over the dots' box, `scale` pixels to a cell, masking black
// ink; the grid's cell (0, 0) at (x, y).
void mask_dots(cairo_t* cr, const Sheet& sheet, double scale, double x, double y) {
  if (sheet.empty()) return;
  int left = page::DotGrid::kColumns;
  int right = 0;
  for (const Cell& cell : sheet) {
    left = std::min(left, cell.column);
    right = std::max(right, cell.column);
  }
  const int top = sheet.front().row;  // the cells come row by row
  const int width = static_cast<int>((right - left + 1) * scale) + 1;
  const int height = static_cast<int>((sheet.back().row - top + 1) * scale) + 1;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  for (const Cell& cell : sheet) {
    const int px = static_cast<int>((cell.column - left) * scale);
    const int py = static_cast<int>((cell.row - top) * scale);
    auto* word = reinterpret_cast<std::uint32_t*>(data + py * stride) + px / 32;
    *word |= 1U << static_cast<unsigned>(px % 32);
  }
  cairo_surface_mark_dirty(mask);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_mask_surface(cr, mask, x + left * scale, y + top * scale);
  cairo_surface_destroy(mask);
}

// cairo alone: the dots at the grid's resolution, one image mask a page.
void floor_pdf(const std::vector<Sheet>& sheets, const render::Options& options) {
  cairo_surface_t* surface =
      cairo_pdf_surface_create(options.output.c_str(), options.paper.width * kPointsPerUnit,
                               options.paper.height * kPointsPerUnit);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kPointsPerUnit * kUnitsPerCell, kPointsPerUnit * kUnitsPerCell);
  for (const Sheet& sheet : sheets) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    mask_dots(cr, sheet, 1, 0, 0);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// cairo alone: the dots at the device's pixels, one image mask a page.
void floor_png(const std::vector<Sheet>& sheets, const render::Options& options) {
  const double scale = static_cast<double>(options.dpi) / page::kUnitsPerInch;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(options.paper.width * scale + 0.5),
        static_cast<int>(options.paper.height * scale + 0.5));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    mask_dots(cr, sheets[i], scale * kUnitsPerCell, 0, 0);
    cairo_surface_write_to_png(surface,
                               (options.output + "-" + std::to_string(i + 1) + ".png").c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

double peak_megabytes(const std::string& renderer, const std::string& input,
                      const std::string& output) {
  return static_cast<double>(
             bench::run_to_end({renderer, input, "-o", output}, bench::Errors::silenced)
                 .ru_maxrss) /
         1024.0;
}

std::function<void()> pdftoppm(const std::string& program, const std::string& pdf,
                               const std::string& out) {
  return [=] {
    bench::run_to_end({program, "-r", "150", "-png", pdf, out}, bench::Errors::silenced);
  };
}

// ESC * 39 across the band, all 24 pins, then CR, until the job is a megabyte: one band, printed
// over itself 260 times.
std::string overprinted_band() {
  std::string band = "\x1b*\x27\x40\x05";  // 1,344 columns at 180 dpi
  band.append(1344 * 3, '\xff');
  band += '\r';
  std::string job;
  while (job.size() < (1U << 20U)) job += band;
  return job + "\f";
}

// A 22-inch page inked all over at 360 dpi, band after band of ESC * 40: the most dots a sheet
// can hold, drawn on letter paper.
std::string solid_long_page() {
  std::string band = "\x1b*\x28\x40\x0b";  // 2,880 columns, 8 inches at 360 dpi
  band.append(2880 * 3, '\xff');
  band += "\r\x1bJ\x18";  // the next band, 24/180 inch down
  std::string job = std::string(
                        "\x1b"
                        "C",
                        2) +
                    '\0' + '\x16';                  // 22 inches
  for (int row = 0; row < 160; ++row) job += band;  // 21.3 inches: one sheet
  return job + "\f";
}

std::string little_endian_word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Letter paper inked all over in yellow, magenta, cyan and black by ESC/P2 raster at 720 by 720
// dpi, band after band of 24 rows, each row one run of 0xFF: the most an ESC . page in four
// inks can hold, from a job of 400 kB.
std::string four_inks_at_720_dpi() {
  constexpr int kWidth = 5760;  // 8 inches
  constexpr int kRows = 24;
  std::string row;
  for (int left = kWidth / 8; left > 0; left -= 128) {
    row += static_cast<char>(257 - std::min(128, left));  // the next byte, this many times
    row += '\xff';
  }
  std::string band;
  for (const char ink : {'\0', '\1', '\2', '\4'}) {
    band += "\x1br"s + ink + "\x1b.\x01\x05\x05" + static_cast<char>(kRows) +
            little_endian_word(kWidth);
    for (int r = 0; r < kRows; ++r) band += row;
    band += '\r';
  }
  band += "\x1b(v\x02\0"s + little_endian_word(kRows);
  // ESC @, graphics mode, a unit of 1/720 inch, a page of 11 inches.
  std::string job = "\x1b@\x1b(G\x01\0\x01\x1b(U\x01\0\x05\x1b(C\x02\0"s + little_endian_word(7920);
  for (int b = 0; b < 324; ++b) job += band;  // 10.8 inches below the top of form: one sheet
  return job + "\f";
}

}  // namespace

int main(int argc, char** argv) {
  std::string job_path;
  std::string epsonc_path;
  std::string stcolor_path;
  std::string renderer;
  std::string pdftoppm_path;
  std::string work;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--job") job_path = argv[i + 1];
    if (name == "--epsonc") epsonc_path = argv[i + 1];
    if (name == "--stcolor") stcolor_path = argv[i + 1];
    if (name == "--renderer") renderer = argv[i + 1];
    if (name == "--pdftoppm") pdftoppm_path = argv[i + 1];
    if (name == "--work") work = argv[i + 1];
  }
  if (job_path.empty() || epsonc_path.empty() || stcolor_path.empty() || renderer.empty() ||
      pdftoppm_path.empty() || work.empty()) {
    std::cerr << "usage: bit_image_bench --job FILE --epsonc FILE --stcolor FILE --renderer "
                 "BINARY --pdftoppm BINARY --work DIR\n";
    return 2;
  }
  try {
    // Memory first: a child starts with the peak of the process that spawns it.
    struct Output {
      std::string name;
      std::string extension;
    };
    const Output pdf{"PDF", "pdf"};
    const Output png{"PNG", "png"};
    const Output svg{"SVG", "svg"};
    struct Job {
      std::string name;
      std::string path;
      std::vector<Output> outputs;
    };
    const std::vector<Job> jobs{
        {"the page", job_path, {pdf, png}},
        {"1 MB of one band overprinted", work + "/overprint.prn", {pdf, png}},
        {"a 22-inch page all ink at 360 dpi", work + "/solid.prn", {pdf, png}},
        {"a colour page of epsonc (9-pin)", epsonc_path, {pdf, png, svg}},
        {"a colour page of stcolor (360 dpi)", stcolor_path, {pdf, png, svg}},
        {"4 inks all over at 720x720 dpi", work + "/four-inks.prn", {pdf, png, svg}}};
    std::ofstream(jobs[1].path, std::ios::binary) << overprinted_band();
    std::ofstream(jobs[2].path, std::ios::binary) << solid_long_page();
    std::ofstream(jobs[5].path, std::ios::binary) << four_inks_at_720_dpi();
    std::vector<std::pair<std::string, double>> memory;
    for (const Job& job : jobs) {
      for (const Output& output : job.outputs) {
        memory.emplace_back(
            "  " + job.name + " to " + output.name,
            peak_megabytes(renderer, job.path, work + "/memory." + output.extension));
      }
    }

    const std::string bytes = read_all(job_path);
    render::Options options;
    render::Font font(options.font);
    const auto sheets = sheets_of(bytes, options);
    std::size_t dots = 0;
    for (const Sheet& sheet : sheets) dots += sheet.size();

    std::printf("\nquorvadel-render: a 24-pin Ghostscript page (lq850, %zu sheet, %zu dots)\n",
                sheets.size(), dots);
    row("measure", "renderer", "cairo alone", "ratio");
    std::printf("%s\n", std::string(79, '-').c_str());
    const auto compare = [&](const std::string& measure, render::Format format,
                             const std::string& name, const auto& floor) {
      render::Options target = options;
      target.format = format;
      render::Options floor_target = target;
      target.output = work + "/ours-" + name;
      floor_target.output = work + "/cairo-" + name;
      const auto [ours, least] = median_ms([&] { render_once(bytes, target, font); },
                                           [&] { floor(sheets, floor_target); });
      row(measure, fixed(ours, 1) + " ms", fixed(least, 1) + " ms", fixed(ours / least, 1) + "x");
    };
    compare("bit image page to PDF", render::Format::pdf, "page.pdf", floor_pdf);
    compare("bit image page to PNG at 180 dpi", render::Format::png, "page.png", floor_png);
    const auto [ours_open, least_open] =
        median_ms(pdftoppm(pdftoppm_path, work + "/ours-page.pdf", work + "/ours-ppm"),
                  pdftoppm(pdftoppm_path, work + "/cairo-page.pdf", work + "/cairo-ppm"));
    row("pdftoppm -r 150 on each PDF", fixed(ours_open, 1) + " ms", fixed(least_open, 1) + " ms",
        fixed(ours_open / least_open, 1) + "x");
    std::printf("peak memory of the renderer, one sheet each (the goal: under 64 MB)\n");
    for (const auto& [name, megabytes] : memory) row(name, fixed(megabytes, 1) + " MB", "", "");

  } catch (const std::exception& e) {
    std::cerr << "bit_image_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
