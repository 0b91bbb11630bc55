// A camera session over the recording driver "fakecam" and the device's arbiter, on a fresh device.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_driver_binding.h"
#include "camera/camera_session.h"
#include "camera/preview.h"
#include "camera_test_host.h"
#include "fake_camera_driver.h"
#include "platform/linux/dummy/resource_arbiter.h"

namespace camera_test {

inline constexpr const char* kFakeDriverLine = "TarskCamera1.dll builtin:fakecam\n";
inline constexpr const char* kArbiterLine = "ConcurrenceMgr.dll builtin:arbiter\n";

class SessionTest : public CameraDeviceTest {
 protected:
  void SetUp() override {
    CameraDeviceTest::SetUp();
    fakecam::Register();
    platform::startResourceArbiter();
    fakecam::state().Reset();
    WriteModuleTable(std::string(kFakeDriverLine) + kArbiterLine);
    ASSERT_EQ(driver.Bind(), DriverBindResult::BIND_OK);
    preview.ComputeViewRect(host.profile->dwType, host.profile->nCaptureSize);
    session = std::make_unique<CCameraSession>(host, driver, preview);
  }
  void TearDown() override {
    session.reset();
    driver.Release();
    CameraDeviceTest::TearDown();
  }

  // Opens the driver (0 expected) and forgets the calls that took.
  void Open() {
    ASSERT_EQ(session->InitCameraDevice(), 0);
    fakecam::state().TakeCalls();
  }

  // Makes profile the current one, with its view rectangle.
  void Use(const CameraProfileInfo& profile) {
    host.profile = profile;
    preview.ComputeViewRect(profile.dwType, profile.nCaptureSize);
  }

  CCameraDriver driver;
  CCameraPreview preview;
  std::unique_ptr<CCameraSession> session;
};

}  // namespace camera_test
