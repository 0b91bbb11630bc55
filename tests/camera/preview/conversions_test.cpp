// The frame conversions the capture Parts use: chroma de-interleaving, centre crops, block copies,
// scaling, the presentation of a frame on the portrait display, and the frame-rate text.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "camera/preview.h"
#include "camera/session/camera_test_host.h"
#include "platform/wstdio.h"
#include "platform/camera_driver.h"

namespace camera_test {
namespace {

using Bytes = std::vector<BYTE>;

TEST(FrameConversion, InterleavedChromaBecomesPlanes) {
  // 4 x 2: eight Y bytes, then the pairs (V0, U0), (V1, U1).
  const Bytes interleaved = {1, 2, 3, 4, 5, 6, 7, 8, 0xA0, 0xB0, 0xA1, 0xB1};
  const Bytes planar = {1, 2, 3, 4, 5, 6, 7, 8, 0xB0, 0xB1, 0xA0, 0xA1};

  Bytes frame = interleaved;
  Bytes scratch(4);
  ASSERT_TRUE(InterleavedToPlanar(frame, scratch, 4, 2));
  EXPECT_EQ(frame, planar);

  Bytes copy(12, 0xEE);
  ASSERT_TRUE(CopyInterleavedToPlanar(interleaved, copy, 4, 2));
  EXPECT_EQ(copy, planar);

  // Buffers smaller than the sizes say, and odd sizes, are refused untouched.
  frame = interleaved;
  Bytes shortScratch(3);
  EXPECT_FALSE(InterleavedToPlanar(frame, shortScratch, 4, 2));
  EXPECT_FALSE(InterleavedToPlanar(std::span<BYTE>(frame.data(), 11), scratch, 4, 2));
  EXPECT_FALSE(InterleavedToPlanar(frame, scratch, 3, 2));
  EXPECT_EQ(frame, interleaved);
  Bytes shortCopy(11, 0xEE);
  EXPECT_FALSE(CopyInterleavedToPlanar(interleaved, shortCopy, 4, 2));
  EXPECT_EQ(shortCopy, Bytes(11, 0xEE));
}

TEST(FrameConversion, CropCentreTakesTheMiddleWindowWithItsChroma) {
  // 8 x 4 source: Y = its index; chroma row r, pair c: V = 100 + 4r + c, U = 200 + 4r + c.
  Bytes src(48);
  std::iota(src.begin(), src.begin() + 32, 0);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) {
      src[static_cast<size_t>(32 + r * 8 + c * 2)] = static_cast<BYTE>(100 + 4 * r + c);
      src[static_cast<size_t>(32 + r * 8 + c * 2 + 1)] = static_cast<BYTE>(200 + 4 * r + c);
    }
  Bytes dst(12, 0xEE);
  ASSERT_TRUE(CropCentreToPlanar(src, dst, 8, 4, 4, 2));
  // The window starts at (2, 1); its chroma at pair (1, 0).
  EXPECT_EQ(dst, (Bytes{10, 11, 12, 13, 18, 19, 20, 21, 201, 202, 101, 102}));
  EXPECT_FALSE(CropCentreToPlanar(src, dst, 8, 4, 10, 2)) << "a window wider than the source";
  EXPECT_FALSE(CropCentreToPlanar(std::span<const BYTE>(src.data(), 47), dst, 8, 4, 4, 2));
}

TEST(FrameConversion, BlitRectCopiesTheVisiblePartOnly) {
  // 4 x 3 destination of 2-byte pixels; a 3 x 2 block of pixels numbered 1..6.
  const Bytes block = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  auto pixel = [](const Bytes& b, int x, int y) { return b[static_cast<size_t>((y * 4 + x) * 2)]; };

  Bytes dst(24, 0xAA);
  ASSERT_TRUE(BlitRect(dst, 1, 0, 4, 3, block, 3, 2, 2, FALSE));
  EXPECT_EQ(pixel(dst, 0, 0), 0xAA);
  EXPECT_EQ(pixel(dst, 1, 0), 1);
  EXPECT_EQ(pixel(dst, 3, 0), 3);
  EXPECT_EQ(pixel(dst, 2, 1), 5);
  EXPECT_EQ(pixel(dst, 1, 2), 0xAA);

  // Overhanging the right and bottom edges, and the left edge: clipped, cleared first.
  dst.assign(24, 0xAA);
  ASSERT_TRUE(BlitRect(dst, 2, 2, 4, 3, block, 3, 2, 2, TRUE));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const BYTE expected = (y == 2 && x == 2) ? 1 : (y == 2 && x == 3) ? 2 : 0;
      EXPECT_EQ(pixel(dst, x, y), expected) << x << "," << y;
    }
  dst.assign(24, 0xAA);
  ASSERT_TRUE(BlitRect(dst, -2, -1, 4, 3, block, 3, 2, 2, FALSE));
  EXPECT_EQ(pixel(dst, 0, 0), 6);
  EXPECT_EQ(pixel(dst, 1, 0), 0xAA);
  ASSERT_TRUE(BlitRect(dst, 9, 9, 4, 3, block, 3, 2, 2, FALSE)) << "entirely outside: nothing to do";

