// The main window's procedure and its handlers: activation, painting, the private messages, the
// hand-over of other programs, the camera key, taps, storage cards and the close sequence.
#include "app/main_window.h"

#include <algorithm>
#include <cstddef>

#include "app/app_defs.h"
#include "app/app_string_ids.h"
#include "app/command_line.h"
#include "app/settings_store.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "base/error.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "osd/osd_surfaces.h"
#include "platform/debug.h"
#include "platform/display_hint.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kDeActivatePath = u"SOFTWARE\\Tarsk\\Camera\\DeActivate";
constexpr LPCWSTR kDisablePolicyPath = u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue";
constexpr LPCWSTR kCardMessagePath = u"Software\\Tarsk\\Camera\\General\\EnableStorageCardPlugInMsg";
constexpr LPCWSTR kVpdDisablePath = u"SOFTWARE\\Drivers\\VPD\\DisableCamera";
constexpr DWORD kHandoverPictureBytes = 64800;  // 180 x 180 pixels of 16 bits
constexpr int kHandoverProfileIndex = 3;
constexpr int kHandoverSizeCode = 4;
// A notes record of this many bytes or more is refused. A shorter one falls through to the general
// test in OnCopyData, where dwData itself must be a valid mode.
constexpr size_t kNotesRecordLimit = 528;
// A COLORREF keeps green in its middle byte, so this is green 8 with no red or blue. In the 5-5-5
// composition that is 8 >> 3 = 1 in the green field, the word 0x0020, which is close to black yet
// distinct from it.
constexpr COLORREF kOsdColorKey = 0x000800;
// The framing crosses: centres and the stroke length.
constexpr POINT kCrossCentres[] = {{120, 160}, {60, 80}, {180, 80}, {60, 240}, {180, 240}};
constexpr int kCrossStroke = 11;

// The create messages carry the application pointer, which is stored in the window's user data and
// read back for later messages. A window created without a parameter gets TheApp(). Messages that
// Windows sends before WM_NCCREATE find nothing stored, so the result can be null and the caller
// has to test it.
CZOCameraApp* AppOf(HWND hWnd, UINT uMsg, LPARAM lParam) {
  if (uMsg == WM_NCCREATE || uMsg == WM_CREATE) {
    const auto* pCs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* pApp = pCs && pCs->lpCreateParams ? static_cast<CZOCameraApp*>(pCs->lpCreateParams) : &TheApp();
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pApp));
    return pApp;
  }
  return reinterpret_cast<CZOCameraApp*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

// A null window or a failed class query counts as no match, so callers can pass the result of a
// lookup straight in. The comparison ignores case.
bool WindowHasClass(HWND hWnd, LPCWSTR pszClass) {
  WCHAR szClass[64] = {};
  return hWnd && GetClassNameW(hWnd, szClass, 64) > 0 && CWString(szClass).CompareNoCase(pszClass) == 0;
}

// Only the value 1 disables the camera. A missing entry, or any other number, leaves it enabled.
bool IsPolicyDisabled() {
  DWORD dwPolicy = 0;
  return RegReadDword(kDisablePolicyPath, &dwPolicy, HKEY_LOCAL_MACHINE) && dwPolicy == 1;
}

void ShowPolicyBox(HWND hWnd) {
  MessageBoxW(hWnd, CWString(MAKEINTRESOURCEW(IDS_CAMERA_DISABLED_BY_POLICY)),
              CWString(MAKEINTRESOURCEW(IDS_APP_CAPTION)), MB_OK);
}

void FillSolid(HDC hdc, const RECT& rc, COLORREF cr) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  HBRUSH hBrush = CreateSolidBrush(cr);
  FillRect(hdc, &rc, hBrush);
  DeleteObject(hBrush);
}

// The result is not normalised: areas that do not meet give an inverted rectangle. Rows 0 to 40
// against rows 100 to 300 yield top 100 and bottom 40. FillSolid and OnPaint therefore test for
// right <= left and bottom <= top, and loops from top to bottom simply do not run.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

}  // namespace

// The text ends at the first zero or at the end of the data, whichever comes first, so the sender
// need not terminate it. An odd last byte is ignored: 9 bytes give at most 4 characters. Null data
// gives an empty string.
std::u16string CopyDataText(const COPYDATASTRUCT& cds) {
  if (!cds.lpData) return {};
  const auto* pch = static_cast<const char16_t*>(cds.lpData);
  const size_t cchMax = cds.cbData / sizeof(char16_t);
  size_t cch = 0;
  while (cch < cchMax && pch[cch] != 0) ++cch;
  return std::u16string(pch, cch);
}

std::u16string DeviceBroadcastPortName(LPARAM lParam) {
  const auto* pHdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (!pHdr || pHdr->dbch_size < sizeof(DEV_BROADCAST_HDR) || pHdr->dbch_devicetype != DBT_DEVTYP_PORT)
    return {};
  const auto* pPort = reinterpret_cast<const DEV_BROADCAST_PORT*>(lParam);
  // The name begins where the common header ends, at byte 12, so the size test above keeps this
  // subtraction from wrapping below zero. A block of 22 bytes leaves 10 for the name, enough for
  // the five characters of "DSK1:" without a terminator.
  const size_t cbName = pHdr->dbch_size - offsetof(DEV_BROADCAST_PORT, dbcp_name);
  const size_t cchMax = cbName / sizeof(WCHAR);
  size_t cch = 0;
  while (cch < cchMax && pPort->dbcp_name[cch] != 0) ++cch;
  return std::u16string(pPort->dbcp_name, cch);
}

LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CErrorBarrier barrier;
  CZOCameraApp* pApp = AppOf(hWnd, uMsg, lParam);
  if (!pApp) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  CZOCameraApp& app = *pApp;
  switch (uMsg) {
    case WM_CREATE:
      return app.OnCreate(hWnd);
    case WM_DESTROY:
      app.OnDestroy();
      return 0;
    case WM_ACTIVATE:
      app.OnActivate(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC hdc = BeginPaint(hWnd, &ps);
      app.OnPaint(hdc, ps.rcPaint);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      app.OnClose();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_WININICHANGE:
      app.OnWinIniChange(wParam);
      return 0;
    case WM_CANCELMODE:
      app.OnCancelMode();
      return 0;
    case WM_COPYDATA:
      app.OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return 0;
    case WM_HELP:
      app.OnCommand(IDC_CMD_HELP, 0, 0);
      return 0;
    case WM_KEYDOWN:
      return app.OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)), lParam);
    case WM_KEYUP:
      return app.OnKeyUp(static_cast<UINT>(wParam));
    case WM_COMMAND:
      return app.OnCommand(LOWORD(wParam), HIWORD(wParam), lParam);
    case WM_TIMER:
      return app.OnTimer(wParam);
    case WM_INITMENUPOPUP:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      return 0;
    case WM_LBUTTONDOWN:
      app.OnLButtonDown(wParam, static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                        static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
      return 0;
    case WM_LBUTTONUP:
      app.OnLButtonUp(wParam, static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                      static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
      return 0;
    case WM_DEVICECHANGE:
      app.OnDeviceChange(wParam, lParam);
      return 0;
    case WM_HOTKEY:
      app.OnHotKey(wParam, lParam);
      break;
    case WM_SIZE:
      return 0;
    case WM_PROCESS_REQUEST:
      app.OnProcessRequest();
      return 0;
    case WM_IPC_CHECK:
      app.OnIpcCheck();
      return 0;
    case ZOM_RECEIVE_REQUIRE:
      app.OnReceiveRequire();
      return 0;
    case WM_RECORD_FRAME:
      app.OnRecordFrame();
      return 0;
    case WM_TASK_MANAGER:
      app.OnTaskManager();
      return 0;
    case WM_CLAMSHELL_OPEN:
      app.OnClamshellOpen();
      return 0;
    case WM_CLAMSHELL_CLOSE:
      return app.OnClamshellClose();
    case WM_ACTIONSCREEN:
      app.OnActionScreen();
      return 0;
    case WM_BURST_FINISHED:
      app.OnBurstFinished(wParam);
      return 0;
    case WM_VPD_DISABLE:
      app.OnVpdDisable();
      return 0;
    case WM_CHOOSER_FAILED:
      app.OnChooserFailed();
      return 0;
    case WM_SNAP_SAVE_FAILED:
      // Only the shot whose save is still unsettled; a joined thread's failure was shown already.
      if (static_cast<DWORD>(wParam) == app.m_still.SaveSerial() && app.m_still.IsSavePending())
        app.OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      return 0;
    case WM_SERIES_COUNTER:
      app.UpdateSeriesCounter();
      return 0;
    case WM_BACKLIGHT:
      app.OnBacklightMessage(wParam);
      return 0;
    case WM_SET_FOREGROUND_WINDOW:
      app.OnSetForegroundWindow();
      break;
    case WM_REFRESH_PREVIEW:
      app.OnRefreshPreview();
      return 0;
    case WM_REVIEW_FRAME:
      app.OnReviewFrame(wParam);
      return 0;
    case SLIDE_KEY:
      app.OnSlideKey();
      return 0;
    case WM_VIDEOSHARE_STATUS:
      app.OnVideoShareStatus();
      return 0;
    case Camera_DISABLE_KEY:
      app.OnCameraDisableKey();
      return 0;
    case WM_AV_ENCODER_ERROR:
    case WM_AV_ENCODER_DONE:
      app.OnAvEncoderMessage(uMsg, wParam);
      return 0;
    case WM_FILECHANGEINFO:
      app.OnFileChangeInfo(lParam);
      return 0;
    default:
      return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }
  // The handlers that end here bring the window back to the front when it lost it.
  if (!app.m_bActive) SetForegroundWindow(hWnd);
  return 0;
}

LRESULT AgentWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CErrorBarrier barrier;
  CZOCameraApp* pApp = AppOf(hWnd, uMsg, lParam);
  if (uMsg != WM_COPYDATA || !pApp) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  return pApp->m_captureService.OnAgentCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam),
                                                InSendMessageSenderProcessId());
}

// ---- Activation ----

bool CZOCameraApp::IsInFront() const {
  // Asks the system at this moment, whereas m_bActive follows the WM_ACTIVATE messages, so the two
  // can differ for a while. Without the test of m_hWnd, a missing window would equal a null
  // foreground window and count as being in front.
  return m_hWnd && GetForegroundWindow() == m_hWnd;
}

