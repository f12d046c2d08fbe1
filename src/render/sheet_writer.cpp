#include "render/sheet_writer.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "render/output_file.h"
#include "render/png_rows.h"
#include "render/render_error.h"

namespace quorvadel::render {

namespace {

constexpr double kPointsPerUnit = 72.0 / page::kUnitsPerInch;

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

cairo_status_t to_file(void* file, const unsigned char* data, unsigned int length) {
  const bool written =
      static_cast<OutputFile*>(file)->put({reinterpret_cast<const char*>(data), length});
  return written ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// A write error is the file's to report, with the system's reason; anything else is cairo's.
void check(cairo_status_t status, OutputFile& file) {
  if (status == CAIRO_STATUS_SUCCESS) return;
  if (status == CAIRO_STATUS_WRITE_ERROR) file.close();
  throw RenderError(std::string("cannot draw the sheet: ") + cairo_status_to_string(status));
}

// "sheet.png" for the second sheet: "sheet-2.png".
std::string numbered(const std::string& path, int number) {
  const auto dot = path.rfind('.');
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

class PdfWriter : public SheetWriter {
 public:
  PdfWriter(const Options& options, SheetPainter& painter)
      : painter_(painter),
        file_(options.output),
        surface_(cairo_pdf_surface_create_for_stream(to_file, &file_,
                                                     options.paper.width * kPointsPerUnit,
                                                     options.paper.height * kPointsPerUnit)),
        cr_(cairo_create(surface_.get())) {
    cairo_scale(cr_.get(), kPointsPerUnit, kPointsPerUnit);
  }
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;
  // cairo ends the PDF when the surface goes: a render stopped before its commit leaves a PDF
  // on standard output that does not end, rather than a whole one of the sheets so far.
  ~PdfWriter() override { file_.abandon(); }

  void add(page::Page&& page) override {
    painter_.paint(cr_.get(), page);
    cairo_show_page(cr_.get());
    check(cairo_status(cr_.get()), file_);
  }

  std::string commit() override {
    cr_.reset();
    cairo_surface_finish(surface_.get());
    check(cairo_surface_status(surface_.get()), file_);
    file_.commit();
    return {};
  }

 private:
  SheetPainter& painter_;
  OutputFile file_;
  Surface surface_;
  Context cr_;
};

// Formats of one file a sheet: every sheet goes to its own temporary file at once; one sheet
// takes OUTPUT's name, several take numbered names.
class FilePerSheetWriter : public SheetWriter {
 public:
  explicit FilePerSheetWriter(std::string output) : output_(std::move(output)) {}

  void add(page::Page&& page) override {
    files_.push_back(std::make_unique<OutputFile>(output_));
    write(page, *files_.back());
    files_.back()->close();
  }

  std::string commit() override {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_.size() > 1) files_[i]->set_final_path(numbered(output_, static_cast<int>(i + 1)));
      files_[i]->commit();
    }
    return earlier_files_beside();
  }

 protected:
  virtual void write(page::Page& page, OutputFile& file) = 0;

 private:
  // A run of fewer sheets than an earlier one leaves that run's later files as they were: the
  // files this run wrote are named, so none is taken for one of them.
  std::string earlier_files_beside() const {
    // One sheet takes OUTPUT's own name, so an earlier run's numbered files are all stale.
    const int first_stale = files_.size() == 1 ? 1 : static_cast<int>(files_.size()) + 1;
    const std::string next = numbered(output_, first_stale);
    std::error_code ignored;
    if (!std::filesystem::exists(next, ignored)) return {};
    const std::string written =
        files_.size() == 1
            ? output_
            : numbered(output_, 1) + " to " + numbered(output_, static_cast<int>(files_.size()));
    return "wrote " + written + "; " + next + " and any after it are from an earlier run";
  }

  std::string output_;
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// cairo's RGB24 rows as a PNG's, each byte less the one above it ("Up"), so that the white
// paper deflates to almost nothing.
class UpFilteredRows {
 public:
  explicit UpFilteredRows(int width)
      : row_(static_cast<std::size_t>(width) * 3 + 1, '\0'),
        above_(static_cast<std::size_t>(width) * 3, '\0') {
    row_[0] = '\x02';
  }

  std::string_view of(cairo_surface_t* strip, int y) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(
        cairo_image_surface_get_data(strip) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(strip));
    for (std::size_t i = 0; i < above_.size(); ++i) {
      const auto value = static_cast<char>(pixels[i / 3] >> (16U - 8U * (i % 3)));
      row_[i + 1] = static_cast<char>(value - above_[i]);
      above_[i] = value;
    }
    return row_;
  }

 private:
  std::string row_;    // the filter byte, then the row's bytes less those above them
  std::string above_;  // the row above, as it is
};

class PngWriter : public FilePerSheetWriter {
 public:
  PngWriter(const Options& options, SheetPainter& painter)
      : FilePerSheetWriter(options.output),
        painter_(painter),
        scale_(static_cast<double>(options.dpi) / page::kUnitsPerInch),
        width_(static_cast<int>(std::lround(options.paper.width * scale_))),
        height_(static_cast<int>(std::lround(options.paper.height * scale_))) {}

