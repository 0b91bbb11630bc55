// The capture service in the application: its host, the user's settings kept around a request,
// and the reply entry point the keys, commands and activation call.
#include "app/capture_service_host.h"

#include <algorithm>

#include "app/app_defs.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "camera/camera_session.h"
#include "camera/storage_manager.h"
#include "platform/debug.h"
#include "platform/winuser.h"

static_assert(SERVICE_MODE_IPC == CM_IPC);
static_assert(SERVICE_MODE_REVIEW == CM_REVIEW);

namespace {

constexpr int kRequestActionScreen = 3;

}  // namespace

void CZOCameraApp::ReturnRequire(int nResult) {
  // A picture still being saved decides whether the reply can name a file.
  if (m_dwCurrentMode & CM_IPC) WaitCaptureThreads(TRUE);
  m_captureService.ReturnRequire(nResult);
}

CaptureProfile* CAppCaptureServiceHost::Profile(int nProfile) const {
  if (nProfile < 0 || nProfile >= m_app.m_nProfileCount) return nullptr;
  return &m_app.m_aProfiles[static_cast<size_t>(nProfile)];
}

DWORD CAppCaptureServiceHost::CurrentMode() const {
  return m_app.m_dwCurrentMode;
}

void CAppCaptureServiceHost::SetModeFlags(DWORD dwFlags, bool bOn) {
  m_app.SetModeFlags(dwFlags, bOn);
}

void CAppCaptureServiceHost::CloseBoxAndMenu() {
  if (m_app.m_dwCurrentMode & CM_MSGBOX) m_app.CloseOsdMessageBox();
  if (m_app.m_dwCurrentMode & CM_MENU) m_app.OnCommand(IDC_CMD_CLOSE_MENU, 0, 0);
}

HWND CAppCaptureServiceHost::MainWindow() const {
  return m_app.m_hWnd;
}

bool CAppCaptureServiceHost::PostReceiveRequire() {
  return m_app.m_hWnd && PostMessageW(m_app.m_hWnd, ZOM_RECEIVE_REQUIRE, 0, 0);
}

int CAppCaptureServiceHost::MmsLimitKB() const {
  return m_app.m_nMmsVideoSizeLimitKB;
}

void CAppCaptureServiceHost::BackupSettings() {
  CmdLineOverride& ovr = m_app.m_cmdLineOverride;
  PreferenceValues& p = m_app.m_prefs;
  const size_t slot = static_cast<size_t>(m_app.ActiveCameraSlot());
  // The command line's choices are the request's starting point, but the backup holds the user's
  // own values underneath them.
  struct Live {
    int nProfileIndex = 0;
    int nFormat = 0;
    int nSize = 0;
    bool bAudio = false;
  } live;
  CaptureProfile* pReplaced = ovr.nProfileIndex != -1 ? Profile(ovr.nReplacedProfile) : nullptr;
  const bool bUndo = ovr.nProfileIndex != -1;
  if (bUndo) {
    live.nProfileIndex = p.nProfileIndex();
    live.bAudio = p.bRecordAudio();
    if (pReplaced) {
      live.nFormat = pReplaced->nCaptureFormat;
      live.nSize = pReplaced->anCaptSize[slot];
      if (ovr.bFormatReplaced) pReplaced->nCaptureFormat = ovr.nCaptureFormat;
      if (ovr.bSizeReplaced) pReplaced->anCaptSize[slot] = ovr.nCaptureSize;
    }
    if (ovr.bAudioReplaced) p.SetRecordAudio(ovr.bRecordAudio != 0);
    p.SetProfileIndex(ovr.nProfileIndex);
  }
  RequestBackup backup;
  backup.prefs = p;
  backup.aProfiles = m_app.m_aProfiles;
  if (bUndo) {
    p.SetProfileIndex(live.nProfileIndex);
    p.SetRecordAudio(live.bAudio);
    if (pReplaced) {
      pReplaced->nCaptureFormat = live.nFormat;
      pReplaced->anCaptSize[slot] = live.nSize;
    }
  }
  ovr = CmdLineOverride{};
  const CaptureProfile* pCurrent = m_app.CurrentCaptureProfile();
  backup.dwViewCaptureType = pCurrent ? pCurrent->dwType : m_app.ViewCaptureType();
  backup.nSelfTimer = m_app.m_nSelfTimer;
  backup.nEncodePortrait = m_app.m_nEncodePortrait;
  backup.strImagePrefix = m_app.m_strImagePrefix;
  backup.strVideoPrefix = m_app.m_strVideoPrefix;
  backup.strLastCapture = m_app.m_strLastCapture;
  backup.strSavePath = m_app.m_storage.m_strSavePath;
  backup.strAppTitle = m_app.m_strAppTitle;
  m_backup = std::move(backup);
  m_app.m_nEncodePortrait = 0;
}

