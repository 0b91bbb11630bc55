// The built-in animated scene: everything a user would notice going wrong when the picture is
// moved, scaled, cropped, zoomed, mirrored or turned.
#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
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

struct Box {
  double left;
  double top;
  double right;
  double bottom;
  bool contains(double x, double y) const { return inBox(x, y, left, top, right, bottom); }
};

// The clock plate at the bottom and the clock's digit cells inside it.
constexpr Box kClockPlate = {0.25, 2.42, 2.45, 2.90};
constexpr double kClockLeft = 0.35;
constexpr double kClockTop = 2.50;
constexpr double kDigitWidth = 0.24;
constexpr double kDigitHeight = 0.32;
// The outdoor ball: bouncing across the field every four seconds.
constexpr double kBallY = 1.95;
constexpr double kBallRadius = 0.26;
// The indoor face (an ellipse) that nods.
constexpr double kFaceX = 2.0;
constexpr double kFaceHalfWidth = 0.65;
constexpr double kFaceHalfHeight = 0.85;

// The lit boxes of the running clock "MM:SS.T" of the time since the source opened: the segments
// a..g of every digit, the colon before the seconds, the point before the tenths.
std::vector<Box> clockBoxes(uint32_t timeMs) {
  const uint32_t tenths = (timeMs / 100) % 10;
  const uint32_t seconds = (timeMs / 1000) % 60;
  const uint32_t minutes = (timeMs / 60000) % 100;
  const int digits[5] = {static_cast<int>(minutes / 10), static_cast<int>(minutes % 10),
                         static_cast<int>(seconds / 10), static_cast<int>(seconds % 10),
                         static_cast<int>(tenths)};
  const double w = kDigitWidth;
  const double h = kDigitHeight;
  const double top = kClockTop;
  const double pitch = w * 1.35;
  const double sep = w * 0.6;  // room for ':' and '.'
  const double t = w * 0.18;
  const double mid = h / 2;
  std::vector<Box> boxes;
  double cx = kClockLeft;
  for (int i = 0; i < 5; ++i) {
    if (i == 2 || i == 4) {
      const double dot = w * 0.2;
      if (i == 2) {
        boxes.push_back({cx, top + h * 0.25, cx + dot, top + h * 0.25 + dot});
        boxes.push_back({cx, top + h * 0.7, cx + dot, top + h * 0.7 + dot});
      } else {
        boxes.push_back({cx, top + h - dot, cx + dot, top + h});
      }
      cx += sep;
    }
    const uint8_t segments = kDigitSegments[digits[i]];
    const Box cells[7] = {{0, 0, w, t},       {w - t, 0, w, mid},           {w - t, mid, w, h},
                          {0, h - t, w, h},   {0, mid, t, h},               {0, 0, t, mid},
                          {0, mid - t / 2, w, mid + t / 2}};
    for (int k = 0; k < 7; ++k) {
      if (segments & (1 << k)) {
        boxes.push_back({cx + cells[k].left, top + cells[k].top, cx + cells[k].right, top + cells[k].bottom});
      }
    }
    cx += pitch;
  }
  return boxes;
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

// What moves at one moment; the scene without it is the still background.
struct Moment {
  double ballX = 0;
  double faceY = 0;
  std::vector<Box> clock;
};

Moment momentAt(uint32_t timeMs) {
  Moment m;
  m.ballX = 0.55 + 2.9 * triangleWave(timeMs / 4000.0);
  m.faceY = 1.25 + 0.08 * std::sin(timeMs / 700.0);
  m.clock = clockBoxes(timeMs);
  return m;
}

bool onClock(const Moment& m, double x, double y) {
  for (const Box& b : m.clock) {
    if (b.contains(x, y)) return true;
  }
  return false;
}

bool inBall(const Moment& m, double x, double y) {
  const double dx = x - m.ballX;
  const double dy = y - kBallY;
  return dx * dx + dy * dy < kBallRadius * kBallRadius;
}

constexpr Rgb kOutdoorMark = {255, 140, 0};
constexpr Rgb kOutdoorLit = {255, 255, 255};
constexpr Rgb kOutdoorPlate = {0, 0, 0};
constexpr Rgb kBall = {220, 40, 30};
constexpr Rgb kIndoorMark = {0, 90, 255};
constexpr Rgb kIndoorLit = {255, 255, 0};
constexpr Rgb kIndoorPlate = {40, 20, 10};
constexpr Rgb kEye = {30, 30, 40};
constexpr Rgb kMouth = {170, 40, 60};
constexpr Rgb kSkin = {235, 190, 160};

// The outdoor scene at (x, y); without a moment, the background only (no ball, a dark plate).
Rgb outdoorPixel(double x, double y, const Moment* m) {
  if (onOrientationMark(x, y)) {
    return kOutdoorMark;
  }
  if (kClockPlate.contains(x, y)) {
    return m != nullptr && onClock(*m, x, y) ? kOutdoorLit : kOutdoorPlate;
  }
  if (m != nullptr && inBall(*m, x, y)) {
    return kBall;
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

// The face's parts at (x, y), or nothing off the face.
std::optional<Rgb> facePixel(const Moment& m, double x, double y) {
  const double faceY = m.faceY;
  const double dx = x - kFaceX;
  const double dy = y - faceY;
  const double eyeL = (x - 1.7) * (x - 1.7) + (y - faceY + 0.2) * (y - faceY + 0.2);
  const double eyeR = (x - 2.3) * (x - 2.3) + (y - faceY + 0.2) * (y - faceY + 0.2);
  if (eyeL < 0.1 * 0.1 || eyeR < 0.1 * 0.1) {
    return kEye;
  }
  if (inBox(x, y, 1.75, faceY + 0.35, 2.25, faceY + 0.43)) {
    return kMouth;
  }
  if (dx * dx / (kFaceHalfWidth * kFaceHalfWidth) + dy * dy / (kFaceHalfHeight * kFaceHalfHeight) < 1.0) {
    return kSkin;
  }
  return std::nullopt;
}

// The indoor scene at (x, y); without a moment, the background only (no face, a dark plate).
Rgb indoorPixel(double x, double y, const Moment* m) {
  if (onOrientationMark(x, y)) {
    return kIndoorMark;
  }
  if (kClockPlate.contains(x, y)) {
    return m != nullptr && onClock(*m, x, y) ? kIndoorLit : kIndoorPlate;
  }
  // A face that slowly nods, so motion shows on this camera too.
  if (m != nullptr) {
    if (const auto face = facePixel(*m, x, y)) {
      return *face;
    }
  }
  // Shirt and striped wallpaper.
  if (y > 2.1 && std::fabs(x - 2.0) < 1.1) {
    return {60, 90, 170};
  }
  const bool stripe = static_cast<int>(std::floor(x * 10)) % 2 == 0;
  return stripe ? Rgb{205, 175, 140} : Rgb{190, 160, 125};
}

// libyuv's ARGB is B, G, R, A in memory.
uint32_t argb(const Rgb& c) {
  return 0xFF000000u | (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
}

// Pixel rectangle [x0, x1) x [y0, y1), every edge even so that whole chroma blocks are covered.
struct Region {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool overlaps(const Region& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The scene position of every pixel centre of a frame (w x h, window view).
struct Grid {
  int width = 0;
  int height = 0;
  ViewWindow view;
  std::vector<double> xs;
  std::vector<double> ys;

  Grid() = default;
  Grid(int w, int h, const ViewWindow& v) : width(w), height(h), view(v) {
    xs.resize(static_cast<size_t>(w));
    ys.resize(static_cast<size_t>(h));
    for (int px = 0; px < w; ++px) xs[static_cast<size_t>(px)] = (v.left + (px + 0.5) / w * v.width) * kSceneWidth;
    for (int py = 0; py < h; ++py) ys[static_cast<size_t>(py)] = (v.top + (py + 0.5) / h * v.height) * kSceneHeight;
  }
  bool matches(int w, int h, const ViewWindow& v) const {
    return width == w && height == h && view.left == v.left && view.top == v.top && view.width == v.width &&
           view.height == v.height;
  }

  // The pixels whose centres lie in the scene box, grown by a pixel and out to even edges.
  Region cover(const Box& b) const {
    auto first = [](const std::vector<double>& at, double value) {
      return static_cast<int>(std::lower_bound(at.begin(), at.end(), value) - at.begin());
    };
    Region r;
    r.x0 = std::max(0, first(xs, b.left) - 1) & ~1;
    r.x1 = std::min(width, (first(xs, b.right) + 2) & ~1);
    r.y0 = std::max(0, first(ys, b.top) - 1) & ~1;
    r.y1 = std::min(height, (first(ys, b.bottom) + 2) & ~1);
    return r;
  }
};

// Converts rows of ARGB (the region's width, stride in pixels) into the region of out.
void toYuv(const uint32_t* pixels, int stride, const Region& r, YuvImage& out) {
  const int w = out.width();
  const int cw = out.chromaWidth();
  libyuv::ARGBToJ420(reinterpret_cast<const uint8_t*>(pixels), stride * 4,
                     out.y() + static_cast<size_t>(r.y0) * w + r.x0, w,
                     out.u() + static_cast<size_t>(r.y0 / 2) * cw + r.x0 / 2, cw,
                     out.v() + static_cast<size_t>(r.y0 / 2) * cw + r.x0 / 2, cw, r.x1 - r.x0, r.y1 - r.y0);
}

class SceneSource final : public FrameSource {
 public:
  explicit SceneSource(int cameraId) : m_cameraId(cameraId) {}

  // A frame size and window asked for twice in a row (the preview) gets its background cached,
  // and then only what moves is drawn; a single frame (a still shot) is drawn whole, band by band.
  void render(uint32_t timeMs, const ViewWindow& view, YuvImage& out) override {
    (void)renderFrame(timeMs, view, out, nullptr);
  }

  bool renderChanged(uint32_t timeMs, const ViewWindow& view, YuvImage& out,
                     std::vector<PixelRect>& changed) override {
    return renderFrame(timeMs, view, out, &changed);
  }

  std::string describe() const override { return m_cameraId == 2 ? "scene (indoor)" : "scene (outdoor)"; }

 private:
  Rgb pixel(double x, double y, const Moment* m) const {
    return m_cameraId == 2 ? indoorPixel(x, y, m) : outdoorPixel(x, y, m);
  }

  // With changed, out holds the last frame drawn from the background: only the areas drawn then
  // go back to the background and only the new ones are drawn, and all of them are listed.
  bool renderFrame(uint32_t timeMs, const ViewWindow& view, YuvImage& out, std::vector<PixelRect>* changed) {
    const int w = out.width();
    const int h = out.height();
    if (!m_cache.matches(w, h, view)) {
      m_drawn.clear();
      m_drawnValid = false;
      if (!m_last.matches(w, h, view)) {
        m_last = Grid(w, h, view);
        const Moment moment = momentAt(timeMs);
        renderWhole(m_last, &moment, out);
        return false;
      }
      buildCache();
    }
    if (changed == nullptr || !m_drawnValid) {
      std::memcpy(out.y(), m_background.y(), m_background.bytes());
      drawMoving(timeMs, out);
      m_drawnValid = true;
      return false;
    }
    const std::vector<Region> before = m_drawn;
    for (const Region& r : before) restoreBackground(r, out);
    drawMoving(timeMs, out);
    for (const Region& r : before) changed->push_back(PixelRect{r.x0, r.y0, r.x1, r.y1});
    for (const Region& r : m_drawn) changed->push_back(PixelRect{r.x0, r.y0, r.x1, r.y1});
    return true;
  }

  // The converted background back into a region of out.
  void restoreBackground(const Region& r, YuvImage& out) const {
    if (r.empty()) return;
    const int w = out.width();
    const int cw = out.chromaWidth();
    for (int py = r.y0; py < r.y1; ++py) {
      const size_t at = static_cast<size_t>(py) * w + r.x0;
      std::memcpy(out.y() + at, m_background.y() + at, static_cast<size_t>(r.x1 - r.x0));
    }
    for (int py = r.y0 / 2; py < r.y1 / 2; ++py) {
      const size_t at = static_cast<size_t>(py) * cw + r.x0 / 2;
      const size_t n = static_cast<size_t>(r.x1 - r.x0) / 2;
      std::memcpy(out.u() + at, m_background.u() + at, n);
      std::memcpy(out.v() + at, m_background.v() + at, n);
    }
  }

  // Every pixel through the scene, converted in bands so that no frame-sized ARGB copy exists.
  void renderWhole(const Grid& grid, const Moment* moment, YuvImage& out) {
    constexpr int kBandRows = 16;
    const int w = grid.width;
    m_band.resize(static_cast<size_t>(w) * kBandRows);
    for (int y0 = 0; y0 < grid.height; y0 += kBandRows) {
      const int y1 = std::min(grid.height, y0 + kBandRows);
      for (int py = y0; py < y1; ++py) {
        uint32_t* row = m_band.data() + static_cast<size_t>(py - y0) * w;
        const double y = grid.ys[static_cast<size_t>(py)];
        for (int px = 0; px < w; ++px) row[px] = argb(pixel(grid.xs[static_cast<size_t>(px)], y, moment));
      }
      toYuv(m_band.data(), w, Region{0, y0, w, y1}, out);
    }
  }

  // The background in ARGB (what moving parts are drawn over) and converted (what each frame
  // starts from).
  void buildCache() {
    m_cache = m_last;
    const int w = m_cache.width;
    const int h = m_cache.height;
    m_backgroundArgb.resize(static_cast<size_t>(w) * h);
    for (int py = 0; py < h; ++py) {
      uint32_t* row = m_backgroundArgb.data() + static_cast<size_t>(py) * w;
      const double y = m_cache.ys[static_cast<size_t>(py)];
      for (int px = 0; px < w; ++px) row[px] = argb(pixel(m_cache.xs[static_cast<size_t>(px)], y, nullptr));
    }
    m_background.resize(w, h);
    toYuv(m_backgroundArgb.data(), w, Region{0, 0, w, h}, m_background);
  }

  // The moving parts over out, which holds the background where they are drawn; m_drawn lists
  // the regions drawn.
  void drawMoving(uint32_t timeMs, YuvImage& out) {
    m_drawn.clear();
    const Moment moment = momentAt(timeMs);
    Region mover = m_cameraId == 2
                       ? m_cache.cover({kFaceX - kFaceHalfWidth, moment.faceY - kFaceHalfHeight,
                                        kFaceX + kFaceHalfWidth, moment.faceY + kFaceHalfHeight})
                       : m_cache.cover({moment.ballX - kBallRadius, kBallY - kBallRadius,
                                        moment.ballX + kBallRadius, kBallY + kBallRadius});
    Region clock = m_cache.cover(kClockPlate);
    if (mover.overlaps(clock)) {
      // One region for both, drawn lowest first, so neither conversion undoes the other.
      mover = Region{std::min(mover.x0, clock.x0), std::min(mover.y0, clock.y0), std::max(mover.x1, clock.x1),
                     std::max(mover.y1, clock.y1)};
      clock = mover;
      drawRegion(moment, mover, true, true, out);
      m_drawn.push_back(mover);
      return;
    }
    drawRegion(moment, mover, true, false, out);
    drawRegion(moment, clock, false, true, out);
    m_drawn.push_back(mover);
    m_drawn.push_back(clock);
  }

  // The region from the background, with the moving subject and / or the clock painted over it.
  void drawRegion(const Moment& m, const Region& r, bool subject, bool clock, YuvImage& out) {
    if (r.empty()) {
      return;
    }
    const int rw = r.x1 - r.x0;
    const int w = m_cache.width;
    m_band.resize(static_cast<size_t>(rw) * (r.y1 - r.y0));
    for (int py = r.y0; py < r.y1; ++py) {
      std::memcpy(m_band.data() + static_cast<size_t>(py - r.y0) * rw,
                  m_backgroundArgb.data() + static_cast<size_t>(py) * w + r.x0, static_cast<size_t>(rw) * 4);
    }
    auto at = [&](int px, int py) -> uint32_t& {
      return m_band[static_cast<size_t>(py - r.y0) * rw + (px - r.x0)];
    };
    const bool indoor = m_cameraId == 2;
    if (subject) {
      // The ball and the face lie under the orientation mark and the clock plate.
      for (int py = r.y0; py < r.y1; ++py) {
        const double y = m_cache.ys[static_cast<size_t>(py)];
        for (int px = r.x0; px < r.x1; ++px) {
          const double x = m_cache.xs[static_cast<size_t>(px)];
          if (onOrientationMark(x, y) || kClockPlate.contains(x, y)) {
            continue;
          }
          if (indoor) {
            if (const auto face = facePixel(m, x, y)) at(px, py) = argb(*face);
          } else if (inBall(m, x, y)) {
            at(px, py) = argb(kBall);
          }
        }
      }
    }
    if (clock) {
      // The background holds the dark plate; the lit boxes are filled as pixel ranges.
      const Region plate = m_cache.cover(kClockPlate);
      const uint32_t lit = argb(indoor ? kIndoorLit : kOutdoorLit);
      auto range = [](const std::vector<double>& at, int from, int to, double lo, double hi) {
        if (from >= to) {
          return std::pair{from, from};
        }
        const auto begin = at.begin() + from;
        const auto end = at.begin() + to;
        return std::pair{static_cast<int>(std::lower_bound(begin, end, lo) - at.begin()),
                         static_cast<int>(std::lower_bound(begin, end, hi) - at.begin())};
      };
      for (const Box& b : m.clock) {
        // A lit box counts only inside the plate, as the whole scene draws it.
        const Box inside = {std::max(b.left, kClockPlate.left), std::max(b.top, kClockPlate.top),
                            std::min(b.right, kClockPlate.right), std::min(b.bottom, kClockPlate.bottom)};
        const auto [cx0, cx1] = range(m_cache.xs, std::max(r.x0, plate.x0), std::min(r.x1, plate.x1), inside.left,
                                      inside.right);
        const auto [cy0, cy1] = range(m_cache.ys, std::max(r.y0, plate.y0), std::min(r.y1, plate.y1), inside.top,
                                      inside.bottom);
        for (int py = cy0; py < cy1; ++py) {
          for (int px = cx0; px < cx1; ++px) at(px, py) = lit;
        }
      }
    }
    toYuv(m_band.data(), rw, r, out);
  }

  int m_cameraId;
  Grid m_last;   // the size and window of the last frame
  Grid m_cache;  // the size and window the background is cached for
  std::vector<uint32_t> m_backgroundArgb;
  YuvImage m_background;
  std::vector<uint32_t> m_band;  // ARGB of the rows or the region being drawn
  std::vector<Region> m_drawn;   // the regions the last frame drew over the background
  bool m_drawnValid = false;     // the last frame was drawn from the background at m_cache's size
};

}  // namespace

std::unique_ptr<FrameSource> makeSceneSource(int cameraId) {
  return std::make_unique<SceneSource>(cameraId);
}

}  // namespace simcam
