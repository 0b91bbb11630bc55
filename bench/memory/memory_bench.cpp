// Memory of the camera program (its own process, headless, on a temporary device) around one
// 2048 x 1536 photo: resident size in the preview before the shot, the peak (VmHWM) and the
// resident size once the preview runs again after it. Medians of a few starts.
#include <cstdio>
#include <thread>

#include "bench/support/camera_process.h"
#include "bench/support/figures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;
constexpr double kMiB = 1024.0 * 1024.0;
const char* const kFirstFrame = "[SimCam] first preview frame drawn";

struct Figures {
  double idle = 0.0 / 0.0;
  double peak = 0.0 / 0.0;
  double after = 0.0 / 0.0;
};

size_t PictureCount(const fs::path& device) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(device / "fs", ec))
    if (e.is_regular_file() && e.path().extension() == ".jpg") ++n;
  return n;
}

bool Idle(const fs::path& device) { return bench_support::DeviceCommand(device, {"idle", "--timeout", "30000"}) == 0; }

Figures Run(const fs::path& device) {
  Figures f;
  const size_t picturesBefore = PictureCount(device);
  bench_support::CameraProcess camera(device);
  if (!camera.WaitForTrace(kFirstFrame, std::chrono::seconds(60)) || !Idle(device)) {
    std::fprintf(stderr, "memory: the camera reached no preview\n%s\n", camera.output().c_str());
    return f;
  }
  f.idle = static_cast<double>(camera.StatusBytes("VmRSS")) / kMiB;
  if (bench_support::DeviceCommand(device, {"key", "camera"}) != 0) return f;
  for (int i = 0; i < 3000 && PictureCount(device) == picturesBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (PictureCount(device) == picturesBefore || !Idle(device)) {
    std::fprintf(stderr, "memory: the shot left no picture\n");
    return f;
  }
  // Leave the review at once, as the action key does, and wait for the live picture again.
  if (bench_support::DeviceCommand(device, {"key", "action"}) != 0 || !Idle(device)) return f;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  f.peak = static_cast<double>(camera.StatusBytes("VmHWM")) / kMiB;
  f.after = static_cast<double>(camera.StatusBytes("VmRSS")) / kMiB;
  camera.Close();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_support::FilterAllows(argc, argv, "memory")) return 0;
  bench_support::TempDeviceFolder device;
  // The first start makes the device; the shots run at the largest capture size.
  {
    bench_support::CameraProcess first(device.path());
    first.WaitForTrace(kFirstFrame, std::chrono::seconds(60));
    first.Close();
  }
  RunProcess(bench_support::BinFolder() / "camera-registry",
                            {"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\P1", "MainCamCaptSize", "dword", "1024"},
                            bench_support::DeviceEnvironment(device.path()));
  std::vector<double> idle, peak, after;
  for (int run = 0; run < kRuns; ++run) {
    const Figures f = Run(device.path());
    std::printf("memory run %d: preview %.1f MiB, peak %.1f MiB, after the shot %.1f MiB\n", run + 1, f.idle,
                f.peak, f.after);
    idle.push_back(f.idle);
    peak.push_back(f.peak);
    after.push_back(f.after);
  }
  const double idleMiB = bench_support::Median(idle);
  bench_support::Figure("memory: resident in the preview", idleMiB, "MiB", "-");
  bench_support::Figure("memory: peak with a 2048 x 1536 shot (VmHWM)", bench_support::Median(peak), "MiB", "<= 48");
  bench_support::Figure("memory: after the shot, above the preview", bench_support::Median(after) - idleMiB, "MiB",
                        "<= 1");
  return 0;
}
