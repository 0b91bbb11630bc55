// The decoder framework: template operations (with a scripted format), the format sniffer and the
// auto-detecting decoder, the path variants, pictures and the size fit.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/string_ids.h"
#include "image/auto_image_decoder.h"
#include "image/codec/codec_support.h"
#include "support/gif_writer.h"
#include "image/dib_image.h"
#include "image/gif_decoder.h"
#include "image/image_fit.h"
#include "image/memory_stream.h"
#include "platform/linux/kernel/device.h"

namespace codec_test {
namespace {

// Runs the shared decoder operations with a scripted format, so that frame counts, failures and
// clean-up can be set per test. The sniffer, the auto-detecting decoder, CDibImage and
// FitSizeInBox are then checked with small hand-made inputs and generated GIF files. CatchRaise
// runs a lambda and hands back what it raised, with Raised{} meaning nothing, and that value is
// compared whole with an expected Error. Results are read only after the raise has been checked,
// because an operation that raises must leave its outputs empty or unchanged.
constexpr DWORD kTemplates = 30001;

// A format whose primitives follow a script: how many frames, which frame fails to decode.
class ScriptedDecoder : public CImageDecoder {
 public:
  // Reported by ReadHeader; a test sets it to 0 to reach the no-frames errors.
  LONG frameCount = 3;
  // The default of -1 matches no frame index, so nothing fails until a test picks a frame.
  LONG failingFrame = -1;
  // Counts over the decoder's whole life and is not reset between operations, so later
  // expectations in a test include the earlier calls.
  int endDecodeCalls = 0;
  int decodedFrames = 0;

  // Ignores the stream, so the content of the fixture's eight bytes does not matter. The 4 bits
  // per pixel become the 16 colours expected in the image set.
  bool ReadHeader(CImageStream*, ImageInfo* pInfo) override {
    pInfo->dwFormat = 99;
    pInfo->nWidth = 40;
    pInfo->nHeight = 20;
    pInfo->nBitsPerPixel = 4;
    pInfo->nFrameCount = frameCount;
    return true;
  }
  // Most values derive from nIndex, so a test can tell which frame it got: frame 2 spans columns 4
  // to 14, has delay 12 and transparent index 2.
  bool ReadFrameHeader(CImageStream*, FrameInfo* pFrameInfo, LONG nIndex) override {
    // Frame 1 is empty; the others cover a part of the screen.
    pFrameInfo->rcFrame = nIndex == 1 ? RECT{5, 5, 5, 9} : RECT{2 * nIndex, 0, 2 * nIndex + 10, 8};
    pFrameInfo->nBytesPerPixel = 1;
    pFrameInfo->nDelay = 10 + nIndex;
    pFrameInfo->nDisposal = 2;
    pFrameInfo->nTransparent = nIndex;
    return true;
  }
  // Fills the destination with the frame's index as a byte. Rows are nDestWidth + nDestPadding
  // apart and the padding is left unwritten. A failing frame leaves before the counter, so
  // decodedFrames counts successes only.
  bool DecodeFrame(CImageStream*, FrameInfo* pFrameInfo, LONG nIndex, DWORD) override {
    if (nIndex == failingFrame) return RaiseCodecErrorForTest();
    ++decodedFrames;
    for (LONG y = 0; y < pFrameInfo->nDestHeight; ++y) {
      for (LONG x = 0; x < pFrameInfo->nDestWidth; ++x) {
        pFrameInfo->pDestPixels[y * (pFrameInfo->nDestWidth + pFrameInfo->nDestPadding) + x] =
            static_cast<BYTE>(nIndex);
      }
    }
    return true;
  }
  void EndDecode() override { ++endDecodeCalls; }

