// The comparison the producer tests rest on: a halftone matches its grey, a shape moved by a
// few pixels does not, and the ink box says where the ink stands.
#include "render/picture_compare.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvadel::test {
namespace {

constexpr int kSide = 120;

GreyPicture drawn(const std::function<float(int, int)>& level_at) {
  GreyPicture picture{kSide, kSide, {}};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) picture.levels.push_back(level_at(x, y));
  }
  return picture;
}

// A black square of 40 pixels at (left, top), and a half-grey band under it.
GreyPicture square_at(int left, int top) {
  return drawn([=](int x, int y) {
    if (x >= left && x < left + 40 && y >= top && y < top + 40) return 0.0F;
    if (x >= left && x < left + 40 && y >= top + 50 && y < top + 60) return 0.5F;
    return 1.0F;
  });
}

TEST(PictureCompareTest, AHalftoneInGreyRibbonMatchesTheSolidGrey) {
  // Every other dot of the band inked, the square's dots grey as a ribbon's are.
  const GreyPicture dotted = drawn([](int x, int y) {
    if (x >= 20 && x < 60 && y >= 20 && y < 60) return 0.25F;
    if (x >= 20 && x < 60 && y >= 70 && y < 80) return (x + y) % 2 == 0 ? 0.25F : 1.0F;
    return 1.0F;
  });
  const PictureDifference same = compare_pictures(dotted, square_at(20, 20), 3);
  EXPECT_LT(same.mismatch, 0.01) << same;
  EXPECT_EQ(same.ours.left, same.reference.left);
  EXPECT_EQ(same.ours.width(), same.reference.width());
  EXPECT_EQ(same.ours.height(), same.reference.height());
}

TEST(PictureCompareTest, AShapeMovedAFewPixelsDoesNotMatch) {
  const PictureDifference moved = compare_pictures(square_at(26, 20), square_at(20, 20), 3);
  EXPECT_GT(moved.mismatch, 0.1) << moved;
  EXPECT_EQ(moved.ours.left - moved.reference.left, 6);
  EXPECT_EQ(moved.ours.top, moved.reference.top);
}

TEST(PictureCompareTest, ABlankPictureHasNoInkBox) {
  const GreyPicture paper = drawn([](int, int) { return 1.0F; });
  const PictureDifference blank = compare_pictures(paper, paper, 3);
  EXPECT_EQ(blank.mismatch, 0.0);
  EXPECT_LT(blank.ours.right, blank.ours.left);
  EXPECT_GT(compare_pictures(paper, square_at(20, 20), 3).mismatch, 0.5);
}

}  // namespace
}  // namespace quorvadel::test
