// The picture the display shows (display memory with the camera overlay through the colour key)
// and its screenshots, read back by a reader that shares no code with the writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "display_test_support.h"
#include "platform/linux/display/display.h"
#include "platform/linux/display/screenshot.h"

namespace display_test {
namespace {

using platform::DisplayMemory;
using platform::kColourKey565;
using platform::kDisplayHeight;
using platform::kDisplayWidth;

void fill(uint16_t value) {
  uint16_t* fb = DisplayMemory::instance().pixels();
  std::fill(fb, fb + kDisplayWidth * kDisplayHeight, value);
}

// Pixels and area change under one lock, so whoever takes the same mutex cannot see the new pixels
// with the old area. The right and bottom edges of the area are exclusive.
void setOverlay(uint16_t value, RECT area) {
  DisplayMemory& display = DisplayMemory::instance();
  std::lock_guard lock(display.overlayMutex());
  uint16_t* overlay = display.overlayPixels();
  std::fill(overlay, overlay + kDisplayWidth * kDisplayHeight, value);
  display.setOverlayAreaLocked(area);
}

class DisplayCompose : public DisplayTest {
 protected:
  void TearDown() override {
    // The display memory is a single instance that outlives the test, so the overlay is emptied
    // here to keep it out of the next one.
    setOverlay(0, {0, 0, 0, 0});
    DisplayTest::TearDown();
  }
};

TEST_F(DisplayCompose, TheOverlayShowsOnlyThroughTheKeyInsideItsArea) {
  // Key on the left half, the key's neighbours and white on the right.
  uint16_t* fb = DisplayMemory::instance().pixels();
  // In RGB565 blue fills the lowest five bits and green starts at bit 5, so adding 1 or 32 gives
  // the nearest other colours. These bands lie inside the overlay area and would show the overlay
  // if the key were compared only roughly.
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x) {
      uint16_t v = 0xFFFF;
      if (x < 120)
        v = kColourKey565;
      else if (x < 130)
        v = kColourKey565 + 1;  // one step of blue
      else if (x < 140)
        v = kColourKey565 + 32;  // one step of green
      else if (x < 150)
        v = kColourKey565 - 32;
      fb[y * kDisplayWidth + x] = v;
    }
  setOverlay(0x1234, {10, 20, 200, 300});
  std::vector<uint16_t> shown;
  DisplayMemory::instance().compose(shown);
  // Fatal, because the loop below indexes the vector by display position.
  ASSERT_EQ(shown.size(), static_cast<size_t>(kDisplayWidth * kDisplayHeight));
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x) {
      const uint16_t memory = fb[y * kDisplayWidth + x];
      const bool inArea = x >= 10 && x < 200 && y >= 20 && y < 300;
      // Both conditions are needed. At (10,20) the key lies inside the area and gives 0x1234; at
      // (9,20) the key itself stays visible; at (125,20) the neighbouring colour stays although it
      // is inside.
      const uint16_t want = (inArea && memory == kColourKey565) ? 0x1234 : memory;
      ASSERT_EQ(shown[y * kDisplayWidth + x], want) << x << "," << y;
    }
}

TEST_F(DisplayCompose, AnOverlayAreaIsClippedToTheDisplayAndAnEmptyOneHidesIt) {
  fill(kColourKey565);
  setOverlay(0x1234, {-50, -50, 1000, 1000});
  std::vector<uint16_t> shown;
  DisplayMemory::instance().compose(shown);
  EXPECT_EQ(shown.front(), 0x1234);
  EXPECT_EQ(shown.back(), 0x1234);
  // The left edge, 100, lies beyond the right edge, 50, so the rectangle is inverted and has to
  // count as empty.
  setOverlay(0x1234, {100, 100, 50, 200});
  DisplayMemory::instance().compose(shown);
  for (uint16_t p : shown) ASSERT_EQ(p, kColourKey565);
}

