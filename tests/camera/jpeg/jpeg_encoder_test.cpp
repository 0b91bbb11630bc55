// CJpegEncoder over the encoder library: settings and call checks, single shot against streaming,
// each input type decoded back by libjpeg-turbo.
#include "camera/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "jpeg_test_support.h"
#include "support/temp_device.h"
#include "platform/camera_driver.h"

using namespace jpeg_test;

namespace {

// Returns settings that Configure accepts, single-shot unless streaming is passed, so a test
// changes only the field it is about. The nine fields at four bytes each give the record size of
// 36, and a different size is refused. With bOption 0 the value of nMode is not checked.
JpegEncodeSettings Settings(DWORD w, DWORD h, DWORD type = JPEG_INPUT_YUV420_PLANAR, DWORD streaming = 0) {
  return JpegEncodeSettings{.cbSize = 36,
                            .nWidth = w,
                            .nHeight = h,
                            .dwInputType = type,
                            .dwQuality = JPEG_QUALITY_FINE,
                            .nSampling = 1,
                            .bOption = 0,
                            .nMode = JPEG_MODE_PICTURE,
                            .bStreaming = streaming};
}

// Runs one single-shot encode and returns just the stream. It uses EXPECT because the ASSERT
// macros cannot be used in a function that returns a value. A failed encode sets the count to 0,
// so the caller then gets an empty vector.
std::vector<uint8_t> EncodeSingle(CJpegEncoder& enc, const std::vector<uint8_t>& frame,
                                  DWORD space = 1 << 20) {
  std::vector<uint8_t> out(space);
  // Carries the room in and the number of bytes written out, which is why the vector can be cut to
  // n afterwards.
  DWORD n = space;
  EXPECT_EQ(enc.EncodeOnce(frame.data(), frame.size(), out.data(), &n), JPEG_OK);
  out.resize(n);
  return out;
}

}  // namespace

// Traces of refused encodes go to a fresh device of the test's own.
class JpegEncoderTest : public ::testing::Test {
 protected:
  TempDevice m_device;
};

TEST_F(JpegEncoderTest, ConfigureRefusesBadSettings) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(JpegEncodeSettings&);
    int expected;
  };
  // Each entry spoils otherwise good settings in one respect, so the returned code can only come
  // from that change. The last two pass the encoder's own checks and are turned down by the
  // library, hence JPEG_E_ENCODE: input type 2 is a single valid bit, unlike 0 or 3.
  const Case cases[] = {
      {"record size", [](JpegEncodeSettings& s) { s.cbSize = 40; }, JPEG_E_BAD_CALL},
      {"width 0", [](JpegEncodeSettings& s) { s.nWidth = 0; }, JPEG_E_SIZE},
      {"height 0", [](JpegEncodeSettings& s) { s.nHeight = 0; }, JPEG_E_SIZE},
      {"no input type", [](JpegEncodeSettings& s) { s.dwInputType = 0; }, JPEG_E_INPUT_TYPE},
      {"two input types", [](JpegEncodeSettings& s) { s.dwInputType = 3; }, JPEG_E_INPUT_TYPE},
      {"mode 3 with the option", [](JpegEncodeSettings& s) { s.bOption = 1, s.nMode = 3; },
       JPEG_E_INPUT_TYPE},
      {"quality bit 16", [](JpegEncodeSettings& s) { s.dwQuality = 16; }, JPEG_E_QUALITY},
      {"sampling 3", [](JpegEncodeSettings& s) { s.nSampling = 3; }, JPEG_E_SAMPLING},
      // The library offers the three input types of the camera's frames only, at even sizes.
      {"input type the library lacks", [](JpegEncodeSettings& s) { s.dwInputType = 2; }, JPEG_E_ENCODE},
      {"odd planar width", [](JpegEncodeSettings& s) { s.nWidth = 63; }, JPEG_E_ENCODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings and encoder are new for each case, so nothing accepted or refused earlier can
    // influence the result.
    JpegEncodeSettings s = Settings(64, 48);
    c.change(s);
    CJpegEncoder enc;
    // A non-zero start value shows that a refused Configure stores 0 and does not just leave the
    // variable alone.
    DWORD nMin = 123;
    EXPECT_EQ(enc.Configure(s, &nMin), c.expected);
    EXPECT_FALSE(enc.IsConfigured());
    EXPECT_EQ(nMin, 0u);
  }
  // A mode other than 1 or 2 is fine without the option.
  JpegEncodeSettings s = Settings(64, 48);
  s.nMode = 7;
  CJpegEncoder enc;
  EXPECT_EQ(enc.Configure(s, nullptr), JPEG_OK);
}

