// The image-processing library against reference conversions written from the formulas.
#include "platform/image_processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Full-range BT.601 reference, and what 5-6-5 quantisation plus libyuv's fixed point may add.
constexpr int kChannelTolerance = 10;

// Owns a picture in 4:2:0 layout: one luma byte per pixel, and one U and one V byte per block of 2
// x 2 pixels. A 16 x 16 picture therefore has 256 luma bytes and 64 bytes in either chroma plane.
struct Yuv {
  int width;
  int height;
  std::vector<uint8_t> y, u, v;
  // The result points into the vectors, so this object must outlive it and the vectors must not be
  // resized meanwhile.
  YUV420Planes planes() {
    return {y.data(), u.data(), v.data(), static_cast<WORD>(width), static_cast<WORD>(height), 0};
  }
};

// A picture with detail in every plane, the same every run.
Yuv testPicture(int w, int h) {
  // w * h / 4 matches the halved sides used below just when w and h are even.
  Yuv p{w, h, std::vector<uint8_t>(w * h), std::vector<uint8_t>(w * h / 4), std::vector<uint8_t>(w * h / 4)};
  uint32_t seed = 12345;
  for (auto& b : p.y) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence repeats exactly. The top
    // byte is taken because the low bits of such a generator have short periods.
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 24);
  }
  for (int cy = 0; cy < h / 2; ++cy)
    for (int cx = 0; cx < w / 2; ++cx) {
      // U rises with the column and V falls with the row, so swapped planes or a wrong turn change
      // the colours. At 32 x 24, U runs from 64 to 184 and V from 200 down to 83.
      p.u[cy * (w / 2) + cx] = static_cast<uint8_t>(64 + (cx * 128) / (w / 2));
      p.v[cy * (w / 2) + cx] = static_cast<uint8_t>(200 - (cy * 128) / (h / 2));
    }
  return p;
}

struct Rgb {
  int r, g, b;
};

// The integer halving gives all four pixels of a block the same chroma sample, with no
// interpolation. Y 150, U 100, V 170 become offsets -28 and 42 and yield 209, 130, 100.
Rgb reference(const Yuv& p, int x, int y) {
  const double Y = p.y[y * p.width + x];
  const double U = p.u[(y / 2) * (p.width / 2) + x / 2] - 128.0;
  const double V = p.v[(y / 2) * (p.width / 2) + x / 2] - 128.0;
  // lround returns a long, so the bounds must be long too: std::clamp takes one type for all
  // three.
  auto clamp = [](double c) { return static_cast<int>(std::clamp(std::lround(c), 0L, 255L)); };
  return {clamp(Y + 1.402 * V), clamp(Y - 0.344136 * U - 0.714136 * V), clamp(Y + 1.772 * U)};
}

// Repeats the top bits of a channel in its empty low bits, so full scale stays full scale: red 31
// becomes 248 | 7 = 255, where a plain shift would stop at 248.
Rgb expand(uint16_t p) {
  const int r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Where pixel (x, y) of a w x h picture lands after turning by code.
void turn(int code, int w, int h, int x, int y, int& ox, int& oy) {
  // w and h are the sides before the turn; code 1 is a quarter clockwise and code 3 a quarter
  // counter-clockwise. At 32 x 24, pixel (0, 0) goes to (23, 0) for code 1 and to (0, 31) for code
  // 3.
  switch (code) {
    case 1:
      ox = h - 1 - y;
      oy = x;
      break;
    case 2:
      ox = w - 1 - x;
      oy = h - 1 - y;
      break;
    case 3:
      ox = y;
      oy = w - 1 - x;
      break;
    default:
      ox = x;
      oy = y;
      break;
  }
}

TEST(ImageProcessing, YuvToRgb16MatchesTheReferenceForEveryRotation) {
  constexpr int w = 32;
  constexpr int h = 24;
  Yuv src = testPicture(w, h);
  const YUV420Planes planes = src.planes();
  for (int code = 0; code <= 3; ++code) {
    SCOPED_TRACE("rotation " + std::to_string(code));
    // Odd codes are quarter turns, which swap the sides: 32 x 24 becomes 24 x 32.
    const int ow = code % 2 ? h : w;
    const int oh = code % 2 ? w : h;
    std::vector<uint16_t> out(ow * oh, 0xABCD);
    ASSERT_EQ(
        gYUV420toRGB16Rotate(&planes, reinterpret_cast<LPBYTE>(out.data()), ow, oh, 0, 0, 0, 0, w, h, code),
        0);
    // Keeps the largest error of a single channel, so a bad rotation fails once with its worst
    // value instead of up to 768 times.
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int ox = 0, oy = 0;
        turn(code, w, h, x, y, ox, oy);
        const Rgb want = reference(src, x, y);
        const Rgb got = expand(out[oy * ow + ox]);
        worst =
            std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
      }
    EXPECT_LE(worst, kChannelTolerance);
  }
}

