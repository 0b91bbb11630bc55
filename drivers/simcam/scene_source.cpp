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
  bool holdsRow(double y) const { return y >= top && y < bottom; }
  bool operator==(const Box&) const = default;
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
// The fine rings and the sun.
constexpr double kRingsX = 3.25;
constexpr double kRingsY = 2.2;
constexpr double kRingsRadius = 0.55;
constexpr double kSunX = 3.35;
constexpr double kSunY = 0.5;
constexpr double kSunRadius = 0.38;
// The colour bars.
constexpr double kBarsLeft = 0.40;
constexpr double kBarWidth = 0.30;
constexpr Box kBars = {kBarsLeft, 0.15, kBarsLeft + 8 * kBarWidth, 0.85};
// The indoor shirt and the eyes.
constexpr double kShirtTop = 2.1;
constexpr double kShirtHalfWidth = 1.1;
constexpr double kEyeLeftX = 1.7;
constexpr double kEyeRightX = 2.3;
// The three strokes of the orientation mark.
constexpr Box kMarkStrokes[3] = {{0.06, 0.06, 0.11, 0.50}, {0.06, 0.06, 0.28, 0.11}, {0.06, 0.25, 0.22, 0.30}};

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

// The shapes, one test each. Every round one depends on the distance from its centre across the
// row only through |x - centre|, growing with it, which is what lets a row be drawn by runs.
bool onOrientationMark(double x, double y) {
  return kMarkStrokes[0].contains(x, y) || kMarkStrokes[1].contains(x, y) || kMarkStrokes[2].contains(x, y);
}

bool onClock(const Moment& m, double x, double y) {
  for (const Box& b : m.clock) {
    if (b.contains(x, y)) return true;
  }
  return false;
}

bool inBall(double ballX, double x, double y) {
  const double dx = x - ballX;
  const double dy = y - kBallY;
  return dx * dx + dy * dy < kBallRadius * kBallRadius;
}

double ringsRadius2(double x, double y) {
  const double dx = x - kRingsX;
  const double dy = y - kRingsY;
  return dx * dx + dy * dy;
}

bool inRings(double x, double y) { return ringsRadius2(x, y) < kRingsRadius * kRingsRadius; }

// Fine rings: the ring spacing shrinks outwards, so any resampling shows as moiré.
uint8_t ringLevel(double r2) { return static_cast<uint8_t>(127.5 + 127.5 * std::cos(600.0 * r2)); }

bool inSun(double x, double y) {
  const double dx = x - kSunX;
  const double dy = y - kSunY;
  return dx * dx + dy * dy < kSunRadius * kSunRadius;
}

Rgb barColour(double x) { return kBarColours[static_cast<int>((x - kBarsLeft) / kBarWidth) & 7]; }

Rgb skyOrGround(double y) {
  if (y < 1.6) {
    const double k = y / 1.6;
    return {static_cast<uint8_t>(80 + 90 * k), static_cast<uint8_t>(140 + 60 * k),
            static_cast<uint8_t>(225 + 15 * k)};
  }
  const double k = (y - 1.6) / 1.4;
  return {static_cast<uint8_t>(90 - 40 * k), static_cast<uint8_t>(130 - 50 * k),
          static_cast<uint8_t>(60 - 20 * k)};
}

bool inEye(double eyeX, double faceY, double x, double y) {
  return (x - eyeX) * (x - eyeX) + (y - faceY + 0.2) * (y - faceY + 0.2) < 0.1 * 0.1;
}

bool inMouth(double faceY, double x, double y) { return inBox(x, y, 1.75, faceY + 0.35, 2.25, faceY + 0.43); }

bool inSkin(double faceY, double x, double y) {
  const double dx = x - kFaceX;
  const double dy = y - faceY;
  return dx * dx / (kFaceHalfWidth * kFaceHalfWidth) + dy * dy / (kFaceHalfHeight * kFaceHalfHeight) < 1.0;
}

bool inShirt(double x, double y) { return y > kShirtTop && std::fabs(x - kFaceX) < kShirtHalfWidth; }

Rgb wallpaper(double x) {
  const bool stripe = static_cast<int>(std::floor(x * 10)) % 2 == 0;
  return stripe ? Rgb{205, 175, 140} : Rgb{190, 160, 125};
}

