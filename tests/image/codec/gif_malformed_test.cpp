// Malformed GIF input: every case raises its error, and nothing reads or writes outside its buffers.
#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "base/string_ids.h"
#include "image/auto_image_decoder.h"
#include "image/codec/codec_support.h"
#include "support/gif_writer.h"
#include "image/gif_decoder.h"
#include "image/memory_stream.h"

namespace codec_test {
namespace {

constexpr DWORD kGif = 38003;

// LZW data from explicit codes and widths (least significant bit first), in one sub-block.
std::vector<uint8_t> RawCodes(int codeSize, std::initializer_list<std::pair<int, int>> codes,
                              bool terminate = true) {
  std::vector<uint8_t> data;
  uint32_t buffer = 0;
  int count = 0;
  for (auto [code, width] : codes) {
    buffer |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.push_back(static_cast<uint8_t>(buffer));
  std::vector<uint8_t> out = {static_cast<uint8_t>(codeSize), static_cast<uint8_t>(data.size())};
  AppendBytes(out, data.begin(), data.end());
  if (terminate) out.push_back(0);
  return out;
}

// A 4 x 4 picture with 4 colours whose frame data are `data` (code-size byte and sub-blocks).
std::vector<uint8_t> WithFrameData(const std::vector<uint8_t>& data, int width = 4, int height = 4) {
  GifLayout desc = SimpleGif(width, height, 4, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0));
  std::vector<uint8_t> bytes = WriteGif(desc);
  const size_t frameData = bytes.size() - 1 - EncodeLzw(desc.frames[0].pixels, 2, LzwOptions{}).size();
  bytes.resize(frameData);
  AppendBytes(bytes, data.begin(), data.end());
  bytes.push_back(0x3B);
  return bytes;
}

std::vector<uint8_t> Valid() {
  return WriteGif(SimpleGif(12, 10, 16, NoisePixels(12, 10, 16, 1)));
}

struct MalformedCase {
  std::string name;
  std::vector<uint8_t> bytes;
  Raised expected;
};

std::vector<MalformedCase> Cases() {
  std::vector<MalformedCase> cases;
  auto withSignature = [](const char* signature) {
    std::vector<uint8_t> bytes = Valid();
    std::copy(signature, signature + 6, bytes.begin());
    return bytes;
  };
  cases.push_back({"Gif89b", withSignature("GIF89b"), Error(IDS_ERR_BAD_IMAGE, kGif, 33, 1)});
  cases.push_back({"Gif88a", withSignature("GIF88a"), Error(IDS_ERR_BAD_IMAGE, kGif, 33, 1)});
  cases.push_back({"NotAGif", withSignature("\x89PNG\r\n"), Error(IDS_ERR_BAD_IMAGE, kGif, 33, 1)});
  {
    std::vector<uint8_t> bytes = Valid();
    bytes[13 + 48] = 0x99;  // the first block after the 16-entry global table
    cases.push_back({"UnknownFirstBlock", bytes, Error(IDS_ERR_BAD_IMAGE, kGif, 33, 31)});
  }
  {
    std::vector<uint8_t> bytes = Valid();
    bytes.resize(13 + 48);
    bytes.push_back(0x3B);
    cases.push_back({"NoFrame", bytes, Error(IDS_ERR_BAD_IMAGE, kGif, 33, 32)});
    bytes.pop_back();
    cases.push_back({"NothingAfterTheTable", bytes, Error(IDS_ERR_BAD_IMAGE, kGif, 33, 32)});
  }
  for (size_t length : {0u, 3u, 6u, 10u, 13u, 40u}) {
    std::vector<uint8_t> bytes = Valid();
    bytes.resize(length);
    // A zero-length block cannot even be opened as a stream (46002, checked elsewhere).
    if (length == 0) continue;
    cases.push_back({"TruncatedAt" + std::to_string(length), bytes, Error(IDS_ERR_BAD_POSITION)});
  }
  {
    std::vector<uint8_t> bytes = Valid();
    bytes.resize(bytes.size() - 20);
    cases.push_back({"TruncatedInFrameData", bytes, Error(IDS_ERR_BAD_POSITION)});
    const size_t descriptor = 13 + 48 + 1;
    bytes.resize(descriptor + 4);
    cases.push_back({"TruncatedInDescriptor", bytes, Error(IDS_ERR_BAD_POSITION)});
  }
  // clear = 4, end = 5; after a clear the first code may only be a literal.
  cases.push_back({"UndefinedCodeAfterClear", WithFrameData(RawCodes(2, {{4, 3}, {6, 3}, {5, 3}})),
                   Error(IDS_ERR_BAD_IMAGE, kGif, 64, 1)});
  // After clear, 1, the next code may be 6 (being defined) but not 7.
  cases.push_back({"CodeBeyondTheOneBeingDefined",
                   WithFrameData(RawCodes(2, {{4, 3}, {1, 3}, {7, 3}, {5, 4}})),
                   Error(IDS_ERR_BAD_IMAGE, kGif, 64, 1)});
  cases.push_back({"ZeroLengthBlockBeforeEndCode", WithFrameData(RawCodes(2, {{4, 3}, {1, 3}, {2, 3}})),
                   Error(IDS_ERR_BAD_POSITION, kGif, 64, 3)});
  cases.push_back({"NoDataAtAll", WithFrameData({2, 0}), Error(IDS_ERR_BAD_POSITION, kGif, 64, 3)});
  cases.push_back(
      {"CodeSizeTwelve", WithFrameData({12, 1, 0, 0}), Error(IDS_ERR_BAD_IMAGE, kGif, 63, 12, 12)});
  {
    // A screen and frame of 65535 x 65535: the picture is refused before anything is decoded.
    std::vector<uint8_t> bytes = WithFrameData(RawCodes(2, {{4, 3}, {1, 3}, {5, 3}}));
    for (size_t at : {6u, 7u, 8u, 9u, 30u, 31u, 32u, 33u}) bytes[at] = 0xFF;
    cases.push_back({"AbsurdSize", bytes, Error(IDS_ERR_NO_MEMORY, 30001, 146, 5)});
  }
  {
    // Twenty frames of 4096 x 1024 with next to no data: together beyond what one decode may take.
    GifLayout desc = SimpleGif(4096, 1024, 4, {});
    std::vector<uint8_t> bytes = WriteGif(GifLayout{desc.signature, 4096, 1024, desc.globalTable});
    bytes.pop_back();
    const std::vector<uint8_t> data = RawCodes(2, {{4, 3}, {1, 3}, {5, 3}});
    for (int i = 0; i < 20; ++i) {
      AppendBytes(bytes, {0x2C, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x04, 0});
      AppendBytes(bytes, data.begin(), data.end());
    }
    bytes.push_back(0x3B);
    cases.push_back({"ManyLargeFrames", bytes, Error(IDS_ERR_NO_MEMORY, 30001, 146, 5)});
  }
  return cases;
}

TEST(GifMalformed, EveryFaultRaisesItsError) {
  for (const MalformedCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so that a read past the end is caught by the address sanitizer.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    const std::vector<uint8_t> bytes(exact.get(), exact.get() + c.bytes.size());
    Raised raised;
    EXPECT_FALSE(DecodeWithCodec(bytes, &raised));
    EXPECT_EQ(raised, c.expected);
  }
}

TEST(GifMalformed, AbsurdFrameFitsIntoASmallBoxWithoutLargeAllocations) {
  // A 65535 x 65535 frame with a few pixels of data: fitted into 64 x 64 only one line buffer of
  // the frame's width is needed; the data end early, which is no error.
  std::vector<uint8_t> bytes = WithFrameData(RawCodes(2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}}));
  for (size_t at : {6u, 7u, 8u, 9u, 30u, 31u, 32u, 33u}) bytes[at] = 0xFF;
  CMemoryStream stream;
  CGifDecoder decoder;
  CDibImage picture;
  const Raised raised = CatchRaise([&] {
    stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
    decoder.DecodeToFit(&stream, &picture, 64, 64);
  });
  ASSERT_EQ(raised, Raised{});
  EXPECT_EQ(picture.Width(), 64);
  EXPECT_EQ(picture.Height(), 64);
  EXPECT_EQ(picture.Pixels()[0], 1);
}

