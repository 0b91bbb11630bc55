// A shot as the user waits for it: from the shutter command to the closed JPEG file, through the real
// application object with the simulated camera driver, for every capture size; beside a reference
// doing the same work with the libraries alone (the frame's chroma split, libjpeg-turbo at the same
// quality, the thumbnail of a large picture, the EXIF segment, the file written, flushed and
// renamed). Shots and reference runs alternate in this process; the ratio is of their medians.
// Each step of a shot is timed from the program's trace lines as they arrive (traces go to a pipe
// read by a thread of this program), so the table shows where the time goes.
#include <fcntl.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/scale.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_defs.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "bench/support/camera_process.h"
#include "bench/support/figures.h"
#include "bench/support/still_reference.h"
#include "base/registry_path.h"
#include "camera/exif_writer.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "support/app_process.h"
#include "support/temp_device.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SizeCase {
  int code;
  const char* name;
  int width;
  int height;
  // Codes the profile table cannot hold come only from the command line.
  bool commandLine = false;
};
constexpr SizeCase kSizes[] = {{4, "160x120", 160, 120},       {8, "176x144", 176, 144, true},
                               {16, "320x240", 320, 240},      {32, "352x288", 352, 288, true},
                               {64, "640x480", 640, 480},      {128, "1280x960", 1280, 960},
                               {512, "1600x1200", 1600, 1200}, {1024, "2048x1536", 2048, 1536}};
constexpr int kShots = 9;
constexpr int kLargeSizeCode = 128;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The program's trace lines, each with the time it arrived. CAMERA_TRACE_STDERR sends every line
// to stderr as it is written; stderr is a pipe read here.
class TraceTap {
 public:
  void Start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_console = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    m_read = fds[0];
    setenv("CAMERA_TRACE_STDERR", "1", 1);
    m_thread = std::thread([this] { Read(); });
  }
  void Stop() {
    if (m_read < 0) return;
    dup2(m_console, STDERR_FILENO);  // the last write end closes: the reader sees the end
    m_thread.join();
    close(m_read);
    close(m_console);
    m_read = -1;
  }
  // Lines arrived at or after since, in order.
  std::vector<std::pair<Clock::time_point, std::string>> Since(Clock::time_point since) {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<Clock::time_point, std::string>> lines;
    for (const auto& line : m_lines)
      if (line.first >= since) lines.push_back(line);
    return lines;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

 private:
  void Read() {
    std::string pending;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(m_read, buffer, sizeof buffer);
      if (n <= 0) break;
      const Clock::time_point at = Clock::now();
      pending.append(buffer, static_cast<size_t>(n));
      std::lock_guard lock(m_mutex);
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        m_lines.emplace_back(at, pending.substr(0, end));
    }
  }

  int m_read = -1;
  int m_console = -1;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::pair<Clock::time_point, std::string>> m_lines;
};

