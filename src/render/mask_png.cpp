#include "render/mask_png.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "render/render_error.h"

namespace quorvadel::render {

namespace {

// cairo keeps a 1-bit image's first pixel in a byte's lowest bit, a PNG in its highest.
constexpr std::array<unsigned char, 256> kReversedBits = [] {
  std::array<unsigned char, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned bits = 0;
    for (unsigned bit = 0; bit < 8; ++bit) bits |= ((byte >> bit) & 1U) << (7U - bit);
    reversed[byte] = static_cast<unsigned char>(bits);
  }
  return reversed;
}();

void append_big_endian(std::string& out, std::uint32_t value) {
  for (const unsigned shift : {24U, 16U, 8U, 0U}) out.push_back(static_cast<char>(value >> shift));
}

// A chunk's length is only known once its data is written: it goes in when the chunk closes.
std::size_t open_chunk(std::string& out, std::string_view type) {
  const std::size_t start = out.size();
  append_big_endian(out, 0);
  out += type;
  return start;
}

// The chunk's check covers its type and data.
void close_chunk(std::string& out, std::size_t start) {
  const std::size_t typed = start + 4;
  const auto length = static_cast<std::uint32_t>(out.size() - typed - 4);
  for (std::size_t i = 0; i < 4; ++i) {
    out[start + i] = static_cast<char>(length >> (24U - 8U * static_cast<unsigned>(i)));
  }
  append_big_endian(
      out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + typed),
                                            static_cast<uInt>(out.size() - typed))));
}

// Deflates the rows, each after its filter byte (none), to `out`'s end.
void append_deflated_rows(std::string& out, cairo_surface_t* mask) {
  const int height = cairo_image_surface_get_height(mask);
  const auto row_bytes = static_cast<std::size_t>((cairo_image_surface_get_width(mask) + 7) / 8);
  const int stride = cairo_image_surface_get_stride(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw RenderError("cannot draw the sheet: no memory to compress a mask");
  }
  std::vector<unsigned char> row(row_bytes + 1);
  std::array<unsigned char, 65536> chunk{};
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    if (!last) {
      const unsigned char* cells = data + static_cast<std::ptrdiff_t>(y) * stride;
      for (std::size_t i = 0; i < row_bytes; ++i) row[i + 1] = kReversedBits[cells[i]];
    }
    stream.next_in = row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
}

}  // namespace

std::string mask_png(cairo_surface_t* mask) {
  cairo_surface_flush(mask);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::size_t chunk = open_chunk(png, "IHDR");
  append_big_endian(png, static_cast<std::uint32_t>(cairo_image_surface_get_width(mask)));
  append_big_endian(png, static_cast<std::uint32_t>(cairo_image_surface_get_height(mask)));
  // 1 bit a pixel, grey, deflated, rows without a filter, not interlaced
  png += std::string_view("\x01\x00\x00\x00\x00", 5);
  close_chunk(png, chunk);
  chunk = open_chunk(png, "IDAT");
  append_deflated_rows(png, mask);
  close_chunk(png, chunk);
  close_chunk(png, open_chunk(png, "IEND"));
  return png;
}

}  // namespace quorvadel::render