TEST(ImageProcessing, YuvToRgb16ScalesToTheOutputSize) {
  // A uniform picture stays uniform at any size; the output is filled completely.
  Yuv src{16, 16, std::vector<uint8_t>(256, 150), std::vector<uint8_t>(64, 100),
          std::vector<uint8_t>(64, 170)};
  const YUV420Planes planes = src.planes();
  std::vector<uint16_t> out(48 * 40, 0xABCD);
  ASSERT_EQ(
      gYUV420toRGB16Rotate(&planes, reinterpret_cast<LPBYTE>(out.data()), 48, 40, 0, 0, 0, 0, 16, 16, 1), 0);
  const Rgb want = reference(src, 0, 0);
  for (uint16_t p : out) {
    const Rgb got = expand(p);
    // The bound is on the sum of the three channel errors. A pixel left at 0xABCD expands to 173,
    // 121, 107 against the wanted 209, 130, 100, a sum of 52, so a gap in the output fails here.
    ASSERT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b),
              2 * kChannelTolerance);
  }
}

// The calls share one output buffer, which is checked after the last of them, so a write by any
// refused call shows up there.
TEST(ImageProcessing, YuvToRgb16RefusesBadArguments) {
  Yuv src = testPicture(16, 16);
  YUV420Planes planes = src.planes();
  std::vector<uint16_t> out(16 * 16, 0xABCD);
  auto* dst = reinterpret_cast<LPBYTE>(out.data());
  EXPECT_EQ(gYUV420toRGB16Rotate(nullptr, dst, 16, 16, 0, 0, 0, 0, 16, 16, 0), -1);
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, nullptr, 16, 16, 0, 0, 0, 0, 16, 16, 0), -1);
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, dst, 16, 16, 0, 0, 0, 0, 16, 16, 4), -1) << "rotation";
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, dst, 16, 16, 1, 0, 0, 0, 16, 16, 0), -1) << "reserved";
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, dst, 16, 16, 0, 0, 0, 0, 18, 16, 0), -1)
      << "larger than the planes";
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, dst, 15, 16, 0, 0, 0, 0, 16, 16, 0), -1) << "odd output";
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, dst, 0, 16, 0, 0, 0, 0, 16, 16, 0), -1) << "empty output";
  // This damages the shared planes for good, so it has to follow the calls that need them whole to
  // show their own refusal.
  planes.pU = nullptr;
  EXPECT_EQ(gYUV420toRGB16Rotate(&planes, dst, 16, 16, 0, 0, 0, 0, 16, 16, 0), -1) << "missing plane";
  for (uint16_t p : out) ASSERT_EQ(p, 0xABCD) << "a refusal writes nothing";
}

TEST(ImageProcessing, RotateRgb16TurnsExactly) {
  // The sides are odd and unequal, so mixing up width and height or relying on even sizes cannot
  // pass unnoticed.
  constexpr int w = 7;
  constexpr int h = 5;
  std::vector<uint16_t> src(w * h);
  // The largest value is 34 * 977 + 3 = 33221, so the cast loses nothing, the pixels all differ,
  // and none equals the 0xABCD fill.
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<uint16_t>(i * 977 + 3);
  for (int code = 0; code <= 3; ++code) {
    SCOPED_TRACE("rotation " + std::to_string(code));
    const int ow = code % 2 ? h : w;
    const int oh = code % 2 ? w : h;
    std::vector<uint16_t> out(ow * oh, 0xABCD);
    ASSERT_EQ(gRotateRGB16(src.data(), out.data(), w, h, 0, 0, w, h, 0, 0, ow, oh, code), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int ox = 0, oy = 0;
        turn(code, w, h, x, y, ox, oy);
        ASSERT_EQ(out[oy * ow + ox], src[y * w + x]) << x << "," << y;
      }
  }
}

