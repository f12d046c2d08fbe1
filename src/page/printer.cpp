#include "page/printer.h"

#include <algorithm>
#include <utility>

namespace quorvadel::page {

namespace {

constexpr std::uint8_t kSpace = 32;
constexpr int kTabColumns = 8;
constexpr int kLongestPage = 22 * kUnitsPerInch;
constexpr int kFifteenCpiAdvance = kUnitsPerInch / 15;

constexpr int kDotCell = kUnitsPerInch / DotGrid::kCellsPerInch;

int head_height(PrintHead head) { return pin_count(head) * pin_spacing(head); }

// The cell whose centre is nearest to a position.
constexpr int nearest_cell(int units) {
  return (units >= 0 ? units + kDotCell / 2 : units - kDotCell / 2) / kDotCell;
}

}  // namespace

Printer::Printer(Settings settings, PageSink sink)
    : settings_(settings), sink_(std::move(sink)), page_length_(settings.page_length) {}

int Printer::pitch() const {
  if (modes.fifteen_cpi) return kFifteenCpiAdvance;
  if (modes.condensed) return modes.elite ? kCondensedEliteAdvance : kCondensedPicaAdvance;
  return modes.elite ? kEliteAdvance : kPicaAdvance;
}

// The 9-pin head has no emphasized form of the narrow pitches.
std::uint16_t Printer::style_flags() const {
  std::uint16_t flags = 0;
  const bool narrow = modes.elite || modes.condensed || modes.fifteen_cpi;
  if (modes.emphasized && !(settings_.head == PrintHead::nine_pin && narrow)) {
    flags |= style::kEmphasized;
  }
  if (modes.double_strike) flags |= style::kDoubleStrike;
  if (modes.italic) flags |= style::kItalic;
  if (modes.nlq) flags |= style::kNlq;
  if (modes.script == Script::superscript) flags |= style::kSuperscript;
  if (modes.script == Script::subscript) flags |= style::kSubscript;
  return flags;
}

// A character that would cross the right margin goes to the start of the next line, unless
// it already stands at the left margin, where it prints as it is.
void Printer::print(std::uint8_t byte) {
  if (x_ + advance() > right_margin_ && x_ > left_margin_) line_feed();
  place(byte);
  if (modes.underline) underline(x_ - advance(), x_);
}

void Printer::place(std::uint8_t byte) {
  const int baseline = y_ + kBaselineDrop;
  const std::uint16_t flags = style_flags();
  const int width = advance() / pitch();
  auto& runs = page_.runs;
  if (runs.size() > line_runs_) {
    GlyphRun& last = runs.back();
    if (last.end() == x_ && last.baseline == baseline && last.pitch == pitch() &&
        last.width == width && last.flags == flags) {
      last.bytes.push_back(static_cast<char>(byte));
      x_ += advance();
      return;
    }
  }
  runs.push_back({x_, baseline, pitch(), width, flags, std::string(1, static_cast<char>(byte))});
  x_ += advance();
}

void Printer::underline(int x0, int x1) {
  const int y = y_ + kUnderlineDrop;
  auto& lines = page_.underlines;
  if (lines.size() > line_underlines_ && lines.back().y == y && lines.back().x1 == x0) {
    lines.back().x1 = x1;
    return;
  }
  lines.push_back({x0, x1, y});
}

void Printer::carriage_return() {
  end_line();
  x_ = left_margin_;
}

void Printer::line_feed() {
  carriage_return();
  modes.enlarged_line = false;
  advance_paper(modes.line_spacing);
}

void Printer::feed_paper(int units) {
  end_line();
  advance_paper(units);
}

void Printer::advance_paper(int units) {
  y_ += units;
  if (y_ + head_height(settings_.head) > page_length_) eject();
}

void Printer::form_feed() {
  carriage_return();
  modes.enlarged_line = false;
  eject();
}

void Printer::eject() {
  end_line();
  sink_(page_);
  ++pages_out_;
  page_ = Page{};
  page_.number = pages_out_ + 1;
  line_runs_ = line_underlines_ = 0;
  y_ = kTopOfForm;
}

void Printer::finish() {
  end_line();
  if (!page_.empty() || pages_out_ == 0) eject();
}

void Printer::backspace() { x_ = std::max(left_margin_, x_ - advance()); }

void Printer::tab() {
  const int stop = kTabColumns * pitch();
  const int next = left_margin_ + ((x_ - left_margin_) / stop + 1) * stop;
  if (next <= right_margin_) x_ = next;
}

void Printer::cancel_line() {
  page_.runs.resize(line_runs_);
  page_.underlines.resize(line_underlines_);
  line_dots_.clear();
  x_ = left_margin_;
}

void Printer::move_to(int from_margin) {
  const int x = left_margin_ + from_margin;
  if (x <= right_margin_) x_ = x;
}

void Printer::move_by(int units) {
  const int x = x_ + units;
  if (x >= left_margin_ && x <= right_margin_) x_ = x;
}

void Printer::set_left_margin(int columns) {
  const int margin = columns * pitch();
  if (margin < right_margin_) left_margin_ = margin;
  x_ = std::max(x_, left_margin_);
}

void Printer::set_right_margin(int columns) {
  const int margin = columns * pitch();
  if (margin > left_margin_ && margin <= kPrintableWidth) right_margin_ = margin;
}

// Continuous paper is at most 22 inches long.
void Printer::set_page_length(int units) {
  if (units > 0 && units <= kLongestPage) page_length_ = units;
}

// Columns past the right margin are lost.
void Printer::bit_image(BitImageMode mode, std::span<const std::uint8_t> data) {
  const std::size_t columns = data.size() / static_cast<std::size_t>(mode.bytes_per_column);
  for (std::size_t c = 0; c < columns; ++c) {
    const int x = x_ + static_cast<int>(c) * mode.column_step;
    if (x > right_margin_) break;
    const std::uint8_t* column = data.data() + c * static_cast<std::size_t>(mode.bytes_per_column);
    for (int pin = 0; pin < mode.pins; ++pin) {
      if (column[pin / 8] & (0x80U >> static_cast<unsigned>(pin % 8))) {
        put_dot(x, y_ + pin * mode.pin_step);
      }
    }
  }
  x_ = std::min(right_margin_, x_ + static_cast<int>(columns) * mode.column_step);
}

void Printer::raster_image(RasterImage image, std::span<const std::uint8_t> rows) {
  const auto row_bytes = static_cast<std::size_t>((image.width + 7) / 8);
  const int width = std::min(image.width, (right_margin_ - x_) / image.column_step + 1);
  for (int r = 0; r < image.rows; ++r) {
    const std::uint8_t* row = rows.data() + static_cast<std::size_t>(r) * row_bytes;
    for (int d = 0; d < width; ++d) {
      if (row[d / 8] & (0x80U >> static_cast<unsigned>(d % 8))) {
        put_dot(x_ + d * image.column_step, y_ + r * image.row_step);
      }
    }
  }
  x_ = std::min(right_margin_, x_ + image.width * image.column_step);
}

// The dots of the open line wait beside the sheet, as the line may yet move or be cancelled.
void Printer::put_dot(int x, int y) { line_dots_.set(nearest_cell(x), nearest_cell(y)); }

// Styles, pitch, spacing, margins and page length go back to their first values; what is
// printed stays, and so do the carriage and the paper.
void Printer::reset() {
  modes = Modes{};
  left_margin_ = 0;
  right_margin_ = kPrintableWidth;
  page_length_ = settings_.page_length;
}

// The right edge of the ink on the open line: the last character that is not a space, the
// underline, the dots.
int Printer::ink_end() const {
  int end = left_margin_;
  for (std::size_t r = line_runs_; r < page_.runs.size(); ++r) {
    const GlyphRun& run = page_.runs[r];
    const auto last = run.bytes.find_last_not_of(static_cast<char>(kSpace));
    if (last != std::string::npos)
      end = std::max(end, run.x + run.advance() * static_cast<int>(last + 1));
  }
  for (std::size_t u = line_underlines_; u < page_.underlines.size(); ++u) {
    end = std::max(end, page_.underlines[u].x1);
  }
  if (!line_dots_.empty()) end = std::max(end, (line_dots_.end_column() - 1) * kDotCell);
  return end;
}

// Spaces past the ink print nothing and must not move past the margin with the line.
void Printer::drop_blank_cells_after(int ink_end) {
  auto& runs = page_.runs;
  for (std::size_t r = line_runs_; r < runs.size(); ++r) {
    GlyphRun& run = runs[r];
    while (!run.bytes.empty() && run.bytes.back() == static_cast<char>(kSpace) &&
           run.end() - run.advance() >= ink_end) {
      run.bytes.pop_back();
    }
  }
  const auto first = runs.begin() + static_cast<std::ptrdiff_t>(line_runs_);
  runs.erase(
      std::remove_if(first, runs.end(), [](const GlyphRun& run) { return run.bytes.empty(); }),
      runs.end());
}

void Printer::shift_line(int units) {
  for (std::size_t r = line_runs_; r < page_.runs.size(); ++r) page_.runs[r].x += units;
  for (std::size_t u = line_underlines_; u < page_.underlines.size(); ++u) {
    page_.underlines[u].x0 += units;
    page_.underlines[u].x1 += units;
  }
  page_.dots.merge(line_dots_, nearest_cell(units));
  line_dots_.clear();
}

// The line prints: centred or moved right as the justification asks (the 9-pin head centres
// only in near letter quality), then fixed on the sheet.
void Printer::end_line() {
  const bool justified = modes.justification != Justification::left &&
                         (settings_.head == PrintHead::twenty_four_pin || modes.nlq);
  if (justified) {
    drop_blank_cells_after(ink_end());
    const int room = right_margin_ - ink_end();
    const int shift = modes.justification == Justification::centre ? room / 2 : room;
    if (shift > 0) shift_line(shift);
  }
  line_runs_ = page_.runs.size();
  line_underlines_ = page_.underlines.size();
  page_.dots.merge(line_dots_, 0);
  line_dots_.clear();
}

}  // namespace quorvadel::page