void CZOCameraApp::Redraw() {
  // This only marks the window as dirty; the drawing happens when WM_PAINT is handled later. FALSE
  // leaves out the erase step, as the paint covers the area anyway.
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The key is claimed on activation and given back on deactivation, so other programs can use it
// while the camera is in the background. The calls have to stay paired in OnActivate.
void CZOCameraApp::RegisterCameraKey(bool bRegister) {
  if (!m_hWnd) return;
  if (bRegister)
    RegisterHotKey(m_hWnd, HOTKEY_CAMERA_ID, MOD_WIN, HOTKEY_CAMERA_VK);
  else
    UnregisterHotKey(m_hWnd, HOTKEY_CAMERA_ID);
}

void CZOCameraApp::OnActivate(int nState, BOOL bMinimized) {
  (void)bMinimized;
  NKDbgPrintfW(u"+OnActivat3S/6e(%d)", nState);
  if (nState != WA_INACTIVE) {
    if (m_bActive) {
      NKDbgPrintfW(u"++++[Camera]+++++ IsActivate(): %d , state: %d", m_bActive, nState);
      NKDbgPrintfW(u"-OnActivate(%d)", nState);
      return;
    }
    m_bActive = 1;
    if (m_pMenu) m_pMenu->ResumeAnimations();
    RegisterCameraKey(true);
    m_dwRunFlags |= RF_ACTIVATED_ONCE;
    m_sound.SaveSystemSound();
    RegWriteDword(kDeActivatePath, 0, HKEY_CURRENT_USER);
    // A camera that was disabled ends the program at the next activation.
    if (IsCameraDisabled() && !(m_dwCurrentMode & CM_MSGBOX)) {
      SetCameraDisabled(false);
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      NKDbgPrintfW(u"-OnActivate(%d)", nState);
      return;
    }
    if (IsPolicyDisabled()) {
      SetCameraDisabled(true);
      ShowPolicyBox(m_hWnd);
      NKDbgPrintfW(u"-OnActivate(%d)", nState);
      return;
    }
    // The messaging clip limit may have changed meanwhile.
    if (!(m_dwCurrentMode & CM_IPC) && m_hMmsUtility) {
      using PFN_mmsGetMOVideoSizeLimit = DWORD (*)();
      if (auto pfn = reinterpret_cast<PFN_mmsGetMOVideoSizeLimit>(
              GetProcAddressW(m_hMmsUtility, u"mmsGetMOVideoSizeLimit"))) {
        const DWORD dwBytes = pfn();
        const int nMms = FindProfileByType(CAPTURE_TYPE_MMS_VIDEO);
        if (nMms >= 0 && dwBytes != 0)
          m_aProfiles[static_cast<size_t>(nMms)].nRecLimitSize = static_cast<int>(dwBytes / 1024);
      }
    }
    if (IsCameraView()) {
      NKDbgPrintfW(u"+++[Camera] Activate+++, IsCameraView(): %d", 1);
      Redraw();
      ReEnterPreview(1, 1);
    } else {
      NKDbgPrintfW(u"+++[Camera] Activate+++, MoveToFullScreen");
      MoveToFullScreen(m_hWnd);
      if (m_dwCurrentMode & (CM_MSGBOX | CM_REVIEW)) {
        const CaptureProfile* pProfile = CurrentCaptureProfile();
        const bool bSeriesReview =
            pProfile && (m_dwCurrentMode & CM_REVIEW) &&
            (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS);
        if (PrepareBuffer(
                0, bSeriesReview ? (BUF_PREVIEW | BUF_STAMP) : (BUF_SAVE | BUF_PREVIEW | BUF_STAMP)) != 0) {
          m_nLastError = LAST_ERROR_CAMERA_START;
        }
        Redraw();
      } else {
        NKDbgPrintfW(u"+++[Camera] Activate+++, ToCameraView()");
        SetModeFlags(CM_SUSPENDED, false);
        ToCameraView();
      }
      SHFullScreen(m_hWnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
    }
  } else {
    m_bActive = 0;
    RegisterCameraKey(false);
    m_sound.RestoreSystemSound();
    if (m_pMenu) m_pMenu->PauseAnimations();
    // The sync program in front leaves the camera running.
    HWND hForeground = GetForegroundWindow();
    if (WindowHasClass(hForeground, u"ActiveSync")) {
      WCHAR szTitle[32] = {};
      GetWindowTextW(hForeground, szTitle, 32);
      if (CWString(szTitle) == u"ActiveSync") {
        NKDbgPrintfW(u"-OnActivate(%d)", nState);
        return;
      }
    }
    // A request being served ends with the program, unless the contact chooser is open.
    if ((m_dwCurrentMode & CM_IPC) && IpcResult() == 0) {
      if (!IsContactChooserOpen()) PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      if ((m_dwCurrentMode & CM_MENU) && m_pMenu) OnCommand(IDC_CMD_CLOSE_MENU, 0, 0);
      ReturnRequire((m_dwCurrentMode & CM_REVIEW) ? IPC_RESULT_BACKGROUND_IN_REVIEW : IPC_RESULT_BACKGROUND);
      SetModeFlags(CM_REVIEW, false);
      CloseOsdMessageBox();
    }
    ExitCameraView();
    HideToolbar();
    RegWriteDword(kDeActivatePath, 1, HKEY_CURRENT_USER);
    SHFullScreen(m_hWnd, SHFS_SHOWTASKBAR);
    // The windows the full-screen camera covered draw themselves again.
    if ((m_dwRunFlags & RF_ACTIVATED_ONCE) && hForeground && hForeground != m_hWnd) {
      NKDbgPrintfW(u"    Invalidate ForegroundWindow=0x%x", HandleToWindowId(hForeground));
      InvalidateRect(hForeground, nullptr, TRUE);
      UpdateWindow(hForeground);
      if (HWND hAtOrigin = WindowFromPoint(POINT{0, 0}); hAtOrigin && hAtOrigin != m_hWnd) {
        InvalidateRect(hAtOrigin, nullptr, TRUE);
      }
      if (HWND hSip = FindWindowW(u"MS_SIPBUTTON", nullptr); hSip && IsWindowVisible(hSip))
        InvalidateRect(hSip, nullptr, TRUE);
      if (HWND hSoftKey = FindWindowW(u"MS_SOFTKEY_CE_1.0", nullptr)) InvalidateRect(hSoftKey, nullptr, TRUE);
      if (HWND hDialog = FindWindowW(u"Dialog", nullptr); hDialog && hDialog != m_hWnd)
        InvalidateRect(hDialog, nullptr, TRUE);
    }
  }
  NKDbgPrintfW(u"-OnActivate(%d)", nState);
}

// ---- Painting ----

void CZOCameraApp::DrawFramingCrosses(HDC hdc) {
  HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ hOld = SelectObject(hdc, hPen);
  // 11 / 2 gives 5 pixels on either side of the centre. LineTo leaves out its end point, so the
  // strokes run to nHalf + 1: around x = 120 the pixels 115 to 125 are drawn, 11 in all.
  const int nHalf = kCrossStroke / 2;
  for (const POINT& pt : kCrossCentres) {
    MoveToEx(hdc, pt.x - nHalf, pt.y, nullptr);
    LineTo(hdc, pt.x + nHalf + 1, pt.y);
    MoveToEx(hdc, pt.x, pt.y - nHalf, nullptr);
    LineTo(hdc, pt.x, pt.y + nHalf + 1);
  }
  // A pen cannot be deleted properly while it is selected into a device context, so the old one
  // goes back first.
  SelectObject(hdc, hOld);
  DeleteObject(hPen);
}

// Bitmap 0 holds the composition, 1 is the panel's work area and 2 serves rotation. The context
// keeps the pointer to the caller's rectangle, which must outlive its use.
OsdDrawContext CZOCameraApp::DrawContext(HDC hdcTarget, RECT* prcUpdate) const {
  return OsdDrawContext{.hdcTarget = hdcTarget,
                        .prcUpdate = prcUpdate,
                        .hWorkBitmap = m_ahDisplayBitmaps[1],
                        .pWorkPixels = m_apDisplayBits[1],
                        .pExtraPixels = nullptr,
                        .nDisplayRotation = 0,
                        .hRotationBitmap = m_ahDisplayBitmaps[2],
                        .pRotationPixels = m_apDisplayBits[2]};
}

void CZOCameraApp::ComposeFrame(HDC hdcComposition, const RECT& rcPaint) {
  // Background: the colour key where the live picture shows, black above and below it.
  FillSolid(hdcComposition, rcPaint, kOsdColorKey);
  const RECT& rcView = m_preview.m_rcView;
  FillSolid(hdcComposition, Intersect(rcPaint, RECT{0, 0, OSD_SCREEN_WIDTH, rcView.top}), RGB(0, 0, 0));
  FillSolid(hdcComposition, Intersect(rcPaint, RECT{0, rcView.bottom, OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT}),
            RGB(0, 0, 0));
  // In review the shot stands where the live picture was, under the controls.
  if ((m_dwCurrentMode & CM_REVIEW) && m_apDisplayBits[0] &&
      m_reviewScreen.size() == static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT) {
    const RECT rcShot = Intersect(rcPaint, rcView);
    auto* pComposed = static_cast<WORD*>(m_apDisplayBits[0]);
    for (LONG y = rcShot.top; y < rcShot.bottom; ++y) {
      for (LONG x = rcShot.left; x < rcShot.right; ++x) {
        const size_t at = static_cast<size_t>(y) * OSD_SCREEN_WIDTH + static_cast<size_t>(x);
        const WORD w = m_reviewScreen[at];  // 5-6-5 into the composition's 5-5-5
        pComposed[at] = static_cast<WORD>(((w >> 1) & 0x7FE0) | (w & 0x1F));
      }
    }
  }
  if (!(m_dwCurrentMode & (CM_REVIEW | CM_MENU)) && m_apDisplayBits[0]) {
    DrawThemeOverlay(static_cast<WORD*>(m_apDisplayBits[0]), Intersect(rcPaint, rcView));
    DrawPanoramaGuide(static_cast<WORD*>(m_apDisplayBits[0]), Intersect(rcPaint, rcView));
  }
  if ((m_dwCurrentMode & CM_MENU) && m_pMenu) m_pMenu->Paint(hdcComposition);
  // The box's frame under its own items, which the panel paints with the other controls.
  if ((m_dwCurrentMode & CM_MSGBOX) && m_pMsgBox) m_pMsgBox->Paint(hdcComposition, rcPaint);
  // The on-screen controls.
  if (COsdPanel* pPanel = m_osd.ActivePanel(); pPanel && pPanel->IsCreated()) {
    RECT rcUpdate = rcPaint;
    const OsdDrawContext ctx = DrawContext(hdcComposition, &rcUpdate);
    if (pPanel->Paint(ctx)) {
      SetViewStateBits(VS_DRAW_FAILED, false);
    } else if (!(m_dwViewState & VS_DRAW_FAILED)) {
      SetViewStateBits(VS_DRAW_FAILED, true);
      SetTimer(m_hWnd, IDT_PAINT_RETRY, 500, nullptr);
    }
  }
  // The framing grid of the photo type.
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!(m_dwCurrentMode & (CM_REVIEW | CM_MENU | CM_TOOLBAR | CM_SUSPENDED | CM_MSGBOX)) &&
      m_prefs.nOsdShowMode() == 0 && m_prefs.bGrid() && pProfile && pProfile->dwType == CAPTURE_TYPE_PHOTO) {
    DrawFramingCrosses(hdcComposition);
  }
}

void CZOCameraApp::OnPaint(HDC hdc, const RECT& rcPaint) {
  // The picture is composed in an off-screen bitmap and then copied to the screen in one step,
  // either straight into the frame buffer or through the window's device context. Unfinished
  // layers are never shown that way.
  NKDbgPrintfW(u"+++[Camera]+++ OnPaint");
  auto done = [] { NKDbgPrintfW(u"---[Camera]--- OnPaint"); };
  HBITMAP hComposition = m_ahDisplayBitmaps[0];
  // Nothing is drawn without a composition bitmap, nor while the display stands in another
  // orientation than the one recorded in m_nDisplayRotation.
  if (!hComposition || !m_apDisplayBits[0] || ::ReadDisplayOrientation() != m_nDisplayRotation) return done();
  const RECT rc = Intersect(rcPaint, RECT{0, 0, OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT});
  if (rc.right <= rc.left || rc.bottom <= rc.top) return done();
  if (!m_bActive) {
    FillSolid(hdc, rc, RGB(0, 0, 0));
    return done();
  }
  if (m_osd.CollectOsdPaint(rc)) return done();

  const DWORD dwStart = GetTickCount();
  HDC hdcComposition = CreateCompatibleDC(hdc);
  HGDIOBJ hOld = SelectObject(hdcComposition, hComposition);
  ComposeFrame(hdcComposition, rc);
  NKDbgPrintfW(u"Draw Time : %d", GetTickCount() - dwStart);

  const auto* pComposed = static_cast<const WORD*>(m_apDisplayBits[0]);
  // The preview bitmap keeps the composed picture for the display code.
  if (m_pPreviewBits) {
    auto* pPreview = static_cast<WORD*>(m_pPreviewBits);
    for (LONG y = rc.top; y < rc.bottom; ++y) {
      // Just the dirty columns of each row are copied. The same offset is used on both sides, so
      // the preview bitmap must be laid out OSD_SCREEN_WIDTH pixels wide like the composition.
      std::copy_n(pComposed + y * OSD_SCREEN_WIDTH + rc.left, rc.right - rc.left,
                  pPreview + y * OSD_SCREEN_WIDTH + rc.left);
    }
  }
  const DisplayBufferInfo& info = m_preview.m_displayInfo;
  // Writing into the frame buffer bypasses the window system's clipping, so it is allowed only
  // with this window in front, and only for two-byte pixels. A review, or a failed condition, goes
  // through BitBlt instead.
  const bool bDirect = IsInFront() && m_preview.IsOpen() && (m_dwViewState & VS_DIRECT_DRAW) &&
                       info.pFramePointer && info.wFormat == 1 && info.cxStride == 2 &&
                       !(m_dwCurrentMode & CM_REVIEW);
  if (bDirect) {
    POINT ptOrigin{0, 0};
    // The frame buffer is addressed in screen coordinates and the composition in client
    // coordinates, so the window's origin is added on the destination side only. The stride
    // arrives in bytes and is halved for the WORD pointer: 480 bytes are 240 pixels.
    ClientToScreen(m_hWnd, &ptOrigin);
    const OsdPixelPlane dest{.pPixels = static_cast<WORD*>(info.pFramePointer),
                             .nStride = info.cyStride / 2,
                             .nWidth = info.cxPixels,
                             .nHeight = info.cyPixels};
    const OsdPixelPlane src{.pPixels = const_cast<WORD*>(pComposed),
                            .nStride = OSD_SCREEN_WIDTH,
                            .nWidth = OSD_SCREEN_WIDTH,
                            .nHeight = OSD_SCREEN_HEIGHT};
    CopyOsdToDisplay(dest, ptOrigin.x + rc.left, ptOrigin.y + rc.top, src, rc.left, rc.top,
                     rc.right - rc.left, rc.bottom - rc.top);
  } else {
    // Without direct access the window's own surface shows the composition.
    BitBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hdcComposition, rc.left, rc.top,
           SRCCOPY);
  }
  SelectObject(hdcComposition, hOld);
  DeleteDC(hdcComposition);
  done();
}

