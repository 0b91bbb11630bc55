// A shot's save path per picture size: the driver's interleaved frame converted to planar, scaled to
// the picture size, encoded with EXIF and written to a closed file; beside libjpeg-turbo alone
// encoding the same planar picture. Prints the ratios.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/ratio_report.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "camera/preview.h"
#include "camera/still_capture.h"

namespace {

// Times everything between a driver frame and a JPEG on disk, and beside it libjpeg-turbo
// compressing the same picture. Both start from one synthetic interleaved frame, which is
// converted to planar and, for sizes below the sensor's, scaled down. The save run repeats that
// preparation in each pass, while the libjpeg-turbo run does it once before its loop, so the ratio
// includes conversion, scaling, EXIF and file writing.
struct Size {
  const char* name;
  int width;
  int height;
};
// Source size of each picture. It equals the largest entry of kSizes, which therefore skips
// scaling.
constexpr Size kSensor{"sensor", 2048, 1536};
constexpr Size kSizes[] = {{"320x240", 320, 240}, {"640x480", 640, 480}, {"1280x960", 1280, 960}, {"2048x1536", 2048, 1536}};

// An interleaved sensor frame: smooth shading with fine detail.
const std::vector<BYTE>& SensorFrame() {
  static const std::vector<BYTE> frame = [] {
    std::vector<BYTE> f(StillFrameBytes(STILL_FORMAT_INTERLEAVED, kSensor.width, kSensor.height));
    // Luma comes first and stays within 68 to 204, so the byte cast does not wrap; the loop after
    // it fills the remaining chroma bytes with 110 to 149.
    for (int y = 0; y < kSensor.height; ++y)
      for (int x = 0; x < kSensor.width; ++x)
        f[static_cast<size_t>(y) * kSensor.width + x] =
            static_cast<BYTE>(128 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + ((x * 7 + y * 13) % 17));
    for (size_t i = static_cast<size_t>(kSensor.width) * kSensor.height; i < f.size(); ++i)
      f[i] = static_cast<BYTE>(110 + (i / 97) % 40);
    return f;
  }();
  return frame;
}

// Converts at full sensor size first and scales afterwards, because the scaler is given planar
// input. A request for the sensor size returns the converted frame directly.
std::vector<BYTE> Picture(const Size& size) {
  std::vector<BYTE> planar(SensorFrame().size());
  CopyInterleavedToPlanar(SensorFrame(), planar, kSensor.width, kSensor.height);
  if (size.width == kSensor.width && size.height == kSensor.height) return planar;
  std::vector<BYTE> scaled(StillFrameBytes(STILL_FORMAT_PLANAR, size.width, size.height));
  ScaleFrame(planar, scaled, kSensor.width, kSensor.height, size.width, size.height, STILL_FORMAT_PLANAR);
  return scaled;
}

void SavePath(benchmark::State& state, size_t index) {
  const Size& size = kSizes[index];
  const ExifSettings settings{.strMake = u"TARSK", .strModel = u"bench", .strArtist = u"", .strExifVersion = u"0220"};
  const SYSTEMTIME st{2009, 1, 6, 31, 14, 5, 9, 0};
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_still.jpg";
  size_t nEncoded = 0;
  for (auto _ : state) {
    std::vector<BYTE> picture = Picture(size);
    // The 256 KiB on top of the raw size leaves room for headers and EXIF, which do not shrink
    // with the picture.
    std::vector<BYTE> out(picture.size() + 256 * 1024);
    JpegPictureInput input;
    input.pFrame = picture.data();
    input.nFrameBytes = picture.size();
    input.nWidth = size.width;
    input.nHeight = size.height;
    input.dwFormat = STILL_FORMAT_PLANAR;
    // The libjpeg-turbo run uses a literal 85; a change of letter here needs the matching number
    // there to keep the comparison fair.
    input.dwQualityBit = JpegQualityBitFromLetter('U');
    if (EncodePictureWithExif(input, settings, st, out.data(), out.size(), &nEncoded) != JPEG_ENCODE_OK) {
      state.SkipWithError("encode failed");
      break;
    }
    // Each pass truncates and rewrites the same file, so only one is left to remove at the end.
    FILE* f = std::fopen(path.c_str(), "wb");
    // Closing belongs to the check and to the timed work: buffered bytes may reach the file only
    // in fclose, so a full disk can show up there.
    if (!f || std::fwrite(out.data(), 1, nEncoded, f) != nEncoded || std::fclose(f) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  // Also runs after a failed pass; removing a file that does not exist is not an error.
  std::filesystem::remove(path);
  state.counters["jpeg_bytes"] = static_cast<double>(nEncoded);
}

void TurboJpeg(benchmark::State& state, size_t index) {
  const Size& size = kSizes[index];
  // Prepared before the loop, so only compression is timed here.
  const std::vector<BYTE> picture = Picture(size);
  tjhandle tj = tjInitCompress();
  std::vector<unsigned char> out(tjBufSize(size.width, size.height, TJSAMP_420));
  const size_t ySize = static_cast<size_t>(size.width) * size.height;
  const unsigned char* planes[3] = {picture.data(), picture.data() + ySize, picture.data() + ySize * 5 / 4};
  unsigned long bytes = 0;
  for (auto _ : state) {
    unsigned char* buffer = out.data();
    // Holds the capacity going in and the JPEG length coming out, so it must be set again for each
    // pass.
    bytes = static_cast<unsigned long>(out.size());
    if (tjCompressFromYUVPlanes(tj, planes, size.width, nullptr, size.height, TJSAMP_420, &buffer, &bytes, 85,
                                TJFLAG_NOREALLOC) != 0)
      state.SkipWithError("libjpeg-turbo failed");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // Without this call the first run to ask for a picture would build the frame during its own
  // setup or timing.
  SensorFrame();  // built once, outside every timing
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    benchmark::RegisterBenchmark((std::string("save/") + kSizes[i].name).c_str(), SavePath, i);
    benchmark::RegisterBenchmark((std::string("libjpeg-turbo/") + kSizes[i].name).c_str(), TurboJpeg, i);
  }
  return bench_support::RunAndPrintRatios(argc, argv, [](const bench_support::RunTimes& times) {
    std::printf("\nsave path time / libjpeg-turbo time\n");
    for (const Size& size : kSizes) {
      if (const auto ratio = times.Ratio(std::string("save/") + size.name, std::string("libjpeg-turbo/") + size.name))
        std::printf("  %-12s %8.2f\n", size.name, *ratio);
    }
  });
}
