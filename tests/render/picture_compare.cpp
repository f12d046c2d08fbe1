#include "render/picture_compare.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>

namespace quorvadel::test {
namespace {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

constexpr float kInked = 0.8F;
// A blurred pixel lighter than this is paper in both pictures and not counted.
constexpr float kPaper = 0.9F;
// Round dots that overlap print a halftone darker than its grey: a 9-pin head's dots, a 72nd
// of an inch wide, at 216 rows an inch, by nearly half. Ink against paper differs by more.
constexpr float kDiffers = 0.5F;

// One channel of a premultiplied pixel laid over white paper.
float over_white(std::uint32_t pixel, unsigned shift) {
  const unsigned alpha = pixel >> 24U;
  const unsigned channel = (pixel >> shift) & 0xFFU;
  return static_cast<float>(channel + 255U - alpha) / 255.0F;
}

// The darkest grey becomes black, so that a grey ribbon, or a head whose dots stand apart,
// compares with black toner.
void stretch_to_black(GreyPicture& picture) {
  const float darkest = *std::min_element(picture.levels.begin(), picture.levels.end());
  if (darkest >= 1.0F) return;
  for (float& level : picture.levels) level = (level - darkest) / (1.0F - darkest);
}

// A running mean of 2 * radius + 1 values along one line of `count`, `step` apart; the
// line's ends repeat beyond it.
void blur_line(float* first, int count, int step, int radius, std::vector<float>& scratch) {
  scratch.clear();
  for (int i = 0; i < count; ++i) scratch.push_back(first[static_cast<std::ptrdiff_t>(i) * step]);
  const auto value = [&](int i) { return scratch[std::clamp(i, 0, count - 1)]; };
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += value(i);
  const float span = static_cast<float>(2 * radius + 1);
  for (int i = 0; i < count; ++i) {
    first[static_cast<std::ptrdiff_t>(i) * step] = sum / span;
    sum += value(i + radius + 1) - value(i - radius);
  }
}

GreyPicture blurred(GreyPicture picture, int radius) {
  std::vector<float> scratch;
  for (int y = 0; y < picture.height; ++y) {
    blur_line(&picture.levels[static_cast<std::size_t>(y) * picture.width], picture.width, 1,
              radius, scratch);
  }
  for (int x = 0; x < picture.width; ++x) {
    blur_line(&picture.levels[x], picture.height, picture.width, radius, scratch);
  }
  return picture;
}

InkBox ink_box(const GreyPicture& picture) {
  InkBox box{picture.width, picture.height, -1, -1};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.at(x, y) >= kInked) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// The PNG's pixels over white paper, each as `level` makes it of its three channels.
template <typename Level>
GreyPicture read_png(const std::string& path, Level level) {
  const std::unique_ptr<cairo_surface_t, SurfaceRelease> png(
      cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return {};
  const cairo_format_t format = cairo_image_surface_get_format(png.get());
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return {};
  cairo_surface_flush(png.get());
  GreyPicture picture{
      cairo_image_surface_get_width(png.get()), cairo_image_surface_get_height(png.get()), {}};
  const unsigned char* data = cairo_image_surface_get_data(png.get());
  const int stride = cairo_image_surface_get_stride(png.get());
  const bool opaque = format == CAIRO_FORMAT_RGB24;
  picture.levels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t pixel = opaque ? (row[x] | 0xFF000000U) : row[x];
      picture.levels.push_back(
          level(over_white(pixel, 16), over_white(pixel, 8), over_white(pixel, 0)));
    }
  }
  return picture;
}

}  // namespace

GreyPicture read_grey_png(const std::string& path) {
  return read_png(path, [](float red, float green, float blue) {
    return 0.299F * red + 0.587F * green + 0.114F * blue;
  });
}

GreyPicture read_channel_png(const std::string& path, Channel channel) {
  return read_png(path, [channel](float red, float green, float blue) {
    return channel == Channel::red ? red : channel == Channel::green ? green : blue;
  });
}

PictureDifference compare_pictures(const GreyPicture& ours, const GreyPicture& reference,
                                   int blur_radius) {
  GreyPicture mine = blurred(ours, blur_radius);
  GreyPicture theirs = blurred(reference, blur_radius);
  stretch_to_black(mine);
  stretch_to_black(theirs);
  std::size_t inked = 0;
  std::size_t differing = 0;
  double total_difference = 0;
  for (std::size_t i = 0; i < mine.levels.size(); ++i) {
    if (mine.levels[i] > kPaper && theirs.levels[i] > kPaper) continue;
    ++inked;
    const float difference = std::abs(mine.levels[i] - theirs.levels[i]);
    total_difference += difference;
    if (difference > kDiffers) ++differing;
  }
  if (inked == 0) return {0, 0, ink_box(mine), ink_box(theirs)};
  return {static_cast<double>(differing) / static_cast<double>(inked),
          total_difference / static_cast<double>(inked), ink_box(mine), ink_box(theirs)};
}

std::ostream& operator<<(std::ostream& out, const InkBox& box) {
  return out << box.width() << "x" << box.height() << " at " << box.left << "," << box.top;
}

std::ostream& operator<<(std::ostream& out, const PictureDifference& difference) {
  return out << "mismatch " << std::round(difference.mismatch * 1000) / 10 << "%, mean grey "
             << std::round(difference.mean_difference * 1000) / 1000 << ", ink " << difference.ours
             << " against " << difference.reference;
}

}  // namespace quorvadel::test
