// The camera session with the simulated driver drawing the live picture into display memory: the
// frames, the properties the picture shows, the second camera, and the end of frame delivery.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include "camera/camera_driver_binding.h"
#include "camera/camera_session.h"
#include "camera/preview.h"
#include "camera/session/camera_test_host.h"
#include "platform/wstdio.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display_memory.h"

namespace camera_test {
namespace {

using platform::kColourKey565;
using platform::kDisplayHeight;
using platform::kDisplayWidth;

// The simulated driver, bound once per test program: binding loads the module.
CCameraDriver& SimulatedDriver() {
  static CCameraDriver* s_pDriver = [] {
    auto* pDriver = new CCameraDriver();
    (void)pDriver->Bind();
    return pDriver;
  }();
  return *s_pDriver;
}

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

Rgb Expand(uint16_t p) {
  return {static_cast<double>((p >> 11) << 3), static_cast<double>(((p >> 5) & 0x3F) << 2),
          static_cast<double>((p & 0x1F) << 3)};
}

// What the display shows now.
class Shown {
 public:
  Shown() { platform::DisplayMemory::instance().compose(m_pixels); }
  uint16_t At(int x, int y) const { return m_pixels[static_cast<size_t>(y * kDisplayWidth + x)]; }
  // Mean of f over [x0, x1) x [y0, y1).
  double Mean(int x0, int y0, int x1, int y1, const std::function<double(const Rgb&)>& f) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += f(Expand(At(x, y)));
    return sum / ((x1 - x0) * (y1 - y0));
  }
  bool operator==(const Shown& other) const { return m_pixels == other.m_pixels; }

 private:
  std::vector<uint16_t> m_pixels;
};

double Luma(const Rgb& c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}
double RedMinusBlue(const Rgb& c) {
  return c.r - c.b;
}

// A sensor picture (landscape, as the sensor sees it) written as a PNG.
bool SavePicture(const std::filesystem::path& path, int w, int h, const std::function<Rgb(int x, int y)>& f) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = f(x, y);
      uint8_t* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
}

class PreviewSession : public CameraDeviceTest {
 protected:
  void SetUp() override {
    CameraDeviceTest::SetUp();
    ASSERT_TRUE(SimulatedDriver().IsBound()) << "TarskCamera1.dll not loadable";
    session = std::make_unique<CCameraSession>(host, SimulatedDriver(), preview);
    ASSERT_EQ(preview.Open(MainWindow()), 1);
    // The OSD leaves the colour key wherever the live picture shows.
    Fill(kColourKey565);
  }
  void TearDown() override {
    if (session) {
      if (session->IsStreaming()) session->EndCameraStream();
      session->DeinitCameraDevice();
    }
    session.reset();
    preview.Close();
    CameraDeviceTest::TearDown();
  }

  void Fill(uint16_t value) {
    auto* p = static_cast<uint16_t*>(preview.m_displayInfo.pFramePointer);
    std::fill(p, p + kDisplayWidth * kDisplayHeight, value);
  }

  // Picture sources of the two cameras, as files on the host.
  void Source(const char* key, const std::function<Rgb(int x, int y)>& f) {
    const auto path = Device().root() / (std::string(key) + ".png");
    ASSERT_TRUE(SavePicture(path, 320, 240, f));
    ASSERT_TRUE(platform::cameraSettings().set(key, path.string()));
  }

  // Opens the camera for the profile and starts its preview.
  void StartPreview(const CameraProfileInfo& profile) {
    host.profile = profile;
    preview.ComputeViewRect(profile.dwType, profile.nCaptureSize);
    ASSERT_EQ(session->InitCameraDevice(), 0);
    host.mode = CameraMode::PREVIEW;
    ASSERT_EQ(session->BeginCameraStream(), 0);
  }

  // Waits (bounded) until the driver has drawn at least n more frames.
  static bool WaitFrames(int n) {
    auto& display = platform::DisplayMemory::instance();
    const uint64_t start = display.changes();
    for (int i = 0; i < 2000; ++i) {
      if (display.changes() > start + static_cast<uint64_t>(n)) return true;
      Sleep(5);
    }
    return false;
  }

  CCameraPreview preview;
  std::unique_ptr<CCameraSession> session;
};

TEST_F(PreviewSession, FramesFlowIntoTheViewRectangle) {
  StartPreview(Profile(CameraCaptureType::PHOTO, kStill, 8));  // view (0, 16)-(240, 304)
  ASSERT_TRUE(WaitFrames(3));
  const Shown first;
  for (int x = 0; x < kDisplayWidth; x += 5) {
    EXPECT_EQ(first.At(x, 15), kColourKey565) << x;
    EXPECT_NE(first.At(x, 16), kColourKey565) << x;
    EXPECT_NE(first.At(x, 303), kColourKey565) << x;
    EXPECT_EQ(first.At(x, 304), kColourKey565) << x;
  }
  // The scene moves: later frames differ.
  ASSERT_TRUE(WaitFrames(10));
  EXPECT_FALSE(Shown() == first);
}