 private:
  // The false result matters when no error frame is set: RaiseErrorCode then returns, and
  // DecodeFrame still has to report failure.
  static bool RaiseCodecErrorForTest() {
    RaiseErrorCode(IDS_ERR_BAD_IMAGE, 1, 2, 3, 4);
    return false;
  }
};

class DecoderTemplates : public ::testing::Test {
 protected:
  // Declared before m_stream so that it is destroyed after it; the stream points into this block
  // and does not copy it.
  std::vector<BYTE> m_data = std::vector<BYTE>(8, 0);
  CMemoryStream m_stream;
  ScriptedDecoder m_decoder;
  CImageSet m_set;
  ImageFrameList m_frames;
  void SetUp() override { m_stream.Open(m_data.data(), 8); }
};

TEST_F(DecoderTemplates, DecodeFramesBuildsOneFrameObjectPerFrame) {
  ASSERT_EQ(CatchRaise([&] { m_decoder.DecodeFrames(&m_stream, &m_set, &m_frames, 100); }), Raised{});
  EXPECT_EQ(m_set.m_dwFormat, 99u);
  EXPECT_EQ(m_set.m_nWidth, 40);
  // Two to the power of the 4 bits per pixel that ReadHeader reports.
  EXPECT_EQ(m_set.m_nColorCount, 16);
  EXPECT_EQ(m_set.m_nFrameCount, 3);
  EXPECT_EQ(m_set.m_nReserved1, -1);
  ASSERT_EQ(m_frames.size(), 3u);
  EXPECT_EQ(m_frames[0]->m_nDelay, 10);
  EXPECT_EQ(m_frames[2]->m_nDisposal, 2);
  EXPECT_EQ(m_frames[2]->m_dibPicture.Width(), 10);
  EXPECT_EQ(m_frames[2]->m_dibPicture.TransparentIndex(), 2);
  EXPECT_EQ(m_frames[2]->m_dibPicture.Pixels()[0], 2);
  // At scale 100 the output rectangle keeps the frame's own left edge, 2 * 2 = 4.
  EXPECT_EQ(m_frames[2]->m_rcOutput.left, 4);
  EXPECT_TRUE(m_frames[1]->m_dibPicture.IsEmpty()) << "an empty frame rectangle gives no picture";
  // Three frames but two decodes: DecodeFrame is not called for the empty rectangle of frame 1.
  EXPECT_EQ(m_decoder.decodedFrames, 2);
  EXPECT_EQ(m_decoder.endDecodeCalls, 1);
}

TEST_F(DecoderTemplates, AnErrorLeavesNoPartialResult) {
  // Puts one entry in the list beforehand, so that a list left alone can be told from one that was
  // cleared or added to.
  m_frames.push_back(std::make_unique<CImageFrame>());
  // Failing on the last frame means frame 0 has already been decoded, so there is a partial result
  // to throw away.
  m_decoder.failingFrame = 2;
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeFrames(&m_stream, &m_set, &m_frames, 100); }),
            Error(IDS_ERR_BAD_IMAGE, 1, 2, 3, 4));
  EXPECT_EQ(m_frames.size(), 1u) << "the caller's list is not touched";
  EXPECT_EQ(m_set.m_nWidth, 0);
  EXPECT_EQ(m_set.m_crBackground, 0xFFFFFFFFu);
  // The closing call is made on the error path too, exactly once per operation.
  EXPECT_EQ(m_decoder.endDecodeCalls, 1);

  CDibImage dib;
  // DecodeToFit takes its picture from frame 0, so that is the frame that has to fail here.
  m_decoder.failingFrame = 0;
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeToFit(&m_stream, &dib, 5, 5); }),
            Error(IDS_ERR_BAD_IMAGE, 1, 2, 3, 4));
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_EQ(m_decoder.endDecodeCalls, 2);
}