// ---- Requests of other programs ----

void CZOCameraApp::OnCopyData(const COPYDATASTRUCT* pCds) {
  NKDbgPrintfW(u"++++[Camera]++++++ WM_COPYDATA");
  if (!pCds) return;
  // The sender waits until this message is handled, and its data is valid only that long. What is
  // needed later is copied here, and capture requests are stored in m_nPendingRequest and posted.
  // That field holds one request, so a newer one replaces it.
  switch (pCds->dwData) {
    case COPYDATA_PICTURE_HANDOVER: {
      m_strLastCapture = ReadUserString(*this, u"Strings", u"Last FileName", u"");
      NKDbgPrintfW(u"m_strLastCapture = %s", static_cast<LPCWSTR>(m_strLastCapture));
      SetForegroundWindow(m_hWnd);
      // A message without data only refreshes the last file name and raises the window.
      if (pCds->cbData == 0) break;
      SetModeFlags(CM_REVIEW | CM_MSGBOX, false);
      if (m_pMsgBox) m_pMsgBox->Close();
      // The picture goes into the first view bitmap, never beyond it.
      if (pCds->lpData && m_apViewBits[0]) {
        // The copy is capped at 320 * 480 * 3 = 460800 bytes. A picture of 64800 bytes fits whole,
        // and anything above the cap is cut off.
        const size_t cbBitmap = static_cast<size_t>(320) * 480 * 3;
        std::copy_n(static_cast<const BYTE*>(pCds->lpData), std::min<size_t>(pCds->cbData, cbBitmap),
                    static_cast<BYTE*>(m_apViewBits[0]));
      }
      ExitCameraView();
      // Only a picture of exactly this size switches to the contact profile, and only if the table
      // reaches that index. Any other size keeps the current profile and title.
      if (pCds->cbData == kHandoverPictureBytes) {
        if (kHandoverProfileIndex < m_nProfileCount) {
          m_prefs.SetProfileIndex(kHandoverProfileIndex);
          SetViewCaptureType(CAPTURE_TYPE_CONTACT_PICTURE);
          m_prefs.nCaptureSizeCode = kHandoverSizeCode;
          CWString strTitle;
          strTitle.Format(u"%s [%s]", static_cast<LPCWSTR>(m_strAppTitle),
                          m_aProfiles[static_cast<size_t>(kHandoverProfileIndex)].szName.data());
          SetWindowTextW(m_hWnd, strTitle);
        } else {
          NKDbgPrintfW(u"[Cam-AP] : WM_COPYDATA 205 : no profile %d (%d in the table)", kHandoverProfileIndex,
                       m_nProfileCount);
        }
      }
      // OnClamshellClose looks for this flag, works out the view rectangle again for the current
      // type and size, and clears it.
      SetModeFlags(CM_REVIEW_RETURN, true);
      NKDbgPrintfW(u"[Cam-AP] : WM_COPYDATA 205 : the review of a handed-in picture is not built");
      break;
    }
    case COPYDATA_COMMAND_LINE: {
      const std::u16string strText = CopyDataText(*pCds);
      std::u16string strArgument;
      const int nMode = ParseCommandLine(strText, &strArgument, nullptr, nullptr, nullptr, nullptr);
      if ((nMode >= 0 && nMode < CAPTURE_TYPE_COUNT) || nMode == CAPTURE_COMMAND_MODE) {
        m_nPendingRequest = nMode;
        // Posting lets the sending program continue before the type switch or the capture begins,
        // as it is blocked until WM_COPYDATA returns.
        PostMessageW(m_hWnd, WM_PROCESS_REQUEST, 0, 0);
      } else {
        NKDbgPrintfW(u"[Cam-AP] : WM_COPYDATA 204 : no mode in the command line");
      }
      break;
    }
    case COPYDATA_NOTES:
      if (pCds->cbData >= kNotesRecordLimit) {
        NKDbgPrintfW(u"[Cam-AP] : Error, receive WM_COPYDATA from Notes");
        break;
      }
      [[fallthrough]];
    default:
      // Only a mode 0..9 or the capture command is a request; any other number is dropped here
      // rather than narrowed into one.
      if (pCds->dwData < static_cast<ULONG_PTR>(CAPTURE_TYPE_COUNT) || pCds->dwData == CAPTURE_COMMAND_MODE) {
        m_nPendingRequest = static_cast<int>(pCds->dwData);
        PostMessageW(m_hWnd, WM_PROCESS_REQUEST, 0, 0);
      } else {
        NKDbgPrintfW(u"[Cam-AP] : WM_COPYDATA : unknown kind %lu dropped",
                     static_cast<DWORD>(pCds->dwData & 0xFFFFFFFFu));
      }
      break;
  }
}