// Takes one encoder through three states: not configured, configured for single shot, then
// configured for streaming. The order matters, as each block relies on the state the previous one
// left.
TEST_F(JpegEncoderTest, CallsAreChecked) {
  const auto frame = PlanarFrame(128, 96);
  std::vector<uint8_t> out(1 << 16);
  CJpegEncoder enc;
  DWORD n = static_cast<DWORD>(out.size());
  EXPECT_EQ(enc.EncodeOnce(frame.data(), frame.size(), out.data(), &n), JPEG_E_NOT_CONFIGURED);
  EXPECT_EQ(enc.BeginStream(), JPEG_E_NOT_CONFIGURED);

  DWORD nMin = 0;
  ASSERT_EQ(enc.Configure(Settings(128, 96), &nMin), JPEG_OK);
  // The table below uses nMin - 1, which would wrap round to 4294967295 if the minimum were 0 and
  // so would no longer be too small.
  ASSERT_GT(nMin, 0u);
  struct Case {
    const char* name;
    const uint8_t* input;
    size_t inputBytes;
    uint8_t* output;
    DWORD space;
    int expected;
  };
  // Planar 4:2:0 takes one and a half bytes per pixel, so 128 x 96 needs 18432 bytes and the short
  // input offers 18431. The two output cases lie on either side of the minimum: nMin - 1 is
  // refused beforehand, while nMin passes that check and fails during encoding.
  const Case cases[] = {
      {"no input", nullptr, frame.size(), out.data(), 60000, JPEG_E_NO_BUFFER},
      {"no output", frame.data(), frame.size(), nullptr, 60000, JPEG_E_NO_BUFFER},
      {"input one byte short", frame.data(), frame.size() - 1, out.data(), 60000, JPEG_E_INPUT_TOO_SHORT},
      {"output below the minimum", frame.data(), frame.size(), out.data(), nMin - 1, JPEG_E_OUTPUT_TOO_SMALL},
      // Above the minimum but too small for the whole picture: the library's failure.
      {"output too small for the stream", frame.data(), frame.size(), out.data(), nMin, JPEG_E_ENCODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call overwrites this variable, so every case gets its own copy of the room.
    DWORD bytes = c.space;
    EXPECT_EQ(enc.EncodeOnce(c.input, c.inputBytes, c.output, &bytes), c.expected);
    EXPECT_EQ(bytes, 0u);
  }
  // Streaming calls do not fit a single-shot configuration, and the other way round.
  EXPECT_EQ(enc.BeginStream(), JPEG_E_BAD_CALL);
  // Failed calls leave 0 in n. Without restoring the full size before each call, the room would be
  // wrong as well and the expected code would no longer point to the mode alone.
  n = static_cast<DWORD>(out.size());
  EXPECT_EQ(enc.EncodeChunk(frame.data(), frame.size(), out.data(), &n), JPEG_E_BAD_CALL);
  // The same object takes a second Configure, which replaces the single-shot setup by a streaming
  // one.
  ASSERT_EQ(enc.Configure(Settings(128, 96, JPEG_INPUT_YUV420_PLANAR, 1), &nMin), JPEG_OK);
  n = static_cast<DWORD>(out.size());
  EXPECT_EQ(enc.EncodeOnce(frame.data(), frame.size(), out.data(), &n), JPEG_E_BAD_CALL);
  n = static_cast<DWORD>(out.size());
  EXPECT_EQ(enc.EncodeChunk(frame.data(), frame.size(), out.data(), &n), JPEG_E_BAD_CALL)
      << "chunk before BeginStream";
}

TEST_F(JpegEncoderTest, StreamingGivesTheSingleShotBytesInChunks) {
  const int w = 320;
  const int h = 240;
  const auto frame = PlanarFrame(w, h);
  CJpegEncoder single;
  ASSERT_EQ(single.Configure(Settings(w, h), nullptr), JPEG_OK);
  const auto whole = EncodeSingle(single, frame);
  ASSERT_GT(whole.size(), 2u);

  CJpegEncoder stream;
  DWORD nMin = 0;
  ASSERT_EQ(stream.Configure(Settings(w, h, JPEG_INPUT_YUV420_PLANAR, 1), &nMin), JPEG_OK);
  // A chunk holds at most nMin bytes, so a picture larger than that needs at least two calls; one
  // of two and a half times nMin needs at least three.
  ASSERT_LT(nMin, whole.size()) << "the picture should take several chunks";
  // The second round shows that after EndStream the same configuration can begin another stream
  // and gives identical bytes.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(stream.BeginStream(), JPEG_OK);
    std::vector<uint8_t> joined;
    std::vector<uint8_t> chunk(nMin);
    int rc = JPEG_MORE_OUTPUT;
    int chunks = 0;
    // Each call gets the whole frame again; only the output is cut into pieces. JPEG_MORE_OUTPUT
    // asks for another call and JPEG_OK marks the last piece, whose bytes still have to be
    // appended.
    while (rc == JPEG_MORE_OUTPUT) {
      // Must be set again on each pass, since the previous call replaced the room by its byte
      // count.
      DWORD n = nMin;
      rc = stream.EncodeChunk(frame.data(), frame.size(), chunk.data(), &n);
      ASSERT_TRUE(rc == JPEG_OK || rc == JPEG_MORE_OUTPUT) << rc;
      ASSERT_LE(n, nMin);
      joined.insert(joined.end(), chunk.begin(), chunk.begin() + n);
      ++chunks;
    }
    stream.EndStream();
    EXPECT_GT(chunks, 1);
    EXPECT_EQ(joined, whole);
  }
}

