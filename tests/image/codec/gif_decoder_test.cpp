// CGifDecoder: the file scan, the picture and frame headers, and the LZW corner cases.
#include <gtest/gtest.h>

#include "base/string_ids.h"
#include "image/codec/codec_support.h"
#include "support/gif_writer.h"
#include "image/gif_decoder.h"
#include "image/memory_stream.h"

namespace codec_test {
namespace {

// Checks what the decoder reports for GIF bytes built in memory: first the picture and frame
// records, then the pixels left when the LZW data end early. The fixture hands bytes, stream and
// decoder from Scan to Frame, and Scan has to run first because ReadHeader finds the frames that
// ReadFrameHeader then describes by index. The LZW tests need no fixture: they write a complete
// GIF, swap the frame's data for shorter ones and compare the decoded pixels with rows worked out
// separately.
class GifHeaders : public ::testing::Test {
 protected:
  // Opens the stream over bytes and reads the picture header.
  void Scan(std::vector<uint8_t> bytes) {
    // The vector moves into the fixture before Open takes its address, so the block stays in place
    // for later Frame calls on the same stream.
    m_bytes = std::move(bytes);
    m_stream.Open(m_bytes.data(), static_cast<DWORD>(m_bytes.size()));
    m_raised = CatchRaise([&] { m_decoder.ReadHeader(&m_stream, &m_info); });
  }
  FrameInfo Frame(LONG index) {
    FrameInfo info;
    const Raised raised = CatchRaise([&] { m_decoder.ReadFrameHeader(&m_stream, &info, index); });
    EXPECT_EQ(raised, Raised{});
    return info;
  }