TEST_F(DecoderTemplates, NoFramesAndMissingArguments) {
  m_decoder.frameCount = 0;
  CDibImage dib;
  SIZE size = {10, 10};
  // The numbers after the error id differ between the three operations (72, 146 and 144), so the
  // comparison also shows which of them raised.
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeToFit(&m_stream, &dib, 5, 5); }),
            Error(IDS_ERR_NO_FRAMES, kTemplates, 72, 2));
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeFrames(&m_stream, &m_set, &m_frames, 100); }),
            Error(IDS_ERR_NO_FRAMES, kTemplates, 146, 2));
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeFramesToSize(&m_stream, &m_set, &m_frames, &size, nullptr); }),
            Error(IDS_ERR_NO_FRAMES, kTemplates, 144, 2));
  // An operation that stops for lack of frames has already begun decoding, so each of the three
  // calls still ends with EndDecode.
  EXPECT_EQ(m_decoder.endDecodeCalls, 3);

  ImageInfo info;
  // The cast selects the path overload; a bare nullptr would be ambiguous between the path and the
  // stream versions.
  EXPECT_EQ(CatchRaise([&] { m_decoder.GetImageInfo(static_cast<LPCWSTR>(nullptr), &info); }),
            Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 18, 1));
  EXPECT_EQ(CatchRaise([&] { m_decoder.GetImageInfo(u"", &info); }),
            Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 18, 1));
  // This test writes no such file, so getting a bad argument instead of file not found shows that
  // the arguments are checked before the path is opened.
  EXPECT_EQ(CatchRaise([&] { m_decoder.GetImageInfo(u"\\a.gif", nullptr); }),
            Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 18, 1));
  // Each pair has one side that is zero or negative, and both the path and the stream overloads
  // must refuse it with the same error.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 5}}) {
    EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeToFit(u"\\a.gif", &dib, w, h); }),
              Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 35, 1));
    EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeToFit(&m_stream, &dib, w, h); }),
              Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 35, 1));
  }
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeToFit(u"\\a.gif", nullptr, 5, 5); }),
            Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 35, 1));
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeFramesToSize(u"", &m_set, &m_frames, nullptr, nullptr); }),
            Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 104, 1));
  EXPECT_EQ(
      CatchRaise([&] { m_decoder.DecodeFramesToSize(u"\\a.gif", nullptr, &m_frames, nullptr, nullptr); }),
      Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 104, 1));
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeFramesToSize(u"\\a.gif", &m_set, nullptr, nullptr, nullptr); }),
            Error(IDS_ERR_BAD_ARGUMENT, kTemplates, 104, 1));
}

TEST_F(DecoderTemplates, AbsurdScaleIsRefusedAsTooLarge) {
  // The scale is a percentage: 1000000 would turn a frame of 10 x 8 into 100000 x 80000 pixels.
  EXPECT_EQ(CatchRaise([&] { m_decoder.DecodeFrames(&m_stream, &m_set, &m_frames, 1000000); }),
            Error(IDS_ERR_NO_MEMORY, kTemplates, 146, 5));
  // A scale that leaves nothing gives empty pictures, not an error.
  ASSERT_EQ(CatchRaise([&] { m_decoder.DecodeFrames(&m_stream, &m_set, &m_frames, 5); }), Raised{});
  // At 5 percent the sides 10 and 8 both come to less than one pixel. The frame objects are still
  // made, and there are three because the refused call before left none behind.
  ASSERT_EQ(m_frames.size(), 3u);
  EXPECT_TRUE(m_frames[0]->m_dibPicture.IsEmpty());
}

