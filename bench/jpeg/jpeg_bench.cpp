// Encoding one planar 4:2:0 frame with the program's wrapper (streaming, as pictures are saved),
// the whole file with EXIF and thumbnail, and libjpeg-turbo alone; prints the time ratios.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "platform/camera_driver.h"

namespace {

// Times three ways of producing a JPEG from the same synthetic planar frame: the chunked encoder,
// the complete picture call with EXIF and thumbnail, and libjpeg-turbo directly. An index into the
// size table selects the frame, which is generated once and shared by all three. The report
// divides the first two times by the third, looking them up by run name, so the name prefixes in
// main and in the report must match.
struct Size {
  const char* name;
  int width;
  int height;
};
constexpr Size kSizes[] = {{"640x480", 640, 480}, {"1280x960", 1280, 960}, {"2048x1536", 2048, 1536}};
// Only the libjpeg-turbo run takes this number; the other two pass JPEG_QUALITY_FINE. The ratios
// compare equal work only while both stand for the same quality.
constexpr int kQuality = 85;  // 'U', the default letter

// A photo-like frame: smooth shading with fine detail.
std::vector<uint8_t> Frame(int w, int h) {
  // One full luma plane plus two quarter-size chroma planes: 640x480 gives 307200 + 76800 + 76800
  // = 460800 bytes.
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
  // Luma stays between 68 and 204 (128 ± 60, plus 0 to 16), so the cast to a byte never wraps.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(128 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + ((x * 7 + y * 13) % 17));
  // Chroma holds each value for 97 bytes and runs from 110 to 149 before starting again, across
  // both planes without a break.
  for (size_t i = static_cast<size_t>(w) * h; i < f.size(); ++i)
    f[i] = static_cast<uint8_t>(110 + (i / 97) % 40);
  return f;
}

// Generates a frame on first request and keeps it. References into a std::map survive later
// insertions, so callers may hold theirs; they ask before their timed loop, which keeps generation
// out of the results.
const std::vector<uint8_t>& FrameFor(size_t index) {
  static std::map<size_t, std::vector<uint8_t>> frames;
  auto it = frames.find(index);
  if (it == frames.end()) it = frames.emplace(index, Frame(kSizes[index].width, kSizes[index].height)).first;
  return it->second;
}

void Wrapper(benchmark::State& state, size_t index) {
  const Size& size = kSizes[index];
  const std::vector<uint8_t>& frame = FrameFor(index);
  std::vector<uint8_t> out(frame.size() * 2);
  const JpegEncodeSettings settings{.cbSize = sizeof(JpegEncodeSettings),
                                    .nWidth = static_cast<DWORD>(size.width),
                                    .nHeight = static_cast<DWORD>(size.height),
                                    .dwInputType = JPEG_INPUT_YUV420_PLANAR,
                                    .dwQuality = JPEG_QUALITY_FINE,
                                    .nSampling = 1,
                                    .bOption = 0,
                                    .nMode = JPEG_MODE_PICTURE,
                                    .bStreaming = 1};
  size_t bytes = 0;
  for (auto _ : state) {
    CJpegEncoder encoder;
    DWORD nMin = 0;
    if (encoder.Configure(settings, &nMin) != JPEG_OK || encoder.BeginStream() != JPEG_OK) {
      state.SkipWithError("configure failed");
      break;
    }
    // Configure reports the chunk size through nMin, so the buffer can be allocated only after it
    // succeeds.
    std::vector<uint8_t> chunk(nMin);
    bytes = 0;
    int rc = JPEG_MORE_OUTPUT;
    while (rc == JPEG_MORE_OUTPUT) {
      // The call overwrites n with the bytes it produced, so the capacity has to be set again
      // before each chunk.
      DWORD n = nMin;
      rc = encoder.EncodeChunk(frame.data(), frame.size(), chunk.data(), &n);
      // Checked before the copy, so an oversized stream ends as an error instead of running past
      // out.
      if (bytes + n > out.size()) rc = JPEG_E_OUTPUT_TOO_SMALL;
      // JPEG_OK does not break here: it marks the last chunk, whose bytes must still be copied
      // before the loop condition ends the loop.
      if (rc != JPEG_OK && rc != JPEG_MORE_OUTPUT) break;
      std::copy(chunk.begin(), chunk.begin() + n, out.begin() + static_cast<long>(bytes));
      bytes += n;
    }
    // Reached after a failed chunk too, since that break leaves only the inner loop.
    encoder.EndStream();
    if (rc != JPEG_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

void File(benchmark::State& state, size_t index) {
  const Size& size = kSizes[index];
  const std::vector<uint8_t>& frame = FrameFor(index);
  const std::vector<uint8_t> thumb = Frame(320, 240);
  std::vector<uint8_t> out(frame.size() * 2);
  ExifSettings settings;
  settings.strMake = u"TARSK";
  settings.strModel = u"Bench";
  settings.strExifVersion = u"0210";
  JpegPictureInput input;
  input.pFrame = frame.data();
  input.nFrameBytes = frame.size();
  input.nWidth = size.width;
  input.nHeight = size.height;
  input.dwFormat = CAMERA_FORMAT_YUV420_PLANAR;
  input.dwQualityBit = JPEG_QUALITY_FINE;
  input.pThumbSrc = thumb.data();
  input.nThumbSrcBytes = thumb.size();
  input.nThumbWidth = 320;
  input.nThumbHeight = 240;
  // SYSTEMTIME has the weekday third, before the day of the month, so 6 means Saturday and 31 is
  // the day.
  const SYSTEMTIME time{2009, 1, 6, 31, 14, 5, 9, 0};
  size_t bytes = 0;
  for (auto _ : state) {
    if (EncodePictureWithExif(input, settings, time, out.data(), out.size(), &bytes) != JPEG_ENCODE_OK)
      state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

void TurboJpeg(benchmark::State& state, size_t index) {
  const Size& size = kSizes[index];
  const std::vector<uint8_t>& frame = FrameFor(index);
  tjhandle tj = tjInitCompress();
  std::vector<uint8_t> out(tjBufSize(size.width, size.height, TJSAMP_420));
  const size_t ySize = static_cast<size_t>(size.width) * size.height;
  // The V plane starts after Y and a quarter of it: for 640x480, U is at 307200 and V at 384000.
  const unsigned char* planes[3] = {frame.data(), frame.data() + ySize, frame.data() + ySize * 5 / 4};
  unsigned long bytes = 0;
  for (auto _ : state) {
    unsigned char* buffer = out.data();
    // The size is capacity on entry and JPEG length on return, so it is reset for each pass.
    // TJFLAG_NOREALLOC forbids growing the buffer, hence the worst-case tjBufSize allocation.
    bytes = static_cast<unsigned long>(out.size());
    if (tjCompressFromYUVPlanes(tj, planes, size.width, nullptr, size.height, TJSAMP_420, &buffer, &bytes,
                                kQuality, TJFLAG_NOREALLOC) != 0)
      state.SkipWithError("libjpeg-turbo failed");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

// Each way's time over libjpeg-turbo's for each frame size.
void PrintRatios(const bench_support::RunTimes& times) {
  std::printf("\ntime / libjpeg-turbo time (1.00: as fast as libjpeg-turbo alone)\n");
  std::printf("  %-12s %10s %10s\n", "frame", "wrapper", "file");
  for (const Size& size : kSizes) {
    const std::string lib = std::string("libjpeg-turbo/") + size.name;
    const auto libTime = times.Time(lib);
    if (!libTime || *libTime <= 0) continue;
    const auto ratio = [&](const char* prefix) {
      // A missing wrapper or file run prints as 0.00, while a missing libjpeg-turbo run drops the
      // whole row.
      return times.Ratio(std::string(prefix) + size.name, lib).value_or(0.0);
    };
    std::printf("  %-12s %10.2f %10.2f\n", size.name, ratio("wrapper/"), ratio("file/"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    benchmark::RegisterBenchmark((std::string("wrapper/") + kSizes[i].name).c_str(), Wrapper, i);
    benchmark::RegisterBenchmark((std::string("file/") + kSizes[i].name).c_str(), File, i);
    benchmark::RegisterBenchmark((std::string("libjpeg-turbo/") + kSizes[i].name).c_str(), TurboJpeg, i);
  }
  return bench_support::RunAndPrintRatios(argc, argv, PrintRatios);
}