  std::vector<uint8_t> m_bytes;
  CMemoryStream m_stream;
  CGifDecoder m_decoder;
  ImageInfo m_info;
  Raised m_raised;
};

TEST_F(GifHeaders, PictureHeaderDescribesScreenFramesAndGlobalTable) {
  GifLayout desc = SimpleGif(33, 21, 16, StripePixels(33, 21, 16));
  desc.background = 5;
  desc.frames.push_back(desc.frames[0]);
  desc.frames.push_back(desc.frames[0]);
  Scan(WriteGif(desc));
  ASSERT_EQ(m_raised, Raised{});
  EXPECT_EQ(m_info.dwFormat, IMAGE_FORMAT_GIF);
  EXPECT_EQ(m_info.nWidth, 33);
  EXPECT_EQ(m_info.nHeight, 21);
  EXPECT_EQ(m_info.nBitsPerPixel, 8);
  EXPECT_EQ(m_info.nFrameCount, 3);
  EXPECT_EQ(m_info.nCount, 1);
  EXPECT_EQ(m_info.bExtendedColors, 0);
  const Rgb bg = desc.globalTable[5];
  // COLORREF keeps red in the low byte: red 1, green 2, blue 3 give 1 + 512 + 196608 = 0x030201.
  EXPECT_EQ(m_info.crBackground, static_cast<COLORREF>(bg.r + bg.g * 256 + bg.b * 65536));
  EXPECT_EQ(m_info.palette.palVersion, 0x30);
  ASSERT_EQ(m_info.palette.palNumEntries, 16);
  EXPECT_EQ(m_info.palette.palPalEntry[9].peGreen, desc.globalTable[9].g);
}

TEST_F(GifHeaders, BackgroundIsWhiteWithoutAGlobalEntryForIt) {
  GifLayout desc = SimpleGif(4, 4, 4, StripePixels(4, 4, 4));
  desc.background = 4;  // beyond the 4 entries
  Scan(WriteGif(desc));
  EXPECT_EQ(m_info.crBackground, 0xFFFFFFu);
  desc.globalTable.clear();
  // With the global table gone the frame needs one of its own; the checks below show that it
  // supplies neither the background colour nor the picture's palette.
  desc.frames[0].localTable = RampTable(4);
  // Index 0 would exist in any table, so white now comes from the missing table and not from the
  // range of the index.
  desc.background = 0;
  Scan(WriteGif(desc));
  EXPECT_EQ(m_info.crBackground, 0xFFFFFFu);
  EXPECT_EQ(m_info.palette.palNumEntries, 0);
}

TEST_F(GifHeaders, ControlExtensionFieldsAndDefaults) {
  GifLayout desc = SimpleGif(8, 8, 8, StripePixels(8, 8, 8));
  FrameLayout plain = desc.frames[0];
  // The two bytes of 0x1234 differ, so a delay read in the wrong byte order would come out as
  // 0x3412.
  desc.frames[0].control = ControlExtension{2, true, 0x1234, 6};
  FrameLayout opaque = plain;
  opaque.control = ControlExtension{7, false, 3, -1};
  // A control extension applies to the next image whatever other extensions stand between them:
  // a comment, or the loop count of an animation.
  FrameLayout commented = plain;
  // Control bytes by hand: flags 0x07 are disposal 1 (bits 2 to 4), user input (bit 1) and a
  // transparent index (bit 0); 50, 0 is the delay, low byte first, and 2 the index.
  commented.extensionsBefore = {{0x21, 0xF9, 0x04, 0x07, 50, 0, 2, 0}, CommentExtension("after the control")};
  FrameLayout looped = plain;
  looped.extensionsBefore = {{0x21, 0xF9, 0x04, 0x07, 50, 0, 2, 0},
                             {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01,
                              0x00, 0x00, 0x00}};
  // Of two control extensions before one image the later one counts.
  FrameLayout twice = plain;
  // The first extension has delay 9 and no flags; had it won, the frame would report 9, 0, 0 and
  // -1 instead of 50, 1, 1 and 2.
  twice.extensionsBefore = {{0x21, 0xF9, 0x04, 0x00, 9, 0, 0, 0}, {0x21, 0xF9, 0x04, 0x07, 50, 0, 2, 0}};
  desc.frames = {desc.frames[0], opaque, plain, commented, looped, twice};
  const std::vector<uint8_t> bytes = WriteGif(desc);
  Scan(bytes);
  ASSERT_EQ(m_raised, Raised{});
  ASSERT_EQ(m_info.nFrameCount, 6);

  const FrameInfo a = Frame(0);
  EXPECT_EQ(a.nDelay, 0x1234);
  EXPECT_EQ(a.nDisposal, 2);
  EXPECT_EQ(a.bUserInput, 1);
  EXPECT_EQ(a.nTransparent, 6);
  EXPECT_EQ(a.nBytesPerPixel, 1);
  EXPECT_EQ(a.bWantsMask, 0);
  const FrameInfo b = Frame(1);
  EXPECT_EQ(b.nDelay, 3);
  EXPECT_EQ(b.nDisposal, 7);
  EXPECT_EQ(b.bUserInput, 0);
  EXPECT_EQ(b.nTransparent, -1);
  // No control extension precedes this image, so the defaults apply, delay 100 among them; the 3
  // and 7 of the frame before it must not carry over.
  const FrameInfo c = Frame(2);
  EXPECT_EQ(c.nDelay, 100);
  EXPECT_EQ(c.nDisposal, 0);
  EXPECT_EQ(c.bUserInput, 0);
  EXPECT_EQ(c.nTransparent, -1);
  for (LONG i : {3, 4, 5}) {
    SCOPED_TRACE(i);
    const FrameInfo d = Frame(i);
    EXPECT_EQ(d.nDelay, 50);
    EXPECT_EQ(d.nDisposal, 1);
    EXPECT_EQ(d.bUserInput, 1);
    EXPECT_EQ(d.nTransparent, 2);
  }
}

TEST_F(GifHeaders, FrameRectangleInterlaceAndPalette) {
  GifLayout desc;
  desc.width = 64;
  desc.height = 48;
  desc.globalTable = RampTable(4);
  FrameLayout local;
  local.left = 10;
  local.top = 20;
  local.width = 30;
  local.height = 7;
  local.interlaced = true;
  local.localTable = RampTable(128, 5);
  local.pixels = NoisePixels(30, 7, 128, 1);
  FrameLayout global = local;
  global.localTable.clear();
  global.interlaced = false;
  global.pixels = NoisePixels(30, 7, 4, 2);
  desc.frames = {local, global};
  Scan(WriteGif(desc));
  ASSERT_EQ(m_raised, Raised{});

  ImagePalette palette;
  FrameInfo info;
  // The palette goes to the caller's own storage through this pointer. Frame gives no way to set
  // it, hence the direct calls here.
  info.pDestPalette = &palette;
  ASSERT_EQ(CatchRaise([&] { m_decoder.ReadFrameHeader(&m_stream, &info, 0); }), Raised{});
  EXPECT_EQ(info.rcFrame.left, 10);
  EXPECT_EQ(info.rcFrame.top, 20);
  // Right and bottom are exclusive: 10 + 30 = 40 and 20 + 7 = 27.
  EXPECT_EQ(info.rcFrame.right, 40);
  EXPECT_EQ(info.rcFrame.bottom, 27);
  EXPECT_EQ(info.bInterlaced, 1);
  EXPECT_EQ(palette.palVersion, 0x30);
  ASSERT_EQ(palette.palNumEntries, 128);
  EXPECT_EQ(palette.palPalEntry[127].peBlue, desc.frames[0].localTable[127].b);

  // The same record and palette are used again, so values left by frame 0 would show: the flag has
  // to fall from 1 to 0 and the count from 128 to 4.
  ASSERT_EQ(CatchRaise([&] { m_decoder.ReadFrameHeader(&m_stream, &info, 1); }), Raised{});
  EXPECT_EQ(info.bInterlaced, 0);
  ASSERT_EQ(palette.palNumEntries, 4);
  EXPECT_EQ(palette.palPalEntry[3].peRed, desc.globalTable[3].r);
}

TEST_F(GifHeaders, IndexOutsideTheFramesLeavesTheRecordAsItWas) {
  Scan(WriteGif(SimpleGif(5, 5, 2, StripePixels(5, 5, 2))));
  for (LONG index : {1, 2, -1}) {
    SCOPED_TRACE(index);
    FrameInfo info;
    // Marks that the one frame would not produce by itself; since the call does not raise, an
    // untouched record is what shows that nothing was read.
    info.nDelay = 77;
    info.rcFrame = RECT{1, 2, 3, 4};
    info.nTransparent = 9;
    ASSERT_EQ(CatchRaise([&] { m_decoder.ReadFrameHeader(&m_stream, &info, index); }), Raised{});
    EXPECT_EQ(info.nDelay, 77);
    EXPECT_EQ(info.rcFrame.right, 3);
    EXPECT_EQ(info.nTransparent, 9);
  }
}

TEST_F(GifHeaders, ScanKeepsFramesBeforeGarbageOrTruncation) {
  GifLayout desc = SimpleGif(30, 20, 16, NoisePixels(30, 20, 16, 4));
  desc.frames.push_back(desc.frames[0]);
  std::vector<uint8_t> bytes = WriteGif(desc);
  bytes.pop_back();  // the trailer
  std::vector<uint8_t> garbage = bytes;
  // 0x99 starts no GIF block, and the scan has to end there: the 0x2C after it would otherwise
  // count as a third frame.
  AppendBytes(garbage, {0x99, 0x2C, 0x00, 0x01});
  Scan(garbage);
  ASSERT_EQ(m_raised, Raised{});
  EXPECT_EQ(m_info.nFrameCount, 2);

  // Cut inside the last frame's data: the frame still counts.
  bytes.resize(bytes.size() - 40);
  Scan(bytes);
  ASSERT_EQ(m_raised, Raised{});
  EXPECT_EQ(m_info.nFrameCount, 2);
  // Cut right after the last frame's 0x2C.
  const size_t lastFrame = std::find(bytes.rbegin(), bytes.rend(), 0x2C).base() - bytes.begin();
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(lastFrame));
  while (cut.back() != 0x2C) cut.pop_back();
  Scan(cut);
  ASSERT_EQ(m_raised, Raised{});
  EXPECT_EQ(m_info.nFrameCount, 2);
}

TEST_F(GifHeaders, EndDecodeForgetsTheFile) {
  Scan(WriteGif(SimpleGif(5, 5, 2, StripePixels(5, 5, 2))));
  EXPECT_EQ(m_decoder.FrameCount(), 1);
  m_decoder.EndDecode();
  EXPECT_EQ(m_decoder.FrameCount(), 0);
  FrameInfo info;
  info.nDelay = 5;
  // Index 0 was valid before EndDecode. Now it lies outside the frames, so the call neither raises
  // nor fills the record.
  ASSERT_EQ(CatchRaise([&] { m_decoder.ReadFrameHeader(&m_stream, &info, 0); }), Raised{});
  EXPECT_EQ(info.nDelay, 5);
}

TEST(GifLzw, EarlyEndCodeLeavesTheRestAsTheLineBufferHeldIt) {
  // 6 x 3 frame whose data end after 8 pixels: row 1 keeps pixels 0 and 1, the rest is row 0's.
  GifLayout desc = SimpleGif(6, 3, 4, {});
  const std::vector<uint8_t> pixels = {1, 2, 3, 1, 2, 3, 0, 0};
  desc.frames[0].pixels = std::vector<uint8_t>(18, 0);
  std::vector<uint8_t> bytes = WriteGif(desc);
  // Replace the frame's data by data of 8 pixels.
  const std::vector<uint8_t> data = EncodeLzw(pixels, 2, LzwOptions{});
  // The frame's data sit at the end with only the trailer byte behind them, so their start is the
  // file size less 1 less the encoded length. That holds as long as this call encodes as WriteGif
  // does: same pixels, code size 2, default options.
  const size_t dataStart = bytes.size() - 1 - EncodeLzw(desc.frames[0].pixels, 2, LzwOptions{}).size();
  bytes.resize(dataStart);
  AppendBytes(bytes, data.begin(), data.end());
  bytes.push_back(0x3B);
  const auto decoded = DecodeWithCodec(bytes);
  ASSERT_TRUE(decoded);
  // Row 0 is 1 2 3 1 2 3. Row 1 takes the two zeros and keeps 3 1 2 3 in columns 2 to 5; row 2
  // gets no pixel and repeats row 1.
  const std::vector<uint8_t> expected = {1, 2, 3, 1, 2, 3, 0, 0, 3, 1, 2, 3, 0, 0, 3, 1, 2, 3};
  EXPECT_EQ(decoded->frames[0].pixels, expected);
}

// A W x H frame of 4 colours whose data are those of the first `count` pixels of `stream` (in the
// order they are decoded).
std::vector<uint8_t> FrameWithDataOf(int width, int height, bool interlaced,
                                     const std::vector<uint8_t>& stream, size_t count,
                                     LzwOptions options = {}) {
  GifLayout desc = SimpleGif(width, height, 4, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0));
  // All pixels are zero, so their row order does not change the encoded length, and the cut below
  // fits interlaced frames too.
  desc.frames[0].interlaced = interlaced;
  std::vector<uint8_t> bytes = WriteGif(desc);
  bytes.resize(bytes.size() - 1 - EncodeLzw(desc.frames[0].pixels, 2, LzwOptions{}).size());
  const std::vector<uint8_t> head(stream.begin(), stream.begin() + static_cast<long>(count));
  const std::vector<uint8_t> data = EncodeLzw(head, 2, options);
  AppendBytes(bytes, data.begin(), data.end());
  bytes.push_back(0x3B);
  return bytes;
}

