// The still-capture steps without the application: encoder choice, stamp geometry
// and text, and the blend of a stamp into planar and interleaved pictures.
#include "camera/still_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::u16string Text(const CWString& s) { return std::u16string(static_cast<LPCWSTR>(s)); }

TEST(StillCapture, TablesByCaptureSize) {
  struct Case {
    int nCode, nWidth, nFont;
  };
  for (const Case c : {Case{4, 100, 12}, Case{8, 100, 12}, Case{16, 200, 20}, Case{32, 200, 24},
                       Case{128, 400, 50}, Case{512, 400, 50}, Case{1024, 400, 50}}) {
    EXPECT_EQ(StampBitmapWidth(c.nCode), c.nWidth) << c.nCode;
    EXPECT_EQ(StampFontHeight(c.nCode), c.nFont) << c.nCode;
  }
  // The driver encodes its own interleaved frames except at capture-size code 4.
  EXPECT_TRUE(StillUsesDriverEncoder(STILL_FORMAT_INTERLEAVED, 32));
  EXPECT_FALSE(StillUsesDriverEncoder(STILL_FORMAT_INTERLEAVED, 4));
  EXPECT_FALSE(StillUsesDriverEncoder(STILL_FORMAT_PLANAR, 32));
  EXPECT_EQ(StillFrameBytes(STILL_FORMAT_PLANAR, 640, 480), 640u * 240 * 3);
  EXPECT_EQ(StillFrameBytes(STILL_FORMAT_PACKED422, 640, 480), 640u * 480 * 2);
  EXPECT_EQ(StillFrameBytes(STILL_FORMAT_PLANAR, -1, 480), 0u);
}

TEST(StillCapture, StampTextFromFormat) {
  const SYSTEMTIME st{2009, 1, 6, 31, 14, 5, 9, 0};
  EXPECT_EQ(Text(FormatStampText(u"", st)), u"2009/01/31 14:05");
  EXPECT_EQ(Text(FormatStampText(nullptr, st)), u"2009/01/31 14:05");
  EXPECT_EQ(Text(FormatStampText(u"%d-%02d-%02d", st)), u"2009-01-31 14:05");
  // A registry format that would read arguments that are not there falls back to the default.
  for (LPCWSTR psz : {u"%s/%d/%d", u"%d/%d", u"%d/%d/%d/%d", u"%n%d%d%d", u"%d/%d/%"})
    EXPECT_EQ(Text(FormatStampText(psz, st)), u"2009/01/31 14:05") << std::u16string(psz).size();
}

// A stamp whose left column is black and the rest white.
struct StampFixture {
  int nWidth = 4, nHeight = 2, nStride = 12;
  std::vector<BYTE> pixels;
  StampFixture() : pixels(static_cast<size_t>(nStride * nHeight), 255) {
    for (int y = 0; y < nHeight; ++y) std::fill_n(pixels.begin() + y * nStride, 3, BYTE{0});
  }
  StampImage Image() const { return {pixels, nWidth, nHeight, nStride}; }
};

TEST(StillCapture, BlendPlacesStampByLocationAndLeavesBlack) {
  const StampFixture stamp;
  constexpr int W = 8, H = 6;
  struct Case {
    int nLocation, x0, y0;
  };
  for (const Case c : {Case{STAMP_BOTTOM_RIGHT, 4, 4}, Case{STAMP_TOP_RIGHT, 4, 0}, Case{STAMP_BOTTOM_LEFT, 0, 4},
                       Case{STAMP_TOP_LEFT, 0, 0}}) {
    std::vector<BYTE> pic(W * H * 3 / 2, 100);
    ASSERT_TRUE(BlendDateStamp(stamp.Image(), pic, W, H, STILL_FORMAT_PLANAR, c.nLocation));
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const bool bStamped = x > c.x0 && x < c.x0 + 4 && y >= c.y0 && y < c.y0 + 2;
        EXPECT_EQ(pic[static_cast<size_t>(y * W + x)], bStamped ? 235 : 100) << c.nLocation << " " << x << "," << y;
      }
    }
    // White gives chroma 128; a block half black averages with the picture's own 100.
    const int cx = c.x0 / 2, cy = c.y0 / 2;
    EXPECT_EQ(pic[W * H + static_cast<size_t>(cy * (W / 2) + cx)], (100 * 2 + 128 * 2) / 4);
    EXPECT_EQ(pic[W * H + static_cast<size_t>(cy * (W / 2) + cx + 1)], 128);
    EXPECT_EQ(pic[W * H + W * H / 4 + static_cast<size_t>(cy * (W / 2) + cx + 1)], 128);
  }
}

TEST(StillCapture, BlendAnyColourInInterleavedFrame) {
  // A pure blue stamp: Cb high, Cr low; the interleaved pairs store V first.
  std::vector<BYTE> blue(2 * 2 * 3, 0);
  for (int i = 0; i < 4; ++i) blue[static_cast<size_t>(i * 3)] = 255;
  std::vector<BYTE> pic(4 * 4 * 3 / 2, 128);
  ASSERT_TRUE(BlendDateStamp({blue, 2, 2, 6}, pic, 4, 4, STILL_FORMAT_INTERLEAVED, STAMP_TOP_LEFT));
  EXPECT_EQ(pic[0], ((25 * 255 + 128) >> 8) + 16);
  EXPECT_EQ(pic[16], ((-18 * 255 + 128) >> 8) + 128);  // V
  EXPECT_EQ(pic[17], ((112 * 255 + 128) >> 8) + 128);  // U
  EXPECT_EQ(pic[18], 128);
}

TEST(StillCapture, BlendClipsStampLargerThanPicture) {
  // 400 x 50 stamp on a 6 x 4 picture: only the overlapping corner is written, nothing beyond.
  std::vector<BYTE> stampPixels(400 * 3 * 50, 255);
  std::vector<BYTE> buffer(6 * 4 * 3 / 2 + 16, 7);
  std::span<BYTE> pic(buffer.data(), 6 * 4 * 3 / 2);
  for (int nLocation = 0; nLocation < 4; ++nLocation) {
    std::fill(buffer.begin(), buffer.end(), 7);
    ASSERT_TRUE(BlendDateStamp({stampPixels, 400, 50, 1200}, pic, 6, 4, STILL_FORMAT_PLANAR, nLocation));
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(buffer[i], 235);
    for (size_t i = pic.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 7);
  }
}

TEST(StillCapture, BlendRejectsBadInput) {
  const StampFixture stamp;
  std::vector<BYTE> pic(8 * 6 * 3 / 2, 9);
  const std::vector<BYTE> before = pic;
  EXPECT_FALSE(BlendDateStamp(stamp.Image(), pic, 8, 6, STILL_FORMAT_PACKED422, 0));
  EXPECT_FALSE(BlendDateStamp(stamp.Image(), std::span<BYTE>(pic.data(), pic.size() - 1), 8, 6,
                              STILL_FORMAT_PLANAR, 0));
  EXPECT_FALSE(BlendDateStamp({stamp.pixels, 4, 2, 11}, pic, 8, 6, STILL_FORMAT_PLANAR, 0));
  EXPECT_FALSE(BlendDateStamp({std::span<const BYTE>(stamp.pixels.data(), 10), 4, 2, 12}, pic, 8, 6,
                              STILL_FORMAT_PLANAR, 0));
  EXPECT_EQ(pic, before);
}

}  // namespace
