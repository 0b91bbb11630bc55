// CZOCameraApp: raising the on-screen boxes (messages, errors, the storage choice, questions) and
// moving their focus; one box at a time.
#include <algorithm>
#include <span>
#include <vector>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "camera/storage_list.h"
#include "platform/debug.h"
#include "platform/winuser.h"

namespace {

constexpr UINT IDS_DO_NOT_ASK_AGAIN = 35016;
constexpr int kStorageOptions = 4;

bool IsSeriesProfile(const CaptureProfile* pProfile) {
  return pProfile && (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS);
}

}  // namespace

bool CZOCameraApp::AcceptBoxRequest(bool bChoice, UINT nTitleId, UINT nBodyId, const CWString& strExtra) {
  if (!m_pMsgBox) {
    NKDbgPrintfW(u"[Cam-AP] : box %u/%u not shown, no box manager : %s", nTitleId, nBodyId,
                 static_cast<LPCWSTR>(strExtra));
    return false;
  }
  const bool bMenu = (m_dwCurrentMode & CM_MENU) != 0;
  if (bChoice && bMenu) {
    NKDbgPrintfW(u"[Cam-AP] : box %u/%u refused, the settings menu is open", nTitleId, nBodyId);
    return false;
  }
  if (!m_pMsgBox->IsShown()) return true;
  if (!(m_dwCurrentMode & CM_MSGBOX)) {
    // A box whose mode flag went without it holds nothing any more.
    NKDbgPrintfW(u"[Cam-AP] : box \"%s\" was left open without CM_MSGBOX, closed",
                 static_cast<LPCWSTR>(m_pMsgBox->Caption()));
    m_pMsgBox->Close();
    return true;
  }
  // One box at a time: the one shown keeps the screen, except in review, where a message replaces
  // it. The refused request stays in the trace with its text.
  if (!bChoice && (m_dwCurrentMode & CM_REVIEW)) {
    NKDbgPrintfW(u"[Cam-AP] : box \"%s\" replaced in review by box %u/%u",
                 static_cast<LPCWSTR>(m_pMsgBox->Caption()), nTitleId, nBodyId);
    m_pMsgBox->Close();
    return true;
  }
  CWString strBody;
  strBody.LoadString(nBodyId);
  NKDbgPrintfW(u"[Cam-AP] : box refused, box \"%s\" is open : title %u, text %u \"%s\" %s, last error %d",
               static_cast<LPCWSTR>(m_pMsgBox->Caption()), nTitleId, nBodyId, static_cast<LPCWSTR>(strBody),
               static_cast<LPCWSTR>(strExtra), m_nLastError);
  return false;
}

void CZOCameraApp::BeginBoxShow(bool bLeaveMode) {
  HideToolbar();
  SetModeFlags(CM_MSGBOX, true);
  m_dwRunFlags &= ~RF_BOX_CHECK_MARK;
  if (bLeaveMode) LeaveCurrentMode();
  KillTimer(m_hWnd, IDT_REVIEW_DURATION);
}

void CZOCameraApp::FinishBoxShow(int nResultTag) {
  m_nBoxReason = nResultTag;
  Redraw();
  UpdateOsdInfo();
  if (m_dwCurrentMode & CM_REVIEW) {
    ShowReviewAgain();
  } else if (IsInFront() && m_hWnd) {
    UpdateWindow(m_hWnd);
  }
}

bool CZOCameraApp::ShowMessageBox(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                                  int nButtonType, int nResultTag) {
  if (m_dwCurrentMode & CM_MENU) OnCommand(IDC_CMD_CLOSE_MENU, 0, 0);
  const OsdBoxButtons buttons = BoxButtonsForType(nButtonType, false);
  return OpenMessageBox(nTitleId, nBodyId, nSecondBodyId, strExtra, buttons.Ids(), nResultTag, true);
}

bool CZOCameraApp::OpenMessageBox(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                                  std::span<const int> anButtons, int nResultTag, bool bLeaveMode) {
  if (!AcceptBoxRequest(false, nTitleId, nBodyId, strExtra)) return false;
  {
    COsdUpdateGuard guard(m_osd, OsdRepaint::kNone);
    BeginBoxShow(bLeaveMode);
    m_pMsgBox->ShowMessage(nTitleId, nBodyId, nSecondBodyId, strExtra, anButtons, 0, false);
  }
  FinishBoxShow(nResultTag);
  return true;
}

bool CZOCameraApp::OpenChoiceBox(UINT nTitleId, std::span<const OsdBoxOption> aOptions,
                                 std::span<const int> anButtons, int nResultTag) {
  if (!AcceptBoxRequest(true, nTitleId, 0, CWString())) return false;
  {
    COsdUpdateGuard guard(m_osd, OsdRepaint::kNone);
    BeginBoxShow(BaseModeBits() == CM_PREVIEW);
    m_pMsgBox->ShowChoice(nTitleId, aOptions, anButtons, false);
  }
  FinishBoxShow(nResultTag);
  return true;
}

