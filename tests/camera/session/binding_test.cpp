// Binding the driver library export by export, and calls from other threads against teardown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "session_fixture.h"

namespace camera_test {
namespace {

// Runs CCameraDriver against a scripted driver that lives in the test program. A test writes a
// module table line that maps the library name to the fake, with exports hidden as needed, then
// binds and compares the result with the calls the fake recorded. That record is shared by the
// whole program, so it is reset before each test.
class DriverBinding : public CameraDeviceTest {
 protected:
  void SetUp() override {
    // The base class comes first because it creates the device directory that WriteModuleTable
    // writes into.
    CameraDeviceTest::SetUp();
    fakecam::Register();
    fakecam::state().Reset();
  }
};

// The rows with several hidden exports fix the order: main before image, and record before image
// and Exif.
TEST_F(DriverBinding, ChecksTheExportGroupsInTheSystemsOrder) {
  const struct {
    const char* hidden;  // hide: options of the module line
    DriverBindResult result;
    const char* trace;  // nullptr: bound without a complaint
  } cases[] = {
      {"", DriverBindResult::BIND_OK, nullptr},
      {"hide:Camera_FlashLight", DriverBindResult::BIND_OK, nullptr},
      {"hide:Camera_Init", DriverBindResult::BIND_NO_MAIN_APIS, "Not export main APIs"},
      {"hide:Camera_Deinit", DriverBindResult::BIND_NO_MAIN_APIS, "Not export main APIs"},
      {"hide:Camera_End", DriverBindResult::BIND_NO_MAIN_APIS, "Not export main APIs"},
      {"hide:Camera_SetProperty", DriverBindResult::BIND_NO_MAIN_APIS, "Not export main APIs"},
      {"hide:Camera_SetRecordParams", DriverBindResult::BIND_NO_RECORD_API,
       "[Cam-AP] : Not export main APIs : Camera_SetRecordParams"},
      {"hide:Camera_SetStillImgParams", DriverBindResult::BIND_NO_IMAGE_APIS,
       "[Cam-AP] : Err, Not export image related APIs"},
      {"hide:Camera_EncodeJPEG", DriverBindResult::BIND_NO_IMAGE_APIS,
       "[Cam-AP] : Err, Not export image related APIs"},
      {"hide:Camera_JPEG_EXIF_INFO", DriverBindResult::BIND_NO_EXIF_API,
       "[Cam-AP] : Err, Not export JPEG Exif info related APIs"},
      // The first missing group is the one reported.
      {"hide:Camera_JPEG_EXIF_INFO hide:Camera_EncodeJPEG hide:Camera_SetRecordParams",
       DriverBindResult::BIND_NO_RECORD_API, "[Cam-AP] : Not export main APIs : Camera_SetRecordParams"},
      {"hide:Camera_EncodeJPEG hide:Camera_GetProperty", DriverBindResult::BIND_NO_MAIN_APIS,
       "Not export main APIs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hidden);
    WriteModuleTable(std::string("TarskCamera1.dll builtin:fakecam ") + c.hidden + "\n");
    // The rows share one log and several expect the same text, so the check is for one more line
    // than before, not for its mere presence.
    const size_t nBefore = c.trace ? TraceCount(c.trace) : 0;
    CCameraDriver driver;
    EXPECT_EQ(driver.Bind(), c.result);
    EXPECT_EQ(driver.IsBound(), c.result == DriverBindResult::BIND_OK);
    if (c.trace) {
      EXPECT_EQ(TraceCount(c.trace), nBefore + 1);
    }
    if (c.result != DriverBindResult::BIND_OK) {
      // A driver that cannot serve is not left loaded, and nothing reaches it.
      EXPECT_EQ(GetModuleHandleW(CAMERA_DRIVER_LIBRARY), nullptr);
      DWORD dwError = 0;
      EXPECT_FALSE(driver.Camera_Init(CAMERA_ID_MAIN, &dwError));
      // The record is not cleared between rows, so this also shows that binding and releasing in
      // the earlier rows made no driver call.
      EXPECT_TRUE(fakecam::state().Calls().empty());
    }
    // Release also runs after a failed Bind. After a good one it unloads the library, so that the
    // next row loads it with its own hidden exports.
    driver.Release();
  }
}

TEST_F(DriverBinding, TheFlashLightIsOptional) {
  WriteModuleTable("TarskCamera1.dll builtin:fakecam hide:Camera_FlashLight\n");
  CCameraDriver driver;
  ASSERT_EQ(driver.Bind(), DriverBindResult::BIND_OK);
  EXPECT_FALSE(driver.HasFlashLight());
  EXPECT_TRUE(driver.HasSetStillImgParams());
  // A missing optional export makes the call return FALSE without reaching the driver.
  EXPECT_FALSE(driver.Camera_FlashLight(CAMERA_FLASH_ON));
  EXPECT_TRUE(fakecam::state().Calls().empty());
}

TEST_F(DriverBinding, AMissingLibraryAndASecondBindAreReported) {
  // The library name is listed but leads to no driver, so loading fails before any export is
  // looked up.
  WriteModuleTable("TarskCamera1.dll builtin:no-such-driver\n");
  CCameraDriver missing;
  EXPECT_EQ(missing.Bind(), DriverBindResult::BIND_NO_LIBRARY);
  EXPECT_TRUE(TraceHas("Driver didn't exist"));

  WriteModuleTable("TarskCamera1.dll builtin:fakecam\n");
  CCameraDriver driver;
  ASSERT_EQ(driver.Bind(), DriverBindResult::BIND_OK);
  EXPECT_EQ(driver.Bind(), DriverBindResult::BIND_ALREADY);
  EXPECT_TRUE(TraceHas("Already inited, re-entry"));
  EXPECT_TRUE(driver.IsBound()) << "the first binding stays";
  driver.Release();
  // A second Release has nothing left to do and must not disturb anything.
  driver.Release();
  EXPECT_FALSE(driver.IsBound());
  // The module is gone after the release, so the refused second Bind left no extra load behind.
  EXPECT_EQ(GetModuleHandleW(CAMERA_DRIVER_LIBRARY), nullptr);
}

TEST_F(DriverBinding, ReleaseEndsTheStreamAndClosesTheDriverFirst) {
  WriteModuleTable("TarskCamera1.dll builtin:fakecam\n");
  CCameraDriver driver;
  ASSERT_EQ(driver.Bind(), DriverBindResult::BIND_OK);
  DWORD dwError = 0;
  ASSERT_TRUE(driver.Camera_Init(CAMERA_ID_MAIN, &dwError));
  CameraBeginParams params{};
  ASSERT_TRUE(driver.Camera_Begin(params, CameraCallbackKind::NONE));
  // Drops the Init and Begin already recorded, so the comparison below sees what Release itself
  // sends.
  fakecam::state().TakeCalls();
  driver.Release();
  // The order matters: the stream has to end before the camera under it is closed.
  EXPECT_EQ(fakecam::state().Calls(), (std::vector<std::string>{"End", "Deinit"}));
}

TEST_F(DriverBinding, ABeginRecordMustCarryTheCallbackOfItsKind) {
  WriteModuleTable("TarskCamera1.dll builtin:fakecam\n");
  CCameraDriver driver;
  ASSERT_EQ(driver.Bind(), DriverBindResult::BIND_OK);
  CameraBeginParams params{};
  EXPECT_FALSE(driver.Camera_Begin(params, CameraCallbackKind::CAPTURE))
      << "a still session without a callback";
  // The record has one pointer type for callbacks of different signatures, hence the cast; the
  // kind passed to Camera_Begin tells which signature is meant.
  params.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(&NoCapture);
  EXPECT_FALSE(driver.Camera_Begin(params, CameraCallbackKind::NONE)) << "a callback the kind does not name";
  // Both bad records were refused in the binding, before the driver saw them.
  EXPECT_TRUE(fakecam::state().Calls().empty());
  ASSERT_TRUE(driver.Camera_Begin(params, CameraCallbackKind::CAPTURE));
  // The driver is handed the binding's own entry, not the program's function.
  EXPECT_NE(fakecam::state().lastBegin.pfnFrameCallback, params.pfnFrameCallback);
  EXPECT_NE(fakecam::state().lastBegin.pfnFrameCallback, nullptr);
  EXPECT_FALSE(driver.Camera_Begin(params, CameraCallbackKind::CAPTURE)) << "a second stream";
  // The refused second Begin left the first stream running, so there is still one to end.
  EXPECT_TRUE(driver.Camera_End());
}

// The events thread starts the focus while the UI thread closes the camera: no property call may
// run inside Camera_End or Camera_Deinit, and none reaches the driver once it is released.
class CameraDriverThreads : public DriverBinding {};

// One thread sends focus commands without pause while this one opens and closes the camera thirty
// times and then releases the driver.
TEST_F(CameraDriverThreads, CallsFromAnotherThreadNeverOverlapTeardown) {
  WriteModuleTable("TarskCamera1.dll builtin:fakecam\n");
  CCameraDriver driver;
  ASSERT_EQ(driver.Bind(), DriverBindResult::BIND_OK);
  std::atomic<bool> bStop{false};
  std::atomic<int> nRefusedAfterRelease{0};
  std::atomic<bool> bReleased{false};
  std::thread focus([&] {
    while (!bStop) {
      // Read before the call, so a refusal counts only if the call began after Release had
      // returned.
      const bool bWasReleased = bReleased;
      const BOOL bSent = driver.Camera_SetProperty(CAMERA_PROPERTY_AUTO_FOCUS, CAMERA_FOCUS_START);
      if (bWasReleased && !bSent) ++nRefusedAfterRelease;
    }
  });
  for (int i = 0; i < 30; ++i) {
    DWORD dwError = 0;
    ASSERT_TRUE(driver.Camera_Init(CAMERA_ID_MAIN, &dwError));
    CameraBeginParams params{};
    ASSERT_TRUE(driver.Camera_Begin(params, CameraCallbackKind::NONE));
    driver.Camera_End();
    driver.Camera_Deinit();
  }
  driver.Release();
  // Taken after Release and before the flag is raised; the fifty or more refused calls that follow
  // must leave this number unchanged.
  const int nCallsAtRelease = fakecam::state().nCalls;
  bReleased = true;
  while (nRefusedAfterRelease < 50) std::this_thread::yield();
  bStop = true;
  // The thread uses the driver and the flags by reference, so it must finish before they go out of
  // scope.
  focus.join();
  // The fake's count of calls that arrived while it was inside End or Deinit.
  EXPECT_EQ(fakecam::state().nInsideTeardown, 0);
  EXPECT_EQ(fakecam::state().nCalls, nCallsAtRelease) << "calls reached a released driver";
}

}  // namespace
}  // namespace camera_test
