// CZOCameraApp: what the answer of an on-screen box does — by the chosen button, the reason the box
// was shown for and the last error it reports.
#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

// Turns the answer of an on-screen box into action. OnMessageBoxResult takes the result, the
// reason and the check mark out of the application's state, closes the box and acts on the result:
// storage rows, send commands and series deletion directly, the dismiss and confirm buttons
// through DismissBoxResult and ConfirmBoxResult. Those two return true when the closing redraw and
// the leave-review command must not follow, for instance because another box is up. The box state
// is cleared before the handlers run, since they may start the next box.
constexpr LPCWSTR kCardMessagePath = u"Software\\Tarsk\\Camera\\General\\EnableStorageCardPlugInMsg";
constexpr UINT IDS_RESIZE_FAILED = 30033;

// Answers of the boxes.
constexpr int BOX_RESULT_STAY_FIRST = OSD_BOX_RESULT_UNCHECKED;  // -3..-1: the box stays open
constexpr int BOX_RESULT_STORAGE_FIRST = 1;
constexpr int BOX_RESULT_STORAGE_LAST = 4;
constexpr int BOX_RESULT_SEND_FIRST = 4000;
constexpr int BOX_RESULT_SEND_LAST = 4005;
constexpr int BOX_RESULT_DELETE_FRAME = 4120;
constexpr int BOX_RESULT_DELETE_SERIES = 4121;
constexpr int BOX_RESULT_CONFIRM = IDS_BOX_YES;

constexpr int AS_DELETE_FILE = 1;

bool IsDismissButton(int nResult) {
  return nResult == IDS_BOX_CANCEL || nResult == IDS_BOX_NO || nResult == IDS_BOX_CLOSE;
}

bool IsSeriesType(DWORD dwType) {
  return dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS;
}

}  // namespace

void CZOCameraApp::OnMessageBoxResult() {
  if (!m_pMsgBox) return;
  const int nResult = m_pMsgBox->Activate();
  NKDbgPrintfW(u"[Cam-AP] : box result %d, reason %d, last error %d", nResult, m_nBoxReason, m_nLastError);
  if (nResult >= BOX_RESULT_STAY_FIRST && nResult < 0) {
    // The check box keeps its mark for the answer that closes the box.
    if (nResult == OSD_BOX_RESULT_CHECKED) m_dwRunFlags |= RF_BOX_CHECK_MARK;
    if (nResult == OSD_BOX_RESULT_UNCHECKED) m_dwRunFlags &= ~RF_BOX_CHECK_MARK;
    Redraw();
    return;
  }
  // The box goes; its check mark and reason are taken once.
  const bool bOwnGuard = m_osd.BeginUpdateOsd();
  SetModeFlags(CM_MSGBOX, false);
  const bool bChecked = (m_dwRunFlags & RF_BOX_CHECK_MARK) != 0;
  m_dwRunFlags &= ~RF_BOX_CHECK_MARK;
  m_pMsgBox->Close();
  const int nReason = m_nBoxReason;
  m_nBoxReason = 0;
  if (bOwnGuard) m_osd.EndUpdateOsd(OsdRepaint::kNone);
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const bool bReview = (m_dwCurrentMode & CM_REVIEW) != 0;
  bool bStop = false;

  if (nResult >= BOX_RESULT_STORAGE_FIRST && nResult <= BOX_RESULT_STORAGE_LAST) {
    if (bChecked) RegWriteDword(kCardMessagePath, 4, HKEY_LOCAL_MACHINE);
    const int nIndex = nResult - BOX_RESULT_STORAGE_FIRST;
    // A row past the storages present chooses main memory.
    m_prefs.SetStorageIndex(nIndex < static_cast<int>(EnumerateStorage().size()) ? nIndex : 0);
    OnCommand(IDC_CMD_STORAGE, 1, 0);
    m_bStartupChecked = 1;
  } else if (nResult >= BOX_RESULT_SEND_FIRST && nResult <= BOX_RESULT_SEND_LAST) {
    if (bReview && SendReviewFile(static_cast<UINT>(nResult)) == 0) SetModeFlags(CM_REVIEW, false);
  } else if (nResult == BOX_RESULT_DELETE_FRAME || nResult == BOX_RESULT_DELETE_SERIES) {
    if (bReview && pProfile && IsSeriesType(pProfile->dwType)) {
      DeleteReviewSeries(nResult == BOX_RESULT_DELETE_SERIES);
      SetModeFlags(CM_REVIEW, false);
    }
  } else if (IsDismissButton(nResult)) {
    bStop = DismissBoxResult(nReason, bChecked);
  } else if (nResult == BOX_RESULT_CONFIRM) {
    bStop = ConfirmBoxResult(nReason, bChecked);
  }
  if (bStop) return;
  Redraw();
  OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
}