TEST(ImageSniffer, FormatsByTheirFirstBytes) {
  // head holds the leading bytes and size the full length of the stream, which matters for formats
  // that need a minimum length.
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    size_t size;
    ImageFormat expected;
  };
  // Places the bytes at an offset behind filler of 0x20, for signatures that do not sit at the
  // start.
  auto at = [](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> v(offset, 0x20);
    AppendBytes(v, bytes.begin(), bytes.end());
    return v;
  };
  std::vector<uint8_t> eps = {0xC5, 0xD0, 0xD3, 0xC6};
  eps.resize(28, 0);
  // Copied before the marks are set; afterwards the two headers differ only in byte 26, and that
  // alone decides between EPS and unknown.
  std::vector<uint8_t> epsNoPreview = eps;
  eps[21] = 1;
  eps[26] = 1;
  epsNoPreview[21] = 1;
  // The PICT signature sits at offset 522. A stream of 541 bytes is long enough to be accepted,
  // while one of 540 is reported as unknown.
  const Case cases[] = {
      {"bmp", {0x42, 0x4D}, 100, IMAGE_FORMAT_BMP},
      {"gif", {'G', 'I', 'F', '8', '9', 'a'}, 100, IMAGE_FORMAT_GIF},
      {"tiff-le", {0x49, 0x49, 0x2A, 0x00}, 100, IMAGE_FORMAT_TIFF},
      {"tiff-be", {0x4D, 0x4D, 0x00, 0x2A}, 100, IMAGE_FORMAT_TIFF},
      {"pict", at(522, {0x00, 0x11, 0x02, 0xFF}), 541, IMAGE_FORMAT_PICT},
      {"pict-v1", at(522, {0x11, 0x01, 0x01, 0x00}), 600, IMAGE_FORMAT_PICT},
      {"pict-540-bytes", at(522, {0x00, 0x11, 0x01, 0x00}), 540, IMAGE_FORMAT_UNKNOWN},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, 100, IMAGE_FORMAT_JPEG},
      {"png", {0x89, 'P', 'N', 'G'}, 100, IMAGE_FORMAT_PNG},
      {"eps", eps, 100, IMAGE_FORMAT_EPS},
      {"eps-without-preview", epsNoPreview, 100, IMAGE_FORMAT_UNKNOWN},
      {"pcx", {0x0A, 0x05, 0x01}, 100, IMAGE_FORMAT_PCX},
      {"pgm", {'P', '5'}, 100, IMAGE_FORMAT_PGM},
      {"wbmp", {0x00, 0x60}, 100, IMAGE_FORMAT_WBMP},
      {"unknown", {0x00, 0x01}, 100, IMAGE_FORMAT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.head;
    // Pads a short head up to the wanted length; the second resize would cut a head that is longer
    // than that.
    bytes.resize(std::max(c.size, bytes.size()), 0x20);
    bytes.resize(c.size);
    CMemoryStream stream;
    ASSERT_TRUE(stream.Open(bytes.data(), static_cast<DWORD>(bytes.size())));
    // Starts away from 0, so the sniffer has to look at the beginning by itself and then put the
    // position back.
    stream.SeekTo(7);
    EXPECT_EQ(SniffImageFormat(&stream), c.expected);
    EXPECT_EQ(stream.GetPosition(), 7u) << "the position is kept";
  }
  CMemoryStream empty;
  // A stream that was never opened and a null stream both give the unknown format.
  EXPECT_EQ(SniffImageFormat(&empty), IMAGE_FORMAT_UNKNOWN);
  EXPECT_EQ(SniffImageFormat(nullptr), IMAGE_FORMAT_UNKNOWN);
}

TEST(AutoImageDecoder, DecodesGifAndRefusesOtherFormats) {
  GifLayout desc = SimpleGif(20, 10, 4, StripePixels(20, 10, 4));
  // The second frame starts as a copy of the first and is then narrowed to columns 5 to 14 of the
  // 20-column screen.
  desc.frames.push_back(desc.frames[0]);
  desc.frames[1].left = 5;
  desc.frames[1].width = 10;
  desc.frames[1].pixels = StripePixels(10, 10, 4);
  const std::vector<uint8_t> gif = WriteGif(desc);
  CMemoryStream stream;
  ASSERT_TRUE(stream.Open(gif.data(), static_cast<DWORD>(gif.size())));
  CAutoImageDecoder decoder;
  CImageSet set;
  ImageFrameList frames;
  // Keeps columns 0 to 7. Frame 0 is cut from 20 to 8 columns, and frame 1, which starts at column
  // 5, keeps 8 - 5 = 3.
  const RECT clip = {0, 0, 8, 10};
  ASSERT_EQ(CatchRaise([&] { decoder.DecodeFramesToSize(&stream, &set, &frames, nullptr, &clip); }),
            Raised{});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->m_dibPicture.Width(), 8);
  EXPECT_EQ(frames[1]->m_dibPicture.Width(), 3);
  // Clipping cuts frame 1 on the right only, so its last kept pixel in the first row is still
  // source pixel 2.
  EXPECT_EQ(PicturePixels(frames[1]->m_dibPicture)[2], desc.frames[1].pixels[2]);

  FrameInfo info;
  ASSERT_EQ(CatchRaise([&] { decoder.GetFrameInfo(&stream, &info, 1); }), Raised{});
  EXPECT_EQ(info.rcFrame.left, 5);
  // Outside a bracket there is no inner decoder.
  EXPECT_EQ(CatchRaise([&] { decoder.ReadFrameHeader(&stream, &info, 0); }),
            Error(IDS_ERR_WRONG_STATE, 38000, 39, 101));
  EXPECT_EQ(CatchRaise([&] { decoder.DecodeFrame(&stream, &info, 0, 0); }),
            Error(IDS_ERR_WRONG_STATE, 38000, 39, 101));

  // SniffImageFormat knows this signature as PNG, yet the auto decoder raises the unknown format
  // error for it.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  CMemoryStream pngStream;
  ASSERT_TRUE(pngStream.Open(png.data(), static_cast<DWORD>(png.size())));
  ImageInfo imageInfo;
  EXPECT_EQ(CatchRaise([&] { decoder.GetImageInfo(&pngStream, &imageInfo); }),
            Error(IDS_ERR_UNKNOWN_FORMAT, 38000, 39, 101));
}