// Reads a PNG with ImageMagick as raw 8-bit RGB.
bool readWithImageMagick(const std::string& path, std::vector<uint8_t>& rgb, std::string& size) {
  // The result is true once both commands could be started, even if they print nothing. The caller
  // therefore has to check size and the length of rgb.
  const std::string identify = "identify -format '%w %h' '" + path + "' 2>/dev/null";
  FILE* p = popen(identify.c_str(), "r");
  if (!p) return false;
  char buffer[64] = {};
  const size_t n = fread(buffer, 1, sizeof buffer - 1, p);
  pclose(p);
  size.assign(buffer, n);
  const std::string convert = "convert '" + path + "' -depth 8 rgb:- 2>/dev/null";
  p = popen(convert.c_str(), "r");
  if (!p) return false;
  // One byte more than the expected 230400, so that a larger picture gives 230401 bytes and fails
  // the caller's length check instead of being cut to fit.
  rgb.assign(static_cast<size_t>(kDisplayWidth) * kDisplayHeight * 3 + 1, 0);
  const size_t got = fread(rgb.data(), 1, rgb.size(), p);
  pclose(p);
  rgb.resize(got);
  return true;
}

bool haveImageMagick() {
  // The shell returns 0 only when both tools are found.
  return std::system("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
}

TEST_F(DisplayCompose, ScreenshotWritesWhatTheDisplayShows) {
  if (!haveImageMagick()) GTEST_SKIP() << "ImageMagick (convert, identify) is not installed";
  // Colour bars in display memory, with the overlay showing through a key band.
  const uint16_t bars[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, kColourKey565, 0xFFE0};
  // Eight bars of 30 pixels fill the 240 columns. The key bar covers x 180 to 209 and must come
  // out in the overlay's colour.
  uint16_t* fb = DisplayMemory::instance().pixels();
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x) fb[y * kDisplayWidth + x] = bars[x / 30];
  setOverlay(0x07FF, {0, 0, kDisplayWidth, kDisplayHeight});

  const std::string path = (device().root() / "shot.png").string();
  std::string reply;
  ASSERT_TRUE(platform::runDisplayCommand("screenshot", {path}, reply)) << reply;
  std::vector<uint8_t> rgb;
  std::string size;
  ASSERT_TRUE(readWithImageMagick(path, rgb, size));
  EXPECT_EQ(size, "240 320");
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kDisplayWidth) * kDisplayHeight * 3);
  // Each x is the middle of a bar. Five- and six-bit channels are widened to eight: in 0x8410 red
  // and blue are 16 of 31, giving 132, and green is 32 of 63, giving 130. At 195 the overlay's
  // 0x07FF appears as 0, 255, 255.
  const struct {
    int x;
    uint8_t r, g, b;
  } expected[] = {{15, 255, 0, 0}, {45, 0, 255, 0},      {75, 0, 0, 255},    {105, 255, 255, 255},
                  {135, 0, 0, 0},  {165, 132, 130, 132}, {195, 0, 255, 255}, {225, 255, 255, 0}};
  // First, middle and last row, so that rows lost or shifted on the way through the file are
  // noticed.
  for (int y : {0, 160, 319}) {
    for (const auto& e : expected) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * kDisplayWidth + e.x) * 3];
      EXPECT_EQ(p[0], e.r) << e.x << "," << y;
      EXPECT_EQ(p[1], e.g) << e.x << "," << y;
      EXPECT_EQ(p[2], e.b) << e.x << "," << y;
    }
  }
}

TEST_F(DisplayCompose, ScreenshotReportsAFileItCannotWrite) {
  std::string reply;
  // The folder does not exist, so the file cannot be created. The command must fail and name the
  // path in its reply; without an argument it fails with the usage text.
  EXPECT_FALSE(platform::runDisplayCommand("screenshot", {"/nonexistent-folder/x.png"}, reply));
  EXPECT_NE(reply.find("/nonexistent-folder/x.png"), std::string::npos) << reply;
  EXPECT_FALSE(platform::runDisplayCommand("screenshot", {}, reply));
  EXPECT_NE(reply.find("usage"), std::string::npos) << reply;
}

}  // namespace
}  // namespace display_test