 private:
  // An image up to this size is drawn whole; a larger one (a long sheet, a fine resolution) in
  // strips of the second size, each sent to the file before the next is drawn, so a sheet's
  // memory does not grow with its resolution.
  static constexpr std::size_t kWholeImageBytes = 16 * 1024 * 1024;
  static constexpr std::size_t kStripBytes = 4 * 1024 * 1024;

  void write(page::Page& page, OutputFile& file) override {
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 4;
    if (row_bytes * static_cast<std::size_t>(height_) > kWholeImageBytes) {
      return write_in_strips(page, file, static_cast<int>(kStripBytes / row_bytes));
    }
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_));
    const Context cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale_, scale_);
    painter_.paint(cr.get(), page);
    check(cairo_status(cr.get()), file);
    check(cairo_surface_write_to_png_stream(surface.get(), to_file, &file), file);
  }

  void write_in_strips(page::Page& page, OutputFile& file, int strip_rows) {
    strip_rows = std::max(strip_rows, 1);
    PngRows png(width_, height_, PngRows::Pixels::rgb_8_bit,
                [&file](std::string_view bytes) { return file.put(bytes); });
    UpFilteredRows rows(width_);
    const Surface strip(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, strip_rows));
    for (int top = 0; top < height_; top += strip_rows) {
      const Context cr(cairo_create(strip.get()));
      cairo_translate(cr.get(), 0, -top);  // whole pixels: each strip's pixels as the whole's
      cairo_scale(cr.get(), scale_, scale_);
      painter_.paint(cr.get(), page, top + strip_rows >= height_);
      check(cairo_status(cr.get()), file);
      cairo_surface_flush(strip.get());
      for (int y = 0; y < std::min(strip_rows, height_ - top); ++y) {
        if (!png.add(rows.of(strip.get(), y))) file.close();
      }
    }
    if (!png.finish()) file.close();
  }

  SheetPainter& painter_;
  double scale_;
  int width_;
  int height_;
};

// cairo's SVG on its way to the file, less its last bytes: the end of the document, which the
// text layer must come before.
class SvgEndHeldBack {
 public:
  explicit SvgEndHeldBack(OutputFile& file) : file_(file) {}

  static cairo_status_t take(void* self, const unsigned char* data, unsigned int length) {
    return static_cast<SvgEndHeldBack*>(self)->take({reinterpret_cast<const char*>(data), length})
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
  }

  // Writes the held bytes up to cairo's "</svg>", so that layers of the program's own can
  // follow it; false when cairo's SVG never ended.
  bool open_end() {
    const auto end = held_.rfind("</svg>");
    if (end == std::string::npos) return false;
    put(std::string_view(held_).substr(0, end));
    held_.erase(0, end);
    return true;
  }
  void put(std::string_view layer) {
    if (!file_.put(layer)) file_.close();
  }
  void close_end() { put(held_); }

 private:
  // More than the "</svg>" and line feed that cairo ends its SVG with.
  static constexpr std::size_t kHeld = 16;

  bool take(std::string_view bytes) {
    if (bytes.size() >= kHeld) {
      const bool put = file_.put(held_) && file_.put(bytes.substr(0, bytes.size() - kHeld));
      held_.assign(bytes.substr(bytes.size() - kHeld));
      return put;
    }
    held_.append(bytes);
    if (held_.size() <= kHeld) return true;
    const std::size_t passed = held_.size() - kHeld;
    const bool put = file_.put(std::string_view(held_).substr(0, passed));
    held_.erase(0, passed);
    return put;
  }

  OutputFile& file_;
  std::string held_;
};

// cairo draws glyphs in SVG as shapes; the text goes in after them, without ink.
class SvgWriter : public FilePerSheetWriter {
 public:
  SvgWriter(const Options& options, SheetPainter& painter)
      : FilePerSheetWriter(options.output), painter_(painter), paper_(options.paper) {}

 private:
  void write(page::Page& page, OutputFile& file) override {
    SvgEndHeldBack svg(file);
    {
      const Surface surface(cairo_svg_surface_create_for_stream(SvgEndHeldBack::take, &svg,
                                                                paper_.width * kPointsPerUnit,
                                                                paper_.height * kPointsPerUnit));
      const Context cr(cairo_create(surface.get()));
      cairo_scale(cr.get(), kPointsPerUnit, kPointsPerUnit);
      painter_.paint(cr.get(), page);
      check(cairo_status(cr.get()), file);
      cairo_surface_finish(surface.get());
      check(cairo_surface_status(surface.get()), file);
    }
    if (!svg.open_end()) throw RenderError("cannot draw the sheet: no SVG made");
    painter_.write_svg_ink(page, [&](std::string_view layer) { svg.put(layer); });
    svg.put(painter_.svg_text(page));
    svg.close_end();
  }

  SheetPainter& painter_;
  Paper paper_;
};

}  // namespace

std::unique_ptr<SheetWriter> SheetWriter::create(const Options& options, SheetPainter& painter) {
  switch (options.format) {
    case Format::png:
      return std::make_unique<PngWriter>(options, painter);
    case Format::svg:
      return std::make_unique<SvgWriter>(options, painter);
    case Format::pdf:
      break;
  }
  return std::make_unique<PdfWriter>(options, painter);
}

}  // namespace quorvadel::render