  EXPECT_FALSE(BlitRect(std::span<BYTE>(dst.data(), 23), 0, 0, 4, 3, block, 3, 2, 2, TRUE));
  EXPECT_FALSE(BlitRect(dst, 0, 0, 4, 3, std::span<const BYTE>(block.data(), 11), 3, 2, 2, FALSE));
}

TEST(FrameConversion, ScaleFrameScalesTheTwoFormatsItKnows) {
  // A uniform picture stays uniform at any size.
  const Bytes rgb(2 * 2 * 2, 0x5A);
  Bytes rgbOut(4 * 4 * 2, 0);
  ASSERT_TRUE(ScaleFrame(rgb, rgbOut, 2, 2, 4, 4, CAMERA_FORMAT_RGB565));
  EXPECT_EQ(rgbOut, Bytes(32, 0x5A));

  Bytes yuv(4 * 4 * 3 / 2, 90);
  std::fill(yuv.begin() + 16, yuv.end(), 128);
  Bytes yuvOut(8 * 8 * 3 / 2, 0);
  ASSERT_TRUE(ScaleFrame(yuv, yuvOut, 4, 4, 8, 8, CAMERA_FORMAT_YUV420_PLANAR));
  EXPECT_TRUE(std::all_of(yuvOut.begin(), yuvOut.begin() + 64, [](BYTE b) { return b == 90; }));
  EXPECT_TRUE(std::all_of(yuvOut.begin() + 64, yuvOut.end(), [](BYTE b) { return b == 128; }));

  Bytes untouched(32, 7);
  EXPECT_TRUE(ScaleFrame(rgb, untouched, 2, 2, 4, 4, CAMERA_FORMAT_RGB888)) << "other formats are left alone";
  EXPECT_EQ(untouched, Bytes(32, 7));
  EXPECT_FALSE(ScaleFrame(rgb, std::span<BYTE>(rgbOut.data(), 31), 2, 2, 4, 4, CAMERA_FORMAT_RGB565));
  EXPECT_FALSE(ScaleFrame(yuv, yuvOut, 4, 4, 8, 9, CAMERA_FORMAT_YUV420_PLANAR));
}

// Luma of an RGB 5-6-5 pixel, from the top bits of each channel.
int Luma565(const Bytes& rgb, int nWidth, int x, int y) {
  const size_t i = static_cast<size_t>(y * nWidth + x) * 2;
  const int p = rgb[i] | (rgb[i + 1] << 8);
  const int r = (p >> 11) << 3;
  const int g = ((p >> 5) & 0x3F) << 2;
  const int b = (p & 0x1F) << 3;
  return (299 * r + 587 * g + 114 * b) / 1000;
}

class PresentFrame : public ::testing::Test {
 protected:
  // A grey 8 x 4 sensor frame (lying on its side): its left half dark, its right half bright.
  static Bytes SensorFrame() {
    Bytes f(8 * 4 * 3 / 2, 128);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) f[static_cast<size_t>(y * 8 + x)] = x < 4 ? 30 : 220;
    return f;
  }
  CCameraPreview preview;
};

