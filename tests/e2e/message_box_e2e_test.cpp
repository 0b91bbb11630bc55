// The program's own box on the real display: the warning of a write-protected card chosen as the
// storage, framed where the box belongs, turned with the whole OSD when the keyboard slides out,
// and closed by the action key.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "screenshot.h"

namespace {

using std::chrono::milliseconds;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

Rgb PixelAt(const Screenshot& shot, int x, int y) {
  const uint8_t* p = shot.At(x, y);
  return {p[0], p[1], p[2]};
}

// A box colour (COLORREF 0x00BBGGRR) as the 5-5-5 composition and the 5-6-5 display leave it, within
// what the screenshot's widening of the channels may add.
bool IsColour(const Rgb& px, unsigned long cr) {
  const int r = static_cast<int>(cr & 0xFF) & 0xF8;
  const int g = static_cast<int>((cr >> 8) & 0xFF) & 0xF8;
  const int b = static_cast<int>((cr >> 16) & 0xFF) & 0xF8;
  return std::abs(px.r - r) <= 8 && std::abs(px.g - g) <= 8 && std::abs(px.b - b) <= 8;
}

constexpr unsigned long kFrame = 0xAE4F05;       // "MsgBoxFrame"
constexpr unsigned long kBackground = 0xE4BB9B;  // "MsgBoxBK"

class MessageBoxE2e : public E2eTest {
 protected:
  bool Take(const std::string& name, Screenshot& shot) {
    const auto path = m_dir / name;
    return Device({"screenshot", path.string()}).exitCode == 0 && ReadScreenshot(path, shot) &&
           shot.nWidth == 240 && shot.nHeight == 320;
  }
  bool Idle() { return Device({"idle", "--timeout", "20000"}).exitCode == 0; }
};

TEST_F(MessageBoxE2e, AWriteProtectedCardShowsItsBoxWhichTurnsWithTheOsd) {
  ASSERT_NO_FATAL_FAILURE(AllowOsdTurn());
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_EQ(Device({"card", "in"}).exitCode, 0);
  ASSERT_EQ(Device({"storage", "Storage Card", "protect", "on"}).exitCode, 0);
  ASSERT_TRUE(Idle());
  // The control bar's handle, then its storage button: the next storage is the card.
  ASSERT_EQ(Device({"tap", "7", "160"}).exitCode, 0);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Device({"tap", "35", "50"}).exitCode, 0);
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(TraceHas("[Cam-AP] : error box 30048")) << Trace();
  ASSERT_TRUE(
      TraceHas("[Cam-AP] : box open, mode 2, caption \"Camera\", body \"The memory card is write-protected."))
      << Trace();

  // Without a check box the frame leaves out its strip: its five lines run down x 52-56; the title
  // band lies on the right.
  Screenshot before;
  ASSERT_TRUE(Take("before.png", before));
  for (int x = 52; x <= 56; ++x) EXPECT_TRUE(IsColour(PixelAt(before, x, 160), kFrame)) << x;
  EXPECT_FALSE(IsColour(PixelAt(before, 50, 160), kFrame));
  EXPECT_TRUE(IsColour(PixelAt(before, 100, 160), kBackground));
  EXPECT_TRUE(IsColour(PixelAt(before, 190, 285), kFrame));
  EXPECT_TRUE(IsColour(PixelAt(before, 120, 289), kBackground));

  ASSERT_EQ(Device({"keyboard", "out"}).exitCode, 0);
  bool bTurned = false;
  for (int i = 0; i < 200 && !bTurned; ++i) {
    bTurned = TraceHas("---[Camera]--- CZOCameraApp::OrientationChanged()");
    if (!bTurned) std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_TRUE(bTurned) << Trace();
  ASSERT_TRUE(Idle());
  Screenshot after;
  ASSERT_TRUE(Take("after.png", after));
  // The box and everything over it stand turned by half a circle: each pixel of the framed area,
  // its lines included, at its twin place.
  int nDiffer = 0;
  for (int y = 25; y <= 294; ++y) {
    for (int x = 52; x <= 203; ++x) {
      const Rgb a = PixelAt(before, x, y);
      const Rgb b = PixelAt(after, 239 - x, 319 - y);
      nDiffer += (a.r == b.r && a.g == b.g && a.b == b.b) ? 0 : 1;
    }
  }
  EXPECT_EQ(nDiffer, 0);
  // The strip left out is now on the right, the title band on the left.
  for (int x = 183; x <= 187; ++x) EXPECT_TRUE(IsColour(PixelAt(after, x, 160), kFrame)) << x;
  EXPECT_FALSE(IsColour(PixelAt(after, 189, 160), kFrame));
  EXPECT_TRUE(IsColour(PixelAt(after, 50, 160), kFrame));

  // The action key answers the box; the preview comes back.
  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(TraceHas("[Cam-AP] : box closed, caption \"Camera\"")) << Trace();
  Close(camera);
}

}  // namespace
