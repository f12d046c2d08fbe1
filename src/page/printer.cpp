#include "page/printer.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quorvadel::page {

namespace {

constexpr std::uint8_t kSpace = 32;
constexpr int kTabColumns = 8;
constexpr int kLongestPage = 22 * kUnitsPerInch;
constexpr int kFifteenCpiAdvance = kUnitsPerInch / 15;
// The paper goes back at most 179/360 inch at once.
constexpr int kLongestReverse = kUnitsPerInch * 179 / 360;
constexpr int kNormalHalfPoints = 21;

constexpr int kDotCell = kUnitsPerInch / DotGrid::kCellsPerInch;
// 1/10800 inch: a whole number of page units and of the raster's 1/3600 inch.
constexpr int kFinePerInch = 10800;
constexpr int kFinePerUnit = kFinePerInch / kUnitsPerInch;
constexpr int kFinePerCell = kFinePerInch / DotGrid::kCellsPerInch;

// How many whole steps a position is, to the nearest.
constexpr int nearest(long long position, int step) {
  return static_cast<int>((position >= 0 ? position + step / 2 : position - step / 2) / step);
}
// The cell whose centre is nearest to a position.
constexpr int nearest_cell(int units) { return nearest(units, kDotCell); }

constexpr std::array<int, 3> kScoreDrops{kUnderlineDrop, kStrikeDrop, kOverscoreDrop};

}  // namespace

// In 1/360 inch, as a Roman proportional face measures them: a pica cell is 36.
int common_proportional_width(std::uint8_t byte, const Face& /*face*/) {
  constexpr std::string_view narrow = "!'(),.:;I[]`ijl|";
  constexpr std::string_view slim = " \"-/\\frt{}";
  constexpr std::string_view wide = "%@MWmw";
  constexpr int kUnit = kUnitsPerInch / 360;
  const char c = static_cast<char>(byte);
  if (byte >= 128 || byte < 32) return 36 * kUnit;
  if (narrow.find(c) != std::string_view::npos) return 18 * kUnit;
  if (slim.find(c) != std::string_view::npos) return 24 * kUnit;
  if (wide.find(c) != std::string_view::npos) return 48 * kUnit;
  if (c >= 'A' && c <= 'Z') return 40 * kUnit;
  return 30 * kUnit;
}

Printer::Printer(Settings settings, PageSink sink)
    : settings_(std::move(settings)),
      sink_(std::move(sink)),
      y_(settings_.top_of_form),
      right_margin_(settings_.printable_width),
      page_length_(settings_.page_length),
      bottom_(settings_.page_length) {
  if (!settings_.proportional_width) settings_.proportional_width = common_proportional_width;
}

// ESC c and ESC X set the advance outright; otherwise the pitch and condensed give it.
int Printer::pitch() const {
  if (modes.motion_index > 0) return modes.motion_index;
  if (modes.fixed_pitch > 0) return modes.fixed_pitch;
  if (modes.fifteen_cpi) return kFifteenCpiAdvance;
  if (modes.condensed) return modes.elite ? kCondensedEliteAdvance : kCondensedPicaAdvance;
  return modes.elite ? kEliteAdvance : kPicaAdvance;
}

// Margins and tab stops count in columns of the pitch; proportional text in tenths of an inch.
int Printer::column() const {
  return modes.proportional && modes.motion_index == 0 ? kPicaAdvance : pitch();
}

// ESC SP adds its space after every character, twice as much when enlarged; a motion index
// is the whole advance.
int Printer::spacing() const {
  if (modes.motion_index > 0) return 0;
  const int dot = settings_.head == PrintHead::twenty_four_pin && modes.nlq ? kUnitsPerInch / 180
                                                                            : kUnitsPerInch / 120;
  return modes.intercharacter_space * dot * width();
}

int Printer::cell_of(const Character& c) const {
  if (!modes.proportional || modes.motion_index > 0) return pitch() * width();
  if (c.defined >= 0) return defined_[static_cast<std::size_t>(c.defined)]->cell * width();
  Face face = modes.face;
  face.table = c.table;
  return settings_.proportional_width(c.byte, face) * modes.half_points / kNormalHalfPoints *
         width();
}