TEST(GifMalformed, RaisesWithoutAnErrorFrameReturnFalseAndStopThere) {
  // No frame on the thread: each raise comes back, and the primitive that raised must report it
  // and stop instead of going on with what failed.
  ASSERT_EQ(GetCurrentErrorFrame(), nullptr);
  for (const MalformedCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    CMemoryStream stream;
    CGifDecoder decoder;
    ASSERT_TRUE(stream.Open(c.bytes.data(), static_cast<DWORD>(c.bytes.size())));
    ImageInfo info;
    bool ok = decoder.ReadHeader(&stream, &info);
    for (LONG i = 0; ok && i < info.nFrameCount; ++i) {
      FrameInfo frame;
      std::vector<BYTE> pixels(64 * 64);
      ok = decoder.ReadFrameHeader(&stream, &frame, i);
      if (!ok) break;
      frame.rcTarget = frame.rcFrame;
      frame.pDestPixels = pixels.data();
      frame.nDestWidth = 64;
      frame.nDestHeight = 64;
      ok = decoder.DecodeFrame(&stream, &frame, i, 0);
    }
    // The absurd size is refused only when its picture is made.
    if (c.name != "AbsurdSize" && c.name != "ManyLargeFrames") {
      EXPECT_FALSE(ok);
    }

    // The template operations reset their output.
    CImageSet set;
    set.m_nWidth = 5;
    ImageFrameList frames;
    EXPECT_FALSE(decoder.DecodeFrames(&stream, &set, &frames, 100));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(set.m_nWidth, 0) << "the image set is reset";
  }
}

