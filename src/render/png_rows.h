#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace quorvadel::render {

// A PNG written as its rows come, so that an image never has to be whole in memory: each row
// (its filter byte first) is deflated at once and what deflate makes is handed to `put` in IDAT
// chunks.
class PngRows {
 public:
  enum class Pixels : std::uint8_t { grey_1_bit, rgb_8_bit };

  PngRows(int width, int height, Pixels pixels, std::function<bool(std::string_view)> put);
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;
  ~PngRows();

  // The next row: its filter byte, then its pixels' bytes.
  bool add(std::string_view row);
  // The end of the image; false when `put` failed or not every row came.
  bool finish();

 private:
  struct Stream;

  bool deflate(std::string_view bytes, bool last);
  bool put_chunk(std::string_view type, std::string_view data);

  int height_;
  int rows_ = 0;
  std::function<bool(std::string_view)> put_;
  std::unique_ptr<Stream> stream_;
  bool written_ = true;
};

}  // namespace quorvadel::render
