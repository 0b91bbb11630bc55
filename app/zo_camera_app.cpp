// CZOCameraApp: lifetime, the creation step of the main window and the close sequence.
#include "app/zo_camera_app.h"

#include "app/app_string_ids.h"
#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr SIZE_T kMemoryPoolSize = 0x800000;
constexpr DWORD kDeviceLocked = 2;

CZOCameraApp g_theApp;

}  // namespace

CZOCameraApp& TheApp() { return g_theApp; }

CZOCameraApp::CZOCameraApp() = default;

CZOCameraApp::~CZOCameraApp() {
  ReleaseCreated();
  ReleaseDisplayBuffers();
}

CaptureProfile* CZOCameraApp::CurrentProfile() {
  if (m_nProfileCount <= 0) return nullptr;
  int nIndex = m_prefs.nProfileIndex();
  if (nIndex < 0 || nIndex >= m_nProfileCount) nIndex = 0;
  return &m_aProfiles[static_cast<size_t>(nIndex)];
}

bool CZOCameraApp::SelectFirstProfileOfType(DWORD dwType) {
  for (int i = 0; i < m_nProfileCount; ++i) {
    if (m_aProfiles[static_cast<size_t>(i)].dwType == dwType) {
      m_prefs.SetProfileIndex(i);
      return true;
    }
  }
  return false;
}

int CZOCameraApp::OnCreate(HWND hWnd) {
  m_hWnd = hWnd;
  m_memPool = VirtualAlloc(nullptr, kMemoryPoolSize, MEM_RESERVE, PAGE_NOACCESS);
  if (!m_memPool) {
    CWString strText = CWString(MAKEINTRESOURCEW(IDS_START_FAILED_LINE1)) + CWString(MAKEINTRESOURCEW(IDS_NOT_ENOUGH_MEMORY));
    MessageBoxW(nullptr, strText, CWString(MAKEINTRESOURCEW(IDS_APP_CAPTION)), MB_OK);
    m_hWnd = nullptr;
    return -1;
  }
  if (m_bChangeOsdOrientation &&
      FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", hWnd, SLIDE_KEY, 0,
                                  nullptr, &m_hSlideKeyNotify)))
    NKDbgPrintfW(u"[Camera-AP] : Register SlideKey Notify failed");
  if (FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions",
                                  u"CSPValue", hWnd, Camera_DISABLE_KEY, 0, nullptr, &m_hDisableNotify)))
    NKDbgPrintfW(u"[Cam-AP] : Register Camera Disable Policy Notify failed");

  DWORD dwLock = 0;
  if (RegReadDword(u"System\\State\\Lock", &dwLock, HKEY_LOCAL_MACHINE) && dwLock == kDeviceLocked) {
    // A locked device keeps the camera closed; what was started so far is released.
    ReleaseCreated();
    m_hWnd = nullptr;
    return -1;
  }
  return 0;
}

void CZOCameraApp::OnClose() {
  ReleaseCreated();
  if (m_hAgentWnd) {
    DestroyWindow(m_hAgentWnd);
    m_hAgentWnd = nullptr;
  }
  if (m_hWnd) DestroyWindow(m_hWnd);
}

void CZOCameraApp::OnDestroy() {
  m_hWnd = nullptr;
  PostQuitMessage(0);
}

void CZOCameraApp::ReleaseCreated() {
  if (m_hDisableNotify) {
    RegistryCloseNotification(m_hDisableNotify);
    m_hDisableNotify = nullptr;
  }
  if (m_hSlideKeyNotify) {
    RegistryCloseNotification(m_hSlideKeyNotify);
    m_hSlideKeyNotify = nullptr;
  }
  if (m_memPool) {
    VirtualFree(m_memPool, 0, MEM_RELEASE);
    m_memPool = nullptr;
  }
}

void CZOCameraApp::ReleaseDisplayBuffers() {
  for (HBITMAP& hBitmap : m_ahDisplayBitmaps) {
    if (hBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(hBitmap));
    hBitmap = nullptr;
  }
  m_apDisplayBits.fill(nullptr);
  delete[] m_pFrameBuffer;
  m_pFrameBuffer = nullptr;
  m_cbFrameBuffer = 0;
}
