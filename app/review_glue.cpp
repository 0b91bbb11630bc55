// The review's actions on the application object: CAppReviewHost and the review's entry points.
#include "app/review_glue.h"

#include <algorithm>

#include "app/app_string_ids.h"
#include "app/settings_store.h"
#include "app/zo_camera_app.h"
#include "camera/capture_file.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "media/review_sender.h"
#include "osd/osd_msg_box.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr UINT IDS_SEND_MENU_TITLE = 35004;
constexpr UINT IDS_RESIZE_QUESTION = 35027;
constexpr DWORD kDefaultMmsLimitKB = 95;
constexpr UINT kContactChooserWatchMs = 100;

}  // namespace

HWND CAppReviewHost::ReviewWindow() const { return m_app.m_hWnd; }

ReviewProfile CAppReviewHost::CurrentReviewProfile() const {
  const CaptureProfile* pProfile = m_app.CurrentCaptureProfile();
  if (!pProfile) return {};
  return {.dwType = pProfile->dwType, .dwProperty = pProfile->dwProperty};
}

bool CAppReviewHost::IsReviewBoxOpen() const { return (m_app.m_dwCurrentMode & CM_MSGBOX) != 0; }
bool CAppReviewHost::IsServingRequest() const { return (m_app.m_dwCurrentMode & CM_IPC) != 0; }

bool CAppReviewHost::WaitPictureWritten(DWORD dwTimeoutMs) {
  if (HANDLE hThread = m_app.m_htBurstThread.get()) {
    SetThreadPriority(hThread, THREAD_PRIORITY_NORMAL);
    if (WaitForSingleObject(hThread, dwTimeoutMs) == WAIT_TIMEOUT) return false;
  }
  // The shot's encode thread is joined by its owner, within the bound.
  if (!m_app.m_still.Join(dwTimeoutMs)) return false;
  // Both have ended: the join only finishes their save.
  m_app.WaitCaptureThreads(TRUE);
  return true;
}

CWString CAppReviewHost::LastCapture() const { return m_app.m_strLastCapture; }

void CAppReviewHost::SetLastCapture(const CWString& strPath) { m_app.m_strLastCapture = strPath; }

CWString CAppReviewHost::SaveFolder() const { return m_app.m_storage.m_strSavePath; }

void CAppReviewHost::EndReview() { m_app.SetModeFlags(CM_REVIEW, false); }

// The leave-review command's own steps: after a shot the mode is still the shot's, which the
// command filter refuses outside the review.
void CAppReviewHost::LeaveReview() { m_app.LeaveReviewCommand(); }

void CAppReviewHost::ShowReviewAgain() { m_app.ShowReviewAgain(); }

void CAppReviewHost::KillReviewTimer() { KillTimer(m_app.m_hWnd, IDT_REVIEW_DURATION); }

void CAppReviewHost::LeaveCameraView() { m_app.ExitCameraView(); }

void CAppReviewHost::Beep() { MessageBeep(MB_OKCANCEL); }

bool CAppReviewHost::ShowSendMenu(std::span<const SendMenuItem> aItems) {
  std::vector<OsdBoxOption> aOptions;
  for (const SendMenuItem& item : aItems)
    aOptions.push_back({.strText = item.strText, .nValue = static_cast<int>(item.nCommand)});
  static constexpr int kButtons[] = {IDS_BOX_SELECT, IDS_BOX_CANCEL};
  // The shot's mode ends under the menu, so that its answer can leave the review for the preview.
  m_app.LeaveCurrentMode();
  return m_app.OpenChoiceBox(IDS_SEND_MENU_TITLE, aOptions, kButtons, 0);
}

void CAppReviewHost::AskResizeForMms() {
  m_app.ShowMessageBox(IDS_NOTE_CAPTION, IDS_RESIZE_QUESTION, 0, CWString(), BOX_BUTTONS_YES_NO,
                       BOX_REASON_SEND_RESIZED);
}

void CAppReviewHost::ShowReviewError(UINT nCaptionId, UINT nTextId, const CWString& strText, int nLastError) {
  m_app.m_nLastError = nLastError;
  m_app.ShowMessageBox(nCaptionId, nTextId, 0, strText, BOX_BUTTONS_CLOSE, 0);
}

CWString CAppReviewHost::MmsMenuText() const { return m_app.m_strMmsMenuText; }

PFN_doMMSCtxMenuCommand CAppReviewHost::MmsCommand() const {
  return reinterpret_cast<PFN_doMMSCtxMenuCommand>(m_app.m_pfnDoMmsCtxMenuCommand);
}

DWORD CAppReviewHost::MmsLimitKB() const {
  return m_app.m_nMmsVideoSizeLimitKB > 0 ? static_cast<DWORD>(m_app.m_nMmsVideoSizeLimitKB) : kDefaultMmsLimitKB;
}

