// Scaled and clipped decoding against a reference sampled in the test from the full-size pixels.
#include <gtest/gtest.h>

#include "image/codec/codec_support.h"
#include "support/gif_writer.h"
#include "image/gif_decoder.h"
#include "image/memory_stream.h"

namespace codec_test {
namespace {

// Destination pixel (i, n) of a dw x dh picture of the target (in frame coordinates) is the
// nearest lower source pixel.
std::vector<uint8_t> Reference(const PlainFrame& frame, RECT target, int dw, int dh) {
  std::vector<uint8_t> out;
  const int64_t tw = target.right - target.left;
  const int64_t th = target.bottom - target.top;
  for (int n = 0; n < dh; ++n) {
    // Multiplying before dividing keeps the fraction until the floor, and n < dh keeps the result
    // inside the target: 41 rows drawn as 83 put row 82 at 82 * 41 / 83 = 40, the last one.
    const int64_t y = target.top + n * th / dh;
    for (int i = 0; i < dw; ++i) {
      const int64_t x = target.left + i * tw / dw;
      out.push_back(frame.pixels[static_cast<size_t>(y * frame.width + x)]);
    }
  }
  return out;
}

// Moves a screen rectangle into the frame's own coordinates, by which Reference indexes the
// pixels. The clip 20, 10, 60, 50 on the frame placed at 17, 9 becomes 3, 1, 43, 41; the rectangle
// must already lie within the frame.
RECT ToFrame(const RECT& rc, const PlainFrame& f) {
  return RECT{rc.left - f.left, rc.top - f.top, rc.right - f.left, rc.bottom - f.top};
}

// Two frames, one interlaced, placed off the origin of a 90 x 70 screen.
GifLayout TwoFrames() {
  GifLayout desc;
  desc.width = 90;
  desc.height = 70;
  desc.globalTable = RampTable(64);
  FrameLayout a;
  a.width = 90;
  a.height = 70;
  a.pixels = NoisePixels(90, 70, 64, 11);
  FrameLayout b;
  // Frame b covers columns 17 to 69 and rows 9 to 49, so its exclusive edges are 70 and 50, which
  // the clip cases below are built around.
  b.left = 17;
  b.top = 9;
  b.width = 53;
  b.height = 41;
  b.interlaced = true;
  b.pixels = NoisePixels(53, 41, 64, 12);
  desc.frames = {a, b};
  return desc;
}

// Writes the two-frame GIF anew for each test, with its stream open and its full-size pixels ready
// as the source of expected values. ToSize runs the whole decode on that stream, so a test can
// call it repeatedly; those that need another picture open a stream of their own and share only
// the decoder.
class GifScaling : public ::testing::Test {
 protected:
  void SetUp() override {
    m_layout = TwoFrames();
    m_bytes = WriteGif(m_layout);
    m_expected = Expected(m_layout);
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on an open
    // stream.
    ASSERT_TRUE(m_stream.Open(m_bytes.data(), static_cast<DWORD>(m_bytes.size())));
  }
  Raised ToSize(const SIZE* pSize, const RECT* pClip) {
    m_frames.clear();
    return CatchRaise([&] { m_decoder.DecodeFramesToSize(&m_stream, &m_set, &m_frames, pSize, pClip); });
  }

  GifLayout m_layout;
  std::vector<uint8_t> m_bytes;
  PlainGif m_expected;
  CMemoryStream m_stream;
  CGifDecoder m_decoder;
  CImageSet m_set;
  ImageFrameList m_frames;
};

TEST_F(GifScaling, HalfSizeTakesEveryOtherPixel) {
  GifLayout desc = SimpleGif(40, 30, 256, NoisePixels(40, 30, 256, 3));
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    desc.frames[0].interlaced = interlaced;
    const std::vector<uint8_t> bytes = WriteGif(desc);
    CMemoryStream stream;
    CImageSet set;
    ImageFrameList frames;
    ASSERT_EQ(CatchRaise([&] {
                stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
                m_decoder.DecodeFrames(&stream, &set, &frames, 50);
              }),
              Raised{});
    ASSERT_EQ(frames.size(), 1u);
    const CDibImage& picture = frames[0]->m_dibPicture;
    ASSERT_EQ(picture.Width(), 20);
    ASSERT_EQ(picture.Height(), 15);
    for (int n = 0; n < 15; ++n) {
      for (int i = 0; i < 20; ++i) {
        // Rows of the picture are Stride() bytes apart, which may exceed its width, while the
        // source rows lie 40 apart without padding. Pixel (3, 2) has to come from column 6 of row
        // 4.
        ASSERT_EQ(picture.Pixels()[n * picture.Stride() + i], desc.frames[0].pixels[(2 * n) * 40 + 2 * i])
            << i << ", " << n;
      }
    }
    EXPECT_EQ(set.m_nColorCount, 256);
  }
}

TEST_F(GifScaling, ToSizeScalesEveryFrameByTheScreenRatio) {
  // Half, double and full size, and 31 x 97, which shrinks the width while it enlarges the height.
  for (SIZE size : {SIZE{45, 35}, SIZE{180, 140}, SIZE{31, 97}, SIZE{90, 70}}) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    ASSERT_EQ(ToSize(&size, nullptr), Raised{});
    ASSERT_EQ(m_frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
      const PlainFrame& plain = m_expected.frames[f];
      const CImageFrame& frame = *m_frames[f];
      // The ratio is that of the screen, not of the frame, and the result rounds down: at 45 x 35
      // the 53 x 41 frame becomes 53 * 45 / 90 = 26 by 41 * 35 / 70 = 20.
      const LONG dw = plain.width * size.cx / 90;
      const LONG dh = plain.height * size.cy / 70;
      ASSERT_EQ(frame.m_dibPicture.Width(), dw);
      ASSERT_EQ(frame.m_dibPicture.Height(), dh);
      // The output rectangle stays in unscaled screen coordinates: frame 1 reports 17 to 70 at
      // each size.
      EXPECT_EQ(frame.m_rcOutput.left, plain.left);
      EXPECT_EQ(frame.m_rcOutput.right, plain.left + plain.width);
      const RECT whole = {0, 0, plain.width, plain.height};
      EXPECT_EQ(PicturePixels(frame.m_dibPicture), Reference(plain, whole, dw, dh)) << "frame " << f;
    }
  }
}

