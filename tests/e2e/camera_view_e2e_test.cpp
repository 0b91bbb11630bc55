// The camera view end to end: the real program shows the live picture where its display leaves
// the colour key, and a driver that lacks an export ends the start.
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "app/app_defs.h"
#include "e2e_fixture.h"
#include "screenshot.h"

namespace {

using std::chrono::seconds;

// The screen rectangle the preview began with (inclusive), as the session traced it.
bool ScreenRectFromTrace(const std::string& trace, RECT& rc) {
  std::smatch m1;
  std::smatch m2;
  const std::regex topLeft("nScreenLeft = (-?\\d+), nScreenTop = (-?\\d+)");
  const std::regex bottomRight("nScreenRight = (-?\\d+), nScreenBottom = (-?\\d+)");
  if (!std::regex_search(trace, m1, topLeft) || !std::regex_search(trace, m2, bottomRight)) return false;
  rc = RECT{std::stoi(m1[1]), std::stoi(m1[2]), std::stoi(m2[1]), std::stoi(m2[2])};
  return true;
}

TEST_F(E2eTest, TheLivePictureRunsInsideTheViewRectangle) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  RECT rc{};
  ASSERT_TRUE(ScreenRectFromTrace(Trace(), rc)) << Trace();
  ASSERT_GE(rc.left, 0);
  ASSERT_GE(rc.top, 0);
  ASSERT_LT(rc.right, 240);
  ASSERT_LT(rc.bottom, 320);
  const int nPixels = (rc.right - rc.left + 1) * (rc.bottom - rc.top + 1);
  // The colour key 0x000800 (5-6-5 0x0040) wherever no picture came through.
  auto keyPixels = [&](const Screenshot& shot) {
    int n = 0;
    for (int y = rc.top; y <= rc.bottom; ++y) {
      for (int x = rc.left; x <= rc.right; ++x) {
        const uint8_t* p = shot.At(x, y);
        n += (p[0] < 8 && p[1] >= 8 && p[1] < 12 && p[2] < 8) ? 1 : 0;
      }
    }
    return n;
  };
  auto take = [&](const char* pszName, Screenshot& shot) {
    const auto path = m_dir / pszName;
    return Device({"screenshot", path.string()}).exitCode == 0 && ReadScreenshot(path, shot) &&
           shot.nWidth == 240 && shot.nHeight == 320;
  };
  // The driver draws its first frame a moment after the preview began.
  Screenshot a;
  bool bShown = false;
  for (int i = 0; i < 1200 && !bShown; ++i) {
    ASSERT_TRUE(take("first.png", a));
    bShown = keyPixels(a) < nPixels / 100;
    if (!bShown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(bShown) << keyPixels(a) << " of " << nPixels << " pixels show the colour key";
  auto differing = [&](const Screenshot& b) {
    int n = 0;
    for (int y = rc.top; y <= rc.bottom; ++y) {
      for (int x = rc.left; x <= rc.right; ++x) {
        const uint8_t* pa = a.At(x, y);
        const uint8_t* pb = b.At(x, y);
        n += (pa[0] != pb[0] || pa[1] != pb[1] || pa[2] != pb[2]) ? 1 : 0;
      }
    }
    return n;
  };
  // The scene moves (a running clock, a ball): later frames show another picture. However slow
  // the machine, the view changes with the driver's next frames; the bound only ends a hang.
  Screenshot b;
  int nDiffer = 0;
  for (int i = 0; i < 1200 && nDiffer <= nPixels / 100; ++i) {
    ASSERT_TRUE(take("second.png", b));
    nDiffer = differing(b);
    if (nDiffer <= nPixels / 100) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(keyPixels(b), nPixels / 100);
  EXPECT_GT(nDiffer, nPixels / 100) << nDiffer << " of " << nPixels;

  ASSERT_EQ(Device({"close"}).exitCode, 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
  EXPECT_TRUE(TraceHas("[Cam-AP] : -WM_CLOSE"));
}

TEST_F(E2eTest, TheCameraKeyTakesTheShot) {
  TurnReviewOff();
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  // Idle means the first-start check has run, so the shutter is open.
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  const std::string trace = Trace();
  EXPECT_NE(trace.find("+++[Camera] WM_HOTKEY+++, Capture"), std::string::npos) << trace;
  // Both frames of the shot arrive, and the preview runs again.
  size_t nFrames = 0;
  for (size_t at = trace.find(" CaptureCBFcn -"); at != std::string::npos;
       at = trace.find(" CaptureCBFcn -", at + 1)) {
    ++nFrames;
  }
  EXPECT_EQ(nFrames, 2u);
  EXPECT_GT(trace.rfind("    -Camera_Begin()"), trace.rfind(" CaptureCBFcn -"));
  ASSERT_EQ(Device({"close"}).exitCode, 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
}

TEST_F(E2eTest, ADriverWithoutAnExportEndsTheStart) {
  std::ofstream(m_dir / "modules.txt") << "TarskCamera1.dll lib:libsimcam.so hide:Camera_EncodeJPEG\n";
  ProcessResult r = RunCamera();
  EXPECT_EQ(r.exitCode, static_cast<int>(static_cast<uint8_t>(START_INIT_FAILED))) << r.output;
  EXPECT_TRUE(TraceHas("[Cam-AP] : Err, Not export image related APIs"));
  // What the creation started before the binding was released again: no preview, no threads.
  EXPECT_FALSE(TraceHas("Camera_Begin"));
  EXPECT_FALSE(TraceHas("+ProcEvents thread"));
}

}  // namespace