bool CAppReviewHost::IsVideoShareAvailable() const {
  m_app.m_videoShare.Evaluate();
  return m_app.m_videoShare.bVideoShareEnabled != 0;
}

int CAppReviewHost::SaveReducedPicture(const std::vector<BYTE>& yuv420, int nWidth, int nHeight,
                                       const CWString& strPath) {
  JpegPictureInput input;
  input.pFrame = yuv420.data();
  input.nFrameBytes = yuv420.size();
  input.nWidth = nWidth;
  input.nHeight = nHeight;
  input.dwFormat = 0x20001;
  input.dwQualityBit = JpegQualityBitFromLetter(m_app.Settings().chJpegQuality);
  SYSTEMTIME stLocal{};
  GetLocalTime(&stLocal);
  std::vector<BYTE> encoded(yuv420.size() + 256 * 1024);
  size_t nEncoded = 0;
  const int nEncode =
      EncodePictureWithExif(input, LoadExifSettings(), stLocal, encoded.data(), encoded.size(), &nEncoded);
  if (nEncode != JPEG_ENCODE_OK || nEncoded == 0) return nEncode != 0 ? nEncode : JPEG_ENCODE_FAILED;
  return static_cast<int>(WriteCaptureFile(strPath, encoded.data(), static_cast<DWORD>(nEncoded)));
}

void CAppReviewHost::SetContactChooserWatch(bool bOn) {
  if (bOn)
    SetTimer(m_app.m_hWnd, IDT_CONTACT_CHOOSER, kContactChooserWatchMs, nullptr);
  else
    KillTimer(m_app.m_hWnd, IDT_CONTACT_CHOOSER);
}

void CAppReviewHost::PostChooserFailed() { PostMessageW(m_app.m_hWnd, WM_CHOOSER_FAILED, 0, 0); }

// ---- The review's entry points ----

void CZOCameraApp::OpenPictureViewer(bool bShowLastCapture) {
  m_review.OpenAlbum(bShowLastCapture);
  // A started program that takes no screen (the simulated device records it) leaves the camera in
  // front: it comes back rather than staying dark.
  if (IsInFront() && !IsCameraView() && !(m_dwCurrentMode & CM_MSGBOX) && !IsCameraDisabled()) ToCameraView();
}

void CZOCameraApp::ShowSendChoice() { m_review.OnSendFile(); }

int CZOCameraApp::SendReviewFile(UINT nTarget) { return m_review.SendFile(nTarget) ? 0 : 1; }

int CZOCameraApp::MakeResizedCopy() { return m_review.ResizeForMms(); }

void CZOCameraApp::ShowReviewAgain() { Redraw(); }

void CZOCameraApp::DeleteReviewSeries(bool bAll) {
  // The shown frame's file is the last capture; the series' other files are known only while the
  // series keeps them.
  std::vector<CWString> aFiles;
  if (bAll) aFiles = m_astrSeriesFiles;
  if (aFiles.empty() && !m_strLastCapture.IsEmpty()) aFiles.push_back(m_strLastCapture);
  for (const CWString& strFile : aFiles) {
    if (!CReviewSender::DeleteSeriesFile(strFile)) continue;
    std::erase(m_astrSeriesFiles, strFile);
    if (strFile == m_strLastCapture) ForgetLastCapture();
  }
  m_nReviewFrameCount = static_cast<int>(m_astrSeriesFiles.size());
  m_nReviewFrame = m_nReviewFrameCount > 0 ? std::min(m_nReviewFrame, m_nReviewFrameCount - 1) : 0;
  m_storage.UpdateCapacityCounter();
}

bool CZOCameraApp::DeleteLastCapture() {
  if (m_strLastCapture.IsEmpty()) return false;
  if (!DeleteFileW(m_strLastCapture) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    NKDbgPrintfW(u"[Cam-AP] : delete %s failed, %d", static_cast<LPCWSTR>(m_strLastCapture), GetLastError());
    return false;
  }
  ForgetLastCapture();
  m_storage.UpdateCapacityCounter();
  return true;
}

void CZOCameraApp::ForgetLastCapture() {
  // The stored name goes with the file, so a later "open on the last capture" does not name it.
  if (ReadUserString(*this, u"Strings", u"Last FileName", u"") == m_strLastCapture)
    WriteUserString(*this, u"Strings", u"Last FileName", u"");
  m_strLastCapture.Empty();
}

void CZOCameraApp::OnActionScreen() {
  ExitCameraView();
  m_strLastCapture = ReadUserString(*this, u"Strings", u"Last FileName", u"");
  NKDbgPrintfW(u"m_strLastCapture = %s", static_cast<LPCWSTR>(m_strLastCapture));
}
