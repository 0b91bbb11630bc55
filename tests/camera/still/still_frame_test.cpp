// The frame steps of a shot: which frames go planar, the upside-down turn, packed 4:2:2 (byte
// order, scaling, the stamp), and the review picture's colour conversion.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "camera/still_capture.h"

namespace {

TEST(StillFrame, OnlyEqualSizesOtherThanCodeFourStayForTheDriver) {
  struct Case {
    SIZE frame, picture;
    int nCode;
    BOOL bPlanar;
  };
  for (const Case c : {Case{{640, 480}, {640, 480}, 64, FALSE}, Case{{2048, 1536}, {2048, 1536}, 1024, FALSE},
                       Case{{160, 120}, {160, 120}, 4, TRUE}, Case{{1280, 960}, {640, 480}, 64, TRUE},
                       Case{{640, 480}, {480, 640}, 64, TRUE}}) {
    EXPECT_EQ(StillFrameGoesPlanar(c.frame, c.picture, c.nCode), c.bPlanar) << c.frame.cx << " " << c.nCode;
  }
}

TEST(StillFrame, UpsideDownReadsEveryPlaneBackwards) {
  constexpr int W = 4, H = 2;
  std::vector<BYTE> frame(W * H * 3 / 2);
  std::iota(frame.begin(), frame.end(), BYTE{0});  // Y 0..7, U 8..9, V 10..11
  std::vector<BYTE> work(frame.size(), 0xEE);
  ASSERT_TRUE(FlipPlanarUpsideDown(frame, work, W, H));
  EXPECT_EQ(frame, (std::vector<BYTE>{7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 11, 10}));
  // A work buffer one byte short changes nothing.
  std::vector<BYTE> shortWork(frame.size() - 1);
  const std::vector<BYTE> before = frame;
  EXPECT_FALSE(FlipPlanarUpsideDown(frame, shortWork, W, H));
  EXPECT_EQ(frame, before);
}

TEST(StillFrame, PackedGroupsTurnToTheEncodersOrder) {
  // Y0 U Y1 V of two groups, and a partial group at the end that is left alone.
  std::vector<BYTE> frame{10, 20, 30, 40, 11, 21, 31, 41, 99, 98};
  ReversePackedGroups(frame);
  EXPECT_EQ(frame, (std::vector<BYTE>{40, 30, 20, 10, 41, 31, 21, 11, 99, 98}));
}

TEST(StillFrame, PackedScalingKeepsLumaAndChromaApart) {
  // A 4 x 2 picture whose luma rises to the right and whose chroma is flat: halved and doubled, the
  // chroma stays exactly flat and the luma keeps rising.
  constexpr int W = 4, H = 2;
  std::vector<BYTE> src;
  for (int y = 0; y < H; ++y)
    for (int pair = 0; pair < W / 2; ++pair)
      src.insert(src.end(), {static_cast<BYTE>(40 + 80 * pair), 90, static_cast<BYTE>(80 + 80 * pair), 160});
  for (const SIZE out : {SIZE{2, 1}, SIZE{8, 4}}) {
    std::vector<BYTE> dst(static_cast<size_t>(out.cx * out.cy * 2), 0);
    ASSERT_TRUE(ScalePacked422(src, W, H, dst, out.cx, out.cy, true)) << out.cx;
    for (size_t g = 0; g < dst.size(); g += 4) {
      EXPECT_EQ(dst[g + 1], 90) << out.cx << " " << g;
      EXPECT_EQ(dst[g + 3], 160) << out.cx << " " << g;
    }
    for (int x = 1; x < out.cx; ++x) {
      const size_t a = static_cast<size_t>((x - 1) & ~1) * 2 + (((x - 1) & 1) ? 2 : 0);
      const size_t b = static_cast<size_t>(x & ~1) * 2 + ((x & 1) ? 2 : 0);
      EXPECT_LE(dst[a], dst[b]) << out.cx << " " << x;
    }
  }
  std::vector<BYTE> small(2 * 1 * 2);
  EXPECT_FALSE(ScalePacked422(src, W, H, std::span<BYTE>(small.data(), 3), 2, 1, true));
  EXPECT_FALSE(ScalePacked422(src, 3, H, small, 2, 1, true));  // odd width
}

TEST(StillFrame, StampBlendsIntoPackedPairs) {
  // A 2 x 1 white stamp on the left pixel pair of a 4 x 2 picture in the encoder's order V Y1 U Y0.
  std::vector<BYTE> stamp(2 * 3, 255);
  std::vector<BYTE> pic(4 * 2 * 2);
  for (size_t g = 0; g < pic.size(); g += 4) {
    pic[g] = 200;     // V
    pic[g + 1] = 50;  // Y1
    pic[g + 2] = 60;  // U
    pic[g + 3] = 40;  // Y0
  }
  ASSERT_TRUE(BlendDateStamp({stamp, 2, 1, 6}, pic, 4, 2, STILL_FORMAT_PACKED422, STAMP_TOP_LEFT));
  EXPECT_EQ(pic[0], 128);  // V of the pair: both pixels white
  EXPECT_EQ(pic[1], 235);  // Y1
  EXPECT_EQ(pic[2], 128);  // U
  EXPECT_EQ(pic[3], 235);  // Y0
  // The other pair and the second row keep the picture.
  for (size_t g = 4; g < pic.size(); g += 4)
    EXPECT_EQ((std::vector<BYTE>(pic.begin() + static_cast<long>(g), pic.begin() + static_cast<long>(g) + 4)),
              (std::vector<BYTE>{200, 50, 60, 40}));
}

TEST(StillFrame, AStampColourWithoutBlueStillShows) {
  // Pure red is stored blue first as 00 00 FF: not black, so it is blended.
  std::vector<BYTE> red{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
  std::vector<BYTE> pic(4 * 4 * 3 / 2, 128);
  ASSERT_TRUE(BlendDateStamp({red, 2, 2, 6}, pic, 4, 4, STILL_FORMAT_PLANAR, STAMP_TOP_LEFT));
  EXPECT_EQ(pic[0], ((66 * 255 + 128) >> 8) + 16);
  EXPECT_EQ(pic[16 + 4], ((112 * 255 + 128) >> 8) + 128);  // V of the block
}

TEST(StillFrame, ReviewColoursFollowTheConversion) {
  // One 2 x 2 block per case: grey, and strong chroma that clamps.
  struct Case {
    BYTE y, u, v, b, g, r;
  };
  for (const Case c : {Case{128, 128, 128, 128, 128, 128}, Case{100, 200, 60, 228, 124, 5},
                       Case{250, 255, 255, 255, 116, 255}, Case{0, 0, 0, 0, 135, 0}}) {
    const std::vector<BYTE> planar{c.y, c.y, c.y, c.y, c.u, c.v};
    std::vector<BYTE> bgr(2 * 8, 0x55);  // stride 8: two bytes of padding per row stay
    ASSERT_TRUE(PlanarToBgr24(planar, 2, 2, bgr, 8));
    for (int p = 0; p < 4; ++p) {
      const size_t at = static_cast<size_t>((p / 2) * 8 + (p % 2) * 3);
      EXPECT_NEAR(bgr[at], c.b, 1) << int{c.y} << " " << p;
      EXPECT_NEAR(bgr[at + 1], c.g, 1) << int{c.y} << " " << p;
      EXPECT_NEAR(bgr[at + 2], c.r, 1) << int{c.y} << " " << p;
    }
    EXPECT_EQ(bgr[6], 0x55);
    std::vector<uint16_t> rgb(4);
    ASSERT_TRUE(Bgr24ToRgb565(bgr, 2, 2, 8, rgb));
    EXPECT_EQ(rgb[3], static_cast<uint16_t>(((bgr[8 + 5] >> 3) << 11) | ((bgr[8 + 4] >> 2) << 5) |
                                            (bgr[8 + 3] >> 3)));
  }
  std::vector<BYTE> bgr(12);
  EXPECT_FALSE(PlanarToBgr24(std::vector<BYTE>(5), 2, 2, bgr, 6));
  std::vector<uint16_t> rgb(3);
  EXPECT_FALSE(Bgr24ToRgb565(bgr, 2, 2, 6, rgb));
}

}  // namespace