constexpr Rgb kOutdoorMark = {255, 140, 0};
constexpr Rgb kOutdoorLit = {255, 255, 255};
constexpr Rgb kOutdoorPlate = {0, 0, 0};
constexpr Rgb kBall = {220, 40, 30};
constexpr Rgb kSun = {255, 248, 215};
constexpr Rgb kIndoorMark = {0, 90, 255};
constexpr Rgb kIndoorLit = {255, 255, 0};
constexpr Rgb kIndoorPlate = {40, 20, 10};
constexpr Rgb kEye = {30, 30, 40};
constexpr Rgb kMouth = {170, 40, 60};
constexpr Rgb kSkin = {235, 190, 160};
constexpr Rgb kShirt = {60, 90, 170};

// The outdoor scene at (x, y); without a moment, the background only (no ball, a dark plate).
Rgb outdoorPixel(double x, double y, const Moment* m) {
  if (onOrientationMark(x, y)) {
    return kOutdoorMark;
  }
  if (kClockPlate.contains(x, y)) {
    return m != nullptr && onClock(*m, x, y) ? kOutdoorLit : kOutdoorPlate;
  }
  if (m != nullptr && inBall(m->ballX, x, y)) {
    return kBall;
  }
  const double r2 = ringsRadius2(x, y);
  if (r2 < kRingsRadius * kRingsRadius) {
    const uint8_t level = ringLevel(r2);
    return {level, level, level};
  }
  // Bright sun in the upper right, so centre and average metering disagree.
  if (inSun(x, y)) {
    return kSun;
  }
  if (kBars.contains(x, y)) {
    return barColour(x);
  }
  return skyOrGround(y);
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
    if (inEye(kEyeLeftX, m->faceY, x, y) || inEye(kEyeRightX, m->faceY, x, y)) return kEye;
    if (inMouth(m->faceY, x, y)) return kMouth;
    if (inSkin(m->faceY, x, y)) return kSkin;
  }
  if (inShirt(x, y)) {
    return kShirt;
  }
  return wallpaper(x);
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

// Columns [first, last) of a row.
struct Run {
  int first = 0;
  int last = 0;
};

