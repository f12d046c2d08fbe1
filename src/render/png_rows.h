#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvadel::render {

// A PNG of 8-bit RGB written as its rows come, a strip at a time, so that a sheet's image never
// has to be whole in memory: each strip's rows are filtered, deflated and handed to `put` in
// IDAT chunks at once.
class PngRows {
 public:
  PngRows(int width, int height, std::function<bool(std::string_view)> put);
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;
  ~PngRows();

  // The next rows of the image from a strip of cairo's RGB24 pixels as wide as the image.
  bool add(cairo_surface_t* strip);
  // The end of the image; false when `put` failed or not every row came.
  bool finish();

 private:
  struct Stream;

  bool deflate(std::string_view bytes, bool last);
  bool put_chunk(std::string_view type, std::string_view data);

  int width_;
  int height_;
  int rows_ = 0;
  std::function<bool(std::string_view)> put_;
  std::unique_ptr<Stream> stream_;
  std::string row_;       // the filter byte, then the row's RGB bytes less those above them
  std::string previous_;  // the row above, as it is
  bool written_ = true;
};

}  // namespace quorvadel::render
