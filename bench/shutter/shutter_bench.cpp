// A shot as the user waits for it: from the shutter command to the closed JPEG file, through the real
// application object with the simulated camera driver, for every capture size; beside libjpeg-turbo
// alone compressing the same picture at the same quality. Prints the ratios.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_defs.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "bench/support/ratio_report.h"
#include "base/registry_path.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "support/app_process.h"
#include "support/temp_device.h"

namespace {

namespace fs = std::filesystem;

struct SizeCase {
  int code;
  const char* name;
  // Codes the profile table cannot hold come only from the command line.
  bool commandLine = false;
};
constexpr SizeCase kSizes[] = {{4, "160x120"},        {8, "176x144", true}, {16, "320x240"},
                               {32, "352x288", true}, {64, "640x480"},      {128, "1280x960"},
                               {512, "1600x1200"},    {1024, "2048x1536"}};
constexpr int kShots = 8;

// The first picture of each size and the quality it was shot at, for the libjpeg-turbo run of that
// size.
struct FirstPicture {
  std::vector<unsigned char> bytes;
  int quality = 0;
};
std::map<int, FirstPicture>& FirstPictures() {
  static std::map<int, FirstPicture> pictures;
  return pictures;
}

std::vector<fs::path> Pictures(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
  return found;
}

using app_process::Pump;
using app_process::RegisterClassesOnce;

// The camera program in this process on a fresh device, its photo profile at one capture size,
// started as WinMain starts it and driven from this (its UI) thread.
class Camera {
 public:
  explicit Camera(const SizeCase& size) : m_device(true) {
    if (!m_device.ok()) return;
    std::u16string commandLine;
    if (size.commandLine) {
      for (char c : "/r" + std::to_string(size.code)) commandLine += static_cast<char16_t>(c);
    } else {
      RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\P1\\MainCamCaptSize", static_cast<DWORD>(size.code),
                    HKEY_LOCAL_MACHINE);
    }
    RegisterClassesOnce();
    m_app = std::make_unique<CZOCameraApp>();
    m_app->m_nSensorType = 0x1004;
    m_app->m_dwRecMemLimit = 524288;
    m_app->m_hInstance = GetModuleHandleW(nullptr);
    if (InitInstance(*m_app, commandLine.c_str(), SW_SHOW) != 1) return;
    Pump();
    // The first-start check would hold the first shutter press back.
    m_app->m_bStartupChecked = 1;
    m_ready = WaitForPreview();
  }
  ~Camera() {
    if (m_app && m_app->m_hWnd) {
      SendMessageW(m_app->m_hWnd, WM_CLOSE, 0, 0);
      Pump();
    }
    m_app.reset();
  }
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  bool ready() const { return m_ready; }
  // What the program traced last, for a run that failed.
  void DumpTraceTail() const {
    std::ifstream in(m_device.root() / "trace.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
      std::fprintf(stderr, "%s\n", lines[i].c_str());
  }
  const fs::path& fsRoot() const { return m_fsRoot; }
  int quality() const {
    switch (m_app->m_prefs.chJpegQuality) {
      case 'A':
        return 65;
      case 'K':
        return 75;
      case 'Z':
        return 90;
      default:
        return 85;
    }
  }

  // The timed part: the full press as it reaches the capture (the focus before it is the driver's
  // fixed simulated time and stays out), then whatever still writes the file is joined, so the
  // file is closed when this returns.
  void Shoot() {
    m_app->OnCaptureButton();
    m_app->WaitCaptureThreads(FALSE);
  }
  // Untimed: the review (when the action screen shows one) is left and the preview runs again, as
  // before the next press of a user.
  bool WaitForPreview() {
    for (int i = 0; i < 1000; ++i) {
      Pump();
      if (m_app->CurrentMode() & CM_REVIEW) m_app->OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      if (m_app->BaseModeBits() == CM_PREVIEW && !(m_app->CurrentMode() & (CM_MSGBOX | CM_REVIEW)))
        return true;
      Sleep(10);
    }
    return false;
  }

 private:
  TempDevice m_device;
  fs::path m_fsRoot = m_device.fs();
  std::unique_ptr<CZOCameraApp> m_app;
  bool m_ready = false;
};

void Shutter(benchmark::State& state, const SizeCase& size) {
  Camera camera(size);
  if (!camera.ready()) {
    state.SkipWithError("the camera did not reach the preview");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    camera.Shoot();
    state.PauseTiming();
    const std::vector<fs::path> pictures = Pictures(camera.fsRoot());
    if (pictures.size() != 1) {
      camera.DumpTraceTail();
      state.SkipWithError("the shot left no file");
      break;
    }
    bytes = fs::file_size(pictures[0]);
    FirstPicture& first = FirstPictures()[size.code];
    if (first.bytes.empty()) {
      std::ifstream in(pictures[0], std::ios::binary);
      first.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      first.quality = camera.quality();
    }
    fs::remove(pictures[0]);
    const bool previewBack = camera.WaitForPreview();
    state.ResumeTiming();
    if (!previewBack) {
      state.SkipWithError("the preview did not come back");
      break;
    }
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
  state.counters["quality"] = camera.quality();
}

// libjpeg-turbo compressing the decoded picture of the first shot, with its sampling and quality.
void TurboJpeg(benchmark::State& state, const SizeCase& size) {
  const auto it = FirstPictures().find(size.code);
  if (it == FirstPictures().end() || it->second.bytes.empty()) {
    state.SkipWithError("no picture of this size (the shutter run failed or was filtered out)");
    return;
  }
  const std::vector<unsigned char>& jpeg = it->second.bytes;
  const int quality = it->second.quality;
  tjhandle decoder = tjInitDecompress();
  int width = 0;
  int height = 0;
  int sampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &sampling, &colorspace) != 0) {
    tjDestroy(decoder);
    state.SkipWithError("the picture does not decode");
    return;
  }
  std::vector<std::vector<unsigned char>> planes(3);
  unsigned char* planePointers[3] = {};
  for (int i = 0; i < 3; ++i) {
    planes[static_cast<size_t>(i)].resize(tjPlaneSizeYUV(i, width, 0, height, sampling));
    planePointers[i] = planes[static_cast<size_t>(i)].data();
  }
  const bool decoded = tjDecompressToYUVPlanes(decoder, jpeg.data(), jpeg.size(), planePointers, width,
                                               nullptr, height, 0) == 0;
  tjDestroy(decoder);
  if (!decoded) {
    state.SkipWithError("the picture does not decode to planes");
    return;
  }
  const unsigned char* sources[3] = {planePointers[0], planePointers[1], planePointers[2]};
  tjhandle encoder = tjInitCompress();
  std::vector<unsigned char> out(tjBufSize(width, height, sampling));
  unsigned long bytes = 0;
  for (auto _ : state) {
    unsigned char* output = out.data();
    bytes = static_cast<unsigned long>(out.size());
    if (tjCompressFromYUVPlanes(encoder, sources, width, nullptr, height, sampling, &output, &bytes, quality,
                                TJFLAG_NOREALLOC) != 0) {
      state.SkipWithError("libjpeg-turbo failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(encoder);
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("CAMERA_DISPLAY", "headless", 0);
  for (const SizeCase& size : kSizes) {
    benchmark::RegisterBenchmark((std::string("shutter/") + size.name).c_str(),
                                 [size](benchmark::State& state) { Shutter(state, size); })
        ->Iterations(kShots)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("libjpeg-turbo/") + size.name).c_str(),
                                 [size](benchmark::State& state) { TurboJpeg(state, size); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  return bench_support::RunAndPrintRatios(argc, argv, [](const bench_support::RunTimes& times) {
    std::printf("\nshutter to closed file / libjpeg-turbo alone\n");
    for (const SizeCase& size : kSizes) {
      const auto ratio =
          times.Ratio(std::string("shutter/") + size.name, std::string("libjpeg-turbo/") + size.name);
      if (ratio) std::printf("  %-12s %8.2f\n", size.name, *ratio);
    }
  });
}