TEST(GifMalformed, DestinationFaults) {
  const std::vector<uint8_t> bytes = Valid();
  CMemoryStream stream;
  CGifDecoder decoder;
  ImageInfo info;
  ASSERT_EQ(CatchRaise([&] {
              stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
              decoder.ReadHeader(&stream, &info);
            }),
            Raised{});
  auto decode = [&](FrameInfo frame, LONG index = 0) {
    return CatchRaise([&] {
      decoder.ReadFrameHeader(&stream, &frame, index);
      frame.rcTarget = frame.rcFrame;
      decoder.DecodeFrame(&stream, &frame, index, 0);
    });
  };
  FrameInfo empty;  // no destination: nothing to produce
  EXPECT_EQ(decode(empty), Raised{});
  FrameInfo noPixels;
  noPixels.nDestWidth = 4;
  noPixels.nDestHeight = 4;
  EXPECT_EQ(decode(noPixels), Error(IDS_ERR_BAD_ARGUMENT, kGif, 63, 3));
  EXPECT_EQ(decode(empty, 1), Error(IDS_ERR_BAD_POSITION, kGif, 63, 2, 1));
  EXPECT_EQ(decode(empty, -1), Error(IDS_ERR_BAD_POSITION, kGif, 63, 2, 0xFFFFFFFFu));
}

TEST(GifMalformed, ShortStreamsAreSniffedFromTheBytesThereAre) {
  struct Short {
    std::vector<uint8_t> bytes;
    ImageFormat expected;
  };
  const Short cases[] = {
      {{0x42}, IMAGE_FORMAT_UNKNOWN},
      {{0x42, 0x4D}, IMAGE_FORMAT_BMP},
      {{0x47, 0x49, 0x46}, IMAGE_FORMAT_UNKNOWN},
      {{0x47, 0x49, 0x46, 0x38}, IMAGE_FORMAT_GIF},
      {{0xFF, 0xD8}, IMAGE_FORMAT_UNKNOWN},
      {{0xFF, 0xD8, 0xFF}, IMAGE_FORMAT_JPEG},
      {{0x0A, 0x05}, IMAGE_FORMAT_UNKNOWN},
      {{0xC5, 0xD0, 0xD3, 0xC6, 1}, IMAGE_FORMAT_UNKNOWN},
      {{0x00}, IMAGE_FORMAT_UNKNOWN},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    CMemoryStream stream;
    ASSERT_TRUE(stream.Open(exact.get(), static_cast<DWORD>(c.bytes.size())));
    EXPECT_EQ(SniffImageFormat(&stream), c.expected);
  }
}

}  // namespace
}  // namespace codec_test
