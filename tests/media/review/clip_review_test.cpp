// The clip's review picture from the driver's last frame: kept, stood upright or scaled, every plane
// where the review looks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "media/clip_review.h"

namespace {

// A planar frame whose every sample tells its plane and place: Y = 10 * y + x, U = 100 + 10 * y + x,
// V = 200 + 10 * y + x (sizes small enough for the values to stay within a byte).
std::vector<BYTE> NumberedFrame(int w, int h) {
  std::vector<BYTE> f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.push_back(static_cast<BYTE>(10 * y + x));
  for (int base : {100, 200})
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) f.push_back(static_cast<BYTE>(base + 10 * y + x));
  return f;
}

TEST(ClipReviewPicture, AFrameOfTheReviewSizeIsKeptInItsOrientation) {
  const std::vector<BYTE> frame = NumberedFrame(6, 4);
  std::vector<BYTE> view;
  ASSERT_TRUE(ClipReviewPicture(frame, 6, 4, 6, 4, true, view));
  EXPECT_EQ(view, frame);
}

TEST(ClipReviewPicture, AnUprightReviewTurnsTheFrameAQuarterClockwise) {
  // 4 x 2 on its side becomes 2 x 4: the frame's left column is the picture's top row, read
  // bottom to top.
  const std::vector<BYTE> frame = NumberedFrame(4, 2);
  std::vector<BYTE> view;
  ASSERT_TRUE(ClipReviewPicture(frame, 4, 2, 2, 4, false, view));
  const std::vector<BYTE> expected = {
      10, 0,  // Y row 0: (x 0, y 1), (x 0, y 0)
      11, 1,   //
      12, 2,   //
      13, 3,   //
      100,     // U 1 x 2: (0, 0), then (1, 0)
      101,     //
      200,     // V the same
      201,
  };
  EXPECT_EQ(view, expected);
}

TEST(ClipReviewPicture, AnotherSizeIsScaledPlaneByPlane) {
  // A flat colour stays that colour in every plane whatever the scale.
  std::vector<BYTE> frame(static_cast<size_t>(320) * 240 * 3 / 2);
  const size_t nLuma = static_cast<size_t>(320) * 240;
  std::fill(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(nLuma), BYTE{180});
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(nLuma),
            frame.begin() + static_cast<std::ptrdiff_t>(nLuma + nLuma / 4), BYTE{60});
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(nLuma + nLuma / 4), frame.end(), BYTE{220});
  std::vector<BYTE> view;
  ASSERT_TRUE(ClipReviewPicture(frame, 320, 240, 160, 120, true, view));
  const size_t nViewLuma = static_cast<size_t>(160) * 120;
  ASSERT_EQ(view.size(), nViewLuma * 3 / 2);
  for (size_t i = 0; i < view.size(); ++i) {
    const BYTE expected = i < nViewLuma ? 180 : i < nViewLuma + nViewLuma / 4 ? 60 : 220;
    ASSERT_EQ(view[i], expected) << i;
  }
}

TEST(ClipReviewPicture, UnusableFramesGiveNoPicture) {
  const std::vector<BYTE> frame = NumberedFrame(6, 4);
  struct Case {
    const char* name;
    size_t nBytes;
    int fw, fh, rw, rh;
  } const cases[] = {
      {"frame shorter than its size", frame.size() - 1, 6, 4, 6, 4},
      {"no frame", 0, 6, 4, 6, 4},
      {"odd frame size", frame.size(), 5, 4, 6, 4},
      {"empty review size", frame.size(), 6, 4, 0, 4},
      {"odd review size", frame.size(), 6, 4, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> view = {1, 2, 3};
    EXPECT_FALSE(ClipReviewPicture(std::span<const BYTE>(frame.data(), c.nBytes), c.fw, c.fh, c.rw, c.rh, true, view));
    EXPECT_TRUE(view.empty());
  }
}

}  // namespace
