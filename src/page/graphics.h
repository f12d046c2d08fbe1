#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "page/printer.h"

// The graphics commands' parameters: the densities of ESC *, ESC K/L/Y/Z and ESC ^, and the
// ESC/P2 raster images of ESC . with their run-length data.
namespace quorvadel::page::graphics {

// The size of one column of ESC * m: 8-dot densities below 32 take a byte, 24-dot ones (32 to
// 63) three, 48-dot ones (64 and up) six; so an image of a density the printer lacks can still
// be skipped whole.
constexpr int bytes_per_column(std::uint8_t density) {
  if (density < 32) return 1;
  return density < 64 ? 3 : 6;
}
// ESC * m on the head, or nothing when the printer has no such density.
std::optional<BitImageMode> bit_image_mode(std::uint8_t density, PrintHead head);
// ESC ^ m: nine pins, two bytes a column, single (0) or double (1) density.
std::optional<BitImageMode> nine_dot_mode(std::uint8_t density, PrintHead head);

// ESC . c v h m nL nH.
struct RasterHeader {
  std::uint8_t compression = 0;
  std::uint8_t vertical = 0;    // the row step, in 1/3600 inch
  std::uint8_t horizontal = 0;  // the dot step, in 1/3600 inch
  int rows = 0;
  int width = 0;  // dots in a row

  static RasterHeader of(std::span<const std::uint8_t, 6> bytes);
  std::size_t row_bytes() const { return static_cast<std::size_t>(width + 7) / 8; }
  // The image's bytes without compression.
  std::size_t size() const { return row_bytes() * static_cast<std::size_t>(rows); }
  // The image as the printer draws it, or nothing for a step of 0 and compressions it lacks.
  std::optional<RasterImage> image() const;
};

// ESC i c k b nL nH mL mH, in graphics mode: m rows of n bytes, b bits a dot (any value but 0
// prints: the sizes of a variable dot), in ink c, compression k.
struct InkRasterHeader {
  std::uint8_t colour = 0;
  std::uint8_t compression = 0;
  std::uint8_t bits = 1;
  int row_bytes = 0;
  int rows = 0;

  static InkRasterHeader of(std::span<const std::uint8_t, 7> bytes);
  std::size_t size() const { return static_cast<std::size_t>(row_bytes) * rows; }
  // The ink of its colour: 0 black, 1 magenta, 2 cyan, 4 yellow, 17 light magenta, 18 light
  // cyan; nothing for another.
  std::optional<Colour> ink() const;
  // The image in the steps given, or nothing for an ink, a compression or a dot it lacks.
  std::optional<RasterImage> image(const Modes::RasterUnit& unit) const;
};

// Where data of run-length compression ends, followed byte by byte: a counter byte n of 0 to
// 127 brings n + 1 bytes as they are; one of 128 to 255 repeats the next byte 257 - n times.
// The data ends with the run that fills the image.
class RunLengthScan {
 public:
  explicit RunLengthScan(std::size_t size) : size_(size) {}
  // The data so far, one byte more than at the last call: whether it is whole now.
  bool complete(std::span<const std::uint8_t> data) { return complete(data.size(), data.back()); }
  // The same from the data's length and its last byte alone.
  bool complete(std::size_t length, std::uint8_t last);

 private:
  std::size_t size_;
  std::size_t next_counter_ = 0;
  std::size_t decoded_ = 0;
};

// The bytes whole run-length data stands for, `size` of them: runs go on across the rows, and
// what a run brings past the end of the image is dropped.
std::vector<std::uint8_t> expand_run_length(std::span<const std::uint8_t> data, std::size_t size);

}  // namespace quorvadel::page::graphics