// The 9-pin head has no emphasized form of the narrow pitches.
std::uint16_t Printer::style_flags() const {
  std::uint16_t flags = modes.character_style;
  const bool narrow = modes.elite || modes.condensed || modes.fifteen_cpi;
  if (modes.emphasized && !(settings_.head == PrintHead::nine_pin && narrow)) {
    flags |= style::kEmphasized;
  }
  if (modes.double_strike) flags |= style::kDoubleStrike;
  if (modes.italic) flags |= style::kItalic;
  if (modes.nlq) flags |= style::kNlq;
  if (modes.script == Script::superscript) flags |= style::kSuperscript;
  if (modes.script == Script::subscript) flags |= style::kSubscript;
  if (modes.proportional && modes.motion_index == 0) flags |= style::kProportional;
  return flags;
}

// The italic table prints its upper half as the lower half in italics; table 2, until it is
// assigned, as the defined characters; ESC % 1 puts the defined characters in the font's place.
Printer::Character Printer::character(std::uint8_t byte) {
  Character c{byte, style_flags(), modes.tables[modes.table], -1};
  const bool upper = byte >= 128;
  if (c.table == table::kItalic && upper) {
    c.byte = static_cast<std::uint8_t>(byte - 128);
    c.flags |= style::kItalic;
  }
  if (c.table == kDownloadedTable && upper && defined_[byte - 128]) c.defined = byte - 128;
  if (c.table == kDownloadedTable || c.table == table::kItalic) c.table = table::kPc437;
  if (modes.user_defined && c.defined < 0 && defined_[byte]) c.defined = byte;
  return c;
}

// A defined character goes onto each sheet once, the first time it prints there.
int Printer::user_glyph_on_page(std::uint8_t code) {
  DefinedCharacter& defined = *defined_[code];
  if (defined.on_page < 0) {
    defined.on_page = static_cast<int>(page_.user_glyphs.size());
    page_.user_glyphs.push_back(defined.glyph);
  }
  return defined.on_page;
}

// A character that would cross the right margin goes to the start of the next line, unless
// it already stands at the left margin, where it prints as it is.
void Printer::print(std::uint8_t byte) {
  const Character c = character(byte);
  const int cell = cell_of(c);
  if (x_ + cell + spacing() > right_margin_ && x_ > left_margin_) line_feed();
  const int x0 = x_;
  place(c, cell);
  score(x0, x_);
}

// Characters of one style side by side join one run.
bool Printer::continues_run(const GlyphRun& last, const GlyphRun& next) {
  return last.end() == next.x && last.baseline == next.baseline && last.pitch == next.pitch &&
         last.width == next.width && last.height == next.height &&
         last.half_points == next.half_points && last.spacing == next.spacing &&
         last.flags == next.flags && last.face == next.face;
}

bool Printer::sheet_full() const { return page_.runs.size() + page_.lines.size() >= kMostMarks; }

// Double height grows upward from the baseline, so the first line of a sheet prints at
// normal height.
void Printer::place(const Character& c, int cell) {
  GlyphRun next;
  next.x = settings_.left_margin + x_;
  next.baseline = y_ + kBaselineDrop;
  next.pitch = column();
  next.width = width();
  next.height = modes.double_height && y_ != top_margin() ? 2 : 1;
  next.half_points = modes.half_points;
  next.spacing = spacing();
  next.flags = c.flags;
  next.face = modes.face;
  next.face.table = c.table;
  const bool proportional = (c.flags & style::kProportional) != 0;
  const int user_glyph =
      c.defined >= 0 ? user_glyph_on_page(static_cast<std::uint8_t>(c.defined)) : -1;
  x_ += cell + next.spacing;
  auto& runs = page_.runs;
  const bool continues = runs.size() > line_runs_ && continues_run(runs.back(), next);
  if (sheet_characters_ + line_characters_ >= kMostCharacters || (!continues && sheet_full())) {
    ++dropped_marks_;
    return;
  }
  ++line_characters_;
  if (continues) {
    GlyphRun& last = runs.back();
    if (user_glyph >= 0 && last.user_glyphs.empty()) last.user_glyphs.assign(last.bytes.size(), -1);
    if (!last.user_glyphs.empty()) last.user_glyphs.push_back(user_glyph);
    if (proportional) last.cells.push_back(cell);
    last.bytes.push_back(static_cast<char>(c.byte));
    return;
  }
  // The open line's last run is finished now; a third pass of it on this line is dropped.
  if (runs.size() > line_runs_ && !line_passes_.keep(runs.back())) {
    line_characters_ -= static_cast<int>(runs.back().bytes.size());
    runs.pop_back();
  }
  next.bytes.push_back(static_cast<char>(c.byte));
  if (proportional) next.cells.push_back(cell);
  if (user_glyph >= 0) next.user_glyphs.push_back(user_glyph);
  runs.push_back(std::move(next));
}

