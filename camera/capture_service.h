// CCaptureService: serves the capture requests of other programs — the agent window's records,
// setting the camera up for one request, and the reply that ends it.
#pragma once

#include <optional>

#include "base/wstring.h"
#include "camera/capture_request.h"
#include "camera/capture_service_host.h"
#include "camera/storage_host.h"
#include "platform/windef.h"

struct COPYDATASTRUCT;

// How long a reply may wait for the requesting window (platform clock): a hung requester must not
// hold the camera.
inline constexpr UINT IPC_REPLY_TIMEOUT_MS = 5000;

// 1 when the window stored as "SOFTWARE\Tarsk\Camera\Common\ContactChooser" is the contact chooser.
[[nodiscard]] int IsContactChooserOpen();

// Owned by the application object for the program's lifetime; the host is borrowed for as long.
// UI thread only. A request is being served while the host's mode word has CM_IPC.
class CCaptureService final {
 public:
  explicit CCaptureService(ICaptureServiceHost& host) : m_host(host) {}
  CCaptureService(const CCaptureService&) = delete;
  CCaptureService& operator=(const CCaptureService&) = delete;

  // WM_COPYDATA of the agent window, run while the requester waits in its send; dwSenderPid is the
  // process that sent it. 1 when the request was taken (ZOM_RECEIVE_REQUIRE is posted), 0 when it
  // was refused: a malformed record, a window of another process, or a request while one is served.
  // A refused record changes nothing.
  LRESULT OnAgentCopyData(const COPYDATASTRUCT* pCds, DWORD dwSenderPid);
  // ZOM_RECEIVE_REQUIRE with CM_IPC set: saves the user's settings, checks the request and either
  // replies 2 or 4 at once or sets the camera up for it.
  void ReceiveRequire();
  // Ends the request with nCode and restores the user's settings; nothing without CM_IPC.
  void ReturnRequire(int nCode);

  // The request lets the user change what bit names (IPC_ALLOW_...). False while none is served.
  [[nodiscard]] bool AllowsChange(DWORD dwBit) const;
  // The requesting window while it still exists and belongs to the program that asked; else null.
  [[nodiscard]] HWND RequestingWindow() const;
  // The request for naming and storage while one is served.
  [[nodiscard]] std::optional<StorageRequest> ServedRequest();
  // The card of the request's folder went away: the request's files go to the save folder the
  // camera chooses now.
  void OnStorageRemoved();

  [[nodiscard]] bool IsServing() const;
  [[nodiscard]] const CaptureRequest& Request() const { return m_request; }
  [[nodiscard]] int RequestKind() const { return m_nRequestKind; }
  [[nodiscard]] DWORD ReceivedMessage() const { return m_dwReceiveMsg; }
  [[nodiscard]] const CWString& RequestFolder() const { return m_strRequestFolder; }

 private:
  // The folder and file name checks that keep a request's file inside the storages and off other
  // programs' files: IPC_RESULT_DONE or IPC_RESULT_BAD_PARAMETERS.
  int CheckFolderAndName();
  void TakeSaveFolder(int nProfile);
  void SetUpCapture(int nProfile);
  bool BelongsToRequester(HWND hWnd) const;
  void SendReply(HWND hWnd, DWORD dwReceiveMsg, const std::vector<uint8_t>& record) const;
  void BringRequesterForward() const;
  void TraceLongRecord() const;

  ICaptureServiceHost& m_host;
  CaptureRequest m_request;
  DWORD m_dwReceiveMsg = 0;  // the dwData of the last request taken
  int m_nRequestKind = REQUEST_KIND_SHORT;
  DWORD m_dwSenderPid = 0;      // the process whose request is served
  CWString m_strRequestFolder;  // where the request's file goes; empty outside a request
  bool m_bReplying = false;     // a reply is being sent: the requester's answer may send again
  bool m_bRefusing = false;     // a refusal is being sent, likewise
};
