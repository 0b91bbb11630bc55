// A shot's save path per capture size, the way each size really takes it, from the driver's frame to
// the closed file: the driver's encoder for a frame of the picture's size (every size of the
// profile table but 160 x 120), the program's own (frame made planar, EXIF, encoder library) for
// 160 x 120; each written, flushed and renamed as a capture is. Beside a reference doing the same
// work with the libraries alone; runs alternate, the ratio is of their medians.
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/camera_process.h"
#include "bench/support/still_reference.h"
#include "camera/capture_file.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "camera/preview.h"
#include "camera/still_capture.h"
#include "drivers/simcam/still_encoder.h"
#include "support/temp_device.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Size {
  const char* name;
  int width;
  int height;
  bool driver;  // the driver encodes this size
};
constexpr Size kSizes[] = {{"160x120", 160, 120, false},
                           {"320x240", 320, 240, true},
                           {"640x480", 640, 480, true},
                           {"1280x960", 1280, 960, true},
                           {"2048x1536", 2048, 1536, true}};
constexpr int kRuns = 15;
constexpr int kLargeWidth = 1280;

// A frame as the driver hands it out (Y, then V/U pairs): smooth shading with fine detail.
std::vector<BYTE> Frame(int w, int h) {
  std::vector<BYTE> f(StillFrameBytes(STILL_FORMAT_INTERLEAVED, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f[static_cast<size_t>(y) * w + x] =
          static_cast<BYTE>(128 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + ((x * 7 + y * 13) % 17));
  for (size_t i = static_cast<size_t>(w) * h; i < f.size(); ++i) f[i] = static_cast<BYTE>(110 + (i / 97) % 40);
  return f;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// One save the way the shot does it; the encoded file image stays in out for the reference.
bool Save(const Size& size, std::vector<BYTE>& frame, std::vector<uint8_t>& out) {
  if (size.driver) {
    simcam::StillEncodeRequest request;
    request.frame = frame.data();
    request.frameWidth = request.pictureWidth = size.width;
    request.frameHeight = request.pictureHeight = size.height;
    request.quality = 85;
    simcam::StillExifInfo exif;
    exif.largePicture = size.width >= kLargeWidth;
    if (!simcam::encodeStill(request, exif, out)) return false;
  } else {
    // The frame turns planar in place, as the shot's second frame does.
    std::vector<BYTE> scratch(frame.size() / 3);
    if (!InterleavedToPlanar(frame, scratch, size.width, size.height)) return false;
    JpegPictureInput input;
    input.pFrame = frame.data();
    input.nFrameBytes = frame.size();
    input.nWidth = size.width;
    input.nHeight = size.height;
    input.dwFormat = STILL_FORMAT_PLANAR;
    input.dwQualityBit = JpegQualityBitFromLetter('U');
    const ExifSettings settings{.strMake = u"TARSK", .strModel = u"bench", .strArtist = u"", .strExifVersion = u"0220"};
    const SYSTEMTIME st{2009, 1, 6, 31, 14, 5, 9, 0};
    out.resize(frame.size() + 256 * 1024);
    size_t encoded = 0;
    if (EncodePictureWithExif(input, settings, st, out.data(), out.size(), &encoded) != JPEG_ENCODE_OK) return false;
    out.resize(encoded);
  }
    // The device's root folder: the same file system as the reference's folder.
  return WriteCaptureFile(u"\\picture.jpg", out.data(), static_cast<DWORD>(out.size())) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A device of its own, for the files the program writes.
  TempDevice device(true);
  const fs::path folder = device.fs();
  std::printf("save path to the closed file, medians of %d runs alternating with the reference (ms)\n", kRuns);
  std::printf("  %-10s %-8s %8s %8s %7s\n", "size", "path", "save", "ref", "ratio");
  for (const Size& size : kSizes) {
    if (!bench_support::FilterAllows(argc, argv, std::string("save/") + size.name)) continue;
    const std::vector<BYTE> source = Frame(size.width, size.height);
    std::vector<BYTE> frame;
    std::vector<uint8_t> out;
    std::unique_ptr<bench_support::StillReference> reference;
    std::vector<double> saves;
    std::vector<double> references;
    bool failed = false;
    for (int i = 0; i <= kRuns && !failed; ++i) {
      frame = source;  // the planar turn works in place; each run starts from the driver's frame
      const Clock::time_point start = Clock::now();
      failed = !Save(size, frame, out);
      const Clock::time_point end = Clock::now();
      if (failed) break;
      if (!reference) {
        reference = std::make_unique<bench_support::StillReference>(out, 85, size.width >= kLargeWidth, folder);
        failed = !reference->ok();
        if (failed) break;
      }
      const Clock::time_point referenceStart = Clock::now();
      failed = !reference->Run();
      const Clock::time_point referenceEnd = Clock::now();
      if (i == 0) continue;  // warm-up
      saves.push_back(Ms(end - start));
      references.push_back(Ms(referenceEnd - referenceStart));
    }
    if (failed) {
      std::printf("  %-10s failed\n", size.name);
      continue;
    }
    const double save = bench_support::Median(saves);
    const double ref = bench_support::Median(references);
    std::printf("  %-10s %-8s %8.2f %8.2f %7.2f  (%zu bytes)\n", size.name, size.driver ? "driver" : "program", save,
                ref, save / ref, out.size());
  }
  return 0;
}
