// The built-in animated scene: everything a user would notice going wrong when the picture is
// moved, scaled, cropped, zoomed, mirrored or turned.
#include <libyuv/convert_from_argb.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "drivers/simcam/frame_source.h"

namespace simcam {
namespace {

// Scene units: the field of view is kSceneWidth x kSceneHeight, so circles stay round at 4:3.
constexpr double kSceneWidth = 4.0;
constexpr double kSceneHeight = 3.0;

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

constexpr Rgb kBarColours[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};

// Segments a..g of a seven-segment digit, bit 0 = a (top), clockwise, g in the middle.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool inBox(double x, double y, double left, double top, double right, double bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

// Whether (x, y), relative to a digit cell of width w and height h, lies on a lit segment.
bool onSegment(uint8_t segments, double x, double y, double w, double h) {
  const double t = w * 0.18;
  const double mid = h / 2;
  if ((segments & 0x01) && inBox(x, y, 0, 0, w, t)) return true;
  if ((segments & 0x02) && inBox(x, y, w - t, 0, w, mid)) return true;
  if ((segments & 0x04) && inBox(x, y, w - t, mid, w, h)) return true;
  if ((segments & 0x08) && inBox(x, y, 0, h - t, w, h)) return true;
  if ((segments & 0x10) && inBox(x, y, 0, mid, t, h)) return true;
  if ((segments & 0x20) && inBox(x, y, 0, 0, t, mid)) return true;
  if ((segments & 0x40) && inBox(x, y, 0, mid - t / 2, w, mid + t / 2)) return true;
  return false;
}

// The running clock "MM:SS.T" of the time since the source opened; true when (x, y) is lit.
bool onClock(double x, double y, double left, double top, double digitW, double digitH, uint32_t timeMs) {
  const uint32_t tenths = (timeMs / 100) % 10;
  const uint32_t seconds = (timeMs / 1000) % 60;
  const uint32_t minutes = (timeMs / 60000) % 100;
  const int digits[5] = {static_cast<int>(minutes / 10), static_cast<int>(minutes % 10),
                         static_cast<int>(seconds / 10), static_cast<int>(seconds % 10),
                         static_cast<int>(tenths)};
  const double pitch = digitW * 1.35;
  const double sep = digitW * 0.6;  // room for ':' and '.'
  double cx = left;
  for (int i = 0; i < 5; ++i) {
    if (i == 2 || i == 4) {
      // Colon before the seconds, point before the tenths.
      const double dot = digitW * 0.2;
      if (i == 2 && (inBox(x, y, cx, top + digitH * 0.25, cx + dot, top + digitH * 0.25 + dot) ||
                     inBox(x, y, cx, top + digitH * 0.7, cx + dot, top + digitH * 0.7 + dot))) {
        return true;
      }
      if (i == 4 && inBox(x, y, cx, top + digitH - dot, cx + dot, top + digitH)) {
        return true;
      }
      cx += sep;
    }
    if (onSegment(kDigitSegments[digits[i]], x - cx, y - top, digitW, digitH)) {
      return true;
    }
    cx += pitch;
  }
  return false;
}

// A bold "F" in the top-left corner: mirrored, upside down or turned, it no longer reads as F.
bool onOrientationMark(double x, double y) {
  return inBox(x, y, 0.06, 0.06, 0.11, 0.50) || inBox(x, y, 0.06, 0.06, 0.28, 0.11) ||
         inBox(x, y, 0.06, 0.25, 0.22, 0.30);
}

double triangleWave(double phase) {
  double f = phase - std::floor(phase);
  return f < 0.5 ? f * 2 : 2 - f * 2;
}

Rgb outdoorPixel(double x, double y, uint32_t timeMs) {
  if (onOrientationMark(x, y)) {
    return {255, 140, 0};
  }
  // Clock on a black plate.
  if (inBox(x, y, 0.25, 2.42, 2.45, 2.90)) {
    return onClock(x, y, 0.35, 2.50, 0.24, 0.32, timeMs) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  }
  // Moving ball, bouncing across the field every four seconds.
  const double ballX = 0.55 + 2.9 * triangleWave(timeMs / 4000.0);
  const double ballY = 1.95;
  const double dxBall = x - ballX;
  const double dyBall = y - ballY;
  if (dxBall * dxBall + dyBall * dyBall < 0.26 * 0.26) {
    return {220, 40, 30};
  }
  // Fine rings: the ring spacing shrinks outwards, so any resampling shows as moiré.
  const double dxRings = x - 3.25;
  const double dyRings = y - 2.2;
  const double r2 = dxRings * dxRings + dyRings * dyRings;
  if (r2 < 0.55 * 0.55) {
    const auto level = static_cast<uint8_t>(127.5 + 127.5 * std::cos(600.0 * r2));
    return {level, level, level};
  }
  // Bright sun in the upper right, so centre and average metering disagree.
  const double dxSun = x - 3.35;
  const double dySun = y - 0.5;
  if (dxSun * dxSun + dySun * dySun < 0.38 * 0.38) {
    return {255, 248, 215};
  }
  // Colour bars.
  if (inBox(x, y, 0.40, 0.15, 0.40 + 8 * 0.30, 0.85)) {
    return kBarColours[static_cast<int>((x - 0.40) / 0.30) & 7];
  }
  // Sky over ground.
  if (y < 1.6) {
    const double k = y / 1.6;
    return {static_cast<uint8_t>(80 + 90 * k), static_cast<uint8_t>(140 + 60 * k),
            static_cast<uint8_t>(225 + 15 * k)};
  }
  const double k = (y - 1.6) / 1.4;
  return {static_cast<uint8_t>(90 - 40 * k), static_cast<uint8_t>(130 - 50 * k),
          static_cast<uint8_t>(60 - 20 * k)};
}

Rgb indoorPixel(double x, double y, uint32_t timeMs) {
  if (onOrientationMark(x, y)) {
    return {0, 90, 255};
  }
  if (inBox(x, y, 0.25, 2.42, 2.45, 2.90)) {
    return onClock(x, y, 0.35, 2.50, 0.24, 0.32, timeMs) ? Rgb{255, 255, 0} : Rgb{40, 20, 10};
  }
  // A face that slowly nods, so motion shows on this camera too.
  const double faceX = 2.0;
  const double faceY = 1.25 + 0.08 * std::sin(timeMs / 700.0);
  const double dx = x - faceX;
  const double dy = y - faceY;
  const double eyeL = (x - 1.7) * (x - 1.7) + (y - faceY + 0.2) * (y - faceY + 0.2);
  const double eyeR = (x - 2.3) * (x - 2.3) + (y - faceY + 0.2) * (y - faceY + 0.2);
  if (eyeL < 0.1 * 0.1 || eyeR < 0.1 * 0.1) {
    return {30, 30, 40};
  }
  if (inBox(x, y, 1.75, faceY + 0.35, 2.25, faceY + 0.43)) {
    return {170, 40, 60};
  }
  if (dx * dx / (0.65 * 0.65) + dy * dy / (0.85 * 0.85) < 1.0) {
    return {235, 190, 160};
  }
  // Shirt and striped wallpaper.
  if (y > 2.1 && std::fabs(x - 2.0) < 1.1) {
    return {60, 90, 170};
  }
  const bool stripe = static_cast<int>(std::floor(x * 10)) % 2 == 0;
  return stripe ? Rgb{205, 175, 140} : Rgb{190, 160, 125};
}

class SceneSource final : public FrameSource {
 public:
  explicit SceneSource(int cameraId) : m_cameraId(cameraId) {}