void CZOCameraApp::OnProcessRequest() {
  const int nRequest = m_nPendingRequest;
  if (m_dwCurrentMode & CM_IPC) {
    SetModeFlags(CM_REVIEW, false);
    CloseOsdMessageBox();
  }
  if (nRequest >= 0 && nRequest < CAPTURE_TYPE_COUNT) {
    if (m_dwCurrentMode & (CM_MSGBOX | CM_REVIEW)) {
      SetForegroundWindow(m_hWnd);
      return;
    }
    SetModeFlags(CM_SUSPENDED, false);
    OnCommand(IDC_CMD_SELECT_TYPE + static_cast<UINT>(nRequest), 0, 0);
    m_nPendingRequest = -1;
    SetForegroundWindow(m_hWnd);
    return;
  }
  if (nRequest != CAPTURE_COMMAND_MODE) {
    m_nPendingRequest = -1;
    return;
  }
  NKDbgPrintfW(u"+++[Camera] CAPTURE_COMMAND+++");
  m_nPendingRequest = -1;
  if ((m_dwCurrentMode & (CM_MSGBOX | CM_REVIEW)) || m_hStartMenu) {
    if (IsInFront()) {
      OnCommand((m_dwCurrentMode & CM_IPC) ? IDC_CMD_IPC_ACCEPT : IDC_CMD_LEAVE_REVIEW, 0, 0);
    } else {
      SetForegroundWindow(m_hWnd);
    }
  } else if (IsInFront()) {
    if (IsCameraView()) {
      if (m_dwCurrentMode & CM_MENU)
        OnCommand(IDC_CMD_CLOSE_MENU, 0, 0);
      else if (m_dwCurrentMode & CM_SELFTIMER)
        OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0, 0);
      else if (BaseModeBits() == CM_PREVIEW)
        OnCommand(IDC_CMD_CAPTURE, 0, 0);
      else if (BaseModeBits() == CM_REC_VIDEO)
        OnCommand(IDC_CMD_STOP_RECORD, 0, 0);
    } else {
      SetModeFlags(CM_SUSPENDED, false);
      ToCameraView();
    }
    NKDbgPrintfW(u"---[Camera] CAPTURE_COMMAND---");
  } else {
    NKDbgPrintfW(u"+++[Camera] CAPTURE_COMMAND+++ m_hWnd: %d, GetForegroundWindow(): %d",
                 static_cast<int>(HandleToWindowId(m_hWnd)),
                 static_cast<int>(HandleToWindowId(GetForegroundWindow())));
    if (!m_bActive) SetForegroundWindow(m_hWnd);
    PostMessageW(m_hWnd, WM_TIMER, IDT_FOREGROUND, 0);
  }
}

