// Where the live picture lies on displays of several sizes, and the three ways into display memory.
#include <gtest/gtest.h>

#include "camera/preview.h"
#include "camera/session/camera_test_host.h"
#include "platform/gx.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display_memory.h"

namespace camera_test {
namespace {

using CT = CameraCaptureType;

// Each row is a display size and a picture type, with the rectangle centred on the display. PHOTO
// at size 8 is 288 high, so on a 320-line display its top is (320 - 288) / 2 = 16 and its bottom
// 304. A contact picture is 176 high and starts at (320 - 176) / 2 = 72.
TEST(ComputeViewRect, HeightByTypeAndSizePlaceByDisplay) {
  const struct {
    CT type;
    int nSize;
    int cx;
    int cy;
    // Odd margins round down, not towards zero: 288 lines on a 239-line display give -49 / 2,
    // expected as -25, where plain integer division would give -24.
    RECT view;
    int nVisible;
    // Source columns dropped on the left when the display is narrower than the picture: (240 -
    // 200) / 2 = 20. The rectangle itself keeps its width of 240 and its left edge at 0.
    int nSkip;
  } cases[] = {
      {CT::PHOTO, 64, 240, 320, {0, 0, 240, 320}, 240, 0},
      {CT::PHOTO, 8, 240, 320, {0, 16, 240, 304}, 240, 0},
      {CT::GPS_PHOTO, 32, 240, 320, {0, 16, 240, 304}, 240, 0},
      {CT::PANORAMA, 4, 240, 320, {0, 0, 240, 320}, 240, 0},
      {CT::CONTACT_PICTURE, 64, 240, 320, {0, 72, 240, 248}, 240, 0},
      {CT::CONTACT_PICTURE, 8, 240, 320, {0, 72, 240, 248}, 240, 0},
      {CT::VIDEO, 2, 240, 320, {0, 0, 240, 320}, 240, 0},
      {CT::MMS_VIDEO, 16, 240, 320, {0, 0, 240, 320}, 240, 0},
      {CT::VIDEO, 8, 240, 320, {0, 16, 240, 304}, 240, 0},
      {CT::VIDEO_SHARE, 32, 240, 320, {0, 16, 240, 304}, 240, 0},
      // A landscape display: centred across, the top above the screen.
      {CT::PHOTO, 64, 320, 240, {40, -40, 280, 280}, 240, 0},
      {CT::PHOTO, 8, 320, 239, {40, -25, 280, 263}, 240, 0},
      // A narrower display shows the middle of the picture.
      {CT::PHOTO, 64, 200, 320, {0, 0, 240, 320}, 200, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<DWORD>(c.type) << " size " << c.nSize
                                    << " display " << c.cx << "x" << c.cy);
    CCameraPreview preview;
    // The size is written straight into the display description, so no display has to be opened
    // and sizes the device does not have can be tried.
    preview.m_displayInfo.cxPixels = c.cx;
    preview.m_displayInfo.cyPixels = c.cy;
    preview.ComputeViewRect(static_cast<DWORD>(c.type), c.nSize);
    EXPECT_EQ((std::array{preview.m_rcView.left, preview.m_rcView.top, preview.m_rcView.right,
                          preview.m_rcView.bottom}),
              (std::array{c.view.left, c.view.top, c.view.right, c.view.bottom}));
    EXPECT_EQ(preview.m_nViewVisibleWidth, c.nVisible);
    EXPECT_EQ(preview.m_nViewSkip, c.nSkip);
    EXPECT_EQ(preview.m_nViewLeft, c.view.left);
  }
  // Before any open, the display describes itself.
  CCameraPreview fresh;
  // No size is set here; the expected top of 16 and right edge of 240 are those of a 240 x 320
  // display.
  fresh.ComputeViewRect(static_cast<DWORD>(CT::PHOTO), 8);
  EXPECT_EQ(fresh.m_rcView.top, 16);
  EXPECT_EQ(fresh.m_rcView.right, 240);
}

class DisplayBuffer : public CameraDeviceTest {
 protected:
  void TearDown() override {
    // The settings are reached through a global accessor and outlast the preview object, so a
    // method switched off here would otherwise carry over into later tests.
    ASSERT_TRUE(platform::displaySettings().clearAll());
    CameraDeviceTest::TearDown();
  }
};

// Each row switches off one more method, so the expected one is the first still on offer.
TEST_F(DisplayBuffer, TheFirstMethodTheDeviceOffersWins) {
  const struct {
    const char* name;
    bool bRaw;
    bool bGxInfo;
    int nMethod;
  } cases[] = {
      {"raw frame buffer", true, true, DISPLAY_ACCESS_RAW_FRAME_BUFFER},
      {"display-driver description", false, true, DISPLAY_ACCESS_GX_INFO},
      {"game display interface", false, false, DISPLAY_ACCESS_GAPI},
  };
  auto& settings = platform::displaySettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both switches must be set before Open, which is where the method is chosen.
    ASSERT_TRUE(settings.set("raw", c.bRaw ? "1" : "0"));
    ASSERT_TRUE(settings.set("gxinfo", c.bGxInfo ? "1" : "0"));
    CCameraPreview preview;
    ASSERT_EQ(preview.Open(MainWindow()), 1);
    EXPECT_EQ(preview.m_nDisplayMethod, c.nMethod);
    const DisplayBufferInfo& info = preview.m_displayInfo;
    EXPECT_EQ(info.wFormat, 1);
    EXPECT_EQ(info.wBpp, 16);
    EXPECT_EQ(info.pFramePointer, platform::DisplayMemory::instance().pixels());
    // Strides are in bytes: 2 for a 16-bit pixel, and 240 * 2 = 480 for a line. The same
    // description is expected whichever method supplied it.
    EXPECT_EQ(info.cxStride, 2);
    EXPECT_EQ(info.cyStride, 480);
    EXPECT_EQ(info.cxPixels, 240);
    EXPECT_EQ(info.cyPixels, 320);
    preview.Close();
    EXPECT_FALSE(preview.IsOpen());
    // Closing gave the display back: it opens again.
    EXPECT_EQ(GXOpenDisplay(MainWindow(), 0), 1);
    GXCloseDisplay();
  }
  EXPECT_TRUE(TraceHas("  +ZOGapiOpen()"));
  EXPECT_TRUE(TraceHas("  -ZOGapiOpen()"));
}

TEST_F(DisplayBuffer, ADeviceOfferingNoUsableMethodStopsTheView) {
  auto& settings = platform::displaySettings();
  ASSERT_TRUE(settings.set("raw", "0"));
  ASSERT_TRUE(settings.set("gxinfo", "0"));
  // Each round spoils one key: first a colour depth of 8, then no game interface.
  for (const auto& [key, value] : {std::pair{"gapi-bpp", "8"}, std::pair{"gapi", "0"}}) {
    SCOPED_TRACE(key);
    // Both keys go back to working values first, so the round fails for its own key alone.
    ASSERT_TRUE(settings.set("gapi-bpp", "16"));
    ASSERT_TRUE(settings.set("gapi", "1"));
    ASSERT_TRUE(settings.set(key, value));
    DisplayBufferInfo info;
    // A start value that the call has to overwrite even when it fails.
    int nMethod = 99;
    EXPECT_EQ(OpenDisplayBuffer(MainWindow(), &info, &nMethod), 0);
    EXPECT_EQ(nMethod, DISPLAY_ACCESS_NONE);
    EXPECT_TRUE(TraceHas("[Cam-AP] : GAPI Open error"));
    // Nothing was left open.
    ASSERT_TRUE(settings.set("gapi", "1"));
    // In the first round the depth is still 8 and this open succeeds, so it was OpenDisplayBuffer
    // that turned the depth down, after which it had to close the display again.
    EXPECT_EQ(GXOpenDisplay(MainWindow(), 0), 1);
    GXCloseDisplay();
  }
}

}  // namespace
}  // namespace camera_test
