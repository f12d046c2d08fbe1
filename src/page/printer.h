#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "page/page.h"

namespace quorvadel::page {

struct Settings {
  PrintHead head = PrintHead::twenty_four_pin;
  int page_length = 11 * kUnitsPerInch;
};

enum class Justification : std::uint8_t { left, centre, right };
enum class Script : std::uint8_t { normal, superscript, subscript };

// The writing modes the commands switch. Reset brings back these values.
struct Modes {
  bool elite = false;
  bool fifteen_cpi = false;
  bool condensed = false;
  bool enlarged = false;
  bool enlarged_line = false;  // SO: until the line ends
  bool emphasized = false;
  bool double_strike = false;
  bool italic = false;
  bool underline = false;
  bool nlq = false;
  Script script = Script::normal;
  Justification justification = Justification::left;
  int line_spacing = kDefaultLineSpacing;
  // The densities of ESC * that ESC K, L, Y and Z print in, as ESC ? reassigns them.
  std::array<std::uint8_t, 4> image_densities{0, 1, 2, 3};
};

// A bit image of columns side by side, each `bytes_per_column` bytes, its top pin in the top
// bit of the first byte.
struct BitImageMode {
  int column_step = 0;
  int pin_step = 0;
  int bytes_per_column = 1;
  int pins = 8;
};

// A raster image: `rows` rows of `width` dots, each row whole bytes, the left dot in the top bit.
struct RasterImage {
  int column_step = 0;
  int row_step = 0;
  int width = 0;
  int rows = 0;
};

// The printer's carriage and paper: where the next character lands, the line being built
// (it is justified when it ends), the sheet being printed. A finished sheet goes to the sink
// and is dropped.
class Printer {
 public:
  using PageSink = std::function<void(const Page&)>;

  Printer(Settings settings, PageSink sink);

  Modes modes;

  PrintHead head() const { return settings_.head; }
  // The cell of the current pitch, before enlarging.
  int pitch() const;

  void print(std::uint8_t byte);
  void carriage_return();
  void line_feed();
  void form_feed();
  void feed_paper(int units);
  void backspace();
  void tab();
  void cancel_line();
  void move_to(int from_margin);
  void move_by(int units);
  void set_left_margin(int columns);
  void set_right_margin(int columns);
  void set_page_length(int units);
  void bit_image(BitImageMode mode, std::span<const std::uint8_t> data);
  void raster_image(RasterImage image, std::span<const std::uint8_t> rows);
  void reset();
  // The end of the input: the open line prints and the last sheet goes out. An input with
  // nothing on it still gives one blank sheet.
  void finish();

 private:
  std::uint16_t style_flags() const;
  int advance() const { return pitch() * (modes.enlarged || modes.enlarged_line ? 2 : 1); }
  void place(std::uint8_t byte);
  void underline(int x0, int x1);
  void end_line();
  int ink_end() const;
  void drop_blank_cells_after(int ink_end);
  void shift_line(int units);
  void advance_paper(int units);
  void eject();
  void put_dot(int x, int y);

  Settings settings_;
  PageSink sink_;
  Page page_;
  int pages_out_ = 0;
  int x_ = 0;
  int y_ = kTopOfForm;
  int left_margin_ = 0;
  int right_margin_ = kPrintableWidth;
  int page_length_;
  // Where the items of the open line begin in the page's lists.
  std::size_t line_runs_ = 0;
  std::size_t line_underlines_ = 0;
  DotGrid line_dots_;
};

}  // namespace quorvadel::page
