// The camera driver binding: the module's entry points behind one lock, and the frame callbacks
// routed through trampolines that know when the program may be called.
#include "camera/camera_driver_binding.h"

#include <atomic>
#include <exception>

#include "platform/debug.h"
#include "platform/kernel.h"

namespace {

// Where the running stream's frames go. One driver module per process, so one route.
std::atomic<bool> g_bDeliver{false};
// Limits the trace in Deliver to one per stream; Camera_Begin resets it.
std::atomic<bool> g_bDropTraced{false};
// One target per callback kind, set by Camera_Begin. A target is not cleared when its stream ends:
// g_bDeliver alone stops the delivery then.
std::atomic<CAMERA_CAPTURE_CALLBACK> g_pfnCapture{nullptr};
std::atomic<CAMERA_SPORTS_CALLBACK> g_pfnSports{nullptr};
std::atomic<CAMERA_BURST_CALLBACK> g_pfnBurst{nullptr};
std::atomic<CAMERA_RECORD_CALLBACK> g_pfnRecord{nullptr};

// Set on a driver thread while it runs one of the program's callbacks.
thread_local bool t_bInCallback = false;

// Marks the thread for the length of one callback. Being a scope object, it also clears the mark
// when the callback throws; a mark left behind would let later calls from that thread skip the
// lock in Call.
class CallbackScope {
 public:
  CallbackScope() { t_bInCallback = true; }
  ~CallbackScope() { t_bInCallback = false; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

// The common path of all trampolines: checks that a stream is being delivered and has a target,
// marks the thread and calls the program. Exceptions end here, because the caller is the driver,
// which must not have them thrown through its code.
template <typename Fn, typename... Args>
void Deliver(const std::atomic<Fn>& target, Args... args) {
  const Fn fn = target.load(std::memory_order_acquire);
  if (!g_bDeliver.load(std::memory_order_acquire) || fn == nullptr) {
    // exchange returns the earlier value, so only the first dropped frame finds false and is
    // traced: three late frames give one line.
    if (!g_bDropTraced.exchange(true))
      NKDbgPrintfW(u"[Cam-AP] : frame callback without a running stream dropped");
    return;
  }
  const CallbackScope scope;
  try {
    fn(args...);
  } catch (const std::exception&) {
    NKDbgPrintfW(u"[Cam-AP] : frame callback failed");
  } catch (...) {
    NKDbgPrintfW(u"[Cam-AP] : frame callback failed");
  }
}

// The trampolines are what the driver really calls. Each is handed over as a plain
// CAMERA_CALLBACK, so its parameters must match those the driver passes for that kind of session;
// the cast hides any mismatch from the compiler.
void CaptureTrampoline(LPBYTE pFrame, DWORD nLength, DWORD nLength2) {
  Deliver(g_pfnCapture, pFrame, nLength, nLength2);
}
void SportsTrampoline(LPBYTE pFrame, DWORD nLength) {
  Deliver(g_pfnSports, pFrame, nLength);
}
// The driver calls a burst session's callback as it calls a sports one; the burst needs only the
// frame.
void BurstTrampoline(LPBYTE pFrame, DWORD /*nLength*/) {
  Deliver(g_pfnBurst, pFrame);
}
void RecordTrampoline(LPBYTE pData, DWORD nLength, DWORD dwFlags) {
  Deliver(g_pfnRecord, pData, nLength, dwFlags);
}

// Gives null for an export that the module lacks; Bind sorts out afterwards which of them may be
// absent.
template <typename To>
To Bound(HMODULE hModule, const char16_t* pszName) {
  return reinterpret_cast<To>(GetProcAddressW(hModule, pszName));
}

}  // namespace

CCameraDriver::~CCameraDriver() {
  Release();
}

// Takes all the entry points first and judges them afterwards, so the order of the checks alone
// decides the result. A second Bind changes nothing and keeps the module already loaded.
DriverBindResult CCameraDriver::Bind() {
  std::lock_guard lock(m_mutex);
  if (m_hModule != nullptr) {
    NKDbgPrintfW(u"Already inited, re-entry");
    return DriverBindResult::BIND_ALREADY;
  }
  const HMODULE hModule = LoadLibraryW(CAMERA_DRIVER_LIBRARY);
  if (hModule == nullptr) {
    NKDbgPrintfW(u"Driver didn't exist");
    return DriverBindResult::BIND_NO_LIBRARY;
  }
  // Stored before the checks, because ReleaseLocked does nothing while m_hModule is null and could
  // not free a rejected module.
  m_hModule = hModule;
  m_pfnInit = Bound<PFN_Camera_Init>(hModule, u"Camera_Init");
  m_pfnDeinit = Bound<PFN_Camera_Deinit>(hModule, u"Camera_Deinit");
  m_pfnBegin = Bound<PFN_Camera_Begin>(hModule, u"Camera_Begin");
  m_pfnEnd = Bound<PFN_Camera_End>(hModule, u"Camera_End");
  m_pfnGetProperty = Bound<PFN_Camera_GetProperty>(hModule, u"Camera_GetProperty");
  m_pfnSetProperty = Bound<PFN_Camera_SetProperty>(hModule, u"Camera_SetProperty");
  m_pfnFlashLight = Bound<PFN_Camera_FlashLight>(hModule, u"Camera_FlashLight");
  m_pfnSetStillImgParams = Bound<PFN_Camera_SetStillImgParams>(hModule, u"Camera_SetStillImgParams");
  m_pfnEncodeJPEG = Bound<PFN_Camera_EncodeJPEG>(hModule, u"Camera_EncodeJPEG");
  m_pfnJpegExifInfo = Bound<PFN_Camera_JPEG_EXIF_INFO>(hModule, u"Camera_JPEG_EXIF_INFO");
  m_pfnSetRecordParams = Bound<PFN_Camera_SetRecordParams>(hModule, u"Camera_SetRecordParams");

  DriverBindResult result = DriverBindResult::BIND_OK;
  // The first missing group names the result: a module without both Camera_SetRecordParams and
  // Camera_EncodeJPEG gives BIND_NO_RECORD_API. Camera_FlashLight is in no group, so its absence
  // does not fail the bind.
  if (!m_pfnInit || !m_pfnDeinit || !m_pfnBegin || !m_pfnEnd || !m_pfnGetProperty || !m_pfnSetProperty) {
    NKDbgPrintfW(u"Not export main APIs");
    result = DriverBindResult::BIND_NO_MAIN_APIS;
  } else if (!m_pfnSetRecordParams) {
    NKDbgPrintfW(u"[Cam-AP] : Not export main APIs : Camera_SetRecordParams");
    result = DriverBindResult::BIND_NO_RECORD_API;
  } else if (!m_pfnSetStillImgParams || !m_pfnEncodeJPEG) {
    NKDbgPrintfW(u"[Cam-AP] : Err, Not export image related APIs");
    result = DriverBindResult::BIND_NO_IMAGE_APIS;
  } else if (!m_pfnJpegExifInfo) {
    NKDbgPrintfW(u"[Cam-AP] : Err, Not export JPEG Exif info related APIs");
    result = DriverBindResult::BIND_NO_EXIF_API;
  }
  // A driver that cannot serve is not kept loaded.
  if (result != DriverBindResult::BIND_OK) ReleaseLocked();
  return result;
}

// Takes the lock unconditionally, unlike Call, so it is not for use inside a frame callback.
void CCameraDriver::Release() {
  std::lock_guard lock(m_mutex);
  ReleaseLocked();
}

// The caller holds m_mutex. The order matters: the stream ends, then the driver closes, and only
// then is the module freed, since the first two steps run code inside it. After a failed Bind
// neither flag is set and the module is freed at once.
void CCameraDriver::ReleaseLocked() {
  if (m_hModule == nullptr) return;
  if (m_bStreaming && m_pfnEnd) {
    m_pfnEnd();
    // Closed only after m_pfnEnd has returned, so frames delivered while the stream is ending
    // still reach their target.
    g_bDeliver.store(false, std::memory_order_release);
    m_bStreaming = false;
  }
  if (m_bOpen && m_pfnDeinit) m_pfnDeinit();
  m_bOpen = false;
  FreeLibrary(m_hModule);
  m_hModule = nullptr;
  // The pointers lead into the freed module. Clearing them also makes HasFlashLight and
  // HasSetStillImgParams answer false until the next Bind.
  m_pfnInit = nullptr;
  m_pfnDeinit = nullptr;
  m_pfnBegin = nullptr;
  m_pfnEnd = nullptr;
  m_pfnGetProperty = nullptr;
  m_pfnSetProperty = nullptr;
  m_pfnFlashLight = nullptr;
  m_pfnSetStillImgParams = nullptr;
  m_pfnEncodeJPEG = nullptr;
  m_pfnJpegExifInfo = nullptr;
  m_pfnSetRecordParams = nullptr;
}

bool CCameraDriver::IsBound() const {
  std::lock_guard lock(m_mutex);
  return m_hModule != nullptr;
}

bool CCameraDriver::HasFlashLight() const {
  std::lock_guard lock(m_mutex);
  return m_pfnFlashLight != nullptr;
}

bool CCameraDriver::HasSetStillImgParams() const {
  std::lock_guard lock(m_mutex);
  return m_pfnSetStillImgParams != nullptr;
}

// Every entry-point method runs its driver call through here as fn, with the lock held until fn
// returns. The check for a module happens under the same lock, so outside a callback the module
// cannot be released between the check and the call.
template <typename Fn>
BOOL CCameraDriver::Call(const char16_t* pszName, Fn&& fn) {
  // A frame callback's own calls must not wait for a Camera_End that waits for the callback.
  std::unique_lock lock(m_mutex, std::defer_lock);
  // The mark is per thread, so only the thread running the callback passes without the lock;
  // others still wait.
  if (!t_bInCallback) lock.lock();
  if (m_hModule == nullptr) {
    NKDbgPrintfW(u"[Cam-AP] : %s() without a driver", pszName);
    return FALSE;
  }
  return fn();
}

BOOL CCameraDriver::Camera_Init(DWORD dwCameraId, DWORD* pdwError) {
  return Call(u"Camera_Init", [&] {
    const BOOL bResult = m_pfnInit(dwCameraId, pdwError);
    // Set on success only, as it makes ReleaseLocked call Camera_Deinit.
    if (bResult) m_bOpen = true;
    return bResult;
  });
}

BOOL CCameraDriver::Camera_Deinit() {
  return Call(u"Camera_Deinit", [&] {
    const BOOL bResult = m_pfnDeinit();
    // After a failed close the flags stay as they were, so that ReleaseLocked still tries to end
    // the stream and close the driver.
    if (bResult) {
      // A driver closes its stream with it; nothing of that stream reaches the program any more.
      g_bDeliver.store(false, std::memory_order_release);
      m_bStreaming = false;
      m_bOpen = false;
    }
    return bResult;
  });
}

// Puts the trampoline for kind in place of the program's callback and opens delivery for the new
// stream. A mismatched callback or a running stream gives FALSE before the driver is called or any
// route is changed.
BOOL CCameraDriver::Camera_Begin(const CameraBeginParams& params, CameraCallbackKind kind) {
  return Call(u"Camera_Begin", [&] {
    // Refuses NONE with a callback and any other kind without one. For NONE with null both sides
    // are true, so the call goes on.
    if ((kind == CameraCallbackKind::NONE) != (params.pfnFrameCallback == nullptr)) {
      NKDbgPrintfW(u"[Cam-AP] : Camera_Begin() with a callback that does not match the session");
      return FALSE;
    }
    if (m_bStreaming) {
      NKDbgPrintfW(u"[Cam-AP] : Camera_Begin() while a stream runs");
      return FALSE;
    }
    // A copy, so that the caller's record keeps its own callback while the driver gets the
    // trampoline.
    CameraBeginParams record = params;
    switch (kind) {
      case CameraCallbackKind::NONE:
        break;
      case CameraCallbackKind::CAPTURE:
        g_pfnCapture.store(reinterpret_cast<CAMERA_CAPTURE_CALLBACK>(params.pfnFrameCallback));
        record.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(&CaptureTrampoline);
        break;
      case CameraCallbackKind::SPORTS:
        g_pfnSports.store(reinterpret_cast<CAMERA_SPORTS_CALLBACK>(params.pfnFrameCallback));
        record.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(&SportsTrampoline);
        break;
      case CameraCallbackKind::BURST:
        g_pfnBurst.store(reinterpret_cast<CAMERA_BURST_CALLBACK>(params.pfnFrameCallback));
        record.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(&BurstTrampoline);
        break;
      case CameraCallbackKind::RECORD:
        g_pfnRecord.store(reinterpret_cast<CAMERA_RECORD_CALLBACK>(params.pfnFrameCallback));
        record.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(&RecordTrampoline);
        break;
    }
    g_bDropTraced.store(false);
    // Opened before the driver starts, with the target already stored: a frame arriving before
    // m_pfnBegin returns would otherwise be dropped.
    g_bDeliver.store(true, std::memory_order_release);
    const BOOL bResult = m_pfnBegin(&record);
    if (bResult) {
      m_bStreaming = true;
    } else {
      // No stream came about, so delivery is shut again.
      g_bDeliver.store(false, std::memory_order_release);
    }
    return bResult;
  });
}

// Unlike Camera_Deinit, this counts the stream as over whatever the driver returns: delivery stops
// and a new Camera_Begin is accepted even after FALSE.
BOOL CCameraDriver::Camera_End() {
  return Call(u"Camera_End", [&] {
    const BOOL bResult = m_pfnEnd();
    g_bDeliver.store(false, std::memory_order_release);
    m_bStreaming = false;
    return bResult;
  });
}

BOOL CCameraDriver::Camera_GetProperty(DWORD dwProperty, DWORD* pdwValue) {
  return Call(u"Camera_GetProperty", [&] { return m_pfnGetProperty(dwProperty, pdwValue); });
}

BOOL CCameraDriver::Camera_SetProperty(DWORD dwProperty, DWORD dwValue) {
  // The driver takes a pointer, here to this method's own parameter; it is valid during the call
  // only, and a value written back does not reach the caller.
  return Call(u"Camera_SetProperty", [&] { return m_pfnSetProperty(dwProperty, &dwValue); });
}

BOOL CCameraDriver::Camera_FlashLight(DWORD dwMode) {
  // The one entry point tested before use, as Bind accepts a module without it. The others called
  // through Call are non-null whenever a module is bound.
  return Call(u"Camera_FlashLight", [&] { return m_pfnFlashLight ? m_pfnFlashLight(dwMode) : FALSE; });
}

BOOL CCameraDriver::Camera_EncodeJPEG(EncodeJpegParams* pParams) {
  return Call(u"Camera_EncodeJPEG", [&] { return m_pfnEncodeJPEG(pParams); });
}

BOOL CCameraDriver::Camera_JPEG_EXIF_INFO(ExifInfoParams* pParams) {
  return Call(u"Camera_JPEG_EXIF_INFO", [&] { return m_pfnJpegExifInfo(pParams); });
}

BOOL CCameraDriver::Camera_SetRecordParams(CameraRecordParams* pParams) {
  return Call(u"Camera_SetRecordParams", [&] { return m_pfnSetRecordParams(pParams); });
}
