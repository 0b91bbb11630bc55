// Direct access to display memory: the game-display interface, the two escapes, the window DCs,
// and the access methods a device can be told to lack.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "display_test_support.h"
#include "platform/gdi.h"
#include "platform/gx.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display.h"

namespace display_test {
namespace {

using platform::DisplayMemory;
using platform::kDisplayHeight;
using platform::kDisplayWidth;

// Checks that the GX calls, the two ExtEscape codes and a window DC all lead to one 240 x 320
// frame buffer of 16-bit pixels, and that device settings can withdraw the first two. Pointers
// from each route are compared, then pixels written through one are read through another. Whether
// the GX display is open is state outside the fixture, and a second open is refused, so it is
// closed after each test.
class DisplayAccess : public DisplayTest {
 protected:
  void TearDown() override {
    // Closed while the window it was opened for still exists. In a test that never opened it the
    // call just returns 0.
    GXCloseDisplay();
    DisplayTest::TearDown();
  }
};

TEST_F(DisplayAccess, EveryMethodDescribesTheOneFrameBuffer) {
  const GXDisplayProperties props = GXGetDisplayProperties();
  EXPECT_EQ(props.cxWidth, 240u);
  EXPECT_EQ(props.cyHeight, 320u);
  EXPECT_EQ(props.cbxPitch, 2);
  // One row is 240 pixels of 2 bytes, so moving down a line adds 480 bytes.
  EXPECT_EQ(props.cbyPitch, 480);
  EXPECT_EQ(props.cBPP, 16);
  EXPECT_TRUE(props.ffFormat & kfDirect565);

  ASSERT_EQ(GXOpenDisplay(window(), GX_FULLSCREEN), 1);
  void* gapi = GXBeginDraw();
  ASSERT_NE(gapi, nullptr);
  // Drawing goes straight into display memory; there is no back buffer that GXEndDraw would have
  // to copy.
  EXPECT_EQ(gapi, DisplayMemory::instance().pixels());

  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  RawFrameBufferInfo raw{};
  ASSERT_GT(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<LPSTR>(&raw)), 0);
  EXPECT_EQ(raw.wFormat, FORMAT_565);
  EXPECT_EQ(raw.wBPP, 16);
  EXPECT_EQ(raw.pFramePointer, gapi);
  EXPECT_EQ(raw.cxStride, 2);
  EXPECT_EQ(raw.cyStride, 480);
  EXPECT_EQ(raw.cxPixels, 240);
  EXPECT_EQ(raw.cyPixels, 320);

  GXDeviceInfo info{};
  info.idVersion = 100;
  ASSERT_GT(ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof info, reinterpret_cast<LPSTR>(&info)), 0);
  EXPECT_EQ(info.idVersion, 100);
  EXPECT_EQ(info.pvFrameBuffer, gapi);
  EXPECT_EQ(info.cbStride, 480u);
  EXPECT_EQ(info.cxWidth, 240u);
  EXPECT_EQ(info.cyHeight, 320u);
  EXPECT_EQ(info.cBPP, 16u);
  EXPECT_TRUE(info.ffFormat & kfDirect565);

  // What one method writes, the window DC sees, and the other way round.
  static_cast<uint16_t*>(gapi)[10 * 240 + 20] = 0xF800;
  // Index 10 * 240 + 20 is column 20 of row 10. 0xF800 has all five red bits set, and GetPixel
  // widens that 31 to a full 255.
  EXPECT_EQ(GetPixel(dc, 20, 10), RGB(255, 0, 0));
  SetPixel(dc, 21, 10, RGB(0, 0, 255));
  EXPECT_EQ(static_cast<uint16_t*>(gapi)[10 * 240 + 21], 0x001F);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(GXEndDraw(), 1);
}

TEST_F(DisplayAccess, EscapesRefuseShortBuffersAndUnknownCodes) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  RawFrameBufferInfo raw{};
  // The answers differ by cause: -1 for a known code with an unusable buffer or DC, 0 for a code
  // that is not supported, and a positive number for success.
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw - 1, reinterpret_cast<LPSTR>(&raw)), -1);
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, nullptr), -1);
  GXDeviceInfo info{};
  EXPECT_EQ(ExtEscape(dc, GETGXINFO, 0, nullptr, 24, reinterpret_cast<LPSTR>(&info)), -1);
  // The fields without the unused tail are enough.
  EXPECT_EQ(
      ExtEscape(dc, GETGXINFO, 0, nullptr, offsetof(GXDeviceInfo, abyUnused), reinterpret_cast<LPSTR>(&info)),
      1);
  EXPECT_EQ(info.cxWidth, 240u);
  EXPECT_EQ(ExtEscape(dc, 0x12345, 0, nullptr, sizeof info, reinterpret_cast<LPSTR>(&info)), 0);
  EXPECT_EQ(ExtEscape(nullptr, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<LPSTR>(&raw)), -1);
  // QUERYESCSUPPORT takes the code to ask about through the input buffer, so no output buffer is
  // passed.
  const int codes[] = {GETRAWFRAMEBUFFER, GETGXINFO, 0x12345};
  const int answers[] = {1, 1, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof(int), reinterpret_cast<LPCSTR>(&codes[i]), 0, nullptr),
              answers[i])
        << codes[i];
  }
  ReleaseDC(nullptr, dc);
}