TEST(ImageProcessing, RotateRgb16WritesOnlyItsTargetRectangle) {
  std::vector<uint16_t> src(10 * 8);
  // Values start at 1, so a copied pixel can never be mistaken for the zero background.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i + 1);
  // The 4 x 3 block at (2, 1) turned a quarter into (5, 2) of a 12 x 9 target.
  std::vector<uint16_t> out(12 * 9, 0);
  ASSERT_EQ(gRotateRGB16(src.data(), out.data(), 10, 8, 2, 1, 4, 3, 5, 2, 12, 9, IP_ROTATE_90), 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      // The turned 4 x 3 block is 3 wide and 4 high, hence columns 5 to 7 and rows 2 to 5.
      const bool inside = x >= 5 && x < 8 && y >= 2 && y < 6;
      if (!inside) {
        ASSERT_EQ(out[y * 12 + x], 0) << x << "," << y;
        continue;
      }
      // Target (5 + h - 1 - sy, 2 + sx) holds source (2 + sx, 1 + sy).
      const int sx = y - 2;
      // Undoes the turn. Target (5, 2) gives sx 0 and sy 2, which is source pixel (2, 3) with
      // value 33.
      const int sy = 3 - 1 - (x - 5);
      ASSERT_EQ(out[y * 12 + x], src[(1 + sy) * 10 + 2 + sx]) << x << "," << y;
    }
  // The two overruns are 8 + 4 = 12 against a source width of 10, and 10 + 3 = 13 against a target
  // width of 12, the 3 being the width after the turn.
  const struct {
    const char* what;
    int sx, sy, rw, rh, dx, dy;
  } bad[] = {{"rect beyond the source", 8, 0, 4, 3, 0, 0},
             {"negative origin", -1, 0, 4, 3, 0, 0},
             {"turned rect beyond the target", 0, 0, 4, 3, 10, 0},
             {"empty rect", 0, 0, 0, 3, 0, 0}};
  for (const auto& b : bad) {
    std::vector<uint16_t> target(12 * 9, 7);
    EXPECT_EQ(gRotateRGB16(src.data(), target.data(), 10, 8, b.sx, b.sy, b.rw, b.rh, b.dx, b.dy, 12, 9, 1),
              -1)
        << b.what;
    EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](uint16_t p) { return p == 7; })) << b.what;
  }
  // The 16 target pixels start 4 into the 16 source pixels, so 12 are shared, and turning would
  // overwrite pixels still to be read.
  EXPECT_EQ(gRotateRGB16(src.data(), src.data() + 4, 4, 4, 0, 0, 4, 4, 0, 0, 4, 4, 1), -1)
      << "overlapping buffers";
}

TEST(ImageProcessing, ScaleFrameKeepsBlocksAndColours) {
  // 2 x 2 blocks of one value halve to that value; chroma likewise.
  Yuv src{8, 8, std::vector<uint8_t>(64), std::vector<uint8_t>(16, 90), std::vector<uint8_t>(16, 160)};
  // The brightest block is 60 + 180 = 240, so the steps fit a byte without wrapping.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.y[y * 8 + x] = static_cast<uint8_t>(20 * (x / 2) + 60 * (y / 2));
  Yuv dst{4, 4, std::vector<uint8_t>(16, 1), std::vector<uint8_t>(4, 1), std::vector<uint8_t>(4, 1)};
  const YUV420Planes s = src.planes();
  const YUV420Planes t = dst.planes();
  ASSERT_EQ(gScaleFrame(&s, &t), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(dst.y[y * 4 + x], 20 * x + 60 * y, 1) << x << "," << y;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dst.u[i], 90);
    EXPECT_EQ(dst.v[i], 160);
  }
  // Shares the buffers of t and differs just in its width, so the refusal can come from nothing
  // else.
  YUV420Planes odd = t;
  odd.wWidth = 3;
  EXPECT_EQ(gScaleFrame(&s, &odd), -1);
  EXPECT_EQ(gScaleFrame(nullptr, &t), -1);
}

