// Start-up end to end: first start and settings, second start forwarding, the start-up gates.
#include <chrono>

#include "e2e_fixture.h"
#include "screenshot.h"
#include "platform/registry.h"

namespace {

using std::chrono::seconds;

constexpr LPCWSTR kValuesPath = u"Software\\Tarsk\\Camera\\4.08\\Preferences\\Values";

TEST_F(E2eTest, FirstStartRunsUntilClosedAndSavesItsSettings) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(camera.started());
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"close"}).exitCode, 0);
  ASSERT_EQ(camera.wait(seconds(30)), 0) << camera.output();

  EXPECT_TRUE(TraceHas("Enter WinMain(), lpCmdLine = "));
  RegistrySession registry(m_dir);
  ASSERT_TRUE(registry.ok());
  uint8_t abBlock[172] = {};
  ASSERT_TRUE(RegReadBinary(kValuesPath, abBlock, sizeof abBlock, HKEY_CURRENT_USER));
  // First-run values at their offsets: brightness 5, quality 'U' (the default device says so or
  // the key is missing), the file numbers 1, bit 21 of the capture flags; the still size is that of
  // the profile the camera showed (P1, main camera: 1024).
  EXPECT_EQ(abBlock[4], 5);
  EXPECT_EQ(abBlock[104], 1);
  EXPECT_EQ(abBlock[128] | (abBlock[129] << 8), 1024);
  EXPECT_NE(abBlock[134] & 0x20, 0);
  DWORD dwFormat = 0;
  EXPECT_TRUE(RegReadDword(u"SOFTWARE\\Tarsk\\Camera\\P1\\CaptureFormat", &dwFormat, HKEY_LOCAL_MACHINE));
  CWString strPrefix;
  EXPECT_TRUE(RegReadString(u"Software\\Tarsk\\Camera\\4.08\\Strings\\Image Prefix", strPrefix, 0, u"",
                            HKEY_CURRENT_USER));
}

TEST_F(E2eTest, SecondStartForwardsItsCommandLine) {
  ChildProcess& first = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << first.output();

  // In the background an empty start brings the first instance to the front. The start-up must be
  // over first: opening the camera view may bring the window to the front again.
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  ASSERT_EQ(Device({"foreground", "none"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  EXPECT_EQ(RunCamera().exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  EXPECT_TRUE(TraceHas("SetForegroundWindow(1st instance)"));
  EXPECT_TRUE(TraceHas("+++[Camera]+++ WM_SET_FOREGROUND_WINDOW"));

  // In front, any start is the capture command 255.
  EXPECT_EQ(RunCamera({"/i"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  EXPECT_TRUE(TraceHas("Send WM_COPYDATA to 1st instance, nMode = 255"));
  EXPECT_TRUE(TraceHas("++++[Camera]++++++ WM_COPYDATA"));
  EXPECT_TRUE(TraceHas("+++[Camera] CAPTURE_COMMAND+++"));

  // In the background a mode switch arrives as that mode.
  ASSERT_EQ(Device({"foreground", "none"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  EXPECT_EQ(RunCamera({"/v"}).exitCode, 0);
  EXPECT_TRUE(TraceHas("Send WM_COPYDATA to 1st instance, nMode = 1"));

  ASSERT_EQ(Device({"close"}).exitCode, 0);
  EXPECT_EQ(first.wait(seconds(30)), 0);
}

TEST_F(E2eTest, NoCameraEndsBeforeTheMutexExists) {
  {
    RegistrySession registry(m_dir);
    ASSERT_TRUE(RegWriteDword(u"Drivers\\BuiltIn\\Camera\\SensorType", 0, HKEY_LOCAL_MACHINE));
  }
  ProcessResult r = RunCamera({"/c"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(TraceHas("[Cam-AP] : None camera SKU"));
  EXPECT_FALSE(TraceHas("Send WM_COPYDATA"));
  {
    RegistrySession registry(m_dir);
    ASSERT_TRUE(RegWriteDword(u"Drivers\\BuiltIn\\Camera\\SensorType", 0x1004, HKEY_LOCAL_MACHINE));
  }
  // A later start is a first instance, not a second one.
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"close"}).exitCode, 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0);
}

TEST_F(E2eTest, MissingSensorTypeIsTheDefaultSensor) {
  {
    RegistrySession registry(m_dir);
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Camera", 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    RegDeleteValueW(hKey, u"SensorType");
    RegCloseKey(hKey);
  }
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  EXPECT_TRUE(TraceHas("[Cam-AP] : Camera sensor type : 0x1004"));
  ASSERT_EQ(Device({"close"}).exitCode, 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0);
}

TEST_F(E2eTest, DisablePolicyShowsItsBoxAndEnds) {
  {
    RegistrySession registry(m_dir);
    ASSERT_TRUE(RegWriteDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", 1,
                              HKEY_LOCAL_MACHINE));
  }
  ChildProcess& camera = StartCamera();
  ProcessResult boxes;
  for (int i = 0; i < 300; ++i) {
    boxes = Device({"msgbox"});
    if (boxes.exitCode == 0 && boxes.output.find("disabled") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(boxes.output.find("disabled"), std::string::npos) << boxes.output;
  EXPECT_EQ(camera.wait(std::chrono::milliseconds(200)), -1);  // waits for the answer
  // The box is drawn on the display: its caption bar and text stand on the dark screen.
  const std::filesystem::path shotPath = m_dir / "box.png";
  ASSERT_EQ(Device({"screenshot", shotPath.string()}).exitCode, 0);
  Screenshot shot;
  ASSERT_TRUE(ReadScreenshot(shotPath, shot));
  int nWhite = 0;
  for (int y = 0; y < shot.nHeight; ++y)
    for (int x = 0; x < shot.nWidth; ++x)
      if (shot.At(x, y)[0] > 200 && shot.At(x, y)[1] > 200 && shot.At(x, y)[2] > 200) ++nWhite;
  EXPECT_GT(nWhite, 100) << "no text of the box on the display";
  ASSERT_EQ(Device({"answer", "ok"}).exitCode, 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
  EXPECT_EQ(Device({"windows"}).output.find("ZOCSP20_Main"), std::string::npos);
}

}  // namespace
