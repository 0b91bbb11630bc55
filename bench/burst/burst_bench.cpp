// A burst as the user waits for it: thirty shots at 640 x 480 from the shutter command to the last
// frame encoded in memory, through the real application object with the simulated driver at its
// highest frame rate on a fast clock and no interval between shots; beside libyuv and libjpeg-turbo
// alone doing each frame's work on the same frames (decoded from the burst's files and handed in
// the driver's format): the conversion to planar, the EXIF segment, the encode at the same quality
// and the file image in memory. Burst and reference runs alternate; the figure is the ratio of their
// medians in shots per second.
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/app_defs.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "bench/support/figures.h"
#include "camera/exif_writer.h"
#include "platform/kernel.h"
#include "platform/linux/display/device_settings.h"
#include "base/registry_path.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "support/app_process.h"
#include "support/temp_device.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShots = 30;
constexpr int kRepetitions = 7;
constexpr int kBurstProfile = 6;

using app_process::Pump;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

class Camera {
 public:
  Camera() : m_device(true) {
    if (!m_device.ok()) return;
    RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\P7\\MainCamCaptSize", 64, HKEY_LOCAL_MACHINE);
    // The burst's interval is the fast one; 1 ms lets every frame the driver makes count.
    RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedFast", 1, HKEY_LOCAL_MACHINE);
    RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableActionScreen", 0, HKEY_LOCAL_MACHINE);
    (void)platform::cameraSettings().set("fps", "120");
    app_process::RegisterClassesOnce();
    m_app = std::make_unique<CZOCameraApp>();
    m_app->m_nSensorType = 0x1004;
    m_app->m_dwRecMemLimit = 524288;
    m_app->m_hInstance = GetModuleHandleW(nullptr);
    if (InitInstance(*m_app, u"", SW_SHOW) != 1) return;
    Pump();
    m_app->m_bStartupChecked = 1;
    m_app->OnCommand(IDC_CMD_SELECT_PROFILE + kBurstProfile, 0, 0);
    Pump();
    m_ready = WaitForPreview() && m_app->m_prefs.nProfileIndex() == kBurstProfile;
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
  int quality() const {
    switch (m_app->m_prefs.chJpegQuality) {
      case 'A': return 65;
      case 'K': return 75;
      case 'Z': return 90;
      default: return 85;
    }
  }
  // The timed part: the shutter to the thirtieth frame encoded; then, untimed, the files and the
  // preview. The time in ms, or a negative number when the burst did not take its frames.
  double Burst() {
    const auto start = Clock::now();
    m_app->OnCaptureButton();
    while (m_app->m_series.ShotsEncoded() < kShots && Clock::now() - start < std::chrono::seconds(60)) {
      Pump();
      Sleep(1);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const bool bAll = m_app->m_series.ShotsEncoded() == kShots;
    if (!WaitForPreview()) return -1;
    return bAll ? ms : -1;
  }
  std::vector<fs::path> Pictures() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(m_device.fs()))
      if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  void RemovePictures() {
    for (const fs::path& p : Pictures()) fs::remove(p);
  }

 private:
  bool WaitForPreview() {
    for (int i = 0; i < 6000; ++i) {
      Pump();
      if (m_app->CurrentMode() & CM_REVIEW) m_app->OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      if (m_app->BaseModeBits() == CM_PREVIEW && !m_app->m_htBurstThread &&
          !(m_app->CurrentMode() & (CM_MSGBOX | CM_REVIEW)))
        return true;
      Sleep(10);
    }
    return false;
  }

  TempDevice m_device;
  std::unique_ptr<CZOCameraApp> m_app;
  bool m_ready = false;
};

// A frame as the driver hands it: luma, then the chroma pairs V first.
struct DriverFrame {
  std::vector<unsigned char> yuv;
  int w = 0, h = 0;
};

std::vector<DriverFrame> DecodeFrames(const std::vector<fs::path>& files) {
  std::vector<DriverFrame> frames;
  tjhandle dec = tjInitDecompress();
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(dec, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) != 0) continue;
    std::vector<unsigned char> planar(tjBufSizeYUV2(w, 1, h, TJSAMP_420));
    if (tjDecompressToYUV2(dec, jpeg.data(), jpeg.size(), planar.data(), w, 1, h, 0) != 0) continue;
    DriverFrame f;
    f.w = w;
    f.h = h;
    f.yuv.resize(planar.size());
    const size_t luma = static_cast<size_t>(w) * h;
    libyuv::I420ToNV21(planar.data(), w, planar.data() + luma, w / 2, planar.data() + luma * 5 / 4, w / 2,
                       f.yuv.data(), w, f.yuv.data() + luma, w, w, h);
    frames.push_back(std::move(f));
  }
  tjDestroy(dec);
  return frames;
}