void CZOCameraApp::OnSetForegroundWindow() {
  NKDbgPrintfW(u"+++[Camera]+++ WM_SET_FOREGROUND_WINDOW");
  if (!m_bActive) SetForegroundWindow(m_hWnd);
}

// ---- The camera key ----

void CZOCameraApp::OnHotKey(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  NKDbgPrintfW(u"+++[Camera] WM_HOTKEY+++, IsActivate():%d GetForgroundWindow():%d, m_hWnd: %d", m_bActive,
               static_cast<int>(HandleToWindowId(GetForegroundWindow())),
               static_cast<int>(HandleToWindowId(m_hWnd)));
  // For WM_HOTKEY the high word of lParam is the virtual key and the low word the modifiers.
  const UINT nKey = HIWORD(static_cast<DWORD_PTR>(lParam));
  if (m_hStartMenu) {
    NKDbgPrintfW(u"+++[Camera] WM_HOTKEY+++, StartMenuHandle():%d",
                 static_cast<int>(HandleToWindowId(m_hStartMenu)));
    SetForegroundWindow(m_hWnd);
    // The start menu is asked to close itself, so that the camera is uncovered once it has been
    // raised.
    if (HWND hMenu = FindWindowW(u"MNU", nullptr)) PostMessageW(hMenu, WM_CANCELMODE, 0, 0);
  } else if (nKey == HOTKEY_CAMERA_VK && m_bActive) {
    if (!IsInFront()) {
      NKDbgPrintfW(u"+++[Camera] WM_HOTKEY+++, SetForegroundWindow()");
    } else if (m_dwCurrentMode & (CM_MSGBOX | CM_REVIEW)) {
      NKDbgPrintfW(u"+++[Camera] WM_HOTKEY+++, ReviewMode");
      // While a box is showing, the key has no effect, even over a review. Without one it accepts
      // the shot for the requesting program, or leaves the review when no request is served.
      if ((m_dwCurrentMode & CM_REVIEW) && !(m_dwCurrentMode & CM_MSGBOX)) {
        OnCommand((m_dwCurrentMode & CM_IPC) ? IDC_CMD_IPC_ACCEPT : IDC_CMD_LEAVE_REVIEW, 0, 0);
      }
    } else {
      NKDbgPrintfW(u"+++[Camera] WM_HOTKEY+++, IsCameraView(): %d", IsCameraView() ? 1 : 0);
      if (IsCameraView()) {
        if (m_dwCurrentMode & CM_MENU) {
          OnCommand(IDC_CMD_CLOSE_MENU, 0, 0);
        } else {
          NKDbgPrintfW(u"+++[Camera] WM_HOTKEY+++, Capture");
          // The camera key is passed on as a single press of Enter, so both keys take the same
          // path to a capture.
          OnKeyDown(VK_RETURN, 1, 0);
        }
      } else {
        SetModeFlags(CM_SUSPENDED, false);
        ToCameraView();
      }
    }
  }
  NKDbgPrintfW(u"---[Camera] WM_HOTKEY---, IsActivate():%d", m_bActive);
}

// ---- Taps ----

void CZOCameraApp::OnLButtonDown(WPARAM keys, int x, int y) {
  // Every press stops the repeated capture under one name.
  SetViewStateBits(VS_SAVE_THE_SAME_NAME, false);
  // During focusing and just after it a tap is refused with a beep. OnLButtonUp makes the same
  // test, so the release is held back from the panel in that state too.
  if (BaseModeBits() == CM_PREVIEW && (AutoFocusState() & (AF_FOCUSING | AF_DONE))) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  COsdPanel* pPanel = m_osd.ActivePanel();
  // The panel is offered the tap first. Only a tap that it does not take closes an open sub-list
  // and reaches the toolbar switch below.
  if (pPanel && pPanel->IsCreated() && pPanel->OnPenDown(keys, x, y)) {
    NKDbgPrintfW(u"OnLButtonDown - ");
    return;
  }
  NKDbgPrintfW(u"[Cam-AP] : CurrentMode() : %x, m_nCurLayer : %d", CurrentMode(), 0);
  if ((m_dwCurrentMode & CM_MENU) && m_pMenu && m_pMenu->HasSubList()) {
    OnCommand(IDC_CMD_MENU_SUBLIST_CLOSE, 0, 0);
    Redraw();
  }
  const DWORD dwNow = GetTickCount();
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms. A negative interval counts as 0. The tick is stored even for a tap that came too
  // soon, so a quick series switches the toolbar once.
  if (dwNow - m_dwLastTapTick >= static_cast<DWORD>(std::max(m_nContinueKeyInterval, 0))) {
    if (m_dwCurrentMode & CM_TOOLBAR)
      HideToolbar();
    else
      ShowToolbar();
  }
  m_dwLastTapTick = dwNow;
  NKDbgPrintfW(u"OnLButtonDown +");
}

