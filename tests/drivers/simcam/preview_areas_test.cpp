// The preview redraws only what moved while the settings and the exposure stay: adjusted, turned
// and converted by areas, every frame must be byte for byte the whole frame's, whatever the
// settings, and settings that reach across pixels or move with time make the whole frame again.
#include <gtest/gtest.h>

#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/simcam/frame_source.h"
#include "drivers/simcam/picture_adjust.h"
#include "drivers/simcam/preview_areas.h"

namespace {

using simcam::PictureSettings;
using simcam::PixelRect;
using simcam::YuvImage;

// How often outdoor frames with centre metering are redrawn by areas: the exposure holds while
// the ball is off centre; settings that reach across pixels or move with time forbid it; averaged
// metering sees the clock change nearly every frame.
enum class ByAreas { kMostFrames, kNever, kSometimes };

struct AdjustCase {
  const char* name;
  PictureSettings settings;
  ByAreas byAreas;
};

PictureSettings with(void (*change)(PictureSettings&)) {
  PictureSettings s;
  change(s);
  return s;
}

const AdjustCase kCases[] = {
    {"defaults", {}, ByAreas::kMostFrames},
    {"sepia", with([](PictureSettings& s) { s.effect = 4; }), ByAreas::kMostFrames},
    {"hue_and_daylight", with([](PictureSettings& s) { s.hue = 3; s.whiteBalance = 2; }), ByAreas::kMostFrames},
    {"bright_contrast_gamma", with([](PictureSettings& s) { s.brightness = 6; s.contrast = 3; s.gamma = 1; }), ByAreas::kMostFrames},
    {"light", with([](PictureSettings& s) { s.light = true; }), ByAreas::kMostFrames},
    {"average_metering", with([](PictureSettings& s) { s.metering = 2; }), ByAreas::kSometimes},
    {"sharpened", with([](PictureSettings& s) { s.sharpness = 4; }), ByAreas::kNever},
    {"mirrored", with([](PictureSettings& s) { s.mirror = true; }), ByAreas::kNever},
    {"flicker_bands", with([](PictureSettings& s) { s.flicker = 2; s.mainsHz = 60; }), ByAreas::kNever},
};

constexpr int kSensorW = 320;
constexpr int kSensorH = 240;

// The whole frame as the preview made it before: drawn, adjusted, turned and converted whole.
std::vector<uint16_t> wholeFrame(int camera, uint32_t t, const PictureSettings& s) {
  YuvImage frame(kSensorW, kSensorH);
  simcam::makeSceneSource(camera)->render(t, simcam::ViewWindow{}, frame);
  simcam::PictureAdjust adjust;
  adjust.apply(frame, s, t);
  YuvImage turned(kSensorH, kSensorW);
  libyuv::I420Rotate(frame.y(), kSensorW, frame.u(), kSensorW / 2, frame.v(), kSensorW / 2, turned.y(), kSensorH,
                     turned.u(), kSensorH / 2, turned.v(), kSensorH / 2, kSensorW, kSensorH, libyuv::kRotate90);
  std::vector<uint16_t> rgb(static_cast<size_t>(kSensorW) * kSensorH);
  libyuv::J420ToRGB565(turned.y(), kSensorH, turned.u(), kSensorH / 2, turned.v(), kSensorH / 2,
                       reinterpret_cast<uint8_t*>(rgb.data()), kSensorH * 2, kSensorH, kSensorW);
  return rgb;
}

class SimcamPreviewAreas : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(SimcamPreviewAreas, EveryFrameIsTheWholeFrame) {
  const AdjustCase& c = GetParam();
  for (int camera : {1, 2}) {
    SCOPED_TRACE("camera " + std::to_string(camera));
    auto source = simcam::makeSceneSource(camera);
    simcam::PictureAdjust adjust;
    YuvImage raw(kSensorW, kSensorH);
    YuvImage adjusted;
    YuvImage turned(kSensorH, kSensorW);
    std::vector<uint16_t> rgb(static_cast<size_t>(kSensorW) * kSensorH);
    std::vector<PixelRect> changed;
    std::vector<PixelRect> turnedAreas;
    int byAreas = 0;
    bool first = true;
    PictureSettings s = c.settings;
    for (uint32_t t = 0; t <= 4300; t += 67) {
      SCOPED_TRACE(std::to_string(t) + " ms");
      if (t == 67 * 30) ++s.brightness;  // a change of setting in the middle: one whole frame
      changed.clear();
      bool onlyChanged = !first && source->renderChanged(t, simcam::ViewWindow{}, raw, changed);
      if (first) source->render(t, simcam::ViewWindow{}, raw);
      onlyChanged = adjust.applyChanged(raw, adjusted, s, t, onlyChanged ? &changed : nullptr);
      if (onlyChanged) {
        ++byAreas;
        turnedAreas.clear();
        turnAreas(adjusted, turned, changed, turnedAreas);
        convertAreas(turned, turnedAreas, reinterpret_cast<uint8_t*>(rgb.data()), kSensorH * 2);
      } else {
        libyuv::I420Rotate(adjusted.y(), kSensorW, adjusted.u(), kSensorW / 2, adjusted.v(), kSensorW / 2,
                           turned.y(), kSensorH, turned.u(), kSensorH / 2, turned.v(), kSensorH / 2, kSensorW,
                           kSensorH, libyuv::kRotate90);
        libyuv::J420ToRGB565(turned.y(), kSensorH, turned.u(), kSensorH / 2, turned.v(), kSensorH / 2,
                             reinterpret_cast<uint8_t*>(rgb.data()), kSensorH * 2, kSensorH, kSensorW);
      }
      first = false;
      ASSERT_TRUE(rgb == wholeFrame(camera, t, s));
    }
    if (camera == 1 && c.byAreas == ByAreas::kMostFrames) {
      EXPECT_GT(byAreas, 20) << "frames redrawn by areas";
    }
    if (c.byAreas == ByAreas::kNever) {
      EXPECT_EQ(byAreas, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, SimcamPreviewAreas, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The table pass, however the bytes fall against its blocks of work, is the plain lookup.
TEST(SimcamLumaTable, EveryByteGoesThroughTheTable) {
  std::array<uint8_t, 256> table;
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 167 + 13) ^ 0x5A);
  std::vector<uint8_t> bytes(300);
  uint32_t seed = 12345;
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  for (int v = 0; v < 256; ++v) bytes[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  for (size_t offset : {0u, 1u, 7u, 31u}) {
    for (size_t count : {0u, 1u, 8u, 31u, 32u, 33u, 64u, 257u}) {
      SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(count));
      std::vector<uint8_t> out(bytes.size(), 0xEE);
      simcam::mapLuma(bytes.data() + offset, out.data() + offset, count, table);
      for (size_t i = 0; i < out.size(); ++i) {
        const bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(out[i], inside ? table[bytes[i]] : 0xEE) << i;
      }
      std::vector<uint8_t> inPlace = bytes;
      simcam::mapLuma(inPlace.data() + offset, inPlace.data() + offset, count, table);
      for (size_t i = offset; i < offset + count; ++i) ASSERT_EQ(inPlace[i], table[bytes[i]]) << i;
    }
  }
}

}  // namespace
