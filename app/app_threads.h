// The shell's worker threads and watchers: the events thread, the power thread, the video-share
// watcher, each owning the handles its thread or notifications use.
#pragma once

#include <array>
#include <atomic>

#include "platform/registry.h"
#include "platform/windef.h"

class CZOCameraApp;

// Indexes of the six named events, in the order the events thread waits for them.
enum EventsThreadEvent : int {
  EVT_INDEX_EXIT = 0,
  EVT_INDEX_VPD_DISABLE = 1,
  EVT_INDEX_AF_PRESSED = 2,
  EVT_INDEX_AF_RELEASE = 3,
  EVT_INDEX_AF_LOCK = 4,
  EVT_INDEX_AF_FAILED = 5,
  EVT_INDEX_COUNT = 6,
};
inline constexpr std::array<const char16_t*, EVT_INDEX_COUNT> kEventsThreadEventNames = {
    u"ExitThreadEvent", u"VPDDisableCameraEvent", u"EVT_AF_PRESSED",
    u"EVT_AF_RELEASE",  u"EVT_AF_LOCK",           u"EVT_AF_FAILED"};

// The events thread ProcEvents. It only posts to the main window: message 1334 for a set driver
// disable, and each focus event as command IDC_CMD_AF_EVENT + its index. Owned by the application object;
// Start and Stop run on the UI thread.
class CEventsThread {
 public:
  // Results of Start besides 0.
  static constexpr int START_NO_FOCUS_EVENTS = 1;  // "Failed to create events for auto focus"
  static constexpr int START_NO_EVENTS = 2;        // "Failed to create events"
  static constexpr int START_NO_THREAD = 3;        // "Failed to create thread(battery)"

  CEventsThread() = default;
  ~CEventsThread();
  CEventsThread(const CEventsThread&) = delete;
  CEventsThread& operator=(const CEventsThread&) = delete;

  // Creates the six auto-reset events first, so the thread never waits on one that is missing,
  // then the thread, which posts to hWndMain. On failure nothing stays open.
  // pdwAFState, when given, is only read for the traces.
  [[nodiscard]] int Start(HWND hWndMain, const std::atomic<DWORD>* pdwAFState = nullptr);
  // Sets "ExitThreadEvent" and waits up to dwTimeoutMs for the thread. The events are closed only
  // once the thread has ended; after a time-out they stay open for the rest of the process, so
  // the thread never waits on a closed handle. Safe to call twice.
  void Stop(DWORD dwTimeoutMs);
  [[nodiscard]] bool IsRunning() const { return m_hThread != nullptr; }
  [[nodiscard]] HANDLE Event(int nIndex) const { return m_ahEvents[static_cast<size_t>(nIndex)]; }

 private:
  static DWORD ThreadProc(LPVOID pParam);
  DWORD ProcEvents();
  void CloseEvents();

  std::array<HANDLE, EVT_INDEX_COUNT> m_ahEvents{};
  HANDLE m_hThread = nullptr;
  HWND m_hWndMain = nullptr;  // written before the thread starts, read by it
  const std::atomic<DWORD>* m_pdwAFState = nullptr;
};

// The power thread Proc4Powerhandling: it follows the power queue "PowerMsgQueue", which the power
// manager fills. It pairs suspend and resume records and posts each first suspend and its resume
// to the main window (IDC_CMD_POWER_SUSPEND / IDC_CMD_POWER_RESUME). Owned by the application object.
class CPowerThread {
 public:
  static constexpr DWORD QUEUE_MAX_MESSAGES = 10;
  static constexpr DWORD QUEUE_MAX_MESSAGE_BYTES = 216;

  CPowerThread() = default;
  ~CPowerThread();
  CPowerThread(const CPowerThread&) = delete;
  CPowerThread& operator=(const CPowerThread&) = delete;

  // The exit event, the queue and its power notifications, then the thread at the highest
  // priority. FALSE (with its trace) when one of them fails; what was made is released again.
  // Without hWndMain the transitions are only traced.
  [[nodiscard]] BOOL Start(HWND hWndMain = nullptr);
  // Sets the exit event and waits twice up to dwTimeoutMs, setting the event again between the
  // waits; then closes the thread and the event, ends the notifications and closes the queue. A
  // thread that did not end keeps its event and queue open. Safe to call twice.
  void Stop(DWORD dwTimeoutMs);
  [[nodiscard]] bool IsRunning() const { return m_hThread != nullptr; }

 private:
  static DWORD ThreadProc(LPVOID pParam);
  DWORD Proc4Powerhandling();

  HANDLE m_hExitEvent = nullptr;
  HANDLE m_hPowerQueue = nullptr;
  HANDLE m_hPowerNotify = nullptr;
  HANDLE m_htPowerHandling = nullptr;
  HANDLE m_hThread = nullptr;  // the same handle as m_htPowerHandling, cleared once joined
  HWND m_hWndMain = nullptr;   // written before the thread starts, read by it
};

// VideoShareWatch: the four registry values that decide whether live video share is offered.
// Owned by the application object; its notifications arrive as WM_VIDEOSHARE_STATUS on the UI
// thread.
class VideoShareWatch {
 public:
  VideoShareWatch() = default;
  ~VideoShareWatch();
  VideoShareWatch(const VideoShareWatch&) = delete;
  VideoShareWatch& operator=(const VideoShareWatch&) = delete;

  // Registers the four notifications to hWnd; 1, or 0 after releasing what was registered.
  int Start(HWND hWnd);
  void Stop();
  // Recomputes bVideoShareEnabled from the four values.
  void Evaluate();
  // The video-share icons of the owner's display, for a video-share profile only.
  void ShowStatus(CZOCameraApp& owner) const;

  int bVideoShareEnabled = 0;

 private:
  std::array<HREGNOTIFY, 4> m_ahNotify{};
};
