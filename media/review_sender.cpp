// CReviewSender: what the review's send, album, contact and delete actions do.
#include "media/review_sender.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <new>
#include <vector>

#include "base/registry_path.h"
#include "media/jpeg_file_decoder.h"
#include "media/mms_copy.h"
#include "media/program_start.h"
#include "media/unique_file_handle.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/winuser.h"

namespace {

// Carries out the review's actions on the last capture, with the host supplying its path, the
// profile, the menus and the error boxes. OnSendFile picks by profile between the contact chooser,
// a menu and a direct send; the ids in those menus are the ones SendFile dispatches. Building a
// menu also writes the agents' command ids into m_aAgents, and SendToAgent searches for those ids,
// so a menu must have been built before an agent command can work. ResizeForMms swaps the last
// capture for a smaller copy, which later sends then pick up because SendFile asks the host for
// the path anew.
constexpr UINT IDS_ERROR_CAPTION = 35000;
constexpr UINT IDS_EMAIL_ITEM = 35005;
constexpr UINT IDS_OPEN_FAILED = 30029;
constexpr UINT IDS_EMAIL_FAILED = 30037;
constexpr UINT IDS_MMS_UNAVAILABLE = 30038;
constexpr UINT IDS_SEND_FAILED = 30039;
constexpr UINT IDS_VIDEO_SHARE = 13278;

constexpr int LAST_ERROR_OPEN_FAILED = 2006;
constexpr DWORD kOpenFailed = 110;  // ERROR_OPEN_FAILED
constexpr int kDeleteTries = 6;
constexpr DWORD kDeleteRetryMs = 100;

constexpr LPCWSTR kResizePicPath = u"Software\\Tarsk\\Camera\\Image\\EnableResizePic";
constexpr LPCWSTR kContactChooserPath = u"SOFTWARE\\Tarsk\\Camera\\Common\\ContactChooser";
constexpr LPCWSTR kCallerHandlePath = u"SOFTWARE\\Tarsk\\Camera\\Common\\CallerHandle";

// Lets the early returns below drop a module without their own FreeLibrary. A function pointer
// taken from the library must not be called after its UniqueLibrary is gone.
struct LibraryRelease {
  void operator()(HMODULE h) const {
    if (h) FreeLibrary(h);
  }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

// The file's size in bytes, or nullopt when it cannot be opened.
std::optional<DWORD> FileBytes(const CWString& strPath) {
  UniqueFileHandle file(
      CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return std::nullopt;
  DWORD dwHigh = 0;
  const DWORD dwSize = GetFileSize(file.Get(), &dwHigh);
  if (dwSize == INVALID_FILE_SIZE) return std::nullopt;
  // A file of 4 GB or more is reported as the largest DWORD. The low half alone would make a file
  // of 4 GB plus 10 KB look like 10 KB and pass a size limit.
  return dwHigh != 0 ? 0xFFFFFFFFu : dwSize;
}

// Gives the extension in lower case without its dot, so "\DCIM\A.JPG" gives "jpg". A dot before
// the last backslash belongs to a folder name: "\My.Pics\clip" gives an empty string.
CWString ExtensionOf(const CWString& strPath) {
  const int nDot = strPath.ReverseFind(u'.');
  if (nDot < 0 || nDot < strPath.ReverseFind(u'\\')) return CWString();
  CWString strExt = strPath.Mid(nDot + 1);
  strExt.MakeLower();
  return strExt;
}

}  // namespace

CWString CReviewSender::SendFailedText(const CWString& strName) {
  CWString strFormat;
  strFormat.LoadString(IDS_SEND_FAILED);
  // The spaces are part of the inserted text, so the words around "%s" stay apart even when the
  // name is empty.
  const CWString strPart = strName.IsEmpty() ? CWString(u" ") : u" <" + strName + u"> ";
  const int nAt = strFormat.Find(u"%s");
  // A string without the placeholder still shows the name, at its end.
  if (nAt < 0) return strFormat + strPart;
  // The 2 skips the two characters of "%s". "Send%sfailed" with the name "Foo" becomes "Send <Foo>
  // failed".
  return strFormat.Left(nAt) + strPart + strFormat.Mid(nAt + 2);
}

void CReviewSender::OnSendFile() {
  if (m_host.IsReviewBoxOpen()) return;
  NKDbgPrintfW(u"AS_SEND_FILE");
  // The picture must be complete before another program gets it; a save that hangs does not
  // hang the review with it.
  if (!m_host.WaitPictureWritten(REVIEW_WRITE_WAIT_MS)) {
    NKDbgPrintfW(u"[Cam-AP] : AS_SEND_FILE : the picture is still being written");
    m_host.Beep();
    return;
  }
  if (m_host.IsReviewBoxOpen()) return;  // the save failed and says so
  const ReviewProfile profile = m_host.CurrentReviewProfile();
  bool bSent = false;
  // This test comes before the still test, so a contact picture goes to the chooser even when its
  // profile also has the still property.
  if (profile.dwType == REVIEW_TYPE_CONTACT_PICTURE) {
    m_host.EndReview();
    // The watch is on just around the chooser. AssignToContact reports a failure through the host
    // and not by a result, so success and failure both reach the line that switches it off.
    m_host.SetContactChooserWatch(true);
    AssignToContact();
    m_host.SetContactChooserWatch(false);
    // The chooser was modal: the camera comes back when it is done.
    m_host.LeaveReview();
    return;
  }
  if (profile.dwProperty & REVIEW_PROP_STILL) {
    ShowSendMenu();
    return;
  }
  switch (profile.dwType) {
    case REVIEW_TYPE_VIDEO:
      if (profile.dwProperty & REVIEW_PROP_NO_VIDEO_SEND) {
        m_host.EndReview();
        m_host.LeaveReview();
        return;
      }
      ShowClipSendMenu();
      return;
    case REVIEW_TYPE_MMS_VIDEO:
      bSent = SendFile(SEND_COMMAND_MMS);
      break;
    case REVIEW_TYPE_VIDEO_SHARE:
      bSent = SendFile(SEND_COMMAND_VIDEO_SHARE);
      break;
    default:
      m_host.EndReview();
      m_host.LeaveReview();
      return;
  }
  // Another program takes over.
  if (bSent) m_host.EndReview();
}

void CReviewSender::LoadAgentsOnce() {
  if (m_bAgentsLoaded) return;
  // Set before the load, so a failed load is not repeated with each menu; later registry changes
  // are not seen by this object.
  m_bAgentsLoaded = true;
  // The menus go by m_nAgentCount and not by this result: an enumeration error after one good
  // agent returns false, yet that agent is still offered.
  if (!LoadSendAgents(m_aAgents, m_nAgentCount, GetUserDefaultUILanguage()))
    NKDbgPrintfW(u"[Cam-AP] : no send agent could be loaded (%d kept)", m_nAgentCount);
}

void CReviewSender::ShowSendMenu() {
  LoadAgentsOnce();
  // A picture's MMS and e-mail entries come from agents too, so with no agent there is nothing to
  // list and the review just comes back.
  if (m_nAgentCount >= 1 && m_nAgentCount <= SEND_AGENT_CAPACITY) {
    m_host.KillReviewTimer();
    // The span covers the filled front of the table and refers to m_aAgents itself, not to a copy;
    // SendToAgent depends on the ids written through it.
    const std::vector<SendMenuItem> items =
        BuildSendMenu(std::span<SendAgent>(m_aAgents.data(), static_cast<size_t>(m_nAgentCount)),
                      m_host.MmsMenuText(), CWString(MAKEINTRESOURCEW(IDS_EMAIL_ITEM)));
    if (!items.empty()) m_host.ShowSendMenu(items);
  }
  m_host.ShowReviewAgain();
}

void CReviewSender::ShowClipSendMenu() {
  LoadAgentsOnce();
  // A clip cannot be made smaller: MMS is offered only for one within the messaging limit.
  const std::optional<DWORD> nBytes = FileBytes(m_host.LastCapture());
  // A clip whose size cannot be read counts as too large, so MMS is left out rather than offered
  // and refused later.
  const bool bFitsMms = nBytes && ClipFitsMms(*nBytes, m_host.MmsLimitKB());
  m_host.KillReviewTimer();
  // The e-mail entry is added without a condition, so this menu needs no test for empty and also
  // works with no agents.
  const std::vector<SendMenuItem> items = BuildClipSendMenu(
      std::span<SendAgent>(m_aAgents.data(), static_cast<size_t>(m_nAgentCount)), m_host.MmsMenuText(), bFitsMms,
      CWString(MAKEINTRESOURCEW(IDS_EMAIL_ITEM)), CWString(MAKEINTRESOURCEW(IDS_VIDEO_SHARE)),
      m_host.IsVideoShareAvailable());
  m_host.ShowSendMenu(items);
  m_host.ShowReviewAgain();
}

bool CReviewSender::SendFile(UINT nCommand) {
  const CWString strPath = m_host.LastCapture();
  switch (nCommand) {
    case SEND_COMMAND_MMS:
      NKDbgPrintfW(u"[Camera](%lu)Send via MMS ", GetTickCount());
      return SendMms(strPath);
    case SEND_COMMAND_ALBUM: {
      NKDbgPrintfW(u"[Camera](%lu)Send MediaAlbum ", GetTickCount());
      const PFN_doMMSCtxMenuCommand pfn = m_host.MmsCommand();
      return pfn && SUCCEEDED(pfn(MMS_MENU_COMMAND_ALBUM, strPath));
    }
    case SEND_COMMAND_EMAIL: {
      NKDbgPrintfW(u"[Camera](%lu)Send via Email ", GetTickCount());
      CWString strCommandLine;
      // The program starts only if its command line could be built; both failures end in the same
      // message.
      if (EmailCommandLine(strPath, strCommandLine) && StartProgram(PROGRAM_EMAIL, strCommandLine)) return true;
      m_host.ShowReviewError(IDS_ERROR_CAPTION, IDS_EMAIL_FAILED, CWString(), 0);
      return false;
    }
    case SEND_COMMAND_VIDEO_SHARE: {
      if (!m_host.IsVideoShareAvailable()) {
        m_host.Beep();
        return false;
      }
      CWString strCommandLine;
      if (VideoShareCommandLine(strPath, strCommandLine) && StartProgram(PROGRAM_VIDEO_SHARE, strCommandLine))
        return true;
      m_host.ShowReviewAgain();
      // The text id is 0 because the text is passed ready-made, with the name already in it.
      m_host.ShowReviewError(IDS_VIDEO_SHARE, 0, SendFailedText(CWString(MAKEINTRESOURCEW(IDS_VIDEO_SHARE))), 0);
      return false;
    }
    default:
      if (nCommand >= SEND_COMMAND_AGENT_FIRST && nCommand <= SEND_COMMAND_AGENT_LAST)
        return SendToAgent(nCommand, strPath);
      NKDbgPrintfW(u"[Cam-AP] : send command %u unknown", nCommand);
      return false;
  }
}

// Sends by MMS, in two passes for a large still picture. With a limit of 300 KB, a picture of
// 400,000 bytes counts as 390 KB: the first call sets m_bMmsSizeWarned, asks about resizing and
// returns false. The next call skips the check and sends whatever the last capture then is,
// reduced or not.
bool CReviewSender::SendMms(const CWString& strPath) {
  const PFN_doMMSCtxMenuCommand pfn = m_host.MmsCommand();
  if (!pfn) {
    m_host.ShowReviewError(IDS_ERROR_CAPTION, IDS_MMS_UNAVAILABLE, CWString(), 0);
    return false;
  }
  DWORD dwResize = 0;
  // Only a picture can be sent as a smaller copy.
  const bool bPicture = (m_host.CurrentReviewProfile().dwProperty & REVIEW_PROP_STILL) != 0;
  if (bPicture && RegReadDword(kResizePicPath, &dwResize, HKEY_LOCAL_MACHINE) && dwResize != 0 &&
      !m_bMmsSizeWarned) {
    const std::optional<DWORD> nBytes = FileBytes(strPath);
    // Whole kilobytes are compared, so with a limit of 300 a file of 300 KB and 1023 bytes still
    // passes. An unreadable size asks nothing and goes on to the send.
    if (nBytes && *nBytes / 1024 > m_host.MmsLimitKB()) {
      m_bMmsSizeWarned = true;
      m_host.AskResizeForMms();
      return false;
    }
  }
  // Cleared before the send, so a send that fails also uses up the pass and the following one is
  // checked again.
  m_bMmsSizeWarned = false;
  if (FAILED(pfn(MMS_MENU_COMMAND_SEND, strPath))) {
    m_host.ShowReviewError(IDS_ERROR_CAPTION, IDS_MMS_UNAVAILABLE, CWString(), 0);
    return false;
  }
  return true;
}

bool CReviewSender::SendToAgent(UINT nCommand, const CWString& strPath) {
  // Only the filled front is searched. An agent that the menu replaced with its own e-mail or MMS
  // entry gets no id there and stays at 0, which no agent command matches.
  const auto it = std::find_if(m_aAgents.begin(), m_aAgents.begin() + m_nAgentCount,
                               [&](const SendAgent& a) { return a.nCommandId == nCommand; });
  if (it == m_aAgents.begin() + m_nAgentCount) {
    NKDbgPrintfW(u"[Cam-AP] : no send agent has the command %u", nCommand);
    return false;
  }
  const SendAgent& agent = *it;
  const DWORD dwType = m_host.CurrentReviewProfile().dwType;
  const auto fail = [&] {
    m_host.ShowReviewError(IDS_ERROR_CAPTION, 0, SendFailedText(agent.strModuleName), 0);
    return false;
  };
  CWString strLower = agent.strAgentName;
  strLower.MakeLower();
  // A name with ".exe" in it is started as a program. LoadSendAgents accepts just ".exe" and
  // ".dll" names, so the rest are modules called through AssignToAgent.
  if (strLower.Find(u".exe") < 0) {
    SendAgentRecord record{};
    // 259 characters is the longest path that leaves room for the terminator. The record starts
    // zeroed, so the copy below needs no terminator of its own.
    if (strPath.GetLength() >= 260) return fail();
    std::copy_n(static_cast<LPCWSTR>(strPath), strPath.GetLength(), record.szPath);
    record.dwCaptureType = dwType;
    // The record and this hold on the library both end with the block, so the module must be done
    // with them when its call returns.
    UniqueLibrary library(LoadLibraryW(agent.strAgentName));
    const auto pfn = library ? reinterpret_cast<PFN_AssignToAgent>(GetProcAddressW(library.get(), u"AssignToAgent"))
                             : nullptr;
    if (!pfn || FAILED(pfn(&record))) return fail();
    return true;
  }
  CWString strCommandLine;
  if (!AgentCommandLine(strPath, dwType, strCommandLine) || !StartProgram(agent.strAgentName, strCommandLine))
    return fail();
  return true;
}

int CReviewSender::ResizeForMms() {
  const CWString strPath = m_host.LastCapture();
  const CWString strCopy = ReducedCopyName(strPath);
  std::vector<BYTE> data;
  DecodedPicture picture;
  if (strCopy.IsEmpty() || !ReadPictureFile(strPath, data) || DecodeJpegFile(data.data(), data.size(), picture) != 1) {
    NKDbgPrintfW(u"[Cam-AP] : ResizeForMms : %s cannot be decoded", static_cast<LPCWSTR>(strPath));
    return 1;
  }
  // Assigning a new vector gives the file's bytes back before scaling; clear() would keep the
  // memory. The decoded picture is dropped in the same way before the save.
  data = std::vector<BYTE>();
  const ReducedSize size =
      ReducedCopySize(picture.nWidth, picture.nHeight, m_host.CurrentReviewProfile().dwType == REVIEW_TYPE_PANORAMA);
  std::vector<BYTE> scaled;
  if (!ScaleToYuv420(picture, size, scaled)) return 1;
  picture = DecodedPicture{};
  const int nSave = m_host.SaveReducedPicture(scaled, size.nWidth, size.nHeight, strCopy);
  if (nSave != 0) {
    NKDbgPrintfW(u"[Cam-AP] : ResizeForMms : %s not saved, %d", static_cast<LPCWSTR>(strCopy), nSave);
    return 1;
  }
  NKDbgPrintfW(u"[Cam-AP] : ResizeForMms : %s, %d x %d", static_cast<LPCWSTR>(strCopy), size.nWidth, size.nHeight);
  // Done last, so after a failure in an earlier step the last capture is still the original
  // picture.
  m_host.SetLastCapture(strCopy);
  return 0;
}

void CReviewSender::OpenAlbum(bool bShowLastCapture) {
  // Tested before LeaveCameraView, so a refused call leaves the view as it was.
  if (m_host.IsServingRequest()) {
    m_host.Beep();
    return;
  }
  m_host.LeaveCameraView();
  const auto failed = [&] { m_host.ShowReviewError(IDS_ERROR_CAPTION, IDS_OPEN_FAILED, CWString(), LAST_ERROR_OPEN_FAILED); };
  const CWString strPath = m_host.LastCapture();
  // A last capture that is no longer on the disk falls through to the folder view instead of
  // raising an error.
  if (bShowLastCapture && !strPath.IsEmpty() && GetFileAttributesW(strPath) != INVALID_FILE_ATTRIBUTES) {
    const CWString strExt = ExtensionOf(strPath);
    LPCWSTR pszProgram = nullptr;
    if (strExt == u"jpg") pszProgram = PROGRAM_PICTURE_VIEWER;
    if (strExt == u"mp4" || strExt == u"3gp" || strExt == u"avi" || strExt == u"3g2") pszProgram = PROGRAM_MEDIA_PLAYER;
    CWString strQuoted;
    // An extension not listed above leaves pszProgram null and ends in the error box, as do a
    // failed quote and a failed start.
    if (!pszProgram || !QuoteArgument(strPath, strQuoted) || !StartProgram(pszProgram, strQuoted)) failed();
    return;
  }
  // The folder: the viewer opens first, then is told the folder.
  CWString strFolderLine;
  if (!StartProgram(PROGRAM_PICTURE_VIEWER, nullptr) || !ViewerFolderCommandLine(m_host.SaveFolder(), strFolderLine) ||
      !StartProgram(PROGRAM_PICTURE_VIEWER, strFolderLine))
    failed();
}

void CReviewSender::AssignToContact() {
  const HRESULT hr = ChooseContactAndAssignPicture(m_host.ReviewWindow(), m_host.LastCapture());
  RegWriteDword(kContactChooserPath, 0, HKEY_LOCAL_MACHINE);
  // E_ABORT stands for a missing chooser or a cancel, and neither gets a failure message.
  if (FAILED(hr) && hr != E_ABORT) m_host.PostChooserFailed();
}

HRESULT CReviewSender::ChooseContactAndAssignPicture(HWND hOwner, const CWString& strPath) {
  if (strPath.IsEmpty()) return static_cast<HRESULT>(ERROR_INVALID_PARAMETER);
  CHOOSECONTACT cc{};
  cc.cbSize = sizeof(CHOOSECONTACT);
  // An owner window that has gone is replaced by null, so the chooser does not get a stale handle.
  cc.hwndOwner = IsWindow(hOwner) ? hOwner : nullptr;
  cc.dwFlags = CCF_CHOOSECONTACTONLY;
  UniqueLibrary library(LoadLibraryW(PIMSTORE_LIBRARY));
  const auto pfn = library ? reinterpret_cast<PFN_ChooseContact>(GetProcAddressW(library.get(), u"ChooseContact"))
                           : nullptr;
  NKDbgPrintfW(u"[Camera-AP] : Contact chooser start ");
  if (!pfn) return E_ABORT;
  RegWriteDword(kCallerHandlePath, HandleToWindowId(cc.hwndOwner), HKEY_LOCAL_MACHINE);
  const HRESULT hr = pfn(&cc);
  NKDbgPrintfW(u"[Camera-AP] : Contact chooser end ");
  if (SUCCEEDED(hr)) {
    // A picture that cannot be stored is just traced; the result stays that of the chooser.
    const DWORD dwResult = SetContactPicture(cc.oidContactID, strPath);
    if (dwResult != 0) NKDbgPrintfW(u"[Cam-AP] : SetContactPicture failed, %u", dwResult);
  }
  // Freed on failure too: cc started zeroed, and SysFreeString accepts null.
  SysFreeString(cc.bstrContactName);
  SysFreeString(cc.bstrPropertyValueSelected);
  return hr;
}

DWORD CReviewSender::SetContactPicture(CEOID oidContact, const CWString& strPath) {
  UniqueFileHandle file(
      CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return kOpenFailed;
  DWORD dwHigh = 0;
  const DWORD dwSize = GetFileSize(file.Get(), &dwHigh);
  if (dwSize == INVALID_FILE_SIZE || dwHigh != 0 || dwSize > JPEG_FILE_MAX_BYTES) return kOpenFailed;
  // The property stream takes whole 32-bit words.
  std::vector<BYTE> buffer;
  try {
    // Rounds up to a multiple of 4: 10 bytes give 13 / 4 * 4 = 12, and 8 stay 8. The added bytes
    // are zero, and the real size is what goes to the store.
    buffer.resize((static_cast<size_t>(dwSize) + 3) / 4 * 4);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  DWORD dwRead = 0;
  if (!ReadFile(file.Get(), buffer.data(), dwSize, &dwRead, nullptr) || dwRead != dwSize) return kOpenFailed;
  // The error is read before the file handle closes on return, which could overwrite it.
  if (!PimSetContactPicture(oidContact, buffer.data(), dwSize)) return GetLastError();
  return 0;
}

bool CReviewSender::DeleteSeriesFile(const CWString& strPath) {
  for (int i = 0; i < kDeleteTries; ++i) {
    // A file that is already gone counts as deleted, so the call can be repeated. The retries
    // sleep in the caller's thread, about 600 ms in all for a file that stays locked.
    if (DeleteFileW(strPath) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    Sleep(kDeleteRetryMs);
  }
  NKDbgPrintfW(u"[Cam-AP] : delete %s failed, %u", static_cast<LPCWSTR>(strPath), GetLastError());
  return false;
}
