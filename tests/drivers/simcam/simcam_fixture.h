// The simulated camera driver loaded as the program loads it, on a fresh device, with helpers
// that look at the picture the display shows.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera_driver.h"
#include "platform/kernel.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display_memory.h"
#include "support/temp_device.h"

namespace simcam_test {

struct Driver {
  HMODULE module = nullptr;
  PFN_Camera_Init init = nullptr;
  PFN_Camera_Deinit deinit = nullptr;
  PFN_Camera_Begin begin = nullptr;
  PFN_Camera_End end = nullptr;
  PFN_Camera_GetProperty getProperty = nullptr;
  PFN_Camera_SetProperty setProperty = nullptr;
  PFN_Camera_SetRecordParams setRecordParams = nullptr;
  PFN_Camera_SetStillImgParams setStillImgParams = nullptr;
  PFN_Camera_EncodeJPEG encodeJpeg = nullptr;
  PFN_Camera_JPEG_EXIF_INFO exifInfo = nullptr;
  PFN_Camera_FlashLight flashLight = nullptr;
};

// Loads "TarskCamera1.dll" once per test program, through the device's module table.
inline Driver& driver() {
  static Driver d = [] {
    Driver r;
    r.module = LoadLibraryW(CAMERA_DRIVER_LIBRARY);
    if (r.module == nullptr) return r;
    auto bind = [&](auto& slot, const char16_t* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddressW(r.module, name));
    };
    bind(r.init, u"Camera_Init");
    bind(r.deinit, u"Camera_Deinit");
    bind(r.begin, u"Camera_Begin");
    bind(r.end, u"Camera_End");
    bind(r.getProperty, u"Camera_GetProperty");
    bind(r.setProperty, u"Camera_SetProperty");
    bind(r.setRecordParams, u"Camera_SetRecordParams");
    bind(r.setStillImgParams, u"Camera_SetStillImgParams");
    bind(r.encodeJpeg, u"Camera_EncodeJPEG");
    bind(r.exifInfo, u"Camera_JPEG_EXIF_INFO");
    bind(r.flashLight, u"Camera_FlashLight");
    return r;
  }();
  return d;
}

// The begin record of a full-screen preview as the program fills it: a 1024 x 768 source, whole
// field of view, screen rectangle (0, 0)-(239, 319).
inline CameraBeginParams previewParams() {
  CameraBeginParams p{};
  p.bySessionKind = CAMERA_SESSION_PREVIEW;
  p.nSourceWidth = 1024;
  p.nSourceHeight = 768;
  p.nCropLeft = 0;
  p.nCropTop = 0;
  p.nCropRight = 1023;
  p.nCropBottom = 767;
  p.bDriverDraws = 1;
  p.nScreenLeft = 0;
  p.nScreenTop = 0;
  p.nScreenRight = platform::kDisplayWidth - 1;
  p.nScreenBottom = platform::kDisplayHeight - 1;
  p.abyReserved[0] = 0;
  p.abyReserved[1] = 8;
  p.abyReserved[2] = 0;
  p.byEncodeKind = CAMERA_ENCODE_PREVIEW;
  return p;
}

struct Rgb8 {
  double r = 0;
  double g = 0;
  double b = 0;
};

inline Rgb8 expand565(uint16_t p) {
  const uint32_t r = p >> 11;
  const uint32_t g = (p >> 5) & 0x3F;
  const uint32_t b = p & 0x1F;
  return {static_cast<double>((r << 3) | (r >> 2)), static_cast<double>((g << 2) | (g >> 4)),
          static_cast<double>((b << 3) | (b >> 2))};
}

inline double luma(const Rgb8& c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// The composed display.
class Picture {
 public:
  Picture() { platform::DisplayMemory::instance().compose(m_pixels); }
  uint16_t at(int x, int y) const { return m_pixels[static_cast<size_t>(y) * platform::kDisplayWidth + x]; }
  Rgb8 rgb(int x, int y) const { return expand565(at(x, y)); }

  // Mean of f over the rectangle [x0, x1) x [y0, y1).
  double mean(int x0, int y0, int x1, int y1, const std::function<double(const Rgb8&)>& f) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += f(rgb(x, y));
    return sum / ((x1 - x0) * (y1 - y0));
  }
  double meanLuma(int x0 = 0, int y0 = 0, int x1 = platform::kDisplayWidth,
                  int y1 = platform::kDisplayHeight) const {
    return mean(x0, y0, x1, y1, luma);
  }
  const std::vector<uint16_t>& pixels() const { return m_pixels; }

 private:
  std::vector<uint16_t> m_pixels;
};

// An 8-bit RGB test picture in sensor orientation (landscape), written as a PNG.
struct TestImage {
  int width = 320;
  int height = 240;
  std::vector<uint8_t> rgb;
  TestImage(int w, int h, const std::function<Rgb8(int x, int y)>& f) : width(w), height(h) {
    rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb8 c = f(x, y);
        uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = static_cast<uint8_t>(std::lround(c.r));
        p[1] = static_cast<uint8_t>(std::lround(c.g));
        p[2] = static_cast<uint8_t>(std::lround(c.b));
      }
  }
  bool save(const std::filesystem::path& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
  }
};

// A fresh device, the display filled with the colour key, the driver loaded; the camera is
// closed again after each test.
class SimcamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_unique<TempDevice>();
    ASSERT_TRUE(m_device->ok());
    fillDisplay(platform::kColourKey565);
    ASSERT_NE(driver().module, nullptr) << "TarskCamera1.dll not loadable, error " << GetLastError();
  }
  void TearDown() override {
    if (driver().end) driver().end();
    if (driver().deinit) driver().deinit();
    m_device.reset();
  }

  Driver& d() { return driver(); }
  const TempDevice& device() const { return *m_device; }

  static void fillDisplay(uint16_t value) {
    uint16_t* p = platform::DisplayMemory::instance().pixels();
    std::fill(p, p + platform::kDisplayWidth * platform::kDisplayHeight, value);
  }

  static void setCamera(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::cameraSettings().set(key, value)) << key;
  }

  // Uses `image` as camera 1's picture source.
  void useImage(const TestImage& image) {
    const auto path = m_device->root() / "source.png";
    ASSERT_TRUE(image.save(path));
    setCamera("source", path.string());
  }

  void openCamera(DWORD id = CAMERA_ID_MAIN) {
    DWORD error = 0xDEAD;
    ASSERT_TRUE(d().init(id, &error));
    ASSERT_EQ(error, 0u);
  }

  void beginPreview(CameraBeginParams params = previewParams()) { ASSERT_TRUE(d().begin(&params)); }

  // Waits (bounded) until the driver has drawn at least n more frames into the overlay. Each frame
  // counts one display change; showing the overlay area may count one more.
  static bool waitFrames(int n) {
    auto& display = platform::DisplayMemory::instance();
    const uint64_t start = display.changes();
    for (int i = 0; i < 2000; ++i) {
      if (display.changes() > start + static_cast<uint64_t>(n)) return true;
      Sleep(5);
    }
    return false;
  }

 private:
  std::unique_ptr<TempDevice> m_device;
};

}  // namespace simcam_test
