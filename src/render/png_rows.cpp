#include "render/png_rows.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>

#include "render/render_error.h"

namespace quorvadel::render {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

void append_big_endian(std::string& out, std::uint32_t value) {
  for (const unsigned shift : {24U, 16U, 8U, 0U}) out.push_back(static_cast<char>(value >> shift));
}

}  // namespace

struct PngRows::Stream {
  z_stream z{};
  std::array<unsigned char, 65536> out{};
  ~Stream() { deflateEnd(&z); }
};

PngRows::PngRows(int width, int height, Pixels pixels, std::function<bool(std::string_view)> put)
    : height_(height), put_(std::move(put)), stream_(std::make_unique<Stream>()) {
  if (deflateInit(&stream_->z, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw RenderError("cannot draw the sheet: no memory to compress an image");
  }
  std::string header;
  append_big_endian(header, static_cast<std::uint32_t>(width));
  append_big_endian(header, static_cast<std::uint32_t>(height));
  // bit depth and colour type, then deflate, rows filtered one by one, not interlaced
  header += pixels == Pixels::rgb_8_bit ? std::string_view("\x08\x02", 2)
                                        : std::string_view("\x01\x00", 2);
  header += std::string_view("\x00\x00\x00", 3);
  written_ = put_(kSignature) && put_chunk("IHDR", header);
}

PngRows::~PngRows() = default;

bool PngRows::add(std::string_view row) {
  if (rows_ == height_) return written_;
  ++rows_;
  return deflate(row, false);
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