void Printer::score(int x0, int x1) {
  for (std::size_t kind = 0; kind < modes.scores.size(); ++kind) {
    const std::uint8_t how = modes.scores[kind];
    if (how == score::kOff) continue;
    ScoreLine line{settings_.left_margin + x0, settings_.left_margin + x1, y_ + kScoreDrops[kind],
                   how == score::kSingleBroken || how == score::kDoubleBroken, modes.face.colour};
    add_score_line(line);
    if (how == score::kDouble || how == score::kDoubleBroken) {
      line.y += kDoubleScoreGap;
      add_score_line(line);
    }
  }
}

// A line that continues one of the open line's lines makes it longer.
void Printer::add_score_line(ScoreLine line) {
  auto& lines = page_.lines;
  for (std::size_t i = lines.size(); i > line_lines_; --i) {
    ScoreLine& known = lines[i - 1];
    if (known.y == line.y && known.x1 == line.x0 && known.broken == line.broken &&
        known.colour == line.colour) {
      known.x1 = line.x1;
      return;
    }
  }
  if (!line_passes_.keep(line)) return;
  if (sheet_full()) {
    ++dropped_marks_;
    return;
  }
  lines.push_back(line);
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

// Paper that moves the top pin past the bottom brings the next sheet to its top margin;
// nothing of the movement is left over. A band begun above the bottom prints there, so a
// raster that fills the sheet to its edge stays on it.
void Printer::advance_paper(int units) {
  if (units <= 0) return;
  y_ += units;
  if (y_ >= bottom_) {
    eject();
    entered_by_feed_ = true;
    return;
  }
  paper_moved_ = true;
}

void Printer::reverse_feed(int units) {
  end_line();
  const int y = std::max(top_margin(), y_ - std::min(units, kLongestReverse));
  if (y != y_) paper_moved_ = true;
  y_ = y;
}

// A sheet that only the paper's crossing brought is the next sheet already.
void Printer::form_feed() {
  carriage_return();
  modes.enlarged_line = false;
  if (entered_by_feed_ && !page_started()) {
    entered_by_feed_ = false;
    return;
  }
  eject();
}

void Printer::eject() {
  end_line();
  sink_(std::move(page_));
  ++pages_out_;
  page_ = Page{};
  page_.number = pages_out_ + 1;
  line_runs_ = line_lines_ = 0;
  sheet_passes_.clear();
  sheet_characters_ = 0;
  for (auto& defined : defined_) {
    if (defined) defined->on_page = -1;
  }
  y_ = top_margin();
  paper_moved_ = false;
  entered_by_feed_ = false;
}

void Printer::finish() {
  end_line();
  if (page_started() || pages_out_ == 0) eject();
}

void Printer::backspace() { x_ = std::max(left_margin_, x_ - advance()); }

// A tab with no stop before the right margin does nothing.
void Printer::tab() {
  const int from = x_ - left_margin_;
  std::optional<int> next;
  if (!tabs_) {
    const int stop = kTabColumns * column();
    next = (from / stop + 1) * stop;
  } else {
    const auto stop = std::upper_bound(tabs_->begin(), tabs_->end(), from);
    if (stop != tabs_->end()) next = *stop;
  }
  if (next && left_margin_ + *next <= right_margin_) x_ = left_margin_ + *next;
}

// Without stops set since reset VT is a line feed; with every stop cleared, a carriage
// return; past the last stop, or a stop past the bottom, it goes to the next sheet.
void Printer::vertical_tab() {
  carriage_return();
  modes.enlarged_line = false;
  const auto& stops = vertical_tabs_[modes.tab_channel];
  if (!stops) return advance_paper(modes.line_spacing);
  if (stops->empty()) return;
  const int from_top = y_ - settings_.top_of_form;
  const auto stop = std::upper_bound(stops->begin(), stops->end(), from_top);
  if (stop == stops->end() || settings_.top_of_form + *stop >= bottom_) {
    return form_feed();
  }
  advance_paper(*stop - from_top);
}

void Printer::cancel_line() {
  page_.runs.resize(line_runs_);
  page_.lines.resize(line_lines_);
  line_dots_.clear();
  line_passes_.clear();
  line_characters_ = 0;
  x_ = left_margin_;
}

void Printer::move_to(int from_margin) {
  const int x = left_margin_ + from_margin;
  if (from_margin >= 0 && x <= right_margin_) x_ = x;
}

void Printer::move_by(int units) {
  const int x = x_ + units;
  if (x >= left_margin_ && x <= right_margin_) x_ = x;
}

// Up at most 179/360 inch and never above the top margin; past the bottom, the next sheet.
void Printer::move_down_to(int from_top_margin) {
  move_down_by(top_margin() + from_top_margin - y_);
}

void Printer::move_down_by(int units) {
  end_line();
  const int y = y_ + units;
  if (units < -kLongestReverse || y < top_margin()) return;
  if (y >= bottom_) {
    eject();
    entered_by_feed_ = true;
    return;
  }
  if (y != y_) paper_moved_ = true;
  y_ = y;
}

void Printer::set_left_margin(int columns) {
  const int margin = columns * column();
  if (margin < right_margin_) left_margin_ = margin;
  x_ = std::max(x_, left_margin_);
}

void Printer::set_right_margin(int columns) {
  const int margin = columns * column();
  if (margin > left_margin_ && margin <= settings_.printable_width) right_margin_ = margin;
}

// Continuous paper is at most 22 inches long; a new length ends the margins of the old one.
void Printer::set_page_length(int units) {
  if (units <= 0 || units > kLongestPage) return;
  page_length_ = bottom_ = units;
  top_margin_ = 0;
}

// Both margins from the top of form; a sheet not yet begun starts at the new top margin.
void Printer::set_page_format(int top, int bottom) {
  if (top < 0 || top >= bottom || bottom > kLongestPage) return;
  top_margin_ = top;
  bottom_ = std::min(page_length_, settings_.top_of_form + bottom);
  if (!page_started()) y_ = top_margin();
}

// ESC N: the printing stops `lines` lines above the next sheet's top of form.
void Printer::set_bottom_margin(int lines) {
  const int margin = lines * modes.line_spacing;
  if (lines <= 0 || margin >= page_length_) return;
  bottom_ = std::min(page_length_, page_length_ + settings_.top_of_form - margin);
  top_margin_ = 0;
}

void Printer::cancel_bottom_margin() {
  bottom_ = page_length_;
  top_margin_ = 0;
}

void Printer::set_tabs(std::span<const int> columns) {
  std::vector<int> stops;
  for (const int c : columns) stops.push_back(c * column());
  tabs_ = std::move(stops);
}

void Printer::set_vertical_tabs(std::uint8_t channel, std::span<const int> lines) {
  if (channel >= vertical_tabs_.size()) return;
  std::vector<int> stops;
  for (const int line : lines) stops.push_back(line * modes.line_spacing);
  vertical_tabs_[channel] = std::move(stops);
}

void Printer::define_character(std::uint8_t code, UserGlyph glyph, int cell) {
  defined_[code] = DefinedCharacter{std::move(glyph), cell, -1};
}

void Printer::clear_defined_characters() { defined_.fill(std::nullopt); }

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
  const auto row_bytes = static_cast<std::size_t>((image.width * image.bits + 7) / 8);
  const long long left = static_cast<long long>(x_) * kFinePerUnit;
  const long long top = static_cast<long long>(y_) * kFinePerUnit;
  const auto fine = [&](long long steps) { return steps * kFinePerInch / image.per_inch; };
  const long long room = static_cast<long long>(right_margin_ - x_) * kFinePerUnit;
  const long long past_margin =
      room * image.per_inch / (static_cast<long long>(image.column_step) * kFinePerInch) + 1;
  const int width = static_cast<int>(std::min<long long>(image.width, past_margin));
  const unsigned dot_mask = (1U << static_cast<unsigned>(image.bits)) - 1;
  for (int r = 0; r < image.rows; ++r) {
    const std::uint8_t* row = rows.data() + static_cast<std::size_t>(r) * row_bytes;
    for (int d = 0; d < width; ++d) {
      const int bit = d * image.bits;
      const unsigned shift = static_cast<unsigned>(8 - image.bits - bit % 8);
      if ((row[bit / 8] >> shift) & dot_mask) {
        put_fine_dot(left + fine(static_cast<long long>(d) * image.column_step),
                     top + fine(static_cast<long long>(r) * image.row_step));
      }
    }
  }
  const long long end = left + fine(static_cast<long long>(image.width) * image.column_step);
  x_ = static_cast<int>(std::min<long long>(right_margin_, nearest(end, kFinePerUnit)));
}

