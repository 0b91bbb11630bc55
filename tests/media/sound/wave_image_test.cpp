// ParseWaveImage on good and malformed images: chunks found wherever they stand, sizes bounded by
// the image, formats the output cannot play refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "media/wave_image.h"
#include "wave_test_support.h"

using namespace wave_test;

namespace {

// An image and the verdict expected for it. The image is built by a function when its test runs,
// and the two sizes are read only when the fault is kNone.
struct WaveCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  WaveImageFault fault;
  size_t samplesAt = 0;   // offset of the samples in the image when good
  size_t sampleBytes = 0;
};

// Defined at namespace scope so that the lambdas in the table can use it without capturing it.
const std::vector<uint8_t> kSamples = Ramp(64);

// Keeps the order of the list in the image, which lets a case put chunks in any order. Sizes and
// padding are added here, so a case that needs a wrong one edits the result or the format body.
std::vector<uint8_t> WithChunks(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& list) {
  std::vector<uint8_t> chunks;
  for (const auto& [id, body] : list) Chunk(chunks, id, body);
  return Riff(chunks);
}

// Good offsets add up the parts before the samples: the RIFF header (12), any extra chunk, the
// format chunk (24) and the data header (8). An odd 3-byte "fact" takes 8 + 3 + 1 = 12, giving 56.
// In the partial frame case a stereo 16-bit frame is 4 bytes, so 66 bytes are cut to 64. Cutting
// to 40 leaves half a chunk header and means no data, while cutting to 30 leaves 10 of the 16
// format bytes and means a broken chunk.
const WaveCase kCases[] = {
    {"Canonical", [] { return Pcm16(kSamples); }, WaveImageFault::kNone, 44, 64},
    {"ListBeforeFormat",
     [] { return WithChunks({{"LIST", std::vector<uint8_t>(26, 'x')}, {"fmt ", Fmt(1, 1, 16000, 16)}, {"data", kSamples}}); },
     WaveImageFault::kNone, 12 + 34 + 24 + 8, 64},
    {"OddChunkIsPadded",
     [] { return WithChunks({{"fmt ", Fmt(1, 1, 16000, 16)}, {"fact", std::vector<uint8_t>(3, 1)}, {"data", kSamples}}); },
     WaveImageFault::kNone, 12 + 24 + 12 + 8, 64},
    {"LongerFormatChunk",
     [] { return WithChunks({{"fmt ", Fmt(1, 2, 8000, 8, 2)}, {"data", kSamples}}); }, WaveImageFault::kNone,
     12 + 26 + 8, 64},
    {"PartialFrameDropped",
     [] { return WithChunks({{"fmt ", Fmt(1, 2, 16000, 16)}, {"data", Ramp(66)}}); }, WaveImageFault::kNone,
     44, 64},
    {"Empty", [] { return std::vector<uint8_t>{}; }, WaveImageFault::kNotRiff},
    {"ShorterThanHeader", [] { auto v = Pcm16(kSamples); v.resize(40); return v; }, WaveImageFault::kNoData},
    {"CutInsideFormat", [] { auto v = Pcm16(kSamples); v.resize(30); return v; }, WaveImageFault::kBrokenChunk},
    {"OnlyRiffHeader", [] { auto v = Pcm16(kSamples); v.resize(11); return v; }, WaveImageFault::kNotRiff},
    {"NotWave", [] { auto v = Pcm16(kSamples); v[8] = 'A'; return v; }, WaveImageFault::kNotRiff},
    {"DataPastTheEnd", [] { auto v = Pcm16(kSamples); v.resize(v.size() - 2); return v; }, WaveImageFault::kBrokenChunk},
    {"HugeChunkSize",
     [] { auto v = Pcm16(kSamples); v[16] = v[17] = v[18] = v[19] = 0xFF; return v; }, WaveImageFault::kBrokenChunk},
    {"DataBeforeFormat", [] { return WithChunks({{"data", kSamples}, {"fmt ", Fmt(1, 1, 16000, 16)}}); },
     WaveImageFault::kNoFormat},
    {"ShortFormat", [] { auto f = Fmt(1, 1, 16000, 16); f.resize(14); return WithChunks({{"fmt ", f}, {"data", kSamples}}); },
     WaveImageFault::kNoFormat},
    {"NoData", [] { return WithChunks({{"fmt ", Fmt(1, 1, 16000, 16)}, {"LIST", {1, 2}}}); }, WaveImageFault::kNoData},
    {"EmptyData", [] { return WithChunks({{"fmt ", Fmt(1, 1, 16000, 16)}, {"data", {}}}); }, WaveImageFault::kNoData},
    {"Float", [] { return WithChunks({{"fmt ", Fmt(3, 1, 16000, 32)}, {"data", kSamples}}); }, WaveImageFault::kNotPcm},
    {"TwentyFourBits", [] { return WithChunks({{"fmt ", Fmt(1, 1, 16000, 24)}, {"data", kSamples}}); },
     WaveImageFault::kNotPcm},
    {"SixChannels", [] { return WithChunks({{"fmt ", Fmt(1, 6, 16000, 16)}, {"data", kSamples}}); },
     WaveImageFault::kNotPcm},
    {"WrongBlockAlign",
     [] { auto f = Fmt(1, 2, 16000, 16); f[12] = 3; return WithChunks({{"fmt ", f}, {"data", kSamples}}); },
     WaveImageFault::kNotPcm},
    {"ZeroRate", [] { return WithChunks({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", kSamples}}); }, WaveImageFault::kNotPcm},
};

// Makes failure messages show the case name.
void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class WaveImageCases : public testing::TestWithParam<WaveCase> {};

TEST_P(WaveImageCases, ParsesOrRefuses) {
  const WaveCase& c = GetParam();
  const std::vector<uint8_t> image = c.make();
  WaveImage wave;
  EXPECT_EQ(ParseWaveImage(image, wave), c.fault);
  if (c.fault != WaveImageFault::kNone) {
    // A refused image must leave no samples behind, even when its data chunk was well formed, as
    // in the float case.
    EXPECT_TRUE(wave.samples.empty());
    return;
  }
  ASSERT_EQ(wave.samples.size(), c.sampleBytes);
  // Comparing addresses shows that the samples are a view into the image and not a copy, so the
  // image has to outlive the parsed wave.
  EXPECT_EQ(wave.samples.data(), image.data() + c.samplesAt);
  EXPECT_EQ(wave.format.wFormatTag, WAVE_FORMAT_PCM);
  // Bytes in one frame over all channels: stereo at 16 bits gives 2 * 16 / 8 = 4.
  EXPECT_EQ(wave.format.nBlockAlign, wave.format.nChannels * wave.format.wBitsPerSample / 8);
}

INSTANTIATE_TEST_SUITE_P(Images, WaveImageCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

TEST(WaveImage, FormatFieldsComeFromTheFormatChunk) {
  WaveImage wave;
  // The values differ from those of the usual mono 16 kHz image, so a parser that filled in
  // defaults would fail. The byte rate is 22050 * 2 channels * 1 byte = 44100.
  const auto image = WithChunks({{"LIST", {9, 9}}, {"fmt ", Fmt(1, 2, 22050, 8)}, {"data", kSamples}});
  ASSERT_EQ(ParseWaveImage(image, wave), WaveImageFault::kNone);
  EXPECT_EQ(wave.format.nChannels, 2);
  EXPECT_EQ(wave.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(wave.format.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(wave.format.wBitsPerSample, 8);
}

}  // namespace