void CZOCameraApp::OnLButtonUp(WPARAM keys, int x, int y) {
  if (BaseModeBits() == CM_PREVIEW && (AutoFocusState() & (AF_FOCUSING | AF_DONE))) return;
  if (COsdPanel* pPanel = m_osd.ActivePanel(); pPanel && pPanel->IsCreated()) pPanel->OnPenUp(keys, x, y);
}

// ---- Storage cards ----

void CZOCameraApp::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
  if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return;
  const std::u16string strName = DeviceBroadcastPortName(lParam);
  if (strName.find(u"DSK") == std::u16string::npos) return;
  const bool bArrival = wParam == DBT_DEVICEARRIVAL;
  // A card removed in the background is looked for again at the next start check.
  const bool bBackgroundRemoval = !bArrival && !m_bActive && !(m_dwCurrentMode & (CM_REVIEW | CM_MENU)) &&
                                  m_prefs.nStorageIndex() == 0 && m_bStartupChecked;
  if (bBackgroundRemoval) {
    m_bStartupChecked = 0;
  } else {
    if (BaseModeBits() != CM_PREVIEW || (m_dwCurrentMode & CM_MENU)) return;
    if (bArrival && (m_dwCurrentMode & CM_IPC)) return;
  }
  if (bArrival) {
    NKDbgPrintfW(u"   DBT_DEVICEARRIVAL");
    DWORD dwHint = 0;
    RegReadDword(kCardMessagePath, &dwHint, HKEY_LOCAL_MACHINE);
    if (dwHint & 0x3) {
      if (dwHint & 0x2) RegWriteDword(kCardMessagePath, 4, HKEY_LOCAL_MACHINE);
      for (int i = 0; i < 8; ++i) {
        const StorageList list = EnumerateStorage();
        if (list.size() >= 2 &&
            GetFileAttributesW(CWString(u"\\") + list.back().strName) != INVALID_FILE_ATTRIBUTES) {
          ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, BOX_REASON_STORAGE_HINT,
                        false);
          break;
        }
        Sleep(100);
      }
    }
    m_prefs.SetStorageCardPresent(true);
    return;
  }
  if (m_prefs.nStorageIndex() != 0) {
    m_prefs.SetStorageIndex(0);
    UpdateOsdInfo();
  }
  m_captureService.OnStorageRemoved();
  m_prefs.SetStorageCardPresent(false);
}

// ---- Display and device notifications ----

int CZOCameraApp::ContentTurnForGrip() const {
  // Grip 1 draws every item turned clockwise, grip 3 counter-clockwise; display memory itself is
  // never turned, whatever the display rotation says.
  switch (m_anOrientationCode[OSD_CODE_COMPONENT_ROTATION]) {
    case OSD_GRIP_NORMAL:
      return 1;
    case OSD_GRIP_TURNED:
      return 3;
    default:
      return 0;
  }
}

void CZOCameraApp::HintContentTurn() const {
  (void)SetDisplayContentTurn(ContentTurnForGrip());
}

void CZOCameraApp::OnWinIniChange(WPARAM wParam) {
  if (wParam != WININI_SCREEN_ROTATION) return;
  if (!(m_bChangeOsdOrientation && m_hSlideKeyNotify && m_bSlideKeyTurned)) {
    NKDbgPrintfW(u"[Camera-AP] : WM_WININICHANGE : Change OSD UI orientation");
    m_osd.OrientationChanged(FALSE);
    HintContentTurn();
    if (IsInFront()) SHFullScreen(m_hWnd, SHFS_HIDETASKBAR);
    NKDbgPrintfW(u"[Camera-AP] : WM_WININICHANGE : Change OSD UI orientation");
  }
  m_bSlideKeyTurned = 0;
}

void CZOCameraApp::OnSlideKey() {
  if (!m_bChangeOsdOrientation) return;
  NKDbgPrintfW(u"[Camera-AP] : SLIDE_KEY : Change OSD UI orientation");
  m_osd.OrientationChanged(TRUE);
  HintContentTurn();
  if (IsInFront()) SHFullScreen(m_hWnd, SHFS_HIDETASKBAR);
  m_bSlideKeyTurned = 1;
  NKDbgPrintfW(u"[Camera-AP] : SLIDE_KEY : Change OSD UI orientation");
}

void CZOCameraApp::OnCancelMode() {
  if (BaseModeBits() == CM_REC_VIDEO) Sleep(50);
  NKDbgPrintfW(u"+++[Camera]+++ WM_CANCELMODE");
  if (!IsInFront() || m_hStartMenu) {
    NKDbgPrintfW(u"[Cam-AP] : Can't execute start menu function");
    return;
  }
  HWND hMenu = nullptr;
  for (int i = 0; i < 10 && !hMenu; ++i) {
    hMenu = FindWindowW(u"MNU", nullptr);
    if (!hMenu) Sleep(50);
  }
  if (!hMenu) {
    m_hStartMenu = nullptr;
    return;
  }
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const DWORD dwType = pProfile ? pProfile->dwType : CAPTURE_TYPE_PHOTO;
  if (m_dwCurrentMode & CM_SELFTIMER) {
    OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0, 0);
  } else if (BaseModeBits() == CM_REC_VIDEO) {
    LeaveCurrentMode();
  } else if ((dwType == CAPTURE_TYPE_SPORTS || dwType == CAPTURE_TYPE_BURST) &&
             BaseModeBits() == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW)) {
    SetTimer(m_hWnd, IDT_BURST_STOP, 10, nullptr);
  } else if (dwType == CAPTURE_TYPE_GPS_PHOTO) {
    CloseGps();
  } else if (AutoFocusState() & (AF_FOCUSING | AF_DONE)) {
    m_session.CancelAutoFocus();
  } else if (m_dwCurrentMode & CM_TOOLBAR) {
    HideToolbar();
  }
  m_hStartMenu = hMenu;
  InvalidateRect(hMenu, nullptr, FALSE);
  SetTimer(m_hWnd, IDT_START_MENU, 20, nullptr);
}

void CZOCameraApp::OnClamshellOpen() {
  NKDbgPrintfW(u"WM_CLAMSHELL_OPEN %d", IsInFront() ? 1 : 0);
  ReadPreferenceBlock(*this);
  NormalisePreferenceBlock(*this);
  if (IsInFront()) {
    ToCameraView();
  } else {
    SetModeFlags(CM_REVIEW, false);
    CloseOsdMessageBox();
    SetForegroundWindow(m_hWnd);
  }
}