// The reference: each frame's work with the libraries alone, their objects and buffers made once:
// the driver's frame to planar, the EXIF segment, the encode, and the file image (start-of-image,
// segment, stream) in memory. The time in ms, or a negative number when an encode failed.
double Reference(const std::vector<DriverFrame>& frames, int quality) {
  if (frames.empty()) return -1;
  const int w = frames.front().w, h = frames.front().h;
  const size_t luma = static_cast<size_t>(w) * h;
  tjhandle enc = tjInitCompress();
  std::vector<unsigned char> planar(luma * 3 / 2);
  std::vector<unsigned char> stream(tjBufSize(w, h, TJSAMP_420));
  std::vector<unsigned char> file(stream.size() + EXIF_SEGMENT_MAX_BYTES + 2);
  std::vector<std::vector<unsigned char>> kept(frames.size());
  bool ok = enc != nullptr;
  const auto start = Clock::now();
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    const DriverFrame& f = frames[i];
    unsigned char* planes[3] = {planar.data(), planar.data() + luma, planar.data() + luma * 5 / 4};
    libyuv::NV21ToI420(f.yuv.data(), w, f.yuv.data() + luma, w, planes[0], w, planes[1], w / 2, planes[2], w / 2, w,
                       h);
    ExifData data;
    data.strMake = u"TARSK";
    data.strModel = u"Simulated camera";
    data.nPixelXDimension = w;
    data.nPixelYDimension = h;
    const unsigned char* in[3] = {planes[0], planes[1], planes[2]};
    unsigned char* out = stream.data();
    unsigned long bytes = static_cast<unsigned long>(stream.size());
    ok = tjCompressFromYUVPlanes(enc, in, w, nullptr, h, TJSAMP_420, &out, &bytes, quality, TJFLAG_NOREALLOC) == 0;
    if (!ok) break;
    file[0] = 0xFF;
    file[1] = 0xD8;
    const size_t segment = WriteExifData(data, std::span<uint8_t>(file).subspan(2));
    std::copy_n(stream.begin() + 2, bytes - 2, file.begin() + 2 + static_cast<std::ptrdiff_t>(segment));
    // Each frame keeps its bytes until the series is saved, as the burst's blocks do.
    kept[i].assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(2 + segment + bytes - 2));
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  tjDestroy(enc);
  return ok ? ms : -1;
}

}  // namespace

int main() {
  setenv("CAMERA_DISPLAY", "headless", 0);
  // The driver's frames come faster than any shot is made, so the burst runs at the pace of its
  // own work rather than the camera's frame rate.
  setenv("CAMERA_CLOCK_SPEED", "50", 0);
  Camera camera;
  if (!camera.ready()) {
    std::fprintf(stderr, "bench_burst: the camera did not start its burst profile\n");
    bench_support::Figure("burst: 30 shots 640 x 480, shots/s over libjpeg-turbo's", std::nan(""), "x", ">= 0.9");
    return 1;
  }
  std::vector<double> burst, reference;
  std::vector<DriverFrame> frames;
  for (int r = 0; r < kRepetitions; ++r) {
    camera.RemovePictures();
    const double ms = camera.Burst();
    if (ms <= 0) {
      std::fprintf(stderr, "bench_burst: repetition %d did not take %d frames\n", r + 1, kShots);
      continue;
    }
    burst.push_back(kShots * 1000.0 / ms);
    if (frames.empty()) frames = DecodeFrames(camera.Pictures());
    if (frames.size() == static_cast<size_t>(kShots)) {
      if (const double refMs = Reference(frames, camera.quality()); refMs > 0) reference.push_back(kShots * 1000.0 / refMs);
    }
  }
  const double b = Median(burst), ref = Median(reference);
  std::printf("burst of %d at 640 x 480: %.1f shots/s (median of %zu), libjpeg-turbo alone %.1f shots/s\n", kShots, b,
              burst.size(), ref);
  bench_support::Figure("burst: 30 shots 640 x 480, shots/s over libjpeg-turbo's",
                        b > 0 && ref > 0 ? b / ref : std::nan(""), "x", ">= 0.9");
  return 0;
}
