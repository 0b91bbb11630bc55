// The built-in scene draws only what moves over a background it keeps per frame size and window:
// every frame must still be exactly the scene worked out pixel by pixel, wherever the ball, the
// face and the clock are, and a frame of another size in between (a still shot) must neither use
// nor spoil it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/simcam/frame_source.h"

namespace {

struct SceneCase {
  const char* name;
  int camera;
  int width;
  int height;
  simcam::ViewWindow view;
};

constexpr SceneCase kCases[] = {
    {"outdoor_preview", 1, 320, 240, {}},
    {"outdoor_zoomed", 1, 320, 240, {0.25, 0.25, 0.5, 0.5}},
    {"outdoor_cropped_strip", 1, 288, 240, {0.0, 0.3, 1.0, 0.7}},
    {"indoor_preview", 2, 320, 240, {}},
    {"indoor_odd_size", 2, 175, 143, {0.1, 0.0, 0.8, 1.0}},
};

class SimcamSceneCache : public ::testing::TestWithParam<SceneCase> {};

// The scene as its shapes define it, pixel by pixel.
void renderWhole(int camera, uint32_t timeMs, const simcam::ViewWindow& view, simcam::YuvImage& out) {
  simcam::renderScenePixelByPixel(camera, timeMs, view, out);
}

bool samePixels(const simcam::YuvImage& a, const simcam::YuvImage& b) {
  return a.bytes() == b.bytes() && std::memcmp(a.y(), b.y(), a.bytes()) == 0;
}

TEST_P(SimcamSceneCache, EveryFrameIsTheSceneDrawnWhole) {
  const SceneCase& c = GetParam();
  auto source = simcam::makeSceneSource(c.camera);
  simcam::YuvImage frame(c.width, c.height);
  simcam::YuvImage expected(c.width, c.height);
  simcam::YuvImage still(640, 480);
  simcam::YuvImage stillExpected(640, 480);
  // Over four seconds the ball crosses the field and back and the face nods several times; the
  // step is no divisor of the clock's tenths, so every digit is drawn.
  for (uint32_t t = 0; t <= 4300; t += 137) {
    SCOPED_TRACE(std::to_string(t) + " ms");
    source->render(t, c.view, frame);
    renderWhole(c.camera, t, c.view, expected);
    ASSERT_TRUE(samePixels(frame, expected));
    if (t == 137 * 12) {
      source->render(t, simcam::ViewWindow{}, still);
      renderWhole(c.camera, t, simcam::ViewWindow{}, stillExpected);
      ASSERT_TRUE(samePixels(still, stillExpected));
    }
  }
}

// Into a frame that keeps the last one, only the listed areas are drawn again: the frame is still
// the scene drawn whole, and nothing changed outside the areas.
TEST_P(SimcamSceneCache, ChangedAreasRedrawTheSceneExactly) {
  const SceneCase& c = GetParam();
  auto source = simcam::makeSceneSource(c.camera);
  simcam::YuvImage frame(c.width, c.height);
  simcam::YuvImage expected(c.width, c.height);
  simcam::YuvImage before(c.width, c.height);
  simcam::YuvImage still(640, 480);
  std::vector<simcam::PixelRect> changed;
  int partial = 0;
  for (uint32_t t = 0; t <= 4300; t += 137) {
    SCOPED_TRACE(std::to_string(t) + " ms");
    std::memcpy(before.y(), frame.y(), frame.bytes());
    changed.clear();
    const bool onlyChanged = source->renderChanged(t, c.view, frame, changed);
    renderWhole(c.camera, t, c.view, expected);
    ASSERT_TRUE(samePixels(frame, expected));
    if (onlyChanged) {
      ++partial;
      auto listed = [&](int x, int y) {
        return std::any_of(changed.begin(), changed.end(),
                           [&](const auto& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; });
      };
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const size_t at = static_cast<size_t>(y) * frame.width() + x;
          const size_t chroma = static_cast<size_t>(y / 2) * frame.chromaWidth() + x / 2;
          if (frame.y()[at] != before.y()[at] || frame.u()[chroma] != before.u()[chroma] ||
              frame.v()[chroma] != before.v()[chroma]) {
            ASSERT_TRUE(listed(x, y)) << x << "," << y << " changed outside the listed areas";
          }
        }
      }
      for (const auto& r : changed) ASSERT_TRUE(r.x0 % 2 == 0 && r.y0 % 2 == 0 && r.x1 % 2 == 0 && r.y1 % 2 == 0);
    }
    if (t == 137 * 12) source->render(t, simcam::ViewWindow{}, still);  // a still shot in between
  }
  // The first frames and the one after the still are whole; all others only the changes.
  EXPECT_GE(partial, 25);
}

TEST_P(SimcamSceneCache, TheSceneStillMoves) {
  const SceneCase& c = GetParam();
  auto source = simcam::makeSceneSource(c.camera);
  simcam::YuvImage first(c.width, c.height);
  simcam::YuvImage later(c.width, c.height);
  source->render(0, c.view, first);
  source->render(0, c.view, first);  // from the background now
  source->render(1500, c.view, later);
  EXPECT_FALSE(samePixels(first, later));
}

// A frame of its own (a still shot) is drawn by runs of pixels, whole: at the capture sizes too it
// is the scene pixel by pixel, with the ball over the rings, the face, every clock digit and zoom.
TEST(SimcamSceneWhole, AShotIsTheSceneDefinedPixelByPixel) {
  struct ShotCase {
    int camera;
    int width;
    int height;
    simcam::ViewWindow view;
    uint32_t timeMs;
  };
  const ShotCase cases[] = {
      {1, 2048, 1536, {}, 2000},                        // the ball over the rings
      {1, 1280, 960, {0.5, 0.5, 0.5, 0.5}, 61237},      // zoomed onto the rings and the clock
      {1, 176, 144, {0.0, 0.0, 0.25, 0.25}, 3999},      // the orientation mark, small
      {2, 2048, 1536, {}, 1100},
      {2, 352, 288, {0.3, 0.1, 0.4, 0.9}, 89},
  };
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.camera) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height));
    simcam::YuvImage shot(c.width, c.height);
    simcam::YuvImage expected(c.width, c.height);
    simcam::makeSceneSource(c.camera)->render(c.timeMs, c.view, shot);
    renderWhole(c.camera, c.timeMs, c.view, expected);
    EXPECT_TRUE(samePixels(shot, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Each, SimcamSceneCache, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
