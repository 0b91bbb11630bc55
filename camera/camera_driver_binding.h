// CCameraDriver: the camera driver library "TarskCamera1.dll", its eleven entry points, and the
// serialisation of calls from several threads.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/camera_driver.h"
#include "platform/windef.h"

// Which of the callback types of platform/camera_driver.h a begin record's pfnFrameCallback holds.
enum class CameraCallbackKind {
  NONE,     // preview: no callback
  CAPTURE,  // CAMERA_CAPTURE_CALLBACK (frame, length, second length)
  SPORTS,   // CAMERA_SPORTS_CALLBACK (frame, length)
  BURST,    // CAMERA_BURST_CALLBACK (frame)
  RECORD,   // CAMERA_RECORD_CALLBACK (data, length, flags)
};

// Result of Bind. Every failure except BIND_ALREADY leaves nothing loaded.
enum class DriverBindResult {
  BIND_OK,
  BIND_ALREADY,        // "Already inited, re-entry"
  BIND_NO_LIBRARY,     // "Driver didn't exist"
  BIND_NO_MAIN_APIS,   // "Not export main APIs"
  BIND_NO_RECORD_API,  // "[Cam-AP] : Not export main APIs : Camera_SetRecordParams"
  BIND_NO_IMAGE_APIS,  // "[Cam-AP] : Err, Not export image related APIs"
  BIND_NO_EXIF_API,    // "[Cam-AP] : Err, Not export JPEG Exif info related APIs"
};

// Owned by the application object: bound by OnCreate, released by the close sequence.
//
// The entry-point methods carry the exports' names and arguments. Every call is serialised with
// every other by one lock, so a call from another thread (the events thread starting the focus, an
// encode thread) never runs while Camera_End or Camera_Deinit is under way, and never reaches a
// module that was freed: a call while nothing is bound returns FALSE. Calls made from inside a
// frame callback skip the lock (Camera_End waits for a running callback, so the driver stays open
// until it returns). Frame callbacks reach their targets only between a successful Camera_Begin and
// the return of Camera_End; one that a driver delivers later is dropped with a trace.
// Only one CCameraDriver may have a stream running at a time.
class CCameraDriver final {
 public:
  CCameraDriver() = default;  // makes no platform call
  ~CCameraDriver();
  CCameraDriver(const CCameraDriver&) = delete;
  CCameraDriver& operator=(const CCameraDriver&) = delete;

  // Loads the library and takes its entry points, in the system's order of checks, tracing the
  // system's text of the first missing group. Camera_FlashLight is optional.
  [[nodiscard]] DriverBindResult Bind();
  // Frees the module; a stream still running is ended and a driver still open is closed first.
  // Safe to call twice.
  void Release();
  [[nodiscard]] bool IsBound() const;
  [[nodiscard]] bool HasFlashLight() const;

  BOOL Camera_Init(DWORD dwCameraId, DWORD* pdwError);
  BOOL Camera_Deinit();
  // pParams->pfnFrameCallback is of the given kind (NONE: must be null). The record is read during
  // the call only.
  BOOL Camera_Begin(const CameraBeginParams& params, CameraCallbackKind kind);
  BOOL Camera_End();
  BOOL Camera_GetProperty(DWORD dwProperty, DWORD* pdwValue);
  BOOL Camera_SetProperty(DWORD dwProperty, DWORD dwValue);
  // FALSE without a call when the driver does not export it.
  BOOL Camera_FlashLight(DWORD dwMode);
  BOOL Camera_EncodeJPEG(EncodeJpegParams* pParams);
  BOOL Camera_JPEG_EXIF_INFO(ExifInfoParams* pParams);
  BOOL Camera_SetRecordParams(CameraRecordParams* pParams);
  // Bound because the driver contract requires it; the program never calls it.
  [[nodiscard]] bool HasSetStillImgParams() const;

 private:
  template <typename Fn>
  BOOL Call(const char16_t* pszName, Fn&& fn);
  void ReleaseLocked();

  mutable std::mutex m_mutex;  // guards everything below and serialises the driver calls
  HMODULE m_hModule = nullptr;
  bool m_bOpen = false;                   // Camera_Init succeeded, no Camera_Deinit since
  std::atomic<bool> m_bStreaming{false};  // also cleared by a Camera_End from inside a callback
  PFN_Camera_Init m_pfnInit = nullptr;
  PFN_Camera_Deinit m_pfnDeinit = nullptr;
  PFN_Camera_Begin m_pfnBegin = nullptr;
  PFN_Camera_End m_pfnEnd = nullptr;
  PFN_Camera_GetProperty m_pfnGetProperty = nullptr;
  PFN_Camera_SetProperty m_pfnSetProperty = nullptr;
  PFN_Camera_FlashLight m_pfnFlashLight = nullptr;
  PFN_Camera_SetStillImgParams m_pfnSetStillImgParams = nullptr;
  PFN_Camera_EncodeJPEG m_pfnEncodeJPEG = nullptr;
  PFN_Camera_JPEG_EXIF_INFO m_pfnJpegExifInfo = nullptr;
  PFN_Camera_SetRecordParams m_pfnSetRecordParams = nullptr;
};
