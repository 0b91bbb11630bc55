// The exports of the driver module. Nothing thrown crosses them: a failure is a FALSE result.
#include <new>
#include <type_traits>

#include "drivers/simcam/camera_device.h"
#include "drivers/simcam/host_link.h"

// Gives the program a C interface to the one shared camera device. The device exports hand their
// arguments on unchanged to CameraDevice through guarded, which turns anything thrown into a trace
// and FALSE. SimModule_Attach goes to the host link instead and supplies the table that those
// traces are sent through. The file keeps no state of its own, and the assertions at its end check
// the signatures at compile time.
#define SIMCAM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each lambda calls device() inside the try below, so an exception from reaching the instance is
// caught as well as one from the method itself.
template <typename Fn>
BOOL guarded(const char* name, Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    // hostTrace builds its line in a stack buffer, so reporting a failed allocation does not begin
    // with another one.
    simcam::hostTrace("[SimCam] %s: out of memory", name);
  } catch (...) {
    simcam::hostTrace("[SimCam] %s: failed", name);
  }
  // Reached only after a catch. A FALSE that fn returns by itself leaves above without a trace
  // from here.
  return FALSE;
}

simcam::CameraDevice& device() {
  return simcam::CameraDevice::instance();
}

}  // namespace

// Needs no guard: attachHost only checks the table and stores its address. The result is 1 when
// the table was taken and 0 when it was refused.
SIMCAM_EXPORT int SimModule_Attach(const SimHostServices* services) {
  return simcam::attachHost(services) ? 1 : 0;
}

SIMCAM_EXPORT BOOL Camera_Init(DWORD dwCameraId, DWORD* pdwError) {
  return guarded("Camera_Init", [&] { return device().init(dwCameraId, pdwError); });
}

SIMCAM_EXPORT BOOL Camera_Deinit() {
  return guarded("Camera_Deinit", [&] { return device().deinit(); });
}

SIMCAM_EXPORT BOOL Camera_Begin(CameraBeginParams* pParams) {
  return guarded("Camera_Begin", [&] { return device().begin(pParams); });
}

SIMCAM_EXPORT BOOL Camera_End() {
  return guarded("Camera_End", [&] { return device().end(); });
}

SIMCAM_EXPORT BOOL Camera_GetProperty(DWORD dwProperty, DWORD* pdwValue) {
  return guarded("Camera_GetProperty", [&] { return device().getProperty(dwProperty, pdwValue); });
}

SIMCAM_EXPORT BOOL Camera_SetProperty(DWORD dwProperty, DWORD* pdwValue) {
  return guarded("Camera_SetProperty", [&] { return device().setProperty(dwProperty, pdwValue); });
}

SIMCAM_EXPORT BOOL Camera_FlashLight(DWORD dwMode) {
  return guarded("Camera_FlashLight", [&] { return device().flashLight(dwMode); });
}

SIMCAM_EXPORT BOOL Camera_JPEG_EXIF_INFO(ExifInfoParams* pParams) {
  return guarded("Camera_JPEG_EXIF_INFO", [&] { return device().setExifInfo(pParams); });
}

// The program binds this export but never calls it.
SIMCAM_EXPORT BOOL Camera_SetStillImgParams(LPVOID) {
  simcam::hostTrace("[SimCam] Camera_SetStillImgParams: not used by this driver");
  return FALSE;
}

SIMCAM_EXPORT BOOL Camera_EncodeJPEG(EncodeJpegParams* pParams) {
  return guarded("Camera_EncodeJPEG", [&] { return device().encodeJpeg(pParams); });
}

SIMCAM_EXPORT BOOL Camera_SetRecordParams(CameraRecordParams* pParams) {
  return guarded("Camera_SetRecordParams", [&] { return device().setRecordParams(pParams); });
}

// Every export has the type the program binds it with.
static_assert(std::is_same_v<decltype(&Camera_Init), PFN_Camera_Init>);
// An extern "C" name carries no parameter types, so a lookup by name would still succeed after a
// signature changed. These comparisons make such a change fail the build instead.
static_assert(std::is_same_v<decltype(&Camera_Deinit), PFN_Camera_Deinit>);
static_assert(std::is_same_v<decltype(&Camera_Begin), PFN_Camera_Begin>);
static_assert(std::is_same_v<decltype(&Camera_End), PFN_Camera_End>);
static_assert(std::is_same_v<decltype(&Camera_GetProperty), PFN_Camera_GetProperty>);
static_assert(std::is_same_v<decltype(&Camera_SetProperty), PFN_Camera_SetProperty>);
static_assert(std::is_same_v<decltype(&Camera_SetRecordParams), PFN_Camera_SetRecordParams>);
static_assert(std::is_same_v<decltype(&Camera_SetStillImgParams), PFN_Camera_SetStillImgParams>);
static_assert(std::is_same_v<decltype(&Camera_EncodeJPEG), PFN_Camera_EncodeJPEG>);
static_assert(std::is_same_v<decltype(&Camera_JPEG_EXIF_INFO), PFN_Camera_JPEG_EXIF_INFO>);
static_assert(std::is_same_v<decltype(&Camera_FlashLight), PFN_Camera_FlashLight>);
static_assert(std::is_same_v<decltype(&SimModule_Attach), PFN_SimModule_Attach>);