bool CZOCameraApp::ShowChoiceBox(UINT nTitleId, UINT nBodyId, int nButtonType, int nResultTag,
                                 bool bTransparent) {
  if (!AcceptBoxRequest(true, nTitleId, nBodyId, CWString())) return false;
  {
    COsdUpdateGuard guard(m_osd, OsdRepaint::kNone);
    BeginBoxShow(BaseModeBits() == CM_PREVIEW);
    std::vector<OsdBoxOption> aOptions;
    UINT nCheckBoxId = 0;
    int nFocused = 0;
    if (nResultTag == BOX_REASON_STORAGE_HINT) {
      const StorageList list = EnumerateStorage();
      for (size_t i = 0; i < list.size() && aOptions.size() < kStorageOptions; ++i)
        aOptions.push_back({.strText = list[i].strName, .nValue = static_cast<int>(i) + 1});
      nFocused = m_prefs.nStorageIndex();
      nCheckBoxId = IDS_DO_NOT_ASK_AGAIN;
    } else if (nResultTag == BOX_REASON_QUICK_CONTACT || nResultTag == BOX_REASON_QUICK_VIDEO_SHARE) {
      nCheckBoxId = IDS_DO_NOT_ASK_AGAIN;
    }
    const OsdBoxButtons buttons = BoxButtonsForType(nButtonType, true);
    if (nBodyId != 0) {
      m_pMsgBox->ShowOptionBox(bTransparent, nTitleId, nBodyId, nFocused, aOptions, buttons.Ids(),
                               nCheckBoxId, aOptions.empty());
    } else {
      m_pMsgBox->ShowChoice(nTitleId, aOptions, buttons.Ids(), bTransparent);
    }
  }
  FinishBoxShow(nResultTag);
  return true;
}

void CZOCameraApp::ShowOsdErrorBox(UINT nTextId, UINT nSecondTextId, int nCode) {
  // A code that names a message shows the message; any other code shows as numbers with the last
  // error.
  CWString strCodeText;
  if (nCode > 0 && nCode < 0x10000) strCodeText.LoadString(static_cast<UINT>(nCode));
  UINT nSecond = nSecondTextId;
  CWString strExtra;
  if (!strCodeText.IsEmpty()) {
    if (nSecond == 0)
      nSecond = static_cast<UINT>(nCode);
    else
      strExtra = strCodeText;
  } else if (nCode != 0) {
    strExtra.Format(u"(%d, %d)", nCode, m_nLastError);
  }
  NKDbgPrintfW(u"[Cam-AP] : error box %u, code %d, last error %d", nTextId, nCode, m_nLastError);
  ShowMessageBox(IDS_APP_CAPTION, nTextId, nSecond, strExtra, BOX_BUTTONS_CLOSE, 0);
}

void CZOCameraApp::ShowOsdMessage(UINT nCaptionId, UINT nTextId) {
  ShowMessageBox(nCaptionId, nTextId, 0, CWString(), BOX_BUTTONS_CLOSE, 0);
}

void CZOCameraApp::CloseOsdMessageBox() {
  if (m_pMsgBox && m_pMsgBox->IsShown()) {
    // Closed without an answer: its reason and check mark go with it.
    NKDbgPrintfW(u"[Cam-AP] : box \"%s\" closed without an answer, reason %d",
                 static_cast<LPCWSTR>(m_pMsgBox->Caption()), m_nBoxReason);
    m_pMsgBox->Close();
    m_nBoxReason = 0;
    m_dwRunFlags &= ~RF_BOX_CHECK_MARK;
  }
  SetModeFlags(CM_MSGBOX, false);
  Redraw();
}

void CZOCameraApp::ShowDeleteConfirmation() {
  if (m_dwCurrentMode & CM_MSGBOX) return;
  NKDbgPrintfW(u"AS_DELETE_FILE");
  if (!m_reviewHost.WaitPictureWritten(REVIEW_WRITE_WAIT_MS)) {
    NKDbgPrintfW(u"[Cam-AP] : AS_DELETE_FILE : the picture is still being written");
    MessageBeep(MB_OKCANCEL);
    return;
  }
  // A save that failed just now told so with its box; there is nothing to delete then.
  if (m_dwCurrentMode & CM_MSGBOX) return;
  static constexpr int kYesNo[] = {IDS_BOX_YES, IDS_BOX_NO};
  // The shot's mode ends under the box, so that its answer can leave the review for the preview.
  LeaveCurrentMode();
  if (IsSeriesProfile(CurrentCaptureProfile()) && m_nReviewFrameCount > 1) {
    const OsdBoxOption aOptions[] = {
        {.strText = CWString(MAKEINTRESOURCEW(IDS_DELETE_SHOT)), .nValue = 4120},
        {.strText = CWString(MAKEINTRESOURCEW(IDS_DELETE_ALL_SHOTS)), .nValue = 4121}};
    OpenChoiceBox(IDS_NOTE_CAPTION, aOptions, kYesNo, 0);
  } else {
    // The path as the device names it; this file system has no display names of its own.
    OpenMessageBox(IDS_NOTE_CAPTION, IDS_DELETE_QUESTION, 0, m_strLastCapture, kYesNo, 0, false);
  }
}

void CZOCameraApp::MoveBoxFocus(UINT nKey) {
  // The arrows arrive turned for the grip: left and up go back through the entries, right and
  // down forward; the review or the saved frame under the box is drawn again.
  const bool bBack = nKey == VK_LEFT || nKey == VK_UP;
  if (m_pMsgBox) m_pMsgBox->MoveFocus(bBack ? OSD_BOX_FOCUS_PREVIOUS : OSD_BOX_FOCUS_NEXT);
  Redraw();
}
