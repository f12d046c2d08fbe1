#pragma once

// Two pictures of one page compared as a reader's eye would: each blurred so that a halftone
// reads as its grey, each one's darkest grey taken as black (a ribbon is not a laser's toner),
// then where they differ and where the inked part of each stands.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quorvadel::test {

// Grey levels, 0 black to 1 white, row by row.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<float> levels;

  float at(int x, int y) const { return levels[static_cast<std::size_t>(y) * width + x]; }
};

// The PNG at `path` as grey; width 0 when it cannot be read.
GreyPicture read_grey_png(const std::string& path);
// One of its channels alone, as the grey of that channel.
enum class Channel : std::uint8_t { red, green, blue };
GreyPicture read_channel_png(const std::string& path, Channel channel);

// The box around every pixel that reads as ink; empty (right < left) on a blank picture.
struct InkBox {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  // Twice the centre, in whole pixels: a dot that spreads on both sides leaves it in place.
  int centre_x2() const { return left + right; }
  int centre_y2() const { return top + bottom; }
};

struct PictureDifference {
  // Of the pixels inked in either blurred picture, the share whose grey differs by more than
  // half: 0 when the pictures agree, near 1 when the shapes stand elsewhere.
  double mismatch = 0;
  // The mean difference of grey over those pixels, 0 to 1.
  double mean_difference = 0;
  InkBox ours;
  InkBox reference;
};

// `ours` against `reference` (the same size), both blurred over a square of 2 * radius + 1.
PictureDifference compare_pictures(const GreyPicture& ours, const GreyPicture& reference,
                                   int blur_radius);

std::ostream& operator<<(std::ostream& out, const InkBox& box);
std::ostream& operator<<(std::ostream& out, const PictureDifference& difference);

}  // namespace quorvadel::test