TEST_F(JpegEncoderTest, AnUnfinishedStreamIsDroppedByEndStream) {
  const auto frame = PlanarFrame(320, 240);
  CJpegEncoder enc;
  DWORD nMin = 0;
  ASSERT_EQ(enc.Configure(Settings(320, 240, JPEG_INPUT_YUV420_PLANAR, 1), &nMin), JPEG_OK);
  std::vector<uint8_t> chunk(nMin);
  ASSERT_EQ(enc.BeginStream(), JPEG_OK);
  DWORD n = nMin;
  // This has to be JPEG_MORE_OUTPUT, otherwise no unfinished output would be left for EndStream to
  // drop.
  ASSERT_EQ(enc.EncodeChunk(frame.data(), frame.size(), chunk.data(), &n), JPEG_MORE_OUTPUT);
  enc.EndStream();
  // The next stream starts with a start-of-image again, not with the rest of the first one.
  ASSERT_TRUE(enc.IsConfigured());
  ASSERT_EQ(enc.BeginStream(), JPEG_OK);
  n = nMin;
  ASSERT_EQ(enc.EncodeChunk(frame.data(), frame.size(), chunk.data(), &n), JPEG_MORE_OUTPUT);
  EXPECT_EQ(chunk[0], 0xFF);
  EXPECT_EQ(chunk[1], 0xD8);
}

TEST_F(JpegEncoderTest, EveryInputTypeDecodesToItsPicture) {
  struct Case {
    const char* name;
    DWORD type;
    DWORD sampling;
    std::vector<uint8_t> frame;
    // The chroma layout expected in the stream, which follows the sampling setting and not the
    // layout of the input.
    int subsamp;
    Rgb colour;  // what the frame shows
  };
  const int w = 96;
  const int h = 64;
  // The frames are flat, so changing the chroma resolution loses no detail and the channel means
  // can be compared directly. The RGB case uses unequal channels: swapping red 0x20 and blue 0xE0
  // would shift both means by 192, far beyond the tolerance.
  const Case cases[] = {
      {"planar 4:2:0", JPEG_INPUT_YUV420_PLANAR, 1, FlatPlanar(w, h, 81, 90, 240), TJSAMP_420,
       YuvToRgb(81, 90, 240)},
      {"planar 4:2:0 into 4:2:2", JPEG_INPUT_YUV420_PLANAR, 2, FlatPlanar(w, h, 145, 54, 34), TJSAMP_422,
       YuvToRgb(145, 54, 34)},
      {"RGB 8-8-8", JPEG_INPUT_RGB888, 1, RgbFrame(w, h, 0x20, 0x40, 0xE0), TJSAMP_420, {0x20, 0x40, 0xE0}},
      {"packed 4:2:2", JPEG_INPUT_YUV422_PACKED, 2, PackedFrame(w, h, 81, 90, 240), TJSAMP_422,
       YuvToRgb(81, 90, 240)},
      {"packed 4:2:2 into 4:2:0", JPEG_INPUT_YUV422_PACKED, 1, PackedFrame(w, h, 145, 54, 34), TJSAMP_420,
       YuvToRgb(145, 54, 34)},
  };
  constexpr double kColourTolerance = 4.0;  // lossy codec and the colour conversion's rounding
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegEncodeSettings s = Settings(w, h, c.type);
    s.nSampling = c.sampling;
    CJpegEncoder enc;
    ASSERT_EQ(enc.Configure(s, nullptr), JPEG_OK);
    const auto jpeg = EncodeSingle(enc, c.frame);
    // The stream carries no application segment: the program writes its own behind the SOI.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // Markers FF E0 to FF EF open application segments, so a JFIF header from the library would be
    // caught here too.
    EXPECT_FALSE(jpeg[2] == 0xFF && jpeg[3] >= 0xE0 && jpeg[3] <= 0xEF);
    const Decoded d = Decode(jpeg);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.subsamp, c.subsamp);
    EXPECT_NEAR(MeanChannel(d, 0), c.colour.r, kColourTolerance);
    EXPECT_NEAR(MeanChannel(d, 1), c.colour.g, kColourTolerance);
    EXPECT_NEAR(MeanChannel(d, 2), c.colour.b, kColourTolerance);
  }
}

