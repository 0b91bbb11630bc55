// From starting the camera program (its own process, headless) to the first live picture the
// driver draws (its trace line), warm: the device exists and the files are in the page cache.
// The median of several starts.
#include <cstdio>

#include "bench/support/camera_process.h"
#include "bench/support/figures.h"

namespace {

constexpr int kStarts = 9;
const char* const kFirstFrame = "[SimCam] first preview frame drawn";

// Milliseconds to the first frame, or NaN.
double Start(const std::filesystem::path& device) {
  bench_support::CameraProcess camera(device);
  if (!camera.WaitForTrace(kFirstFrame, std::chrono::seconds(60))) {
    std::fprintf(stderr, "start: no live picture\n%s\n", camera.output().c_str());
    return 0.0 / 0.0;
  }
  const auto elapsed = std::chrono::steady_clock::now() - camera.startTime();
  camera.Close();
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_support::FilterAllows(argc, argv, "start")) return 0;
  bench_support::TempDeviceFolder device;
  Start(device.path());  // makes the device and warms the caches
  std::vector<double> times;
  for (int i = 0; i < kStarts; ++i) {
    times.push_back(Start(device.path()));
    std::printf("start %d: %.1f ms\n", i + 1, times.back());
  }
  bench_support::Figure("start to first live picture, warm", bench_support::Median(times), "ms", "<= 30");
  return 0;
}