bool CZOCameraApp::DismissBoxResult(int nReason, bool bChecked) {
  if (bChecked) {
    if (nReason == BOX_REASON_STORAGE_HINT) RegWriteDword(kCardMessagePath, 4, HKEY_LOCAL_MACHINE);
    if (nReason == BOX_REASON_QUICK_CONTACT) m_prefs.bQuickSendContact = 0;
    if (nReason == BOX_REASON_QUICK_VIDEO_SHARE) m_prefs.bQuickSendVideoShare = 0;
  }
  if (m_nLastError != 0) {
    const int nLastError = m_nLastError;
    m_nLastError = 0;
    SetCameraDisabled(false);
    switch (nLastError) {
      case LAST_ERROR_CAMERA_START:
        // The camera cannot start: closing the box closes the program.
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return true;
      case LAST_ERROR_THEME:
        // After a picture-theme failure the profile is made current again from the start.
        SelectProfile(m_prefs.nProfileIndex(), 0);
        return false;
      case LAST_ERROR_CAPTURE_IPC:
        if (m_dwCurrentMode & CM_IPC) {
          ReturnRequire(1);
          return true;
        }
        return false;
      default:
        return false;
    }
  }
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const bool bGpsType = pProfile && pProfile->dwType == CAPTURE_TYPE_GPS_PHOTO;
  if (m_dwCurrentMode & CM_REVIEW) {
    if (nReason == BOX_REASON_SEND_RESIZED)
      SendReviewFile(IDC_CMD_SEND_FILE);
    else
      ShowReviewAgain();
    return true;
  }
  if (nReason == BOX_REASON_GPS) {
    m_gps.OnSearchBoxClosed();
  } else if (bGpsType && nReason == BOX_REASON_GPS_START) {
    m_gps.OnLostQuestionAnswered(false);
  } else if (bGpsType && nReason == BOX_REASON_GPS_SEARCH) {
    m_gps.OnNoGpsBoxClosed();
  } else if (nReason == BOX_REASON_STORAGE_HINT) {
    m_bStartupChecked = 1;
  }
  return false;
}

bool CZOCameraApp::ConfirmBoxResult(int nReason, bool bChecked) {
  switch (nReason) {
    case BOX_REASON_SEND_RESIZED:
      if (MakeResizedCopy() != 0) {
        m_nLastError = LAST_ERROR_CAPTURE;
        ShowOsdErrorBox(IDS_RESIZE_FAILED, 0, 0);
        return true;
      }
      SendReviewFile(IDC_CMD_SEND_FILE);
      return false;
    case BOX_REASON_GPS_START:
      m_gps.OnLostQuestionAnswered(true);
      return false;
    case BOX_REASON_QUICK_CONTACT:
    case BOX_REASON_QUICK_VIDEO_SHARE:
      if (bChecked && nReason == BOX_REASON_QUICK_CONTACT) m_prefs.bQuickSendContact = 0;
      if (bChecked && nReason == BOX_REASON_QUICK_VIDEO_SHARE) m_prefs.bQuickSendVideoShare = 0;
      ShowSendChoice();
      return true;
    default:
      break;
  }
  if (!(m_dwCurrentMode & CM_REVIEW)) {
    OnCommand(IDC_CMD_STORAGE, 0, 0);
    return false;
  }
  SetModeFlags(CM_REVIEW, false);
  if (ReviewAction() != AS_DELETE_FILE) return false;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile) return false;
  if (IsSeriesType(pProfile->dwType)) {
    DeleteReviewSeries(false);
    return false;
  }
  // Only a file really gone gives its number back to the profile's counter.
  if (!DeleteLastCapture()) return false;
  if (pProfile->dwType == CAPTURE_TYPE_GPS_PHOTO) {
    if (m_prefs.nGpsFileNumber > 0) --m_prefs.nGpsFileNumber;
  } else if (pProfile->IsStill()) {
    if (m_prefs.nImageFileNumber > 0) --m_prefs.nImageFileNumber;
  } else if (m_prefs.nVideoFileNumber > 0) {
    --m_prefs.nVideoFileNumber;
  }
  return false;
}