TEST(GifLzw, EarlyEndCodeInWideAndTallFrames) {
  // Rows are decoded several at a time: wherever the end code comes (a row's start or middle, the
  // first row decoded together with others, a row decoded alone), the rest of its row is the row
  // decoded before it, and every later row is that row.
  struct Case {
    int width;
    int height;
    bool interlaced;
    size_t count;  // pixels before the end code
  };
  // In 1000 x 10, 4007 pixels end the data 7 pixels into row 4. Interlaced, 64 x 70 has 9 rows in
  // its first pass (0, 8, ... 64), so 64 * 9 + 1 stops one pixel into the second pass, at row 4.
  const Case cases[] = {
      {1000, 10, false, 4 * 1000 + 7}, {1000, 10, false, 4 * 1000}, {1000, 10, false, 9 * 1000 + 999},
      {5000, 3, false, 5000 + 12},     {5000, 3, false, 5000},      {64, 70, false, 64 * 64 + 5},
      {64, 70, false, 64 * 3 + 10},    {64, 70, true, 64 * 64 + 5}, {64, 70, true, 64 * 9 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.interlaced ? " interlaced" : "")
                                    << ", end after " << c.count);
    const size_t width = static_cast<size_t>(c.width);
    const std::vector<uint8_t> stream = NoisePixels(c.width, c.height, 4, 5);
    // Rows in decoding order as one line buffer holds them.
    std::vector<uint8_t> line(width, 0);
    std::vector<uint8_t> decoded;
    for (size_t at = 0; at < stream.size(); at += width) {
      for (size_t i = 0; i < width; ++i) {
        // Past the end code the line is left alone: after 4007 pixels of width 1000, columns 7 to
        // 999 still hold row 3, and rows 5 to 9 then copy row 4.
        if (at + i < c.count) line[i] = stream[at + i];
      }
      AppendBytes(decoded, line.begin(), line.end());
    }
    std::vector<uint8_t> expected(decoded.size());
    size_t next = 0;
    for (int pass = 0; pass < (c.interlaced ? 4 : 1); ++pass) {
      static constexpr int kStart[4] = {0, 4, 2, 1};
      // For 70 rows the passes hold 9, 9, 17 and 35 rows, together each row once.
      static constexpr int kStep[4] = {8, 8, 4, 2};
      for (int row = c.interlaced ? kStart[pass] : 0; row < c.height; row += c.interlaced ? kStep[pass] : 1) {
        std::copy_n(decoded.begin() + static_cast<long>(next), width,
                    expected.begin() + static_cast<long>(row * width));
        next += width;
      }
    }
    const auto result = DecodeWithCodec(FrameWithDataOf(c.width, c.height, c.interlaced, stream, c.count));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->frames[0].pixels, expected);
  }
}

