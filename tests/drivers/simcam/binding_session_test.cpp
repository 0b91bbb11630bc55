// Binding the driver module, opening the cameras, and the checks on every begin record.
#include <gtest/gtest.h>

#include "simcam_fixture.h"

namespace simcam_test {
namespace {

// Each pointer is paired with its export name, so a missing entry point is reported by that name.
// EXPECT rather than ASSERT lets one run list all that are missing.
TEST(SimcamBinding, ExportsEveryEntryPointTheProgramBinds) {
  const Driver& drv = driver();
  ASSERT_NE(drv.module, nullptr);
  const struct {
    const char* name;
    const void* proc;
  } exports[] = {
      {"Camera_Init", reinterpret_cast<const void*>(drv.init)},
      {"Camera_Deinit", reinterpret_cast<const void*>(drv.deinit)},
      {"Camera_Begin", reinterpret_cast<const void*>(drv.begin)},
      {"Camera_End", reinterpret_cast<const void*>(drv.end)},
      {"Camera_GetProperty", reinterpret_cast<const void*>(drv.getProperty)},
      {"Camera_SetProperty", reinterpret_cast<const void*>(drv.setProperty)},
      {"Camera_SetRecordParams", reinterpret_cast<const void*>(drv.setRecordParams)},
      {"Camera_SetStillImgParams", reinterpret_cast<const void*>(drv.setStillImgParams)},
      {"Camera_EncodeJPEG", reinterpret_cast<const void*>(drv.encodeJpeg)},
      {"Camera_JPEG_EXIF_INFO", reinterpret_cast<const void*>(drv.exifInfo)},
      {"Camera_FlashLight", reinterpret_cast<const void*>(drv.flashLight)},
  };
  for (const auto& e : exports) {
    EXPECT_NE(e.proc, nullptr) << e.name;
  }
  // An unknown name must give null together with the Win32 code for a missing procedure, so that a
  // caller can tell it from a bad module handle.
  EXPECT_EQ(GetProcAddressW(drv.module, u"Camera_NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

class SimcamInit : public SimcamTest {};

TEST_F(SimcamInit, OpensTheCamerasTheSensorTypeOffers) {
  const struct {
    const char* sensorType;  // nullptr: the device default
    DWORD camera;
    bool opens;
    DWORD error;
  } cases[] = {
      {nullptr, CAMERA_ID_MAIN, true, 0},
      {nullptr, CAMERA_ID_SECOND, true, 0},  // the default 0x1004 has a second camera
      {"0x0004", CAMERA_ID_MAIN, true, 0},
      {"0x0004", CAMERA_ID_SECOND, false, ERROR_INVALID_PARAMETER},
      {"0", CAMERA_ID_MAIN, false, ERROR_DEVICE_NOT_CONNECTED},
      {nullptr, 3, false, ERROR_INVALID_PARAMETER},
      {nullptr, 0, false, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("sensor ") + (c.sensorType ? c.sensorType : "default") + ", camera " +
                 std::to_string(c.camera));
    if (c.sensorType) {
      setCamera("sensor-type", c.sensorType);
    } else {
      // The rows share one settings store. Without this clear, the row for camera 3 would still
      // run under sensor type "0" from the row before it and meet the wrong error.
      ASSERT_TRUE(platform::cameraSettings().clear("sensor-type"));
    }
    // A value no row expects: a successful row wants 0, which proves that init wrote the code
    // itself.
    DWORD error = 0xDEAD;
    EXPECT_EQ(d().init(c.camera, &error) != FALSE, c.opens);
    EXPECT_EQ(error, c.error);
    // Closes after refused rows too, so every row starts from a closed camera.
    d().deinit();
  }
}

TEST_F(SimcamInit, FaultSwitchesFailInitAndBegin) {
  DWORD error = 0xDEAD;
  // With both switches set, init returns FALSE and hands out the configured code, here 1234.
  setCamera("init-fails", "1");
  setCamera("init-error", "1234");
  EXPECT_FALSE(d().init(CAMERA_ID_MAIN, &error));
  EXPECT_EQ(error, 1234u);

  // Succeeding with an error code: the program treats the camera as not started.
  ASSERT_TRUE(platform::cameraSettings().clear("init-fails"));
  error = 0xDEAD;
  EXPECT_TRUE(d().init(CAMERA_ID_MAIN, &error));
  EXPECT_EQ(error, 1234u);
  CameraBeginParams p = previewParams();
  EXPECT_FALSE(d().begin(&p)) << "a camera that reported an error is not open";

  ASSERT_TRUE(platform::cameraSettings().clear("init-error"));
  openCamera();
  setCamera("begin-fails", "1");
  EXPECT_FALSE(d().begin(&p));
  ASSERT_TRUE(platform::cameraSettings().clear("begin-fails"));
  // The same record is accepted without reopening the camera: the switch is looked at on each
  // begin, and the failed begin left nothing running.
  EXPECT_TRUE(d().begin(&p));
}

TEST_F(SimcamInit, NullArgumentsAreRefused) {
  EXPECT_FALSE(d().init(CAMERA_ID_MAIN, nullptr));
  // The camera is opened first so that the refusals below come from the null pointer and not from
  // a closed camera.
  openCamera();
  EXPECT_FALSE(d().begin(nullptr));
  EXPECT_FALSE(d().getProperty(CAMERA_PROPERTY_BRIGHTNESS, nullptr));
  EXPECT_FALSE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, nullptr));
  EXPECT_FALSE(d().exifInfo(nullptr));
}

TEST_F(SimcamInit, NothingWorksWhileClosed) {
  CameraBeginParams p = previewParams();
  // 1 is a valid brightness, so only the closed camera can be the reason for a refusal.
  DWORD value = 1;
  EXPECT_FALSE(d().begin(&p));
  EXPECT_FALSE(d().getProperty(CAMERA_PROPERTY_BRIGHTNESS, &value));
  EXPECT_FALSE(d().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &value));
  EXPECT_TRUE(d().end()) << "ending nothing is fine";
  EXPECT_TRUE(d().deinit()) << "closing twice is fine";

  openCamera();
  ASSERT_TRUE(d().deinit());
  EXPECT_FALSE(d().begin(&p)) << "closed again";
}

class SimcamBegin : public SimcamTest {};

TEST_F(SimcamBegin, RefusesRecordsOutsideTheContract) {
  openCamera();
  // Each row spoils an otherwise valid preview record. Right and bottom edges are inclusive, so
  // 1024 and 768 are the first values beyond a 1024 x 768 source.
  const struct {
    const char* what;
    std::function<void(CameraBeginParams&)> change;
  } cases[] = {
      {"unknown session kind", [](CameraBeginParams& p) { p.bySessionKind = 7; }},
      {"session kind 0", [](CameraBeginParams& p) { p.bySessionKind = 0; }},
      {"empty source", [](CameraBeginParams& p) { p.nSourceWidth = 0; }},
      {"huge source", [](CameraBeginParams& p) { p.nSourceHeight = 100000; }},
      {"crop right beyond the source", [](CameraBeginParams& p) { p.nCropRight = 1024; }},
      {"crop bottom beyond the source", [](CameraBeginParams& p) { p.nCropBottom = 768; }},
      {"negative crop", [](CameraBeginParams& p) { p.nCropLeft = -2; }},
      {"crop turned round",
       [](CameraBeginParams& p) {
         // Both edges lie inside the source; only their order is wrong.
         p.nCropLeft = 600;
         p.nCropRight = 500;
       }},
      {"empty screen rectangle", [](CameraBeginParams& p) { p.nScreenRight = p.nScreenLeft - 1; }},
      {"huge screen rectangle", [](CameraBeginParams& p) { p.nScreenBottom = 1000000; }},
      {"a preview that encodes", [](CameraBeginParams& p) { p.byEncodeKind = CAMERA_ENCODE_STILL; }},
      {"a still session without callback",
       [](CameraBeginParams& p) {
         // The other still fields are filled in properly, with an encode rectangle of 320 x 240
         // from the inclusive edges 319 and 239, which leaves the callback as the thing that is
         // lacking.
         p.bySessionKind = CAMERA_SESSION_STILL;
         p.byEncodeKind = CAMERA_ENCODE_STILL;
         p.bDriverDraws = 0;
         p.nEncodeRight = 319;
         p.nEncodeBottom = 239;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record for each row keeps one row's change out of the next.
    CameraBeginParams p = previewParams();
    c.change(p);
    EXPECT_FALSE(d().begin(&p));
  }
  CameraBeginParams good = previewParams();
  // A second begin fails while a session runs, so this success shows that none of the refused
  // records started one.
  EXPECT_TRUE(d().begin(&good)) << "the refusals left no session behind";
}

TEST_F(SimcamBegin, OneSessionAtATime) {
  openCamera();
  CameraBeginParams p = previewParams();
  ASSERT_TRUE(d().begin(&p));
  // The record is the one just accepted; the running session alone makes the driver refuse it, and
  // end makes it acceptable again.
  EXPECT_FALSE(d().begin(&p));
  ASSERT_TRUE(d().end());
  EXPECT_TRUE(d().begin(&p));
}

TEST_F(SimcamBegin, AnEncodeWithoutAShotIsRefused) {
  openCamera();
  EncodeJpegParams jpeg{};
  jpeg.cbSize = sizeof jpeg;
  EXPECT_FALSE(d().encodeJpeg(&jpeg));
}

TEST_F(SimcamBegin, KeepsTheExifInformation) {
  openCamera();
  ExifInfoParams info{};
  info.cbSize = sizeof info;
  info.bFlashFired = 1;
  EXPECT_TRUE(d().exifInfo(&info));
  // Only the size field differs from the record accepted just above, so the size alone decides.
  info.cbSize = 536 + 1;
  EXPECT_FALSE(d().exifInfo(&info)) << "a record of another size is refused";
}

}  // namespace
}  // namespace simcam_test