// The dots of the open line wait beside the sheet, as the line may yet move or be cancelled; each
// is in the ribbon colour in force when it prints.
void Printer::put_dot(int x, int y) {
  put_fine_dot(static_cast<long long>(x) * kFinePerUnit, static_cast<long long>(y) * kFinePerUnit);
}

void Printer::put_fine_dot(long long x, long long y) {
  const long long left = static_cast<long long>(settings_.left_margin) * kFinePerUnit;
  line_dots_.in(modes.face.colour).set(nearest(left + x, kFinePerCell), nearest(y, kFinePerCell));
}

// Styles, pitch, spacing, tables, margins, tab stops and page format go back to their first
// values; what is printed stays, and so do the carriage, the paper and the defined characters.
void Printer::reset() {
  modes = Modes{};
  left_margin_ = 0;
  right_margin_ = settings_.printable_width;
  page_length_ = bottom_ = settings_.page_length;
  top_margin_ = 0;
  tabs_.reset();
  vertical_tabs_ = {};
}

// The right edge of the ink on the open line: the last character that is not a space, the
// score lines, the dots.
int Printer::ink_end() const {
  int end = settings_.left_margin + left_margin_;
  for (std::size_t r = line_runs_; r < page_.runs.size(); ++r) {
    const GlyphRun& run = page_.runs[r];
    const auto last = run.bytes.find_last_not_of(static_cast<char>(kSpace));
    if (last != std::string::npos) end = std::max(end, run.x + run.offset(last) + run.cell(last));
  }
  for (std::size_t u = line_lines_; u < page_.lines.size(); ++u) {
    end = std::max(end, page_.lines[u].x1);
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
           run.x + run.offset(run.bytes.size() - 1) >= ink_end) {
      run.bytes.pop_back();
      if (!run.cells.empty()) run.cells.pop_back();
      if (!run.user_glyphs.empty()) run.user_glyphs.pop_back();
    }
  }
  const auto first = runs.begin() + static_cast<std::ptrdiff_t>(line_runs_);
  runs.erase(
      std::remove_if(first, runs.end(), [](const GlyphRun& run) { return run.bytes.empty(); }),
      runs.end());
}