TEST_F(GifScaling, ClipProducesOnlyTheTargetAndSkipsFramesOutsideIt) {
  struct Case {
    RECT clip;
    const SIZE* size;
  };
  const SIZE half = {45, 35};
  const Case cases[] = {
      {RECT{20, 10, 60, 50}, nullptr}, {RECT{0, 0, 30, 20}, nullptr}, {RECT{20, 10, 60, 50}, &half},
      {RECT{69, 49, 90, 70}, nullptr},  // only the corner of frame 0: frame 1 ends at 70, 50
      {RECT{70, 50, 90, 70}, nullptr},  // outside frame 1 altogether
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clip.left) + "," + std::to_string(c.clip.top) + (c.size ? " scaled" : ""));
    ASSERT_EQ(ToSize(c.size, &c.clip), Raised{});
    ASSERT_EQ(m_frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
      const PlainFrame& plain = m_expected.frames[f];
      const CImageFrame& frame = *m_frames[f];
      // Clip and frame are intersected on the screen. For the clip 69, 49, 90, 70 frame 1 keeps 69
      // to 70 by 49 to 50, a single pixel; for 70, 50, 90, 70 left and right are both 70 and
      // nothing is left.
      const RECT target = {std::max<LONG>(plain.left, c.clip.left), std::max<LONG>(plain.top, c.clip.top),
                           std::min<LONG>(plain.left + plain.width, c.clip.right),
                           std::min<LONG>(plain.top + plain.height, c.clip.bottom)};
      if (target.left >= target.right || target.top >= target.bottom) {
        EXPECT_TRUE(frame.m_dibPicture.IsEmpty()) << "frame " << f;
        EXPECT_EQ(frame.m_rcOutput.right - frame.m_rcOutput.left, 0);
        continue;
      }
      LONG dw = target.right - target.left;
      LONG dh = target.bottom - target.top;
      if (c.size) {
        dw = dw * c.size->cx / 90;
        dh = dh * c.size->cy / 70;
      }
      EXPECT_EQ(frame.m_rcOutput.left, target.left);
      EXPECT_EQ(frame.m_rcOutput.bottom, target.bottom);
      ASSERT_EQ(frame.m_dibPicture.Width(), dw);
      ASSERT_EQ(frame.m_dibPicture.Height(), dh);
      EXPECT_EQ(PicturePixels(frame.m_dibPicture), Reference(plain, ToFrame(target, plain), dw, dh))
          << "frame " << f;
    }
  }
}

TEST_F(GifScaling, FitIntoABoxKeepsTheAspect) {
  GifLayout desc = SimpleGif(120, 40, 16, NoisePixels(120, 40, 16, 5));
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    desc.frames[0].interlaced = interlaced;
    const std::vector<uint8_t> bytes = WriteGif(desc);
    CMemoryStream stream;
    CDibImage picture;
    ASSERT_EQ(CatchRaise([&] {
                stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
                // The box allows 60 / 120 across and 60 / 40 down; the smaller factor, one half,
                // wins and gives 60 x 20.
                m_decoder.DecodeToFit(&stream, &picture, 60, 60);
              }),
              Raised{});
    ASSERT_EQ(picture.Width(), 60);
    ASSERT_EQ(picture.Height(), 20);
    EXPECT_EQ(PicturePixels(picture), Reference(Expected(desc).frames[0], RECT{0, 0, 120, 40}, 60, 20));
    ASSERT_NE(picture.Palette(), nullptr);
    EXPECT_EQ(picture.Palette()->palNumEntries, 16);
  }
}