void CAppCaptureServiceHost::RestoreSettings() {
  if (!m_backup) return;
  const int nThemeOption = m_app.m_prefs.nThemeOption();
  m_app.m_prefs = m_backup->prefs;
  m_app.m_prefs.SetThemeOption(nThemeOption);
  m_app.m_aProfiles = m_backup->aProfiles;
  m_app.SetViewCaptureType(m_backup->dwViewCaptureType);
  m_app.m_nSelfTimer = m_backup->nSelfTimer;
  m_app.m_nEncodePortrait = m_backup->nEncodePortrait;
  m_app.m_strImagePrefix = m_backup->strImagePrefix;
  m_app.m_strVideoPrefix = m_backup->strVideoPrefix;
  m_app.m_strLastCapture = m_backup->strLastCapture;
  m_app.m_storage.m_strSavePath = m_backup->strSavePath;
  const bool bTitleChanged = m_app.m_strAppTitle != m_backup->strAppTitle;
  m_app.m_strAppTitle = m_backup->strAppTitle;
  if (bTitleChanged && m_app.m_hWnd) SetWindowTextW(m_app.m_hWnd, m_app.m_strAppTitle);
  m_backup.reset();
}

void CAppCaptureServiceHost::SetAppTitle(const CWString& strTitle) {
  m_app.m_strAppTitle = strTitle;
  if (m_app.m_hWnd) SetWindowTextW(m_app.m_hWnd, strTitle);
}

void CAppCaptureServiceHost::SetJpegQuality(char chQuality) {
  m_app.m_prefs.chJpegQuality = chQuality;
}

int CAppCaptureServiceHost::FindProfileByType(DWORD dwType) const {
  return m_app.FindProfileByType(dwType);
}

int CAppCaptureServiceHost::CurrentProfileIndex() const {
  return m_app.m_prefs.nProfileIndex();
}

CWString CAppCaptureServiceHost::SavePathForProfile(int nProfile) {
  const int nCurrent = m_app.m_prefs.nProfileIndex();
  if (Profile(nProfile)) m_app.m_prefs.SetProfileIndex(nProfile);
  m_app.m_storage.UpdateSavePath(SAVE_PATH_FOR_REQUEST);
  m_app.m_prefs.SetProfileIndex(nCurrent);
  return m_app.m_storage.m_strSavePath;
}

CWString CAppCaptureServiceHost::SavePath() const {
  return m_app.m_storage.m_strSavePath;
}

void CAppCaptureServiceHost::SetSavePath(const CWString& strPath) {
  m_app.m_storage.m_strSavePath = strPath;
}

StorageList CAppCaptureServiceHost::Storages() {
  StorageList list;
  RefreshStorageList(list);
  return list;
}

void CAppCaptureServiceHost::SetStorageIndex(int nIndex) {
  m_app.m_prefs.SetStorageIndex(nIndex);
}