  void render(uint32_t timeMs, const ViewWindow& view, YuvImage& out) override {
    const int w = out.width();
    const int h = out.height();
    m_argb.resize(static_cast<size_t>(w) * h);
    for (int py = 0; py < h; ++py) {
      const double y = (view.top + (py + 0.5) / h * view.height) * kSceneHeight;
      uint32_t* row = m_argb.data() + static_cast<size_t>(py) * w;
      for (int px = 0; px < w; ++px) {
        const double x = (view.left + (px + 0.5) / w * view.width) * kSceneWidth;
        const Rgb c = m_cameraId == 2 ? indoorPixel(x, y, timeMs) : outdoorPixel(x, y, timeMs);
        // libyuv's ARGB is B, G, R, A in memory.
        row[px] = 0xFF000000u | (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
      }
    }
    libyuv::ARGBToJ420(reinterpret_cast<const uint8_t*>(m_argb.data()), w * 4, out.y(), w, out.u(),
                       out.chromaWidth(), out.v(), out.chromaWidth(), w, h);
  }

  std::string describe() const override { return m_cameraId == 2 ? "scene (indoor)" : "scene (outdoor)"; }

 private:
  int m_cameraId;
  std::vector<uint32_t> m_argb;
};

}  // namespace

std::unique_ptr<FrameSource> makeSceneSource(int cameraId) {
  return std::make_unique<SceneSource>(cameraId);
}

}  // namespace simcam