TEST(GifLzw, RowsBelowTheClipAreNotDecoded) {
  // The data run out after 10 of 70 rows: a clip of the first 5 rows decodes, the whole frame does not.
  const std::vector<uint8_t> stream = NoisePixels(64, 70, 4, 6);
  LzwOptions options;
  // Without an end code the data simply run out, which raises once a row past the tenth is needed;
  // an end code would have the remaining rows filled instead.
  options.endCode = false;
  const std::vector<uint8_t> bytes = FrameWithDataOf(64, 70, false, stream, 64 * 10, options);
  CMemoryStream memory;
  CGifDecoder decoder;
  CImageSet set;
  ImageFrameList frames;
  const RECT clip = {0, 0, 64, 5};
  ASSERT_EQ(CatchRaise([&] {
              memory.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
              decoder.DecodeFramesToSize(&memory, &set, &frames, nullptr, &clip);
            }),
            Raised{});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(PicturePixels(frames[0]->m_dibPicture),
            std::vector<uint8_t>(stream.begin(), stream.begin() + 64 * 5));
  frames.clear();
  EXPECT_EQ(CatchRaise([&] { decoder.DecodeFramesToSize(&memory, &set, &frames, nullptr, nullptr); }),
            Error(IDS_ERR_BAD_POSITION, 38003, 64, 3));
}

}  // namespace
}  // namespace codec_test
