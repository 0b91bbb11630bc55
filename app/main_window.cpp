// The window procedures of the main window and the agent window.
#include "app/main_window.h"

#include "app/app_defs.h"
#include "app/command_line.h"
#include "app/settings_store.h"
#include "app/zo_camera_app.h"
#include "base/error.h"
#include "platform/debug.h"
#include "platform/winuser.h"

namespace {

// Copied data of WM_COPYDATA lives only during the call; records are bounded by the sender's
// cbData, so a missing terminator never makes the text run past the record.
LRESULT OnCopyData(CZOCameraApp& app, HWND hWnd, const COPYDATASTRUCT* pCds) {
  NKDbgPrintfW(u"++++[Camera]++++++ WM_COPYDATA");
  if (!pCds) return 0;
  switch (pCds->dwData) {
    case COPYDATA_PICTURE_HANDOVER: {
      app.m_strLastCapture = ReadUserString(app, u"Strings", u"Last FileName", u"");
      NKDbgPrintfW(u"m_strLastCapture = %s", static_cast<LPCWSTR>(app.m_strLastCapture));
      SetForegroundWindow(hWnd);
      break;
    }
    case COPYDATA_COMMAND_LINE: {
      const std::u16string strText = CopyDataText(*pCds);
      std::u16string strArgument;
      app.m_nPendingRequest = ParseCommandLine(strText, &strArgument, nullptr, nullptr, nullptr, nullptr);
      PostMessageW(hWnd, WM_PROCESS_REQUEST, 0, 0);
      break;
    }
    case COPYDATA_NOTES:
      if (pCds->cbData >= 528) {
        NKDbgPrintfW(u"[Cam-AP] : Error, receive WM_COPYDATA from Notes");
        break;
      }
      [[fallthrough]];
    default:
      app.m_nPendingRequest = static_cast<int>(pCds->dwData);
      PostMessageW(hWnd, WM_PROCESS_REQUEST, 0, 0);
      break;
  }
  return 0;
}

void OnProcessRequest(CZOCameraApp& app, HWND hWnd) {
  const int nRequest = app.m_nPendingRequest;
  app.m_nPendingRequest = -1;
  if (app.CurrentMode() & CM_IPC) app.m_dwCurrentMode &= ~(CM_REVIEW | CM_MSGBOX);
  if (nRequest >= 0 && nRequest < CAPTURE_TYPE_COUNT) {
    if ((app.CurrentMode() & (CM_MSGBOX | CM_REVIEW)) == 0) {
      app.m_dwCurrentMode &= ~CM_SUSPENDED;
      app.SelectFirstProfileOfType(static_cast<DWORD>(nRequest));
    }
    SetForegroundWindow(hWnd);
  } else if (nRequest == CAPTURE_COMMAND_MODE) {
    NKDbgPrintfW(u"+++[Camera] CAPTURE_COMMAND+++");
    if (GetForegroundWindow() != hWnd) {
      NKDbgPrintfW(u"+++[Camera] CAPTURE_COMMAND+++ m_hWnd: %d, GetForegroundWindow(): %d",
                   static_cast<int>(HandleToWindowId(hWnd)), static_cast<int>(HandleToWindowId(GetForegroundWindow())));
      if (!app.m_bActive) SetForegroundWindow(hWnd);
    } else {
      NKDbgPrintfW(u"---[Camera] CAPTURE_COMMAND---");
    }
  }
}

}  // namespace

std::u16string CopyDataText(const COPYDATASTRUCT& cds) {
  if (!cds.lpData) return {};
  const auto* pch = static_cast<const char16_t*>(cds.lpData);
  const size_t cchMax = cds.cbData / sizeof(char16_t);
  size_t cch = 0;
  while (cch < cchMax && pch[cch] != 0) ++cch;
  return std::u16string(pch, cch);
}

LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CErrorBarrier barrier;
  CZOCameraApp& app = TheApp();
  switch (uMsg) {
    case WM_CREATE:
      return app.OnCreate(hWnd);
    case WM_DESTROY:
      app.OnDestroy();
      return 0;
    case WM_ACTIVATE:
      app.m_bActive = LOWORD(wParam) != WA_INACTIVE ? 1 : 0;
      return 0;
    case WM_CLOSE:
      app.OnClose();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_COPYDATA:
      return OnCopyData(app, hWnd, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_SIZE:
      return 0;
    case WM_PROCESS_REQUEST:
      OnProcessRequest(app, hWnd);
      return 0;
    case WM_SET_FOREGROUND_WINDOW:
      NKDbgPrintfW(u"+++[Camera]+++ WM_SET_FOREGROUND_WINDOW");
      if (!app.m_bActive) SetForegroundWindow(hWnd);
      return 0;
    default:
      return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }
}

LRESULT AgentWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