TraceTap& Tap() {
  static TraceTap tap;
  return tap;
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
  const fs::path& deviceRoot() const { return m_device.root(); }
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

// The steps of one shot, from the trace lines that end them; NaN for a step whose line is missing.
struct Steps {
  static constexpr const char* kNames[] = {"sensor",        "handshake", "review picture", "second frame",
                                           "encode",        "write",     "join"};
  double ms[std::size(kNames)];
};

Steps StepsOf(Clock::time_point start, Clock::time_point end,
              const std::vector<std::pair<Clock::time_point, std::string>>& lines) {
  // Each marker is looked for after the one before it.
  const char* const markers[] = {" CaptureCBFcn +", "  +StartCaptureImage2()", " SetEvent CB sync",
                                 "+++++++++EncodeImage", "[SimCam] Camera_EncodeJPEG: ", "    Save Image OK"};
  Steps steps{};
  Clock::time_point last = start;
  size_t at = 0;
  for (size_t m = 0; m < std::size(markers); ++m) {
    size_t i = at;
    while (i < lines.size() && lines[i].second.find(markers[m]) == std::string::npos) ++i;
    if (i == lines.size()) {
      // The program's own encoder traces no line of its end: its encode counts with the write.
      steps.ms[m] = m == 4 ? 0.0 : 0.0 / 0.0;
      continue;
    }
    steps.ms[m] = Ms(lines[i].first - last);
    last = lines[i].first;
    at = i + 1;
  }
  steps.ms[std::size(markers)] = Ms(end - last);
  return steps;
}

struct SizeResult {
  double shot = 0.0 / 0.0;
  double reference = 0.0 / 0.0;
  Steps steps{};
  size_t bytes = 0;
};

// Shots and reference runs alternating, kShots of each; medians of each and of every step.
SizeResult Measure(const SizeCase& size) {
  SizeResult result;
  Camera camera(size);
  if (!camera.ready()) {
    std::printf("  %-10s the camera did not reach the preview\n", size.name);
    return result;
  }
  std::vector<double> shots;
  std::vector<double> references;
  std::vector<std::vector<double>> steps(std::size(Steps::kNames));
  std::unique_ptr<bench_support::StillReference> reference;
  // One shot first, untimed, for the reference's picture and a warm program.
  for (int i = 0; i <= kShots; ++i) {
    Tap().Clear();
    const Clock::time_point start = Clock::now();
    camera.Shoot();
    const Clock::time_point end = Clock::now();
    const std::vector<fs::path> pictures = Pictures(camera.fsRoot());
    if (pictures.size() != 1) {
      camera.DumpTraceTail();
      std::printf("  %-10s the shot left no file\n", size.name);
      return SizeResult{};
    }
    result.bytes = fs::file_size(pictures[0]);
    if (!reference) {
      std::ifstream in(pictures[0], std::ios::binary);
      const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      reference = std::make_unique<bench_support::StillReference>(jpeg, camera.quality(), size.code >= kLargeSizeCode,
                                              pictures[0].parent_path());
      if (!reference->ok()) {
        std::printf("  %-10s the picture does not decode\n", size.name);
        return SizeResult{};
      }
    }
    fs::remove(pictures[0]);
    if (!camera.WaitForPreview()) {
      std::printf("  %-10s the preview did not come back\n", size.name);
      return SizeResult{};
    }
    const Clock::time_point referenceStart = Clock::now();
    if (!reference->Run()) {
      std::printf("  %-10s the reference failed\n", size.name);
      return SizeResult{};
    }
    const Clock::time_point referenceEnd = Clock::now();
    if (i == 0) continue;
    shots.push_back(Ms(end - start));
    references.push_back(Ms(referenceEnd - referenceStart));
    const auto lines = Tap().Since(start);
    const Steps s = StepsOf(start, end, lines);
    // BENCH_SHUTTER_LINES=1 shows the last shot's trace lines with their times.
    if (i == kShots && std::getenv("BENCH_SHUTTER_LINES") != nullptr) {
      for (const auto& [at, text] : lines) std::printf("    %9.3f %s\n", Ms(at - start), text.c_str());
    }
    for (size_t k = 0; k < steps.size(); ++k) steps[k].push_back(s.ms[k]);
  }
  result.shot = bench_support::Median(shots);
  result.reference = bench_support::Median(references);
  for (size_t k = 0; k < steps.size(); ++k) result.steps.ms[k] = bench_support::Median(steps[k]);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("CAMERA_DISPLAY", "headless", 0);
  Tap().Start();
  std::printf("shutter to closed file, medians of %d shots, each followed by a reference run (ms)\n", kShots);
  std::printf("  %-10s %8s %8s %7s |", "size", "shot", "ref", "ratio");
  for (const char* name : Steps::kNames) std::printf(" %9.9s", name);
  std::printf("\n");
  std::fflush(stdout);
  for (const SizeCase& size : kSizes) {
    if (!bench_support::FilterAllows(argc, argv, std::string("shutter/") + size.name)) continue;
    const SizeResult r = Measure(size);
    std::printf("  %-10s %8.2f %8.2f %7.2f |", size.name, r.shot, r.reference, r.shot / r.reference);
    for (double ms : r.steps.ms) std::printf(" %9.2f", ms);
    std::printf("  (%zu bytes)\n", r.bytes);
    std::fflush(stdout);
    if (size.code == 1024) {
      bench_support::Figure("shutter: 2048 x 1536 shot / reference (medians)", r.shot / r.reference, "x", "<= 1.15");
    } else if (size.code == 64) {
      bench_support::Figure("shutter: 640 x 480 shot above the reference", r.shot - r.reference, "ms", "<= 1");
    }
  }
  Tap().Stop();
  return 0;
}
