/*
 * Turns the parameter bytes of graphics commands into descriptions of images, and follows and
 * unpacks run-length data. A form that cannot be drawn gives nullopt, which the interpreter takes
 * as the sign to skip the image. RunLengthScan finds where the data ends while it arrives, and
 * expand_run_length() decodes it afterwards, so both must read the counter bytes alike.
 */
#include "page/graphics.h"

#include <algorithm>
#include <array>

namespace quorvadel::page::graphics {

namespace {

struct Density {
  std::uint8_t m;
  int column_step;
};

// ESC * m: the step across of each density the printers have.
constexpr std::array<Density, 19> kDensities{{
    {0, kUnitsPerInch / 60},   {1, kUnitsPerInch / 120},  {2, kUnitsPerInch / 120},
    {3, kUnitsPerInch / 240},  {4, kUnitsPerInch / 80},   {5, kUnitsPerInch / 72},
    {6, kUnitsPerInch / 90},   {7, kUnitsPerInch / 144},  {32, kUnitsPerInch / 60},
    {33, kUnitsPerInch / 120}, {38, kUnitsPerInch / 90},  {39, kUnitsPerInch / 180},
    {40, kUnitsPerInch / 360}, {64, kUnitsPerInch / 60},  {65, kUnitsPerInch / 120},
    {70, kUnitsPerInch / 90},  {71, kUnitsPerInch / 180}, {72, kUnitsPerInch / 360},
    {73, kUnitsPerInch / 360},
}};

// 8-dot images use every pin of the 9-pin head, every third of the 24-pin head; 24-dot images
// every pin of the 24-pin head, 48-dot ones its two passes.
constexpr int pin_step(int bytes_per_column, PrintHead head) {
  if (bytes_per_column == 3) return kUnitsPerInch / 180;
  if (bytes_per_column == 6) return kUnitsPerInch / 360;
  return head == PrintHead::nine_pin ? kUnitsPerInch / 72 : kUnitsPerInch / 60;
}

}  // namespace

std::optional<BitImageMode> bit_image_mode(std::uint8_t density, PrintHead head) {
  const auto* const known = std::find_if(kDensities.begin(), kDensities.end(),
                                         [&](const Density& d) { return d.m == density; });
  if (known == kDensities.end()) return std::nullopt;
  const int bytes = bytes_per_column(density);
  // The last value is the dots in a column: density 39 takes three bytes, so 24 dots.
  return BitImageMode{known->column_step, pin_step(bytes, head), bytes, 8 * bytes};
}

std::optional<BitImageMode> nine_dot_mode(std::uint8_t density, PrintHead head) {
  if (density > 1) return std::nullopt;
  // The pins lie as in an 8-dot image, but the ninth dot makes each column two bytes long.
  return BitImageMode{density == 0 ? kUnitsPerInch / 60 : kUnitsPerInch / 120, pin_step(1, head), 2,
                      9};
}

RasterHeader RasterHeader::of(std::span<const std::uint8_t, 6> bytes) {
  // The values fill the fields in the order they are declared, low byte first: 104 and 1 give a
  // width of 360.
  return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4] + 256 * bytes[5]};
}

// Any step: 1/720, 1/360 and 1/180 inch for the dots, and for the rows the nozzles' pitch too
// (1/90 inch on a head whose passes the driver interleaves).
std::optional<RasterImage> RasterHeader::image() const {
  if (compression > 1 || vertical == 0 || horizontal == 0 || rows == 0) return std::nullopt;
  return RasterImage{horizontal, vertical, width, rows};
}

InkRasterHeader InkRasterHeader::of(std::span<const std::uint8_t, 7> bytes) {
  return {bytes[0], bytes[1], bytes[2], bytes[3] + 256 * bytes[4], bytes[5] + 256 * bytes[6]};
}

std::optional<Colour> InkRasterHeader::ink() const {
  switch (colour) {
    case 0:
      return Colour::black;
    case 1:
      return Colour::magenta;
    case 2:
      return Colour::cyan;
    case 4:
      return Colour::yellow;
    case 17:
      return Colour::light_magenta;
    case 18:
      return Colour::light_cyan;
    default:
      return std::nullopt;
  }
}

std::optional<RasterImage> InkRasterHeader::image(const Modes::RasterUnit& unit) const {
  // An unknown ink fails here, so a caller that got an image can dereference ink() unchecked, as
  // print_ink_raster() does.
  if (compression > 1 || (bits != 1 && bits != 2) || rows == 0 || !ink()) return std::nullopt;
  if (unit.per_inch <= 0 || unit.row_step <= 0 || unit.column_step <= 0) return std::nullopt;
  // The width is in dots, not bits: 90 bytes a row are 720 dots at one bit each, 360 at two.
  return RasterImage{unit.column_step, unit.row_step, row_bytes * 8 / bits, rows,
                     unit.per_inch,    bits};
}

// Must be called for every byte, since a counter is known only by its position, next_counter_. The
// counter adds its whole run to decoded_ at once, so the length is checked too, to wait for the
// run's own bytes. For size 5, counter 254 promises 3 bytes and moves next_counter_ to 2; counter
// 1 there promises 2 more, and the data is whole at length 5.
bool RunLengthScan::complete(std::size_t length, std::uint8_t last) {
  if (length == next_counter_ + 1) {
    const unsigned counter = last;
    const bool repeat = counter >= 128;
    decoded_ += repeat ? 257 - counter : counter + 1;
    next_counter_ += repeat ? 2 : counter + 2;
  }
  return decoded_ >= size_ && length == next_counter_;
}

std::vector<std::uint8_t> expand_run_length(std::span<const std::uint8_t> data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  std::size_t at = 0;
  while (at < data.size() && out.size() < size) {
    const unsigned counter = data[at++];
    const std::size_t room = size - out.size();
    if (counter >= 128) {
      if (at < data.size())
        out.insert(out.end(), std::min<std::size_t>(257 - counter, room), data[at]);
      ++at;
    } else {
      // Takes the least of the run, the data left and the room left, so neither a cut-off nor an
      // overlong run goes out of bounds.
      const std::size_t count = std::min({std::size_t{counter} + 1, data.size() - at, room});
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + count));
      // Steps over the whole run even if less was copied; at may then pass the end of the data,
      // which ends the loop.
      at += counter + 1;
    }
  }
  // Data that ends early is filled up with zeros, so the result has exactly size bytes.
  out.resize(size);
  return out;
}

}  // namespace quorvadel::page::graphics