TEST_F(PresentFrame, TurnsTheFrameUprightOnlyForATurnedLivePicture) {
  const Bytes frame = SensorFrame();
  // Upright: the sensor's left edge is the display's top edge.
  Bytes out(4 * 8 * 2, 0);
  ASSERT_TRUE(preview.PresentFrame(SIZE{8, 4}, true, 1, out, frame, FALSE, 4, 8, TRUE, {}));
  for (int x = 0; x < 4; ++x) {
    EXPECT_LT(Luma565(out, 4, x, 1), 60) << x;
    EXPECT_GT(Luma565(out, 4, x, 6), 190) << x;
  }
  // Not turned: the output keeps the frame's own orientation, height x width.
  out.assign(out.size(), 0);
  ASSERT_TRUE(preview.PresentFrame(SIZE{8, 4}, false, 1, out, frame, FALSE, 4, 8, TRUE, {}));
  for (int y = 0; y < 4; ++y) {
    EXPECT_LT(Luma565(out, 8, 1, y), 60) << y;
    EXPECT_GT(Luma565(out, 8, 6, y), 190) << y;
  }
}

TEST_F(PresentFrame, ScalesAFrameOfAnotherSizeFirst) {
  const Bytes frame = SensorFrame();
  // An 8 x 16 area: the frame is scaled to 16 x 8, then turned upright.
  Bytes out(8 * 16 * 2, 0);
  Bytes alternate(8 * 16 * 2, 0);
  for (std::span<BYTE> alt : {std::span<BYTE>(), std::span<BYTE>(alternate)}) {
    SCOPED_TRACE(alt.empty() ? "work buffer" : "alternate buffer");
    out.assign(out.size(), 0);
    ASSERT_TRUE(preview.PresentFrame(SIZE{8, 4}, true, 1, out, frame, TRUE, 8, 16, TRUE, alt));
    for (int x = 0; x < 8; ++x) {
      EXPECT_LT(Luma565(out, 8, x, 2), 60) << x;
      EXPECT_GT(Luma565(out, 8, x, 13), 190) << x;
    }
  }
}

TEST_F(PresentFrame, RefusesBuffersThatDoNotHoldTheirSizes) {
  const Bytes frame = SensorFrame();
  Bytes out(4 * 8 * 2 - 1, 0xEE);
  EXPECT_FALSE(preview.PresentFrame(SIZE{8, 4}, true, 1, out, frame, FALSE, 4, 8, TRUE, {}));
  EXPECT_EQ(out, Bytes(out.size(), 0xEE));
  Bytes fits(4 * 8 * 2, 0xEE);
  EXPECT_FALSE(preview.PresentFrame(SIZE{8, 6}, true, 1, fits, frame, FALSE, 4, 8, TRUE, {}))
      << "source too short";
  EXPECT_FALSE(preview.PresentFrame(SIZE{8, 4}, true, 7, fits, frame, FALSE, 4, 8, TRUE, {}))
      << "no such rotation";
  EXPECT_FALSE(preview.PresentFrame(SIZE{0, 4}, true, 1, fits, frame, FALSE, 4, 8, TRUE, {}));
  EXPECT_EQ(fits, Bytes(fits.size(), 0xEE));
}

class FrameRateText : public CameraDeviceTest {};

TEST_F(FrameRateText, CountedFramesGiveANewTextEveryTwenty) {
  CCameraPreview preview;
  preview.ResetFrameRate(true);
  for (int i = 1; i < 20; ++i) {
    Sleep(50);
    preview.ShowFrameRate(MainWindow(), 0);
  }
  EXPECT_TRUE(preview.FrameRateText().IsEmpty());
  Sleep(50);
  preview.ShowFrameRate(MainWindow(), 0);
  const CWString first = preview.FrameRateText();
  EXPECT_EQ(first.Left(4), CWString(u"FPS "));
  // Twenty frames at 50 ms give at most 20 frames a second.
  EXPECT_LE(_wtoi(first.Mid(4)), 20);
  for (int i = 1; i < 20; ++i) preview.ShowFrameRate(MainWindow(), 0);
  EXPECT_EQ(preview.FrameRateText(), first);
  preview.ShowFrameRate(MainWindow(), 0);
  EXPECT_NE(preview.FrameRateText(), first);
}

TEST_F(FrameRateText, ADriverCountGivesATextAtOnce) {
  CCameraPreview preview;
  preview.ResetFrameRate(true);
  Sleep(100);
  preview.ShowFrameRate(MainWindow(), 3);
  const CWString text = preview.FrameRateText();
  EXPECT_EQ(text.Left(4), CWString(u"FPS "));
  EXPECT_LE(_wtoi(text.Mid(4)), 30) << "three frames in at least 100 ms";
}

}  // namespace
}  // namespace camera_test