int CZOCameraApp::OnClamshellClose() {
  NKDbgPrintfW(u"WM_CLAMSHELL_CLOSE");
  ExitCameraView();
  if (m_dwCurrentMode & CM_REVIEW_RETURN) {
    m_preview.ComputeViewRect(ViewCaptureType(), CurrentCaptureSize());
    SetModeFlags(CM_REVIEW_RETURN, false);
  }
  if (m_dwCurrentMode & CM_IPC) {
    ReturnRequire(IPC_RESULT_FAILED);
    SetReviewAction(0);
  } else if (IsInFront()) {
    NKDbgPrintfW(u"FG = %p", GetForegroundWindow());
    HWND hToday = FindWindowW(u"DesktopExplorerWindow", nullptr);
    NKDbgPrintfW(u"CameraWnd = %p, Today = %p", m_hWnd, hToday);
    if (hToday) SetForegroundWindow(hToday);
    NKDbgPrintfW(u"FG = %p", GetForegroundWindow());
  }
  return m_prefs.nProfileIndex();
}

void CZOCameraApp::OnTaskManager() {
  if (HWND hTaskManager = FindWindowW(u"Dialog", u"Task Manager")) {
    SetForegroundWindow(hTaskManager);
    return;
  }
  // The device offers no way to start a program from here.
  m_nLastError = LAST_ERROR_CAPTURE;
  ShowOsdErrorBox(IDS_TASK_MANAGER_FAILED, 0, 0);
}

void CZOCameraApp::OnCameraDisableKey() {
  // This message can only disable the camera. When the policy value is not 1 it is merely logged,
  // and a mark set earlier stays.
  if (IsPolicyDisabled()) {
    SetCameraDisabled(true);
    ShowPolicyBox(m_hWnd);
    NKDbgPrintfW(u"[Cam-AP] : Camera_DISABLE_KEY 1");
  } else {
    NKDbgPrintfW(u"[Cam-AP] : Camera_DISABLE_KEY 0");
  }
}

void CZOCameraApp::OnVpdDisable() {
  DWORD dwDisable = 0;
  if (!RegReadDword(kVpdDisablePath, &dwDisable, HKEY_LOCAL_MACHINE) || dwDisable == 0) return;
  SetCameraDisabled(true);
  // CreateEventW opens the named event if another program already holds it, and creates it
  // otherwise. An event that nobody else holds disappears with CloseHandle, and the signal with
  // it.
  if (HANDLE hWarning = CreateEventW(nullptr, FALSE, FALSE, u"VPDWarningCameraEvent")) {
    SetEvent(hWarning);
    CloseHandle(hWarning);
  }
  // The running mode is left before the close is posted, so that the window does not begin closing
  // in the middle of a recording or countdown.
  LeaveCurrentMode();
  PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CZOCameraApp::OnFileChangeInfo(LPARAM lParam) {
  if (lParam == 0 || lParam == FILECHANGE_NO_RECORD) return;
  const auto* pNotify = reinterpret_cast<const FILECHANGENOTIFY*>(lParam);
  const FILECHANGEINFO& info = pNotify->fci;
  // The items arrive as integers that hold pointers to path strings. Either can be null, so each
  // is tested before it is used.
  const auto* pszItem1 = reinterpret_cast<LPCWSTR>(info.dwItem1);
  const auto* pszItem2 = reinterpret_cast<LPCWSTR>(info.dwItem2);
  if (info.wEventId == SHCNE_RENAMEITEM) {
    // A rename is the old name gone and the new one come.
    if (pszItem1) ForwardTemplateFileChange(static_cast<DWORD>(SHCNE_DELETE), CWString(pszItem1));
    if (pszItem2) ForwardTemplateFileChange(static_cast<DWORD>(SHCNE_CREATE), CWString(pszItem2));
    return;
  }
  if (pszItem1) ForwardTemplateFileChange(static_cast<DWORD>(info.wEventId), CWString(pszItem1));
}

void CZOCameraApp::OnBacklightMessage(WPARAM wParam) {
  if (wParam == 1)
    KeepBackLight();
  else
    ReleaseBacklight();
}

void CZOCameraApp::OnRefreshPreview() {
  // These are the same two steps as in OnActivate when the camera view is still running.
  Redraw();
  ReEnterPreview(1, 1);
}

void CZOCameraApp::OnVideoShareStatus() {
  NKDbgPrintfW(u"[Cam-AP] : Video share status change ++++");
  // The state has to be worked out before ShowStatus reports it.
  m_videoShare.Evaluate();
  m_videoShare.ShowStatus(*this);
  NKDbgPrintfW(u"[Cam-AP] : Video share status change ----");
}

void CZOCameraApp::OnIpcCheck() {
  if (m_dwCurrentMode & CM_IPC) ReturnRequire(IPC_RESULT_FAILED);
}

void CZOCameraApp::OnReceiveRequire() {
  NKDbgPrintfW(u"+ZOM_RECEIVE_REQUIRE");
  if (m_dwCurrentMode & CM_IPC) m_captureService.ReceiveRequire();
  NKDbgPrintfW(u"-ZOM_RECEIVE_REQUIRE");
}

void CZOCameraApp::OnRecordFrame() {
  if (BaseModeBits() != CM_REC_VIDEO) return;
  // Only the latest frame counts: the older ones still queued are dropped.
  MSG msg{};
  // The empty body is intended: each call removes one message. The filter names this message
  // alone, so input and other messages keep their place in the queue.
  while (PeekMessageW(&msg, m_hWnd, WM_RECORD_FRAME, WM_RECORD_FRAME, PM_REMOVE)) {
  }
}

void CZOCameraApp::OnBurstFinished(WPARAM wParam) {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (pProfile && pProfile->dwType == CAPTURE_TYPE_SPORTS)
    OnFinishBurst();
  else if (pProfile && pProfile->dwType == CAPTURE_TYPE_BURST)
    OnFinishBurst1(wParam);
  else
    NKDbgPrintfW(u"[Cam-AP] : WM_BURST_FINISHED %u : no series runs", static_cast<DWORD>(wParam));
}

void CZOCameraApp::OnChooserFailed() {
  ShowMessageBox(IDS_NOTE_CAPTION, IDS_CHOOSER_FAILED, 0, CWString(), BOX_BUTTONS_OK, 0);
}

void CZOCameraApp::OnReviewFrame(WPARAM wParam) {
  (void)wParam;
  // A frame message that is still queued after the review has been left is ignored.
  if (m_dwCurrentMode & CM_REVIEW) Redraw();
}

