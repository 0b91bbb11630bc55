// The capture service: the agent window's requests, the set-up for one request and its reply.
#include "camera/capture_service.h"

#include <span>

#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kContactChooserPath = u"SOFTWARE\\Tarsk\\Camera\\Common\\ContactChooser";
constexpr LPCWSTR kContactChooserClass = u"MSContactChooser";
// The messaging program's dialog that the full request form comes from.
constexpr LPCWSTR kRequesterDialogClass = u"Dialog";
constexpr LPCWSTR kRequesterDialogTitle = u"vodEvodoz";
constexpr int kRequesterDialogTries = 10;
constexpr DWORD kRequesterDialogWaitMs = 50;

constexpr int32_t kTypePhoto = 0;
constexpr size_t kMaxPathChars = MAX_PATH - 1;

bool IsExistingFolder(const CWString& strPath) {
  const DWORD dwAttributes = GetFileAttributesW(strPath);
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CWString JoinPath(const CWString& strFolder, const CWString& strName) {
  CWString strPath = strFolder;
  if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != u'\\') strPath += u'\\';
  return strPath + strName;
}

// The card whose root holds the folder ("\<card>" or "\<card>\..."), compared ignoring case.
int StorageOfFolder(const StorageList& list, const CWString& strFolder) {
  CWString strLower = strFolder;
  strLower.MakeLower();
  for (size_t i = 1; i < list.size(); ++i) {
    CWString strRoot = u"\\" + list[i].strName;
    strRoot.MakeLower();
    if (strLower == strRoot || strLower.Find(strRoot + u"\\") == 0) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

int IsContactChooserOpen() {
  DWORD dwChooser = 0;
  if (!RegReadDword(kContactChooserPath, &dwChooser, HKEY_LOCAL_MACHINE) || dwChooser == 0) return 0;
  WCHAR szClass[MAX_PATH] = {};
  if (GetClassNameW(WindowIdToHandle(dwChooser), szClass, MAX_PATH) <= 0) return 0;
  return CWString(szClass).CompareNoCase(kContactChooserClass) == 0 ? 1 : 0;
}

bool CCaptureService::IsServing() const {
  return (m_host.CurrentMode() & SERVICE_MODE_IPC) != 0;
}

bool CCaptureService::BelongsToRequester(HWND hWnd) const {
  DWORD dwPid = 0;
  return hWnd && IsWindow(hWnd) && GetWindowThreadProcessId(hWnd, &dwPid) != 0 && dwPid == m_dwSenderPid;
}

LRESULT CCaptureService::OnAgentCopyData(const COPYDATASTRUCT* pCds, DWORD dwSenderPid) {
  NKDbgPrintfW(u"Receive the IPC requirement");
  std::optional<ParsedRequest> parsed;
  if (pCds && (pCds->lpData || pCds->cbData == 0)) {
    parsed = ParseCaptureRequest(pCds->dwData, std::span(static_cast<const uint8_t*>(pCds->lpData),
                                                         static_cast<size_t>(pCds->cbData)));
  }
  if (!parsed) {
    NKDbgPrintfW(u"  WndProcAgent: return FALSE");
    return 0;
  }
  // The reply goes only to a window of the program that asked.
  const HWND hNotify = WindowIdToHandle(parsed->request.hWndToNotify);
  DWORD dwWindowPid = 0;
  if (hNotify && (GetWindowThreadProcessId(hNotify, &dwWindowPid) == 0 || dwWindowPid != dwSenderPid)) {
    NKDbgPrintfW(u"  WndProcAgent: window 0x%x is not the requester's, return FALSE",
                 parsed->request.hWndToNotify);
    return 0;
  }
  if (IsServing() || m_bReplying) {
    // One request at a time: the second is refused whole and its program told so, the first
    // goes on untouched.
    NKDbgPrintfW(u"  WndProcAgent: a request is being served, return FALSE");
    // The refusal is told once, and never from inside a reply or another refusal: a requester
    // that answers each with a new request would nest the sends without end.
    if (hNotify && !m_bReplying && !m_bRefusing) {
      m_bRefusing = true;
      const std::vector<uint8_t> record =
          BuildReplyRecord(static_cast<DWORD>(pCds->dwData), IPC_RESULT_FAILED, 0, CWString(), ReplyFacts{});
      COPYDATASTRUCT cds{};
      cds.dwData = pCds->dwData == IPC_REQUEST_SHORT ? IPC_REPLY_SHORT : IPC_REPLY_LONG;
      cds.cbData = static_cast<DWORD>(record.size());
      cds.lpData = const_cast<uint8_t*>(record.data());
      DWORD_PTR dwResult = 0;
      SendMessageTimeoutW(hNotify, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                          IPC_REPLY_TIMEOUT_MS, &dwResult);
      m_bRefusing = false;
    }
    return 0;
  }

  m_host.SetModeFlags(SERVICE_MODE_IPC, true);
  m_host.SetModeFlags(SERVICE_MODE_REVIEW, false);
  m_host.CloseBoxAndMenu();
  m_dwReceiveMsg = static_cast<DWORD>(pCds->dwData);
  m_request = parsed->request;
  m_nRequestKind = parsed->nRequestKind;
  m_dwSenderPid = dwSenderPid;
  if (m_dwReceiveMsg == IPC_REQUEST_LONG) TraceLongRecord();
  if (ApplyMmsLimit(m_request, m_host.MmsLimitKB()))
    NKDbgPrintfW(u"    dwVideoLimitSize = %d", static_cast<int>(m_request.dwVideoLimitSize));
  if (!m_host.PostReceiveRequire()) NKDbgPrintfW(u"  WndProcAgent: no main window");
  return 1;
}

void CCaptureService::TraceLongRecord() const {
  const CaptureRequest& r = m_request;
  NKDbgPrintfW(u"    cbSize = %d", r.cbSize);
  NKDbgPrintfW(u"    hWndToNotify = %p", WindowIdToHandle(r.hWndToNotify));
  NKDbgPrintfW(u"    nDestinationMode = %d", r.nDestinationMode);
  NKDbgPrintfW(u"    nFileType = %d", r.nFileType);
  NKDbgPrintfW(u"    nOrientation = %d", r.nOrientation);
  NKDbgPrintfW(u"    nResolution = %d", r.nResolution);
  NKDbgPrintfW(u"    dwVideoLimitSize = %d", static_cast<int>(r.dwVideoLimitSize));
  NKDbgPrintfW(u"    nDataType = %d", r.nDataType);
  NKDbgPrintfW(u"    szSaveFolder = %s", r.szSaveFolder.data());
  NKDbgPrintfW(u"    dwAllowChangeParams = 0x%x", r.dwAllowChangeParams);
  if (m_nRequestKind != REQUEST_KIND_LONG_FULL) return;
  NKDbgPrintfW(u"    dwCaptureFlag = 0x%x", r.dwCaptureFlag);
  NKDbgPrintfW(u"    bJpegQuality = %d", static_cast<int>(r.bJpegQuality));
  NKDbgPrintfW(u"    szCameraTitle = %s", r.szCameraTitle.data());
  NKDbgPrintfW(u"    szFilename = %s", r.szFilename.data());
}

int CCaptureService::CheckFolderAndName() {
  const CWString strFolder = RequestText(m_request.szSaveFolder);
  const CWString strName = RequestText(m_request.szFilename);
  if (!strFolder.IsEmpty() && !IsRequestFolderSyntax(strFolder)) {
    NKDbgPrintfW(u"    IPC folder refused : %s", static_cast<LPCWSTR>(strFolder));
    return IPC_RESULT_BAD_PARAMETERS;
  }
  if (strName.IsEmpty()) return IPC_RESULT_DONE;
  if (!IsRequestFileNameSyntax(strName)) {
    NKDbgPrintfW(u"    IPC file name refused : %s", static_cast<LPCWSTR>(strName));
    return IPC_RESULT_BAD_PARAMETERS;
  }
  return IPC_RESULT_DONE;
}

void CCaptureService::TakeSaveFolder(int nProfile) {
  const CWString strFolder = RequestText(m_request.szSaveFolder);
  if (strFolder.IsEmpty()) m_host.SavePathForProfile(nProfile);
  m_strRequestFolder = m_host.SavePath();
  if (!strFolder.IsEmpty() && (strFolder == u"\\" || IsExistingFolder(strFolder))) {
    m_strRequestFolder = strFolder;
    m_host.SetSavePath(strFolder);
  }
  m_host.SetStorageIndex(StorageOfFolder(m_host.Storages(), m_strRequestFolder));
}

void CCaptureService::ReceiveRequire() {
  if (!IsServing()) return;
  NKDbgPrintfW(u"  IPC parameter - m_dwReceiveMsg = %d", static_cast<int>(m_dwReceiveMsg));
  if (m_dwReceiveMsg != IPC_REQUEST_SHORT && m_dwReceiveMsg != IPC_REQUEST_LONG) {
    ReturnRequire(IPC_RESULT_BAD_MESSAGE);
    return;
  }
  m_host.BackupSettings();
  const CWString strTitle = RequestText(m_request.szCameraTitle);
  if (!strTitle.IsEmpty()) m_host.SetAppTitle(strTitle);
  m_host.SetJpegQuality(RequestJpegQuality(m_request.bJpegQuality));

  NKDbgPrintfW(u"  CheckRequireParameter()");
  int nResult = CheckRequireParameter(m_request);
  if (nResult == IPC_RESULT_DONE) nResult = CheckFolderAndName();
  // Only a profile of the requested type serves it: no other number picks one.
  const int nProfile = m_host.FindProfileByType(static_cast<DWORD>(m_request.nDestinationMode));
  if (nResult == IPC_RESULT_DONE && nProfile < 0) {
    NKDbgPrintfW(u"    no profile of type %d", m_request.nDestinationMode);
    nResult = IPC_RESULT_BAD_PARAMETERS;
  }
  if (nResult == IPC_RESULT_DONE) {
    TakeSaveFolder(nProfile);
    const CWString strName = RequestText(m_request.szFilename);
    if (!strName.IsEmpty()) {
      // The path must fit the system's buffers and the name must not be another program's file.
      const CWString strPath = JoinPath(m_strRequestFolder, strName);
      if (static_cast<size_t>(strPath.GetLength()) > kMaxPathChars ||
          GetFileAttributesW(strPath) != INVALID_FILE_ATTRIBUTES) {
        NKDbgPrintfW(u"    IPC file refused : %s", static_cast<LPCWSTR>(strPath));
        nResult = IPC_RESULT_BAD_PARAMETERS;
      }
    }
  }
  if (nResult != IPC_RESULT_DONE) {
    NKDbgPrintfW(u"    IPC parameters are invalid");
    ReturnRequire(nResult);
    return;
  }
  m_host.PrepareRequestCapture((m_request.dwCaptureFlag & IPC_FLAG_RECORD_AUDIO) != 0);
  NKDbgPrintfW(u"  Receive Require, CurrentMode()=0x%x", m_host.CurrentMode());
  SetUpCapture(nProfile);
  m_host.SelectRequestedProfile(nProfile);
  NKDbgPrintfW(u"  Prepare to enter camera view");
}

void CCaptureService::SetUpCapture(int nProfile) {
  if (m_request.nDestinationMode == kTypePhoto) {
    m_host.SetProfileCaptureSize(nProfile, m_request.nResolution);
    return;
  }
  if (!IsVideoRequestType(m_request.nDestinationMode)) return;
  m_host.SetVideoFormat(RequestVideoFormatIndex(static_cast<uint32_t>(m_request.nFileType),
                                                m_host.ProfileEncodeFormats(nProfile)));
  m_host.SetProfileCaptureSize(nProfile, m_request.nResolution);
  m_host.SetProfileRecordLimit(nProfile, RecordLimitOfRequest(m_request));
}

void CCaptureService::SendReply(HWND hWnd, DWORD dwReceiveMsg, const std::vector<uint8_t>& record) const {
  COPYDATASTRUCT cds{};
  cds.dwData = dwReceiveMsg == IPC_REQUEST_SHORT ? IPC_REPLY_SHORT : IPC_REPLY_LONG;
  cds.cbData = static_cast<DWORD>(record.size());
  cds.lpData = const_cast<uint8_t*>(record.data());
  DWORD_PTR dwResult = 0;
  if (!SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                           IPC_REPLY_TIMEOUT_MS, &dwResult)) {
    NKDbgPrintfW(u"    reply to 0x%x not delivered (%u)", HandleToWindowId(hWnd), GetLastError());
  }
}

void CCaptureService::BringRequesterForward() const {
  const HWND hMain = m_host.MainWindow();
  const HWND hForeground = GetForegroundWindow();
  if (!hMain || (hForeground != hMain && hForeground != GetParent(hMain))) return;
  const HWND hRequester = WindowIdToHandle(m_request.hWndToNotify);
  const HWND hParent = GetParent(hRequester);
  const HWND hTarget = hParent ? hParent : hRequester;
  if (!BelongsToRequester(hTarget)) return;
  NKDbgPrintfW(u"    +SetForegroundWindow(MMS)");
  // The device's windows have no owned pop-ups to raise with them: the handle goes as it is.
  SetForegroundWindow(hTarget);
  NKDbgPrintfW(u"    -SetForegroundWindow(MMS)");
}

void CCaptureService::ReturnRequire(int nCode) {
  if (!IsServing() || m_bReplying) return;
  m_bReplying = true;
  m_host.SetModeFlags(SERVICE_MODE_IPC, false);
  m_strRequestFolder.Empty();
  m_host.SetIpcResult(0);
  NKDbgPrintfW(u"  Return Require = %d, CurrentMode()=0x%x", nCode, m_host.CurrentMode());

  const CWString strLast = m_host.LastCapture();
  if (m_request.nDataType == 0 && strLast.IsEmpty() && nCode != IPC_RESULT_BACKGROUND)
    nCode = IPC_RESULT_FAILED;
  std::vector<uint8_t> record;
  if (m_dwReceiveMsg == IPC_REQUEST_SHORT || m_dwReceiveMsg == IPC_REQUEST_LONG) {
    // Only a path can be returned: any other data type, or a record that cannot be made, is 6.
    if (nCode == IPC_RESULT_DONE && m_request.nDataType == 0)
      record = BuildReplyRecord(m_dwReceiveMsg, nCode, m_request.nOrientation, strLast,
                                m_host.CurrentReplyFacts());
    if (record.empty()) {
      record = BuildReplyRecord(m_dwReceiveMsg, nCode == IPC_RESULT_DONE ? IPC_RESULT_BACKGROUND : nCode, 0,
                                CWString(), ReplyFacts{});
    }
  }
  if (m_nRequestKind != REQUEST_KIND_LONG_FULL) BringRequesterForward();
  const HWND hRequester = WindowIdToHandle(m_request.hWndToNotify);
  if (!record.empty() && BelongsToRequester(hRequester)) SendReply(hRequester, m_dwReceiveMsg, record);
  if (m_nRequestKind == REQUEST_KIND_LONG_FULL) {
    for (int i = 0; i < kRequesterDialogTries; ++i) {
      Sleep(kRequesterDialogWaitMs);
      if (HWND hDialog = FindWindowW(kRequesterDialogClass, kRequesterDialogTitle)) {
        SetForegroundWindow(hDialog);
        break;
      }
    }
  }
  // Nothing of the request is left: a stray ZOM_RECEIVE_REQUIRE finds no request form (code 2).
  m_request = CaptureRequest{};
  m_dwReceiveMsg = 0;
  m_nRequestKind = REQUEST_KIND_SHORT;
  m_dwSenderPid = 0;
  m_host.RestoreSettings();
  m_bReplying = false;
}

bool CCaptureService::AllowsChange(DWORD dwBit) const {
  return IsServing() && (m_request.dwAllowChangeParams & dwBit) != 0;
}

HWND CCaptureService::RequestingWindow() const {
  const HWND hWnd = WindowIdToHandle(m_request.hWndToNotify);
  return IsServing() && BelongsToRequester(hWnd) ? hWnd : nullptr;
}

std::optional<StorageRequest> CCaptureService::ServedRequest() {
  if (!IsServing()) return std::nullopt;
  StorageRequest request;
  request.pRequestFolder = &m_strRequestFolder;
  request.strFilename = RequestText(m_request.szFilename);
  request.dwAllowChangeParams = m_request.dwAllowChangeParams;
  return request;
}

void CCaptureService::OnStorageRemoved() {
  if (!IsServing() || m_strRequestFolder.IsEmpty() || IsExistingFolder(m_strRequestFolder)) return;
  m_host.SetStorageIndex(0);
  m_strRequestFolder = m_host.SavePathForProfile(m_host.CurrentProfileIndex());
  NKDbgPrintfW(u"  IPC folder now %s", static_cast<LPCWSTR>(m_strRequestFolder));
}