TEST_F(PreviewSession, BrightnessNineIsBrighterThanOne) {
  Source("source", [](int, int) { return Rgb{128, 128, 128}; });
  StartPreview(Profile(CameraCaptureType::PHOTO, kStill, 64));
  double adLuma[2] = {};
  for (const int nLevel : {1, 9}) {
    host.settings.nBrightnessMain = nLevel;
    ASSERT_TRUE(session->StepBrightness(FALSE, FALSE));
    ASSERT_TRUE(WaitFrames(3));
    adLuma[nLevel == 9] = Shown().Mean(0, 0, kDisplayWidth, kDisplayHeight, Luma);
  }
  EXPECT_GT(adLuma[1], adLuma[0] + 40) << "level 1: " << adLuma[0] << ", level 9: " << adLuma[1];
}

TEST_F(PreviewSession, TheMirrorFlipsTheSecondCamera) {
  // Red on the sensor's left, blue on its right: upright, red is at the top of the display.
  Source("source2", [](int x, int) { return x < 160 ? Rgb{200, 30, 30} : Rgb{30, 30, 200}; });
  host.nActiveCamera = 2;
  StartPreview(Profile(CameraCaptureType::PHOTO, kStill, 64));
  ASSERT_EQ(session->ApplyViewProperties(FALSE), 0);
  ASSERT_TRUE(WaitFrames(3));
  const double dTop = Shown().Mean(0, 20, kDisplayWidth, 140, RedMinusBlue);
  EXPECT_GT(dTop, 80);
  ASSERT_EQ(session->ApplyViewProperties(TRUE), 0);
  ASSERT_TRUE(WaitFrames(3));
  EXPECT_LT(Shown().Mean(0, 20, kDisplayWidth, 140, RedMinusBlue), -80) << "the mirrored picture";
}

TEST_F(PreviewSession, SwitchingCameraShowsItsPicture) {
  Source("source", [](int, int) { return Rgb{220, 40, 40}; });
  Source("source2", [](int, int) { return Rgb{40, 40, 220}; });
  StartPreview(Profile(CameraCaptureType::PHOTO, kStill, 64));
  ASSERT_TRUE(WaitFrames(3));
  EXPECT_GT(Shown().Mean(0, 0, kDisplayWidth, kDisplayHeight, RedMinusBlue), 100);

  // The camera switch: close, choose the other camera, open again.
  session->EndCameraStream();
  session->DeinitCameraDevice();
  Fill(kColourKey565);
  host.nActiveCamera = 2;
  StartPreview(Profile(CameraCaptureType::PHOTO, kStill, 64));
  ASSERT_TRUE(WaitFrames(3));
  EXPECT_LT(Shown().Mean(0, 0, kDisplayWidth, kDisplayHeight, RedMinusBlue), -100);
}

TEST_F(PreviewSession, TheFrameRateTextCountsTheDriversFrames) {
  host.bFrameRateInfo = true;
  StartPreview(Profile(CameraCaptureType::PHOTO, kStill, 64));
  EXPECT_TRUE(session->m_dwFrameFlags & FRAME_FLAG_FRAME_RATE_BY_DRIVER);
  ASSERT_TRUE(WaitFrames(10));
  session->OnFrameRateTimer();
  const CWString text = preview.FrameRateText();
  ASSERT_EQ(text.Left(4), CWString(u"FPS "));
  EXPECT_GT(_wtoi(text.Mid(4)), 0);
}

// The still session's frames arrive on the driver thread; the first callback of the shot takes
// its time while the UI thread ends the stream.
std::atomic<int> g_nEntered{0};
std::atomic<int> g_nLeft{0};
std::atomic<DWORD> g_dwLength{0};

void SlowCapture(LPBYTE pFrame, DWORD nLength, DWORD) {
  ++g_nEntered;
  g_dwLength = nLength;
  if (pFrame != nullptr) Sleep(300);
  ++g_nLeft;
}

class CameraSessionThreads : public PreviewSession {};

TEST_F(CameraSessionThreads, NoCallbackAfterTheStreamEnds) {
  g_nEntered = 0;
  g_nLeft = 0;
  host.callbacks.pfnCapture = SlowCapture;
  host.profile = Profile(CameraCaptureType::PHOTO, kStill, 16);
  preview.ComputeViewRect(host.profile->dwType, host.profile->nCaptureSize);
  ASSERT_EQ(session->InitCameraDevice(), 0);
  host.mode = CameraMode::REC_IMAGE;
  ASSERT_EQ(session->BeginCameraStream(), 0);
  EXPECT_EQ(session->m_sizeSensor.cx, 320);
  for (int i = 0; i < 2000 && g_nEntered == 0; ++i) Sleep(5);
  ASSERT_EQ(g_nEntered, 1);
  session->EndCameraStream();
  EXPECT_EQ(g_nLeft, 1) << "the running callback returned before the end";
  Sleep(400);
  EXPECT_EQ(g_nEntered, 1) << "nothing after the end";
  EXPECT_EQ(g_dwLength, 320u * 240u * 3u / 2u);
}

}  // namespace
}  // namespace camera_test
