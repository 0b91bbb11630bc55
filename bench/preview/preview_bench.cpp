// CPU time per live-picture frame of the whole camera program (every thread of the process, run
// headless on a temporary device), beside libyuv doing the conversion the preview path cannot
// avoid: the sensor's frames (landscape, full-range 4:2:0) turned upright into the display's 5-6-5,
// at the preview size, for frames of the same scene. Program and reference runs alternate; the
// ratio is of the medians.
#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "bench/support/camera_process.h"
#include "bench/support/figures.h"
#include "drivers/simcam/frame_source.h"

namespace {

constexpr int kRuns = 3;
// The driver traces every 100 frames; the first hundred (start-up, first drawings) stay out.
constexpr int kFirstMark = 100;
constexpr int kLastMark = 300;
constexpr int kFrames = kLastMark - kFirstMark;
// The full-screen preview: the sensor frame is the 240 x 320 screen turned a quarter.
constexpr int kSensorWidth = 320;
constexpr int kSensorHeight = 240;

std::string Mark(int frames) { return "[SimCam] " + std::to_string(frames) + " preview frames drawn"; }

// Milliseconds of CPU per frame of one camera start, or NaN when the run failed.
double ProgramRun(const std::filesystem::path& device) {
  bench_support::CameraProcess camera(device);
  if (!camera.started() || !camera.WaitForTrace(Mark(kFirstMark), std::chrono::seconds(60))) {
    std::fprintf(stderr, "preview: the camera drew no %d frames\n%s\n", kFirstMark, camera.output().c_str());
    return 0.0 / 0.0;
  }
  const uint64_t before = camera.CpuNs();
  if (!camera.WaitForTrace(Mark(kLastMark), std::chrono::seconds(60))) {
    std::fprintf(stderr, "preview: the camera drew no %d frames\n", kLastMark);
    return 0.0 / 0.0;
  }
  const uint64_t after = camera.CpuNs();
  camera.Close();
  return static_cast<double>(after - before) / 1e6 / kFrames;
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The frames of the scene as the sensor gives them, one every 33 ms.
std::vector<simcam::YuvImage> SceneFrames() {
  auto scene = simcam::makeSceneSource(1);
  std::vector<simcam::YuvImage> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.emplace_back(kSensorWidth, kSensorHeight);
    scene->render(static_cast<uint32_t>(i * 33), simcam::ViewWindow{}, frames.back());
  }
  return frames;
}

// Milliseconds of CPU per frame for libyuv turning and converting the frames.
double ReferenceRun(const std::vector<simcam::YuvImage>& frames) {
  simcam::YuvImage turned(kSensorHeight, kSensorWidth);
  std::vector<uint16_t> rgb(static_cast<size_t>(kSensorWidth) * kSensorHeight);
  const double start = ThreadCpuMs();
  for (const simcam::YuvImage& f : frames) {
    libyuv::I420Rotate(f.y(), f.width(), f.u(), f.chromaWidth(), f.v(), f.chromaWidth(), turned.y(),
                       turned.width(), turned.u(), turned.chromaWidth(), turned.v(), turned.chromaWidth(),
                       f.width(), f.height(), libyuv::kRotate90);
    libyuv::J420ToRGB565(turned.y(), turned.width(), turned.u(), turned.chromaWidth(), turned.v(),
                         turned.chromaWidth(), reinterpret_cast<uint8_t*>(rgb.data()), turned.width() * 2,
                         turned.width(), turned.height());
  }
  const double ms = ThreadCpuMs() - start;
  volatile uint16_t sink = rgb[rgb.size() / 2];
  (void)sink;
  return ms / static_cast<double>(frames.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_support::FilterAllows(argc, argv, "preview")) return 0;
  const std::vector<simcam::YuvImage> frames = SceneFrames();
  bench_support::TempDeviceFolder device;
  std::vector<double> program;
  std::vector<double> reference;
  for (int run = 0; run < kRuns; ++run) {
    const double own = ProgramRun(device.path());
    const double lib = ReferenceRun(frames);
    std::printf("preview run %d: program %.4f ms/frame, libyuv %.4f ms/frame\n", run + 1, own, lib);
    program.push_back(own);
    reference.push_back(lib);
  }
  const double own = bench_support::Median(program);
  const double lib = bench_support::Median(reference);
  bench_support::Figure("preview: CPU per frame, whole program", own, "ms", "-");
  bench_support::Figure("preview: CPU per frame, libyuv turn + 5-6-5", lib, "ms", "-");
  bench_support::Figure("preview: program / libyuv", own / lib, "x", "<= 2");
  return 0;
}