void Printer::shift_line(int units) {
  for (std::size_t r = line_runs_; r < page_.runs.size(); ++r) page_.runs[r].x += units;
  for (std::size_t u = line_lines_; u < page_.lines.size(); ++u) {
    page_.lines[u].x0 += units;
    page_.lines[u].x1 += units;
  }
  page_.dots.merge(line_dots_, nearest_cell(units));
  line_dots_.clear();
}

// What the line prints where the sheet has it twice already (a line printed over and over after
// CR) is dropped, as it would print no darker.
void Printer::drop_repeated_passes() {
  line_passes_.clear();
  const auto unseen_run = [this](const GlyphRun& run) { return !sheet_passes_.keep(run); };
  const auto unseen_line = [this](const ScoreLine& line) { return !sheet_passes_.keep(line); };
  auto& runs = page_.runs;
  runs.erase(std::remove_if(runs.begin() + static_cast<std::ptrdiff_t>(line_runs_), runs.end(),
                            unseen_run),
             runs.end());
  auto& lines = page_.lines;
  lines.erase(std::remove_if(lines.begin() + static_cast<std::ptrdiff_t>(line_lines_), lines.end(),
                             unseen_line),
              lines.end());
}

// The line prints: centred or moved right as the justification asks (the 9-pin head centres
// only in near letter quality), then fixed on the sheet.
void Printer::end_line() {
  const bool justified = modes.justification != Justification::left &&
                         (settings_.head == PrintHead::twenty_four_pin || modes.nlq);
  if (justified) {
    drop_blank_cells_after(ink_end());
    const int room = settings_.left_margin + right_margin_ - ink_end();
    const int shift = modes.justification == Justification::centre ? room / 2 : room;
    if (shift > 0) shift_line(shift);
  }
  drop_repeated_passes();
  for (std::size_t r = line_runs_; r < page_.runs.size(); ++r) {
    sheet_characters_ += static_cast<int>(page_.runs[r].bytes.size());
  }
  line_characters_ = 0;
  line_runs_ = page_.runs.size();
  line_lines_ = page_.lines.size();
  page_.dots.merge(line_dots_, 0);
  line_dots_.clear();
}

}  // namespace quorvadel::page
