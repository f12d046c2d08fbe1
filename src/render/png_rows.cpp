#include "render/png_rows.h"

#include <zlib.h>

#include <array>
#include <cstdint>

#include "render/render_error.h"

namespace quorvadel::render {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr unsigned char kFilterUp = 2;  // each byte less the one above it: white stays zero

void append_big_endian(std::string& out, std::uint32_t value) {
  for (const unsigned shift : {24U, 16U, 8U, 0U}) out.push_back(static_cast<char>(value >> shift));
}

}  // namespace

struct PngRows::Stream {
  z_stream z{};
  std::array<unsigned char, 65536> out{};
  ~Stream() { deflateEnd(&z); }
};

PngRows::PngRows(int width, int height, std::function<bool(std::string_view)> put)
    : width_(width), height_(height), put_(std::move(put)), stream_(std::make_unique<Stream>()) {
  if (deflateInit(&stream_->z, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw RenderError("cannot draw the sheet: no memory to compress its image");
  }
  const auto row_bytes = static_cast<std::size_t>(width) * 3;
  row_.assign(row_bytes + 1, '\0');
  row_[0] = static_cast<char>(kFilterUp);
  previous_.assign(row_bytes, '\0');
  std::string header;
  append_big_endian(header, static_cast<std::uint32_t>(width));
  append_big_endian(header, static_cast<std::uint32_t>(height));
  header += std::string_view("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no interlace
  written_ = put_(kSignature) && put_chunk("IHDR", header);
}

PngRows::~PngRows() = default;

bool PngRows::add(cairo_surface_t* strip) {
  cairo_surface_flush(strip);
  const unsigned char* data = cairo_image_surface_get_data(strip);
  const int stride = cairo_image_surface_get_stride(strip);
  const int rows = std::min(cairo_image_surface_get_height(strip), height_ - rows_);
  for (int y = 0; y < rows; ++y, ++rows_) {
    const auto* pixels =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      const std::uint32_t pixel = pixels[x];
      for (std::size_t c = 0; c < 3; ++c) {
        const auto value = static_cast<char>(pixel >> (16U - 8U * static_cast<unsigned>(c)));
        row_[1 + 3 * x + c] = static_cast<char>(value - previous_[3 * x + c]);
        previous_[3 * x + c] = value;
      }
    }
    if (!deflate(row_, false)) return false;
  }
  return written_;
}

bool PngRows::finish() {
  if (!deflate({}, true)) return false;
  return put_chunk("IEND", {}) && rows_ == height_;
}

// What deflate makes of the bytes goes out at once, each buffer full an IDAT chunk.
bool PngRows::deflate(std::string_view bytes, bool last) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  do {
    z.next_out = stream_->out.data();
    z.avail_out = static_cast<uInt>(stream_->out.size());
    ::deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    const std::size_t made = stream_->out.size() - z.avail_out;
    if (made > 0 && written_) {
      written_ = put_chunk("IDAT", {reinterpret_cast<const char*>(stream_->out.data()), made});
    }
  } while (z.avail_out == 0);
  return written_;
}

// A chunk: its length, its type, its data, and a check over type and data.
bool PngRows::put_chunk(std::string_view type, std::string_view data) {
  std::string chunk;
  chunk.reserve(data.size() + 12);
  append_big_endian(chunk, static_cast<std::uint32_t>(data.size()));
  chunk += type;
  chunk += data;
  append_big_endian(
      chunk, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                                              static_cast<uInt>(chunk.size() - 4))));
  return put_(chunk);
}

}  // namespace quorvadel::render