class PathVariants : public ::testing::Test {
 protected:
  // Runs once for the suite, before any test resolves a device path, so the tests share one device
  // folder.
  static void SetUpTestSuite() { platform::setDeviceFolder(TempFolder() / "device"); }
};

TEST_F(PathVariants, DecodeFilesOfTheDevice) {
  GifLayout desc = SimpleGif(64, 32, 16, NoisePixels(64, 32, 16, 2));
  // The last value is the transparent index, which has to survive the scaling in DecodeToFit
  // below.
  desc.frames[0].control = ControlExtension{0, false, 5, 3};
  WriteFileBytes(platform::deviceFsFolder() / "Templates" / "Frame.gif", WriteGif(desc));
  CAutoImageDecoder decoder;

  ImageInfo info;
  ASSERT_EQ(CatchRaise([&] { decoder.GetImageInfo(u"\\Templates\\Frame.gif", &info); }), Raised{});
  EXPECT_EQ(info.nWidth, 64);
  EXPECT_EQ(info.nFrameCount, 1);

  CDibImage dib;
  // The path differs in case from the file written above, as device paths are matched without
  // regard to case. A 64 x 32 picture in a 16 x 16 box shrinks by 4 on both sides, giving 16 x 8.
  ASSERT_EQ(CatchRaise([&] { decoder.DecodeToFit(u"\\templates\\frame.gif", &dib, 16, 16); }), Raised{});
  EXPECT_EQ(dib.Width(), 16);
  EXPECT_EQ(dib.Height(), 8);
  EXPECT_EQ(dib.TransparentIndex(), 3);

  CImageSet set;
  ImageFrameList frames;
  const SIZE size = {32, 16};
  ASSERT_EQ(CatchRaise([&] {
              decoder.DecodeFramesToSize(u"\\Templates\\Frame.gif", &set, &frames, &size, nullptr);
            }),
            Raised{});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->m_dibPicture.Width(), 32);

  EXPECT_EQ(CatchRaise([&] { decoder.GetImageInfo(u"\\Templates\\Missing.gif", &info); }),
            Error(IDS_ERR_FILE_NOT_FOUND));
}