TEST_F(JpegEncoderTest, QualityLettersGiveGrowingSizes) {
  EXPECT_EQ(JpegQualityBitFromLetter('A'), JPEG_QUALITY_BASIC);
  EXPECT_EQ(JpegQualityBitFromLetter('K'), JPEG_QUALITY_NORMAL);
  EXPECT_EQ(JpegQualityBitFromLetter('U'), JPEG_QUALITY_FINE);
  EXPECT_EQ(JpegQualityBitFromLetter('Z'), JPEG_QUALITY_SUPERFINE);
  // A letter outside the four known ones falls back to fine.
  EXPECT_EQ(JpegQualityBitFromLetter('Q'), JPEG_QUALITY_FINE);

  const auto frame = PlanarFrame(320, 240);
  size_t previous = 0;
  for (char letter : {'A', 'K', 'U', 'Z'}) {
    SCOPED_TRACE(letter);
    JpegEncodeSettings s = Settings(320, 240);
    s.dwQuality = JpegQualityBitFromLetter(letter);
    CJpegEncoder enc;
    ASSERT_EQ(enc.Configure(s, nullptr), JPEG_OK);
    const size_t size = EncodeSingle(enc, frame).size();
    // Strict growth also catches two letters that end up with the same quality. The first size
    // only has to exceed 0.
    EXPECT_GT(size, previous);
    previous = size;
  }
}

TEST_F(JpegEncoderTest, FrameFormatsMapToInputTypes) {
  EXPECT_EQ(JpegInputTypeFromFormat(CAMERA_FORMAT_YUV420_PLANAR), JPEG_INPUT_YUV420_PLANAR);
  EXPECT_EQ(JpegInputTypeFromFormat(CAMERA_FORMAT_RGB888), JPEG_INPUT_RGB888);
  EXPECT_EQ(JpegInputTypeFromFormat(CAMERA_FORMAT_YUV422_PACKED), JPEG_INPUT_YUV422_PACKED);
  // 0 means that no input type fits the format, and Configure refuses that value.
  EXPECT_EQ(JpegInputTypeFromFormat(CAMERA_FORMAT_YUV420_INTERLEAVED), 0u);
  EXPECT_EQ(JpegInputTypeFromFormat(CAMERA_FORMAT_RGB565), 0u);
  // Library types 1, 2/7/9, 4, the rest.
  EXPECT_EQ(JpegInputBytes(1, 640, 480), 460800u);
  // 640 x 480 is 307200 pixels, so the sizes below stand for two, two, one and three bytes per
  // pixel. An input type of 0 gives 0 bytes.
  EXPECT_EQ(JpegInputBytes(128, 640, 480), 614400u);
  EXPECT_EQ(JpegInputBytes(64, 640, 480), 614400u);
  EXPECT_EQ(JpegInputBytes(8, 640, 480), 307200u);
  EXPECT_EQ(JpegInputBytes(32, 640, 480), 921600u);
  EXPECT_EQ(JpegInputBytes(0, 640, 480), 0u);
  // The result, 12884508675, does not fit in 32 bits, so the size must be computed in a wider
  // type. The ull suffix does the same for the expected value.
  EXPECT_EQ(JpegInputBytes(32, 65535, 65535), 65535ull * 65535 * 3);
}
