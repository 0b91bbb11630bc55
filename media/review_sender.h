// CReviewSender: the review's actions — sending (MMS with its reduced copy, e-mail, the send agents,
// Video Share), the album and player, the contact picture and the series' deletes.
#pragma once

#include "base/wstring.h"
#include "media/review_host.h"
#include "media/send_agents.h"
#include "platform/pimstore.h"
#include "platform/windef.h"

// How long an action waits for the picture still being written before it gives up (platform ms).
inline constexpr DWORD REVIEW_WRITE_WAIT_MS = 10000;

// The record a send-agent module's "AssignToAgent" gets.
struct SendAgentRecord {
  WCHAR szPath[260];
  DWORD dwCaptureType;
};
using PFN_AssignToAgent = HRESULT (*)(const SendAgentRecord* pRecord);

// The UI thread's object; the host outlives it.
class CReviewSender {
 public:
  explicit CReviewSender(IReviewHost& host) : m_host(host) {}
  CReviewSender(const CReviewSender&) = delete;
  CReviewSender& operator=(const CReviewSender&) = delete;

  // "Send" in the review: by the profile's type the contact chooser, a picture's or a clip's send
  // menu, or a send.
  void OnSendFile();
  // One send command (4000..4005, 4020); true when the file went to its program.
  bool SendFile(UINT nCommand);
  // The reduced copy of the last capture, which then becomes the last capture: 0, or 1 when the
  // picture cannot be read, decoded, scaled or saved.
  int ResizeForMms();
  // The picture viewer on the last capture (or the player for a clip), or on the save folder.
  void OpenAlbum(bool bShowLastCapture);
  void AssignToContact();
  // Deletes a series file, retried up to six times 100 ms apart; true when it is gone.
  static bool DeleteSeriesFile(const CWString& strPath);

  // The chooser, then the picture into the chosen contact: S_OK, E_ABORT (no chooser, or the user
  // cancelled), 87 for an empty path, or the chooser's failure.
  static HRESULT ChooseContactAndAssignPicture(HWND hOwner, const CWString& strPath);
  // 0, 110 when the file cannot be read, 8 when memory is short, or the store's last error.
  static DWORD SetContactPicture(CEOID oidContact, const CWString& strPath);
  // String 30039 with " <name> " (or " " for an empty name) where its "%s" stands; the name is
  // data and is never read as a format.
  static CWString SendFailedText(const CWString& strName);

  const SendAgentTable& Agents() const { return m_aAgents; }
  int AgentCount() const { return m_nAgentCount; }

 private:
  bool SendMms(const CWString& strPath);
  bool SendToAgent(UINT nCommand, const CWString& strPath);
  void LoadAgentsOnce();
  void ShowSendMenu();
  // A clip's menu: MMS when it fits the messaging limit, e-mail, Video Share, the agents.
  void ShowClipSendMenu();

  IReviewHost& m_host;
  SendAgentTable m_aAgents{};
  int m_nAgentCount = 0;
  bool m_bAgentsLoaded = false;  // read once per run, whatever the result
  bool m_bMmsSizeWarned = false;  // the next MMS send goes without the size check
};