void CAppCaptureServiceHost::PrepareRequestCapture(bool bRecordAudio) {
  m_app.m_prefs.SetRecordAudio(bRecordAudio);
  m_app.m_prefs.SetActionScreen(kRequestActionScreen);
  m_app.m_nSelfTimer = 0;
  RunFlagsActiveCamera::Set(m_app.m_dwRunFlags, ACTIVE_CAMERA_MAIN);
}

void CAppCaptureServiceHost::SetProfileCaptureSize(int nProfile, int nSizeCode) {
  if (CaptureProfile* pProfile = Profile(nProfile))
    pProfile->anCaptSize[static_cast<size_t>(m_app.ActiveCameraSlot())] = nSizeCode;
}

DWORD CAppCaptureServiceHost::ProfileEncodeFormats(int nProfile) const {
  const CaptureProfile* pProfile = Profile(nProfile);
  return pProfile ? pProfile->dwEncodeFormats : 0;
}

void CAppCaptureServiceHost::SetVideoFormat(int nIndex) {
  m_app.m_prefs.byVideoFormat = static_cast<uint8_t>(nIndex);
  m_app.ApplyVideoSizeLimits();
}

void CAppCaptureServiceHost::SetProfileRecordLimit(int nProfile, const RequestRecordLimit& limit) {
  CaptureProfile* pProfile = Profile(nProfile);
  if (!pProfile) return;
  if (!limit.bOn) {
    pProfile->nRecLimitSize = 0;
    pProfile->dwRecLimit &= ~(REC_LIMIT_ON | REC_LIMIT_IS_TIME);
    return;
  }
  pProfile->dwRecLimit |= REC_LIMIT_ON;
  if (limit.bTime)
    pProfile->dwRecLimit |= REC_LIMIT_IS_TIME;
  else
    pProfile->dwRecLimit &= ~REC_LIMIT_IS_TIME;
  pProfile->nRecLimitSize = limit.nRecLimitSize;
}

void CAppCaptureServiceHost::SelectRequestedProfile(int nProfile) {
  m_app.OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nProfile), 0, 0);
  if (!m_app.m_hWnd) return;
  // The device's windows have no owned pop-ups to raise with them: the handle goes as it is.
  if (GetForegroundWindow() != m_app.m_hWnd) SetForegroundWindow(m_app.m_hWnd);
  MoveToFullScreen(m_app.m_hWnd);
}

CWString CAppCaptureServiceHost::LastCapture() const {
  return m_app.m_strLastCapture;
}

ReplyFacts CAppCaptureServiceHost::CurrentReplyFacts() const {
  ReplyFacts facts;
  const int nVideoFormat = m_app.m_prefs.byVideoFormat;
  facts.dwFormatCode = ReplyFormatCode(m_app.ViewCaptureType(), nVideoFormat);
  SIZE size{};
  if (m_app.m_session.GetImageCaptureSize(size)) {
    facts.nWidth = size.cx;
    facts.nHeight = size.cy;
  }
  if (const CaptureProfile* pProfile = m_app.CurrentCaptureProfile()) {
    facts.dwProfileType = pProfile->dwType;
    facts.dwProfileFormat = ReplyFormatCode(pProfile->dwType, nVideoFormat);
    facts.nSizeCode = ReplySizeCode(pProfile->IsStill(), m_app.CurrentCaptureSize());
    if (pProfile->dwRecLimit & REC_LIMIT_ON) {
      const uint32_t dwLimit = static_cast<uint32_t>(std::max(pProfile->nRecLimitSize, 0));
      facts.dwRecordLimit = (pProfile->dwRecLimit & REC_LIMIT_IS_TIME) ? dwLimit : dwLimit * 1024;
    }
  }
  facts.strSavePath = m_app.m_storage.m_strSavePath;
  return facts;
}

void CAppCaptureServiceHost::SetIpcResult(int nResult) {
  m_app.SetIpcResult(nResult);
}