// The review picture is scaled straight from the sensor's frame (chroma as V/U pairs): it must
// come out exactly as the planar copy of the same frame scaled, at large and small factors.
TEST(ImageProcessing, ScaleInterleavedFrameMatchesThePlanarScale) {
  Yuv src = testPicture(64, 48);
  std::vector<uint8_t> frame(src.y);
  // Appends the chroma behind the luma with V first in each pair; the wrong order would put U
  // values in the V plane and fail the exact comparison.
  for (size_t i = 0; i < src.u.size(); ++i) {
    frame.push_back(src.v[i]);
    frame.push_back(src.u[i]);
  }
  const YUV420Planes s = src.planes();
  // The sizes cover whole factors such as 8 and 2, fractional ones such as 6.4 for 64 to 10, and a
  // plain copy at 64 x 48.
  for (const auto& [w, h] : {std::pair{8, 6}, std::pair{10, 8}, std::pair{32, 24}, std::pair{48, 36},
                             std::pair{64, 48}}) {
    // This starts at 0 and the other picture at 1, so a plane that neither call writes still
    // compares unequal.
    Yuv want{w, h, std::vector<uint8_t>(w * h), std::vector<uint8_t>(w * h / 4), std::vector<uint8_t>(w * h / 4)};
    Yuv got{w, h, std::vector<uint8_t>(w * h, 1), std::vector<uint8_t>(w * h / 4, 1), std::vector<uint8_t>(w * h / 4, 1)};
    const YUV420Planes wp = want.planes();
    const YUV420Planes gp = got.planes();
    ASSERT_EQ(gScaleFrame(&s, &wp), 0);
    ASSERT_EQ(gScaleInterleavedFrame(frame.data(), 64, 48, &gp), 0) << w << "x" << h;
    EXPECT_EQ(got.y, want.y) << w << "x" << h;
    EXPECT_EQ(got.u, want.u) << w << "x" << h;
    EXPECT_EQ(got.v, want.v) << w << "x" << h;
  }
  Yuv dst{8, 6, std::vector<uint8_t>(48), std::vector<uint8_t>(12), std::vector<uint8_t>(12)};
  YUV420Planes d = dst.planes();
  EXPECT_EQ(gScaleInterleavedFrame(frame.data(), 63, 48, &d), -1);
  EXPECT_EQ(gScaleInterleavedFrame(nullptr, 64, 48, &d), -1);
  d.wHeight = 5;
  EXPECT_EQ(gScaleInterleavedFrame(frame.data(), 64, 48, &d), -1);
}

TEST(ImageProcessing, ScaleRgb565KeepsUniformColourAndBlocks) {
  std::vector<uint16_t> src(8 * 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) src[y * 8 + x] = (x < 4) ? 0xF800 : 0x001F;  // red left, blue right
  std::vector<uint16_t> half(4 * 3, 0xABCD);
  ASSERT_EQ(gScaleRGB565Frame(src.data(), half.data(), 8, 6, 4, 3), 0);
  for (int y = 0; y < 3; ++y) {
    // The outer columns are checked because the inner two touch the red and blue edge, where a
    // filter may blend.
    EXPECT_EQ(half[y * 4 + 0], 0xF800);
    EXPECT_EQ(half[y * 4 + 3], 0x001F);
  }
  std::vector<uint16_t> big(20 * 15, 0xABCD);
  // The channels are 15, 31 and 15, away from both ends of their ranges, so a rounding error
  // either way would show.
  std::vector<uint16_t> uniform(8 * 6, 0x7BEF);
  ASSERT_EQ(gScaleRGB565Frame(uniform.data(), big.data(), 8, 6, 20, 15), 0);
  for (uint16_t p : big) ASSERT_EQ(p, 0x7BEF);
  EXPECT_EQ(gScaleRGB565Frame(src.data(), big.data(), 8, 6, 0, 15), -1);
  EXPECT_EQ(gScaleRGB565Frame(nullptr, big.data(), 8, 6, 20, 15), -1);
}

TEST(ImageProcessing, ColourConversionRowIsRedFirst) {
  constexpr int w = 16;
  Yuv src = testPicture(w, 2);
  std::vector<uint8_t> rgb(w * 3, 0xAB);
  ASSERT_EQ(gColorConv_YUVtoRGB(src.y.data(), src.u.data(), src.v.data(), rgb.data(), w), 0);
  for (int x = 0; x < w; ++x) {
    const Rgb want = reference(src, x, 0);
    // The tolerance is tighter than kChannelTolerance because 8-bit output has no 5-6-5
    // quantisation.
    EXPECT_NEAR(rgb[x * 3], want.r, 3) << x;
    EXPECT_NEAR(rgb[x * 3 + 1], want.g, 3) << x;
    EXPECT_NEAR(rgb[x * 3 + 2], want.b, 3) << x;
  }
  EXPECT_EQ(gColorConv_YUVtoRGB(src.y.data(), src.u.data(), src.v.data(), rgb.data(), 15), -1);
  EXPECT_EQ(gColorConv_YUVtoRGB(nullptr, src.u.data(), src.v.data(), rgb.data(), w), -1);
}

}  // namespace