TEST_F(DisplayAccess, GapiOpensOnceForAWindowAndSuspends) {
  EXPECT_EQ(GXOpenDisplay(nullptr, 0), 0) << "no window";
  EXPECT_EQ(GXBeginDraw(), nullptr) << "not open";
  ASSERT_EQ(GXOpenDisplay(window(), 0), 1);
  EXPECT_EQ(GXOpenDisplay(window(), 0), 0) << "open already";
  EXPECT_EQ(GXSuspend(), 1);
  // A suspended display stays open but hands out no pointer. This failed begin starts no draw, so
  // it needs no matching GXEndDraw.
  EXPECT_EQ(GXBeginDraw(), nullptr) << "suspended";
  EXPECT_EQ(GXResume(), 1);
  EXPECT_NE(GXBeginDraw(), nullptr);
  EXPECT_EQ(GXEndDraw(), 1);
  // One begin allows one end; the first GXEndDraw has already used it up.
  EXPECT_EQ(GXEndDraw(), 0) << "no draw to end";
  EXPECT_EQ(GXCloseDisplay(), 1);
  EXPECT_EQ(GXCloseDisplay(), 0);
}

// A device can be told to lack each method, so that the program's fallbacks can be tried.
TEST_F(DisplayAccess, ADeviceWithoutTheEscapesAndAnEightBitGapiOffersNothing) {
  // The settings are consulted when the calls are made: changes take effect below without
  // restarting the display, and clearAll brings GXOpenDisplay back at once.
  auto& settings = platform::displaySettings();
  ASSERT_TRUE(settings.set("raw", "0"));
  ASSERT_TRUE(settings.set("gxinfo", "0"));
  ASSERT_TRUE(settings.set("gapi-bpp", "8"));
  HDC dc = GetDC(nullptr);
  RawFrameBufferInfo raw{};
  GXDeviceInfo info{};
  // A withdrawn escape answers 0, exactly like an unknown code, and not the -1 of a bad buffer.
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<LPSTR>(&raw)), 0);
  EXPECT_EQ(ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof info, reinterpret_cast<LPSTR>(&info)), 0);
  ReleaseDC(nullptr, dc);
  const GXDisplayProperties props = GXGetDisplayProperties();
  EXPECT_EQ(props.cBPP, 8);
  EXPECT_FALSE(props.ffFormat & 0x3C0) << "no direct format";

  ASSERT_TRUE(settings.set("gapi", "0"));
  EXPECT_EQ(GXOpenDisplay(window(), 0), 0);
  ASSERT_TRUE(settings.clearAll());
  EXPECT_EQ(GXOpenDisplay(window(), 0), 1) << "a fresh device offers everything again";
}

TEST_F(DisplayAccess, AWindowDcDrawsAtItsWindowAndNoFurther) {
  // Set before startDisplay so that the mode is in place when the display starts.
  setenv("CAMERA_DISPLAY", "headless", 1);
  platform::startDisplay();
  uint16_t* fb = DisplayMemory::instance().pixels();
  // Starting from zero lets the scan below put every non-zero pixel down to the fill.
  std::fill(fb, fb + kDisplayWidth * kDisplayHeight, 0);
  HWND child = CreateWindowExW(0, u"DisplayTestWindow", u"box", WS_POPUP | WS_VISIBLE, 50, 60, 30, 20,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  const uint64_t before = DisplayMemory::instance().changes();
  // In client coordinates this reaches past all four sides of the 30 x 20 window, so only clipping
  // can keep the fill to columns 50 to 79 and rows 60 to 79 of the display.
  RECT all{-100, -100, 1000, 1000};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  ReleaseDC(child, dc);
  EXPECT_GT(DisplayMemory::instance().changes(), before) << "the presenter hears of the drawing";
  for (int y = 0; y < kDisplayHeight; ++y)
    for (int x = 0; x < kDisplayWidth; ++x) {
      const bool inside = x >= 50 && x < 80 && y >= 60 && y < 80;
      // Stops at the first wrong pixel, as a stray fill could otherwise report up to 76800
      // failures.
      ASSERT_EQ(fb[y * kDisplayWidth + x], inside ? 0xFFFF : 0) << x << "," << y;
    }
  DestroyWindow(child);
}

}  // namespace
}  // namespace display_test