TEST(DibImage, CreateGeometryPaletteAndMask) {
  CDibImage dib;
  // A zero side is not an error: the image is simply empty, and the height of 10 is not kept.
  ASSERT_EQ(CatchRaise([&] { dib.Create(0, 10, 1, FALSE); }), Raised{});
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.Height(), 0);
  EXPECT_EQ(dib.Bitmap(), nullptr);

  // Padding is counted in pixels, not bytes. Every case here comes to a row of 8 pixels, so the
  // stride is 8 bytes at one byte per pixel and 24 at three.
  struct Case {
    LONG width;
    int bytesPerPixel;
    LONG padding;
  };
  for (const Case& c : {Case{5, 1, 3}, Case{8, 1, 0}, Case{6, 1, 2}, Case{7, 1, 1}, Case{5, 3, 3}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.bytesPerPixel));
    // Create is called again on the same object without a Release in between, and must replace the
    // earlier picture.
    ASSERT_EQ(CatchRaise([&] { dib.Create(c.width, 3, c.bytesPerPixel, TRUE); }), Raised{});
    EXPECT_EQ(dib.Width(), c.width);
    EXPECT_EQ(dib.Padding(), c.padding);
    EXPECT_EQ(dib.Stride(), (c.width + c.padding) * c.bytesPerPixel);
    ASSERT_NE(dib.Pixels(), nullptr);
    ASSERT_NE(dib.MaskPixels(), nullptr);
    // Every byte of every row is writable (the sanitizer checks the extent).
    std::fill(dib.Pixels(), dib.Pixels() + dib.Stride() * 3, 0x5A);
    // The mask has one byte per pixel whatever the picture's depth, with the same row padding in
    // pixels.
    std::fill(dib.MaskPixels(), dib.MaskPixels() + (c.width + c.padding) * 3, 0xA5);
    if (c.bytesPerPixel == 1) {
      ASSERT_NE(dib.Palette(), nullptr);
      EXPECT_EQ(dib.Palette()->palVersion, 0x30);
      EXPECT_EQ(dib.Palette()->palNumEntries, 256);
    } else {
      EXPECT_EQ(dib.Palette(), nullptr);
    }
  }

  CDibImage other;
  dib.SetTransparentIndex(7);
  BYTE* pixels = dib.Pixels();
  // Ownership moves without copying: the pixel pointer stays the same, and the source is left
  // empty with its transparent index back at -1, so only one object frees the buffers.
  other.TakeFrom(dib);
  EXPECT_EQ(other.Pixels(), pixels);
  EXPECT_EQ(other.TransparentIndex(), 7);
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_EQ(dib.TransparentIndex(), -1);
  other.Release();
  EXPECT_TRUE(other.IsEmpty());
  EXPECT_EQ(other.MaskBitmap(), nullptr);
}

TEST(DibImage, RefusesWhatCannotBeMade) {
  CDibImage dib;
  const Raised noMemory = Error(IDS_ERR_NO_MEMORY);
  EXPECT_EQ(CatchRaise([&] { dib.Create(IMG_MAX_PICTURE_SIDE + 1, 1, 1, FALSE); }), noMemory);
  // Needs 300,000,000 bytes of pixels before any padding.
  EXPECT_EQ(CatchRaise([&] { dib.Create(10000, 10000, 3, FALSE); }), noMemory);
  // The size is small; it is the depth of 2 bytes per pixel that is refused, with the same error.
  EXPECT_EQ(CatchRaise([&] { dib.Create(10, 10, 2, FALSE); }), noMemory);
  EXPECT_TRUE(dib.IsEmpty());
}

TEST(FitSizeInBox, KeepsTheAspect) {
  struct Case {
    LONG boxW, boxH, w, h;
    BOOL enlarge;
    LONG expectW, expectH;
  };
  // The side that limits the fit gets the box size and the other is scaled and rounded down: 31 x
  // 20 into 30 x 20 gives 20 * 30 / 31 = 19. A side that would round to 0 is kept at 1, as with
  // 1000 x 1, while a zero side in the box or the picture gives 0 x 0.
  const Case cases[] = {
      {100, 100, 40, 30, FALSE, 40, 30},  // fits: stays
      {100, 100, 40, 30, TRUE, 100, 75},    {100, 100, 200, 100, FALSE, 100, 50},
      {100, 100, 100, 200, FALSE, 50, 100}, {64, 48, 640, 480, FALSE, 64, 48},
      {10, 10, 1000, 1, FALSE, 10, 1},      {10, 10, 1, 1000, FALSE, 1, 10},
      {30, 20, 31, 20, FALSE, 30, 19},      {0, 10, 5, 5, FALSE, 0, 0},
      {10, 10, 0, 5, FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " into " + std::to_string(c.boxW) + "x" +
                 std::to_string(c.boxH));
    const SIZE size = FitSizeInBox(c.boxW, c.boxH, c.w, c.h, c.enlarge);
    EXPECT_EQ(size.cx, c.expectW);
    EXPECT_EQ(size.cy, c.expectH);
  }
}

}  // namespace
}  // namespace codec_test