// The first index in [lo, hi) where a predicate that is false and then true turns true; hi if never.
template <class Predicate>
int firstTrue(int lo, int hi, Predicate holds) {
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (holds(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// Ring columns carry their share of the ring phase (cos and sin of 600 dx^2), so a ring pixel is
// the angle sum of its column and its row instead of a cosine of its own.
constexpr double kRingColumnsMargin = 0.05;
// Closer than this to a whole level the sum may round the other way: such a pixel takes the cosine.
constexpr double kRingLevelMargin = 1e-7;

// The scene position of every pixel centre of a frame (w x h, window view), and what depends on
// the column alone.
struct Grid {
  int width = 0;
  int height = 0;
  ViewWindow view;
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<uint32_t> columnColours;  // the bars (outdoor) or the wallpaper (indoor) of every column
  int ringFirst = 0;
  std::vector<double> ringCos;
  std::vector<double> ringSin;

  Grid() = default;
  Grid(int w, int h, const ViewWindow& v) : width(w), height(h), view(v) {
    xs.resize(static_cast<size_t>(w));
    ys.resize(static_cast<size_t>(h));
    for (int px = 0; px < w; ++px) xs[static_cast<size_t>(px)] = (v.left + (px + 0.5) / w * v.width) * kSceneWidth;
    for (int py = 0; py < h; ++py) ys[static_cast<size_t>(py)] = (v.top + (py + 0.5) / h * v.height) * kSceneHeight;
  }
  Grid(int w, int h, const ViewWindow& v, int cameraId) : Grid(w, h, v) {
    columnColours.resize(static_cast<size_t>(w));
    if (cameraId == 2) {
      for (int px = 0; px < w; ++px) columnColours[static_cast<size_t>(px)] = argb(wallpaper(x(px)));
      return;
    }
    const Run bars = columns(kBars.left, kBars.right);
    for (int px = bars.first; px < bars.last; ++px) columnColours[static_cast<size_t>(px)] = argb(barColour(x(px)));
    const Run rings = columns(kRingsX - kRingsRadius - kRingColumnsMargin, kRingsX + kRingsRadius + kRingColumnsMargin);
    ringFirst = rings.first;
    for (int px = rings.first; px < rings.last; ++px) {
      const double dx = x(px) - kRingsX;
      ringCos.push_back(std::cos(600.0 * (dx * dx)));
      ringSin.push_back(std::sin(600.0 * (dx * dx)));
    }
  }
  bool matches(int w, int h, const ViewWindow& v) const {
    return width == w && height == h && view.left == v.left && view.top == v.top && view.width == v.width &&
           view.height == v.height;
  }
  double x(int px) const { return xs[static_cast<size_t>(px)]; }
  double y(int py) const { return ys[static_cast<size_t>(py)]; }

  // The columns whose centres lie in [left, right).
  Run columns(double left, double right) const {
    const int first = static_cast<int>(std::lower_bound(xs.begin(), xs.end(), left) - xs.begin());
    const int last = static_cast<int>(std::lower_bound(xs.begin(), xs.end(), right) - xs.begin());
    return {first, std::max(first, last)};
  }

  // The columns of [x0, x1) inside a round shape about centre (a test that holds near the centre
  // and fails from some |x - centre| on, on either side).
  template <class Inside>
  Run around(int x0, int x1, double centre, Inside inside) const {
    if (x0 >= x1) return {x0, x0};
    const int c = static_cast<int>(std::lower_bound(xs.begin() + x0, xs.begin() + x1, centre) - xs.begin());
    int seed = -1;
    if (c < x1 && inside(x(c))) {
      seed = c;
    } else if (c > x0 && inside(x(c - 1))) {
      seed = c - 1;
    } else {
      return {x0, x0};
    }
    const int first = firstTrue(x0, seed, [&](int px) { return inside(x(px)); });
    const int last = firstTrue(seed + 1, x1, [&](int px) { return !inside(x(px)); });
    return {first, last};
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

// Columns [x0, x1) of one row of the scene in ARGB, shape by shape from the lowest up (the same
// pixels as outdoorPixel and indoorPixel give), into row[0 .. x1 - x0).
class RowPainter {
 public:
  RowPainter(const Grid& grid, int py, int x0, int x1, uint32_t* row)
      : m_grid(grid), m_y(grid.y(py)), m_x0(x0), m_x1(x1), m_row(row) {}

  void paint(int cameraId, const Moment* m) {
    if (cameraId == 2) {
      paintIndoor(m);
    } else {
      paintOutdoor(m);
    }
  }

 private:
  void fill(Run run, uint32_t colour) {
    const int from = std::max(run.first, m_x0);
    const int to = std::min(run.last, m_x1);
    if (from < to) std::fill(m_row + (from - m_x0), m_row + (to - m_x0), colour);
  }
  void copyColumns(Run run) {
    const int from = std::max(run.first, m_x0);
    const int to = std::min(run.last, m_x1);
    if (from < to) {
      std::memcpy(m_row + (from - m_x0), m_grid.columnColours.data() + from, static_cast<size_t>(to - from) * 4);
    }
  }
  template <class Inside>
  Run around(double centre, Inside inside) const {
    return m_grid.around(m_x0, m_x1, centre, inside);
  }
  void fillBox(const Box& b, uint32_t colour) {
    if (b.holdsRow(m_y)) fill(m_grid.columns(b.left, b.right), colour);
  }
  // The plate, its lit boxes and the orientation mark, over everything else.
  void paintTop(const Moment* m, const Rgb& plate, const Rgb& lit, const Rgb& mark) {
    if (kClockPlate.holdsRow(m_y)) {
      fill(m_grid.columns(kClockPlate.left, kClockPlate.right), argb(plate));
      if (m != nullptr) {
        for (const Box& b : m->clock) {
          if (b.holdsRow(m_y)) {
            fill(m_grid.columns(std::max(b.left, kClockPlate.left), std::min(b.right, kClockPlate.right)), argb(lit));
          }
        }
      }
    }
    for (const Box& stroke : kMarkStrokes) fillBox(stroke, argb(mark));
  }

  void paintOutdoor(const Moment* m) {
    const double y = m_y;
    fill({m_x0, m_x1}, argb(skyOrGround(y)));
    if (kBars.holdsRow(y)) copyColumns(m_grid.columns(kBars.left, kBars.right));
    fill(around(kSunX, [y](double x) { return inSun(x, y); }), argb(kSun));
    paintRings(around(kRingsX, [y](double x) { return inRings(x, y); }));
    if (m != nullptr) {
      const double ballX = m->ballX;
      fill(around(ballX, [y, ballX](double x) { return inBall(ballX, x, y); }), argb(kBall));
    }
    paintTop(m, kOutdoorPlate, kOutdoorLit, kOutdoorMark);
  }

  void paintRings(Run run) {
    const int from = std::max(run.first, m_x0);
    const int to = std::min(run.last, m_x1);
    if (from >= to) return;
    const double dy = m_y - kRingsY;
    const double rowCos = std::cos(600.0 * (dy * dy));
    const double rowSin = std::sin(600.0 * (dy * dy));
    const double* columnCos = m_grid.ringCos.data() - m_grid.ringFirst;
    const double* columnSin = m_grid.ringSin.data() - m_grid.ringFirst;
    for (int px = from; px < to; ++px) {
      const double value = 127.5 + 127.5 * (columnCos[px] * rowCos - columnSin[px] * rowSin);
      const double whole = std::floor(value);
      const double part = value - whole;
      uint8_t level = static_cast<uint8_t>(whole);
      if (part < kRingLevelMargin || part > 1.0 - kRingLevelMargin) level = ringLevel(ringsRadius2(m_grid.x(px), m_y));
      m_row[px - m_x0] = argb({level, level, level});
    }
  }

  void paintIndoor(const Moment* m) {
    const double y = m_y;
    copyColumns({m_x0, m_x1});
    fill(around(kFaceX, [y](double x) { return inShirt(x, y); }), argb(kShirt));
    if (m != nullptr) {
      const double faceY = m->faceY;
      fill(around(kFaceX, [y, faceY](double x) { return inSkin(faceY, x, y); }), argb(kSkin));
      if (y >= faceY + 0.35 && y < faceY + 0.43) fill(m_grid.columns(1.75, 2.25), argb(kMouth));
      for (const double eyeX : {kEyeLeftX, kEyeRightX}) {
        fill(around(eyeX, [y, faceY, eyeX](double x) { return inEye(eyeX, faceY, x, y); }), argb(kEye));
      }
    }
    paintTop(m, kIndoorPlate, kIndoorLit, kIndoorMark);
  }

  const Grid& m_grid;
  double m_y;
  int m_x0;
  int m_x1;
  uint32_t* m_row;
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

// The bounding box of the lit boxes one clock has and the other has not.
std::optional<Box> clockChange(const std::vector<Box>& before, const std::vector<Box>& now) {
  std::optional<Box> bounds;
  auto add = [&](const Box& b) {
    bounds = bounds ? Box{std::min(bounds->left, b.left), std::min(bounds->top, b.top),
                          std::max(bounds->right, b.right), std::max(bounds->bottom, b.bottom)}
                    : b;
  };
  for (const Box& b : before) {
    if (std::find(now.begin(), now.end(), b) == now.end()) add(b);
  }
  for (const Box& b : now) {
    if (std::find(before.begin(), before.end(), b) == before.end()) add(b);
  }
  return bounds;
}

// Joins overlapping regions until none overlap and drops the empty ones.
void joinOverlapping(std::vector<Region>& regions) {
  std::erase_if(regions, [](const Region& r) { return r.empty(); });
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < regions.size() && !joined; ++i) {
      for (size_t j = i + 1; j < regions.size() && !joined; ++j) {
        const Region& a = regions[i];
        const Region& b = regions[j];
        if (a.overlaps(b)) {
          regions[i] = Region{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
          regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
      }
    }
  }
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
  struct FrameKey {
    int width = 0;
    int height = 0;
    ViewWindow view;
    bool matches(int w, int h, const ViewWindow& v) const {
      return width == w && height == h && view.left == v.left && view.top == v.top && view.width == v.width &&
             view.height == v.height;
    }
  };

  // With changed, out holds the last frame drawn from the background: only the areas where
  // something moved since then are drawn again, and they are listed.
  bool renderFrame(uint32_t timeMs, const ViewWindow& view, YuvImage& out, std::vector<PixelRect>* changed) {
    const int w = out.width();
    const int h = out.height();
    const Moment moment = momentAt(timeMs);
    if (!m_cache.matches(w, h, view)) {
      m_drawnValid = false;
      if (!m_last.matches(w, h, view)) {
        m_last = FrameKey{w, h, view};
        renderWhole(Grid(w, h, view, m_cameraId), moment, out);
        return false;
      }
      buildBackground(w, h, view);
    }
    const Region mover = moverRegion(moment);
    std::vector<Region> regions;
    if (changed == nullptr || !m_drawnValid) {
      std::memcpy(out.y(), m_background.y(), m_background.bytes());
      regions = {mover, m_cache.cover(kClockPlate)};
    } else {
      // The subject where it was and where it is now, and the lit boxes that differ.
      regions = {m_mover, mover};
      if (const auto box = clockChange(m_clock, moment.clock)) regions.push_back(m_cache.cover(*box));
    }
    joinOverlapping(regions);
    for (const Region& r : regions) drawRegion(moment, r, out);
    const bool onlyChanged = changed != nullptr && m_drawnValid;
    if (onlyChanged) {
      for (const Region& r : regions) changed->push_back(PixelRect{r.x0, r.y0, r.x1, r.y1});
    }
    m_mover = mover;
    m_clock = moment.clock;
    m_drawnValid = true;
    return onlyChanged;
  }

  Region moverRegion(const Moment& m) const {
    return m_cameraId == 2 ? m_cache.cover({kFaceX - kFaceHalfWidth, m.faceY - kFaceHalfHeight,
                                            kFaceX + kFaceHalfWidth, m.faceY + kFaceHalfHeight})
                           : m_cache.cover({m.ballX - kBallRadius, kBallY - kBallRadius, m.ballX + kBallRadius,
                                            kBallY + kBallRadius});
  }

  // Rows of the grid painted in bands and converted, so that no frame-sized ARGB copy exists.
  void paintRows(const Grid& grid, const Moment* moment, YuvImage& out) {
    constexpr int kBandRows = 16;
    const int w = grid.width;
    m_band.resize(static_cast<size_t>(w) * kBandRows);
    for (int y0 = 0; y0 < grid.height; y0 += kBandRows) {
      const int y1 = std::min(grid.height, y0 + kBandRows);
      for (int py = y0; py < y1; ++py) {
        RowPainter(grid, py, 0, w, m_band.data() + static_cast<size_t>(py - y0) * w).paint(m_cameraId, moment);
      }
      toYuv(m_band.data(), w, Region{0, y0, w, y1}, out);
    }
  }

  void renderWhole(const Grid& grid, const Moment& moment, YuvImage& out) { paintRows(grid, &moment, out); }

  // The converted background, what every frame of the preview starts from.
  void buildBackground(int w, int h, const ViewWindow& view) {
    m_cache = Grid(w, h, view, m_cameraId);
    m_background.resize(w, h);
    paintRows(m_cache, nullptr, m_background);
  }

  // The region drawn whole: the background with the subject and the clock over it.
  void drawRegion(const Moment& m, const Region& r, YuvImage& out) {
    const int rw = r.x1 - r.x0;
    m_band.resize(static_cast<size_t>(rw) * (r.y1 - r.y0));
    for (int py = r.y0; py < r.y1; ++py) {
      RowPainter(m_cache, py, r.x0, r.x1, m_band.data() + static_cast<size_t>(py - r.y0) * rw).paint(m_cameraId, &m);
    }
    toYuv(m_band.data(), rw, r, out);
  }

  int m_cameraId;
  FrameKey m_last;   // the size and window of the last frame drawn whole
  Grid m_cache;      // the size and window the background is cached for
  YuvImage m_background;
  std::vector<uint32_t> m_band;  // ARGB of the rows or the region being drawn
  Region m_mover;                // where the last frame drew the ball or the face
  std::vector<Box> m_clock;      // the lit boxes the last frame drew
  bool m_drawnValid = false;     // the last frame was drawn from the background at m_cache's size
};

}  // namespace

std::unique_ptr<FrameSource> makeSceneSource(int cameraId) {
  return std::make_unique<SceneSource>(cameraId);
}

void renderScenePixelByPixel(int cameraId, uint32_t timeMs, const ViewWindow& view, YuvImage& out) {
  const Grid grid(out.width(), out.height(), view);
  const Moment moment = momentAt(timeMs);
  std::vector<uint32_t> pixels(static_cast<size_t>(grid.width) * grid.height);
  for (int py = 0; py < grid.height; ++py) {
    for (int px = 0; px < grid.width; ++px) {
      const double x = grid.x(px);
      const double y = grid.y(py);
      pixels[static_cast<size_t>(py) * grid.width + px] =
          argb(cameraId == 2 ? indoorPixel(x, y, &moment) : outdoorPixel(x, y, &moment));
    }
  }
  toYuv(pixels.data(), grid.width, Region{0, 0, grid.width, grid.height}, out);
}

}  // namespace simcam
