// A camera driver module that records every call, registered as the builtin module "fakecam" so
// the device's module table can put it in place of "TarskCamera1.dll" and hide its exports.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/camera_driver.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/modules.h"

namespace fakecam {

// Plays the camera driver for the tests: the exports below log their calls here, answer from the
// values a test has put in, and fail where a test asks for it. One State is shared by the whole
// program, so without a Reset a test inherits the log, the answers and the failures of the one
// before. The exports take the mutex around the log and the answers; the atomics are updated
// without it.
struct State {
  std::mutex mutex;
  std::vector<std::string> calls;  // "Init 1", "Set 5 4", "Get 5", "Begin", "End", "Deinit", "Flash 2"
  std::map<DWORD, DWORD> values;   // what Get answers; Set stores here
  std::set<DWORD> refused;         // Set of these ids fails
  bool bInitFails = false;
  DWORD dwInitError = 0;
  bool bBeginFails = false;
  CameraBeginParams lastBegin{};
  // Calls that arrived while Camera_End or Camera_Deinit was still running.
  std::atomic<int> nInsideTeardown{0};
  std::atomic<bool> bTearingDown{false};
  // Runs on until Reset; TakeCalls empties the log but leaves this count alone.
  std::atomic<int> nCalls{0};

  void Reset() {
    std::lock_guard lock(mutex);
    calls.clear();
    values.clear();
    refused.clear();
    bInitFails = false;
    dwInitError = 0;
    bBeginFails = false;
    lastBegin = {};
    nInsideTeardown = 0;
    bTearingDown = false;
    nCalls = 0;
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::vector<std::string> TakeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

inline State& state() {
  static State s;
  return s;
}

// Call it before taking the mutex, which is not recursive: an export that locked first would
// deadlock here. That is why the exports record first and lock afterwards.
inline void Record(const std::string& call) {
  State& s = state();
  ++s.nCalls;
  if (s.bTearingDown) ++s.nInsideTeardown;
  std::lock_guard lock(s.mutex);
  s.calls.push_back(call);
}

// Teardown takes a little while, so that a call racing it would land inside.
inline void Teardown(const char* name) {
  State& s = state();
  s.bTearingDown = true;
  Sleep(2);
  // The flag drops before the teardown records itself, so its own entry is not counted as a call
  // landing inside, while a call from another thread during the sleep is.
  s.bTearingDown = false;
  Record(name);
}

inline BOOL Init(DWORD dwCameraId, DWORD* pdwError) {
  Record("Init " + std::to_string(dwCameraId));
  State& s = state();
  std::lock_guard lock(s.mutex);
  *pdwError = s.dwInitError;
  // The error code was written above in either case, so a test can also pair a successful start
  // with an error value.
  return s.bInitFails ? FALSE : TRUE;
}
inline BOOL Deinit() {
  Teardown("Deinit");
  return TRUE;
}
inline BOOL Begin(CameraBeginParams* p) {
  Record("Begin");
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.lastBegin = *p;
  return s.bBeginFails ? FALSE : TRUE;
}
inline BOOL End() {
  Teardown("End");
  return TRUE;
}
inline BOOL GetProperty(DWORD id, DWORD* v) {
  Record("Get " + std::to_string(id));
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(id);
  // An id without a stored value fails and leaves the caller's variable untouched, though the
  // attempt is already in the log.
  if (it == s.values.end()) return FALSE;
  *v = it->second;
  return TRUE;
}
inline BOOL SetProperty(DWORD id, DWORD* v) {
  Record("Set " + std::to_string(id) + " " + std::to_string(*v));
  State& s = state();
  std::lock_guard lock(s.mutex);
  // A refused Set shows up in the log like a successful one but does not change what Get answers.
  if (s.refused.contains(id)) return FALSE;
  s.values[id] = *v;
  return TRUE;
}
inline BOOL FlashLight(DWORD mode) {
  Record("Flash " + std::to_string(mode));
  return TRUE;
}
inline BOOL SetStillImgParams(LPVOID) {
  Record("SetStillImgParams");
  return TRUE;
}
inline BOOL EncodeJpeg(EncodeJpegParams*) {
  Record("EncodeJPEG");
  return TRUE;
}
inline BOOL ExifInfo(ExifInfoParams*) {
  Record("JPEG_EXIF_INFO");
  return TRUE;
}
inline BOOL SetRecordParams(CameraRecordParams*) {
  Record("SetRecordParams");
  return TRUE;
}

template <typename Fn>
FARPROC Proc(Fn fn) {
  // The cast drops the signature, so a caller must cast back to the function's own type before
  // calling it.
  return reinterpret_cast<FARPROC>(fn);
}

// Registers the module once per test program.
inline void Register() {
  static const platform::BuiltinExport kExports[] = {
      {.name = "Camera_Init", .ordinal = 0, .proc = Proc(Init)},
      {.name = "Camera_Deinit", .ordinal = 0, .proc = Proc(Deinit)},
      {.name = "Camera_Begin", .ordinal = 0, .proc = Proc(Begin)},
      {.name = "Camera_End", .ordinal = 0, .proc = Proc(End)},
      {.name = "Camera_GetProperty", .ordinal = 0, .proc = Proc(GetProperty)},
      {.name = "Camera_SetProperty", .ordinal = 0, .proc = Proc(SetProperty)},
      {.name = "Camera_FlashLight", .ordinal = 0, .proc = Proc(FlashLight)},
      {.name = "Camera_SetStillImgParams", .ordinal = 0, .proc = Proc(SetStillImgParams)},
      {.name = "Camera_EncodeJPEG", .ordinal = 0, .proc = Proc(EncodeJpeg)},
      {.name = "Camera_JPEG_EXIF_INFO", .ordinal = 0, .proc = Proc(ExifInfo)},
      {.name = "Camera_SetRecordParams", .ordinal = 0, .proc = Proc(SetRecordParams)},
  };
  // The initialiser of a function-local static runs once, even with several threads arriving
  // together, so repeated calls to Register do nothing more.
  static const bool s_registered = [] {
    platform::registerBuiltinModule("fakecam", kExports);
    return true;
  }();
  (void)s_registered;
}

}  // namespace fakecam