// The primitive writes only the destination rows' pixels: the padding and the bytes around the
// buffer keep their pattern.
TEST_F(GifScaling, DecodeFrameWritesOnlyTheDestinationPixels) {
  ImageInfo info;
  // ReadHeader has to come first: it finds the frames that the later calls name by index.
  ASSERT_EQ(CatchRaise([&] { m_decoder.ReadHeader(&m_stream, &info); }), Raised{});
  struct Case {
    LONG index;
    LONG dw;
    LONG dh;
    LONG padding;
  };
  for (const Case& c : {Case{0, 7, 5, 1}, Case{1, 101, 83, 3}, Case{1, 1, 1, 0}, Case{0, 90, 70, 2}}) {
    SCOPED_TRACE(std::to_string(c.index) + ": " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
    const size_t stride = static_cast<size_t>(c.dw + c.padding);
    // The frames use 64 colours, so 0xCD (205) cannot be one of their pixel values, and a byte
    // that still holds it was not written.
    std::vector<BYTE> buffer(stride * static_cast<size_t>(c.dh), 0xCD);
    FrameInfo frame;
    ASSERT_EQ(CatchRaise([&] {
                m_decoder.ReadFrameHeader(&m_stream, &frame, c.index);
                frame.rcTarget = frame.rcFrame;
                frame.pDestPixels = buffer.data();
                frame.nDestWidth = c.dw;
                frame.nDestHeight = c.dh;
                frame.nDestPadding = c.padding;
                m_decoder.DecodeFrame(&m_stream, &frame, c.index, 0);
              }),
              Raised{});
    const PlainFrame& plain = m_expected.frames[static_cast<size_t>(c.index)];
    // Reference counts from the frame's corner, hence 0, 0 even for frame 1, whose rcFrame starts
    // at 17, 9.
    const std::vector<uint8_t> reference =
        Reference(plain, RECT{0, 0, plain.width, plain.height}, c.dw, c.dh);
    for (LONG n = 0; n < c.dh; ++n) {
      for (LONG i = 0; i < c.dw + c.padding; ++i) {
        const BYTE expected = i < c.dw ? reference[static_cast<size_t>(n * c.dw + i)] : 0xCD;
        ASSERT_EQ(buffer[static_cast<size_t>(n) * stride + static_cast<size_t>(i)], expected)
            << i << ", " << n;
      }
    }
  }
}

TEST(GifClipping, FramesReachingPastTheScreenKeepTheirVisiblePart) {
  // A 15 x 10 screen: one frame on it, one reaching past the right edge, one (interlaced) past the
  // bottom, one wholly beside the screen.
  GifLayout desc = SimpleGif(15, 10, 16, NoisePixels(15, 10, 16, 1));
  struct Placed {
    int left, top, width, height;
    bool interlaced;
    RECT visible;
  };
  const Placed placed[] = {
      {10, 0, 10, 10, false, {10, 0, 15, 10}},
      {0, 5, 15, 10, true, {0, 5, 15, 10}},
      {20, 0, 4, 4, false, {0, 0, 0, 0}},
  };
  for (const Placed& p : placed) {
    FrameLayout f;
    f.left = p.left;
    f.top = p.top;
    f.width = p.width;
    f.height = p.height;
    f.interlaced = p.interlaced;
    f.pixels = NoisePixels(p.width, p.height, 16, static_cast<uint32_t>(p.left + 7 * p.top + 3));
    desc.frames.push_back(f);
  }
  Raised raised;
  const auto ours = DecodeWithCodec(WriteGif(desc), &raised);
  ASSERT_TRUE(ours) << "raised " << raised;
  ASSERT_EQ(ours->frames.size(), 4u);
  EXPECT_EQ(ours->frames[0].pixels, desc.frames[0].pixels);
  for (size_t i = 0; i < std::size(placed); ++i) {
    SCOPED_TRACE(i);
    const Placed& p = placed[i];
    // Entry 0 is the screen-filling frame made by SimpleGif, so placed[i] belongs to frame i + 1.
    const FrameLayout& source = desc.frames[i + 1];
    const PlainFrame& frame = ours->frames[i + 1];
    // The frame wholly beside the screen reports an empty rectangle at 0, 0 and not its own
    // position 20, 0.
    EXPECT_EQ(frame.left, p.visible.left);
    EXPECT_EQ(frame.top, p.visible.top);
    EXPECT_EQ(frame.width, p.visible.right - p.visible.left);
    EXPECT_EQ(frame.height, p.visible.bottom - p.visible.top);
    std::vector<uint8_t> expected;
    for (LONG y = p.visible.top; y < p.visible.bottom; ++y) {
      for (LONG x = p.visible.left; x < p.visible.right; ++x) {
        // From screen to frame: source rows are p.width long even where the screen cuts them, so
        // the frame at 10, 0 gives columns 0 to 4 of its 10. The interlaced one shows rows 0 to 4
        // of 10, of which rows 1 and 3 come only in the last pass.
        expected.push_back(source.pixels[static_cast<size_t>((y - p.top) * p.width + (x - p.left))]);
      }
    }
    EXPECT_EQ(frame.pixels, expected);
  }
}

}  // namespace
}  // namespace codec_test
