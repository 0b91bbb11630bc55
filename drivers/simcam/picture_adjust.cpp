// Pixel work of the picture properties: one luma table, one chroma transform, two neighbourhood passes.
#include "drivers/simcam/picture_adjust.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace simcam {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kContrast[5] = {0.55, 0.78, 1.0, 1.25, 1.5};
constexpr double kGamma[5] = {1.6, 1.25, 1.0, 0.8, 0.62};
constexpr double kSaturation[5] = {0.25, 0.62, 1.0, 1.35, 1.7};
constexpr int kBrightnessStep = 18;
constexpr int kLightBoost = 24;
constexpr double kExposureTarget = 118.0;

int level(int value, int max) {
  return std::clamp(value, 0, max);
}

uint8_t clampByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Mean luma of the metering area: the centre ninth (1) or the whole picture (2).
double meterLuma(const YuvImage& image, int metering) {
  int x0 = 0;
  int y0 = 0;
  int x1 = image.width();
  int y1 = image.height();
  if (metering != 2) {
    x0 = image.width() / 3;
    x1 = image.width() * 2 / 3;
    y0 = image.height() / 3;
    y1 = image.height() * 2 / 3;
  }
  uint64_t sum = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = image.y() + static_cast<size_t>(y) * image.width();
    for (int x = x0; x < x1; ++x) {
      sum += row[x];
    }
  }
  const uint64_t count = static_cast<uint64_t>(std::max(1, x1 - x0)) * std::max(1, y1 - y0);
  return static_cast<double>(sum) / static_cast<double>(count);
}

// Whether the flicker choice leaves the lighting's mains frequency unmatched.
bool bands(const PictureSettings& s) {
  if (s.flicker == 2) {
    return s.mainsHz != 50;
  }
  if (s.flicker == 4) {
    return s.mainsHz != 60;
  }
  return false;
}

// Chroma shift of a white-balance preset or tint effect, in (U, V).
std::array<int, 2> tint(const PictureSettings& s) {
  std::array<int, 2> t{0, 0};
  switch (s.whiteBalance) {
    case 2:
      t = {-6, 6};
      break;  // daylight: a little warmer
    case 4:
      t = {26, -18};
      break;  // incandescent preset under daylight turns the picture blue
    case 8:
      t = {10, 12};
      break;  // fluorescent preset: magenta cast
    default:
      break;
  }
  if (s.effect == 16) {
    t[0] += 22;
    t[1] -= 14;
  } else if (s.effect == 128) {
    t[0] -= 16;
    t[1] += 14;
  }
  return t;
}

}  // namespace

void PictureAdjust::apply(YuvImage& image, const PictureSettings& s, uint32_t timeMs) {
  const int w = image.width();
  const int h = image.height();
  if (w < 2 || h < 2) {
    return;
  }

  // Luma: exposure by the metering area, then brightness, contrast and gamma in one table.
  const double gain = std::clamp(kExposureTarget / std::max(1.0, meterLuma(image, s.metering)), 0.6, 1.8);
  const double contrast = kContrast[level(s.contrast, 4)];
  const double gamma = kGamma[level(s.gamma, 4)];
  const int offset = (level(s.brightness, 8) - 4) * kBrightnessStep + (s.light ? kLightBoost : 0);
  std::array<uint8_t, 256> lut{};
  for (int y = 0; y < 256; ++y) {
    double v = (y * gain - 128.0) * contrast + 128.0 + offset;
    v = 255.0 * std::pow(std::clamp(v, 0.0, 255.0) / 255.0, gamma);
    if (s.effect == 8) {
      v = 255.0 - v;
    }
    lut[static_cast<size_t>(y)] = clampByte(v);
  }
  const bool banding = bands(s);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.y() + static_cast<size_t>(y) * w;
    // Mismatched flicker shows as dark bands rolling down the picture.
    const double band =
        banding ? 1.0 - 0.2 * (0.5 + 0.5 * std::sin(2 * kPi * (4.0 * y / h + timeMs / 2000.0))) : 1.0;
    for (int x = 0; x < w; ++x) {
      row[x] = banding ? clampByte(lut[row[x]] * band) : lut[row[x]];
    }
  }

  // Sharpness: a 3 x 3 box blur, blended towards it (0, 1) or away from it (3, 4).
  const int sharpness = level(s.sharpness, 4);
  if (sharpness != 2) {
    const double amount = (sharpness - 2) * 0.6;  // -1.2 .. 1.2
    m_scratch.assign(image.y(), image.y() + static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const int ya = std::max(0, y - 1);
      const int yb = std::min(h - 1, y + 1);
      for (int x = 0; x < w; ++x) {
        const int xa = std::max(0, x - 1);
        const int xb = std::min(w - 1, x + 1);
        int sum = 0;
        for (int yy : {ya, y, yb}) {
          const uint8_t* r = m_scratch.data() + static_cast<size_t>(yy) * w;
          sum += r[xa] + r[x] + r[xb];
        }
        const double centre = m_scratch[static_cast<size_t>(y) * w + x];
        const double blur = sum / 9.0;
        const double v = amount < 0 ? centre + (blur - centre) * std::min(1.0, -amount)
                                    : centre + (centre - blur) * amount;
        image.y()[static_cast<size_t>(y) * w + x] = clampByte(v);
      }
    }
  }

  // Chroma: hue turn and saturation, white balance and tints, then the colour effects.
  const double angle = (level(s.hue, 4) - 2) * 20.0 * kPi / 180.0;
  const double sat = kSaturation[level(s.saturation, 4)];
  const double cosA = std::cos(angle) * sat;
  const double sinA = std::sin(angle) * sat;
  const auto shift = tint(s);
  const size_t chroma = static_cast<size_t>(image.chromaWidth()) * image.chromaHeight();
  uint8_t* u = image.u();
  uint8_t* v = image.v();
  for (size_t i = 0; i < chroma; ++i) {
    const double du = u[i] - 128.0;
    const double dv = v[i] - 128.0;
    double nu = du * cosA - dv * sinA + shift[0];
    double nv = du * sinA + dv * cosA + shift[1];
    switch (s.effect) {
      case 2:
        nu = 0;
        nv = 0;
        break;  // monochrome
      case 4:
        nu = -22;
        nv = 18;
        break;  // sepia
      case 8:
        nu = -nu;
        nv = -nv;
        break;  // negative
      default:
        break;
    }
    u[i] = clampByte(128.0 + nu);
    v[i] = clampByte(128.0 + nv);
  }

  if (s.mirror) {
    m_scratch.resize(image.bytes());
    YuvImage& img = image;
    uint8_t* ty = m_scratch.data();
    uint8_t* tu = ty + static_cast<size_t>(w) * h;
    uint8_t* tv = tu + chroma;
    libyuv::I420Mirror(img.y(), w, img.u(), img.chromaWidth(), img.v(), img.chromaWidth(), ty, w, tu,
                       img.chromaWidth(), tv, img.chromaWidth(), w, h);
    std::copy(m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(image.bytes()), image.y());
  }
}

}  // namespace simcam
