// The events thread, the power thread and the video-share watcher.
#include "app/app_threads.h"

#include <cstddef>
#include <vector>

#include "app/app_defs.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/winuser.h"

namespace {

// Two worker threads and a registry watcher turn outside signals into messages for the main
// window. Each thread blocks on kernel handles and posts what it learns, so the work itself runs
// on the UI thread. The watcher has no thread: registry notifications reach the window as
// messages, Evaluate then computes the share flag, and ShowStatus displays it. Both threads follow
// one ownership order: handles exist before the thread starts and are closed only once it has
// ended, so a Stop that times out leaves them open.
constexpr LPCWSTR kVpdDisablePath = u"SOFTWARE\\Drivers\\VPD\\DisableCamera";
// Indexed by the event index minus EVT_INDEX_AF_PRESSED, so the order must follow the enum:
// AF_LOCK is 4, 4 - 2 = 2, the third text.
constexpr std::array<LPCWSTR, 4> kFocusEventTraces = {
    u"[Cam-AP](%d)Receive EVT_AF_PRESSED event 0x%x\n", u"[Cam-AP](%d)Receive EVT_AF_RELEASE event 0x%x\n",
    u"[Cam-AP](%d)Receive EVT_AF_LOCK event 0x%x\n", u"[Cam-AP](%d)Receive EVT_AF_FAILED event 0x%x\n"};

// A power-broadcast record holds at most this many bytes.
constexpr DWORD kPowerRecordBytes = 4096;

// One watched registry value with its two traces. The same row serves the registration in Start
// and the reading in Evaluate.
struct VideoShareValue {
  LPCWSTR pszKey;
  LPCWSTR pszValue;
  LPCWSTR pszFailTrace;
  LPCWSTR pszStateTrace;
};
// Row order matters: Evaluate addresses the rows by number, and row i belongs to m_ahNotify[i].
// Moving a row changes which value has to be zero.
constexpr std::array<VideoShareValue, 4> kVideoShareValues = {{
    {.pszKey = u"SoftWare\\Tarsk\\Phone\\VSData",
     .pszValue = u"VS_ServiceReady",
     .pszFailTrace = u"[Cam-AP] : Register video share status key failed",
     .pszStateTrace = u"[Cam-AP] : Video Share - Service Ready : %d"},
    {.pszKey = u"SoftWare\\Tarsk\\Phone\\VSData",
     .pszValue = u"VS_ServiceONOFF",
     .pszFailTrace = u"[Cam-AP] : Register video share service on/off key failed",
     .pszStateTrace = u"[Cam-AP] : Video Share - Service ON/Off : %d"},
    {.pszKey = u"software\\tarsk\\phoneinfo",
     .pszValue = u"TotalCallCount",
     .pszFailTrace = u"[Cam-AP] : Register call count status key failed",
     .pszStateTrace = u"[Cam-AP] : Video Share - Call Count : %d"},
    {.pszKey = u"software\\tarsk\\VideoShare",
     .pszValue = u"Is3G",
     .pszFailTrace = u"[Cam-AP] : Register 3G Service key failed",
     .pszStateTrace = u"[Cam-AP] : Video Share - 3GService ON/Off : %d"},
}};

// Opens or creates the key, then reads the value; a missing value counts as 0.
DWORD ReadVideoShareValue(const VideoShareValue& v) {
  HKEY hKey = nullptr;
  DWORD dwDisposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, v.pszKey, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, &hKey,
                      &dwDisposition) != ERROR_SUCCESS) {
    return 0;
  }
  // cb goes in as the buffer size and comes back as the stored size, which the check below needs.
  DWORD dwValue = 0;
  DWORD dwType = 0;
  DWORD cb = sizeof(dwValue);
  if (RegQueryValueExW(hKey, v.pszValue, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cb) !=
          ERROR_SUCCESS ||
      dwType != REG_DWORD || cb != sizeof(dwValue)) {
    // The query may have written part of dwValue before the check rejects it, as with a one-byte
    // value (cb = 1), so it is set back to 0.
    dwValue = 0;
  }
  RegCloseKey(hKey);
  return dwValue;
}

}  // namespace

// ---- Events thread ----

CEventsThread::~CEventsThread() {
  // The running thread works through a pointer to this object, so the wait has no limit.
  Stop(INFINITE);
}

// A call while a thread is held returns 0 and keeps the old window and state pointer. Both are
// stored before CreateThread because the new thread reads them without a lock.
int CEventsThread::Start(HWND hWndMain, const std::atomic<DWORD>* pdwAFState) {
  if (m_hThread) return 0;
  m_hWndMain = hWndMain;
  m_pdwAFState = pdwAFState;
  for (int i = 0; i < EVT_INDEX_COUNT; ++i) {
    // Auto-reset and initially unset: a satisfied wait consumes the signal, so the loop needs no
    // ResetEvent. If the name already exists, CreateEventW opens that event, which lets other code
    // signal it by name.
    m_ahEvents[static_cast<size_t>(i)] =
        CreateEventW(nullptr, FALSE, FALSE, kEventsThreadEventNames[static_cast<size_t>(i)]);
    if (!m_ahEvents[static_cast<size_t>(i)]) {
      CloseEvents();
      // Slots 0 and 1 give START_NO_EVENTS, slots 2 to 5 START_NO_FOCUS_EVENTS, so the caller can
      // tell a lost focus from a lost exit or disable event.
      return i >= EVT_INDEX_AF_PRESSED ? START_NO_FOCUS_EVENTS : START_NO_EVENTS;
    }
  }
  m_hThread = CreateThread(nullptr, 0, &CEventsThread::ThreadProc, this, 0, nullptr);
  if (!m_hThread) {
    CloseEvents();
    return START_NO_THREAD;
  }
  SetThreadDescription(m_hThread, u"ProcEvents");
  return 0;
}

void CEventsThread::Stop(DWORD dwTimeoutMs) {
  if (m_hThread) {
    // The event stays set until a wait takes it, so the request is not lost when the thread is
    // busy or has not reached its first wait.
    if (HANDLE hExit = m_ahEvents[EVT_INDEX_EXIT]) SetEvent(hExit);
    if (WaitForSingleObject(m_hThread, dwTimeoutMs) != WAIT_OBJECT_0) {
      NKDbgPrintfW(u"[Cam-AP] : the events thread did not end in %lu ms", dwTimeoutMs);
      // Closing the handle does not end the thread; it only gives up the means to wait for it.
      CloseHandle(m_hThread);
      m_hThread = nullptr;
      m_ahEvents.fill(nullptr);  // still waited on: left open
      return;
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  CloseEvents();
}

// Skips empty slots and clears each one, so it also serves a Start that failed halfway and a
// repeated Stop.
void CEventsThread::CloseEvents() {
  for (HANDLE& h : m_ahEvents) {
    if (h) CloseHandle(h);
    h = nullptr;
  }
}

DWORD CEventsThread::ThreadProc(LPVOID pParam) {
  return static_cast<CEventsThread*>(pParam)->ProcEvents();
}

// Works on local copies of the handles and the window, because Stop empties m_ahEvents after a
// time-out while this thread may still be waiting.
DWORD CEventsThread::ProcEvents() {
  NKDbgPrintfW(u"+ProcEvents thread");
  // The owner closes the events only after the thread has ended.
  const std::array<HANDLE, EVT_INDEX_COUNT> ahEvents = m_ahEvents;
  const HWND hWndMain = m_hWndMain;
  bool bVpdPosted = false;
  for (;;) {
    // With several events set, the lowest index is returned and only that event is reset. Exit has
    // index 0, so it wins over a focus lock set at the same time; the others stay set for later
    // passes.
    const DWORD dwWait = WaitForMultipleObjects(EVT_INDEX_COUNT, ahEvents.data(), FALSE, INFINITE);
    switch (dwWait) {
      case WAIT_OBJECT_0 + EVT_INDEX_EXIT:
        NKDbgPrintfW(u"    Receive exit thread event");
        NKDbgPrintfW(u"-ProcEvents thread");
        return 0;
      case WAIT_OBJECT_0 + EVT_INDEX_VPD_DISABLE: {
        NKDbgPrintfW(u"    Receive low battery event");
        // The main window decides on the first signal; later ones are passed on only when they
        // really disable, so a stray signal is not repeated to it.
        DWORD dwDisable = 0;
        const bool bDisabled =
            RegReadDword(kVpdDisablePath, &dwDisable, HKEY_LOCAL_MACHINE) && dwDisable != 0;
        // Traced: a first signal with the value at 0 is posted, a second one with 0 is not, and
        // one with a non-zero value is posted and ends the thread.
        if (!bVpdPosted || bDisabled) PostMessageW(hWndMain, WM_VPD_DISABLE, 0, 0);
        bVpdPosted = true;
        if (!bDisabled) {
          // The camera stays enabled: the half-press focus must go on being served.
          NKDbgPrintfW(u"[Cam-AP] : camera disable signalled, but DisableCamera is 0: events go on");
          break;
        }
        NKDbgPrintfW(u"-ProcEvents thread");
        // Focus events end here as well. m_hThread stays set, so IsRunning remains true until
        // Stop, whose wait then returns at once.
        return 0;
      }
      case WAIT_OBJECT_0 + EVT_INDEX_AF_PRESSED:
      case WAIT_OBJECT_0 + EVT_INDEX_AF_RELEASE:
      case WAIT_OBJECT_0 + EVT_INDEX_AF_LOCK:
      case WAIT_OBJECT_0 + EVT_INDEX_AF_FAILED: {
        // The index selects both trace and command: AF_FAILED is 5, which gives trace 3 and
        // command 0xF105.
        const int nIndex = static_cast<int>(dwWait - WAIT_OBJECT_0);
        NKDbgPrintfW(kFocusEventTraces[static_cast<size_t>(nIndex - EVT_INDEX_AF_PRESSED)], GetTickCount(),
                     m_pdwAFState ? m_pdwAFState->load() : 0u);
        // The focus state, the driver and the frame are changed on the UI thread only.
        PostMessageW(hWndMain, WM_COMMAND, static_cast<WPARAM>(IDC_CMD_AF_EVENT + static_cast<UINT>(nIndex)),
                     0);
        break;
      }
      case WAIT_FAILED:
        // Only a closed handle makes the wait fail; nothing can be served any more.
        NKDbgPrintfW(u"-ProcEvents thread");
        // Going on would spin, since the same wait would fail again immediately.
        return 1;
      default:
        break;
    }
  }
}

// ---- Power thread ----

CPowerThread::~CPowerThread() {
  Stop(INFINITE);
}

// Takes the event, the queue, the notifications and the thread in that order. Each failure
// releases the earlier ones in reverse and clears their fields, so Start can be called again. When
// already running it returns TRUE and keeps the old window.
BOOL CPowerThread::Start(HWND hWndMain) {
  if (m_hThread) return TRUE;
  m_hWndMain = hWndMain;
  m_hExitEvent = CreateEventW(nullptr, FALSE, FALSE, u"ExitPowerHandlingThreadEvent");
  if (!m_hExitEvent) {
    NKDbgPrintfW(u"[Cam-AP](%lu)CreateEvent() exit power handling thread event", GetTickCount());
    return FALSE;
  }
  MSGQUEUEOPTIONS options{};
  options.dwSize = sizeof(options);
  options.dwFlags = MSGQUEUE_NOPRECOMMIT;
  options.dwMaxMessages = QUEUE_MAX_MESSAGES;
  options.cbMaxMessage = QUEUE_MAX_MESSAGE_BYTES;
  // This side reads; the power manager writes. The thread's read buffer is larger than the message
  // size requested here.
  options.bReadAccess = TRUE;
  m_hPowerQueue = CreateMsgQueue(u"PowerMsgQueue", &options);
  if (!m_hPowerQueue) {
    NKDbgPrintfW(u"[Cam-AP](%lu)CreateMsgQueue() fail", GetTickCount());
    CloseHandle(m_hExitEvent);
    m_hExitEvent = nullptr;
    return FALSE;
  }
  // Only PBT_TRANSITION records lead to a post. The other kinds are still read and traced, which
  // takes them off the queue.
  m_hPowerNotify = RequestPowerNotifications(
      m_hPowerQueue, PBT_TRANSITION | PBT_RESUME | PBT_POWERSTATUSCHANGE | PBT_POWERINFOCHANGE);
  if (!m_hPowerNotify) {
    NKDbgPrintfW(u"[Cam-AP](%lu)RequestPowerNotifications() fail", GetTickCount());
    CloseMsgQueue(m_hPowerQueue);
    m_hPowerQueue = nullptr;
    CloseHandle(m_hExitEvent);
    m_hExitEvent = nullptr;
    return FALSE;
  }
  // Created suspended so that its priority, its name and m_hThread are in place before it runs.
  m_htPowerHandling = CreateThread(nullptr, 0, &CPowerThread::ThreadProc, this, CREATE_SUSPENDED, nullptr);
  if (!m_htPowerHandling) {
    NKDbgPrintfW(u"[Cam-AP](%lu)CreateThread Proc4Powerhandling() fail", GetTickCount());
    StopPowerNotifications(m_hPowerNotify);
    m_hPowerNotify = nullptr;
    CloseMsgQueue(m_hPowerQueue);
    m_hPowerQueue = nullptr;
    CloseHandle(m_hExitEvent);
    m_hExitEvent = nullptr;
    return FALSE;
  }
  SetThreadPriority(m_htPowerHandling, THREAD_PRIORITY_HIGHEST);
  SetThreadDescription(m_htPowerHandling, u"Proc4Powerhandling");
  m_hThread = m_htPowerHandling;
  ResumeThread(m_htPowerHandling);
  return TRUE;
}

void CPowerThread::Stop(DWORD dwTimeoutMs) {
  if (m_hThread) {
    SetEvent(m_hExitEvent);
    NKDbgPrintfW(u"[Cam-AP](%d) : WaitForSingleObject m_htPowerHandling +++\n", GetTickCount());
    bool bEnded = WaitForSingleObject(m_hThread, dwTimeoutMs) == WAIT_OBJECT_0;
    if (!bEnded) {
      NKDbgPrintfW(u"[Cam-AP](%d):WAIT_TIMEOUT WaitForSingleObject m_htPowerHandling\n", GetTickCount());
      // Setting an event that is still set changes nothing; if the first signal was consumed, this
      // renews it. In all, Stop can block for twice the time-out, 1000 ms for a value of 500.
      SetEvent(m_hExitEvent);
      bEnded = WaitForSingleObject(m_hThread, dwTimeoutMs) == WAIT_OBJECT_0;
      if (!bEnded)
        NKDbgPrintfW(u"[Cam-AP](%d):WAIT_TIMEOUT WaitForSingleObject m_htPowerHandling\n", GetTickCount());
    }
    NKDbgPrintfW(u"[Cam-AP](%d) : WaitForSingleObject m_htPowerHandling ---\n", GetTickCount());
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    // Both fields hold one handle, so it is closed once and both are cleared.
    m_htPowerHandling = nullptr;
    if (!bEnded) {
      // The thread still waits on them; the power manager stops writing.
      StopPowerNotifications(m_hPowerNotify);
      m_hPowerNotify = nullptr;
      m_hExitEvent = nullptr;
      m_hPowerQueue = nullptr;
      return;
    }
  }
  if (m_hExitEvent) CloseHandle(m_hExitEvent);
  m_hExitEvent = nullptr;
  // The notifications end before the queue is closed, because the power manager writes into that
  // queue.
  if (m_hPowerNotify) StopPowerNotifications(m_hPowerNotify);
  m_hPowerNotify = nullptr;
  if (m_hPowerQueue) CloseMsgQueue(m_hPowerQueue);
  m_hPowerQueue = nullptr;
}

DWORD CPowerThread::ThreadProc(LPVOID pParam) {
  return static_cast<CPowerThread*>(pParam)->Proc4Powerhandling();
}

// Reads one record per pass and keeps the suspend state in a local flag, so pairing needs no lock.
DWORD CPowerThread::Proc4Powerhandling() {
  NKDbgPrintfW(u"[Cam-AP](%lu)Proc4Powerhandling Thread +++\n", GetTickCount());
  std::vector<BYTE> record(kPowerRecordBytes);  // POWER_BROADCAST records, 4-byte aligned
  // The owner closes these only after the thread has ended.
  const HANDLE hExit = m_hExitEvent;
  HANDLE hQueue = m_hPowerQueue;
  bool bSuspended = false;  // a suspend was seen and no resume since
  for (;;) {
    const HANDLE ahWait[2] = {hExit, hQueue};
    // Without a queue the count is 1 and only the exit event is waited on. With both signalled,
    // exit comes first.
    const DWORD dwWait = WaitForMultipleObjects(hQueue ? 2 : 1, ahWait, FALSE, INFINITE);
    if (dwWait == WAIT_OBJECT_0) {
      NKDbgPrintfW(u"[Cam-AP](%lu)Receive exit Proc4Powerhandling Thread\n", GetTickCount());
      break;
    }
    if (dwWait != WAIT_OBJECT_0 + 1) {
      NKDbgPrintfW(u"[Cam-AP](%lu)ProcWaitPowerEvent  Wait fail\n", GetTickCount());
      break;
    }
    DWORD cbRead = 0;
    DWORD dwFlags = 0;
    // The time-out is 0 because the wait has already reported the queue as readable; the thread
    // must not block here, where it could not see the exit event.
    if (!ReadMsgQueue(hQueue, record.data(), kPowerRecordBytes, &cbRead, 0, &dwFlags)) {
      NKDbgPrintfW(u"[Cam-AP](%lu)ReadMsgQueue() fail %d : Message Queue Handle : %d\n", GetTickCount(),
                   GetLastError(), static_cast<int>(reinterpret_cast<uintptr_t>(hQueue)));
      NKDbgPrintfW(u"[Cam-AP] : ReadMsgQueue() fail : Power Notification Handle : %d", 0);
      // The queue is broken: power handling ends for this run; the exit event still ends the thread.
      hQueue = nullptr;
      continue;
    }
    DWORD dwMessage = 0;
    DWORD dwRecordFlags = 0;
    // A record too short to hold both fields leaves them at 0, so it is traced but matches no
    // transition.
    if (cbRead >= offsetof(POWER_BROADCAST, Length)) {
      const auto* pRecord = reinterpret_cast<const POWER_BROADCAST*>(record.data());
      dwMessage = pRecord->Message;
      dwRecordFlags = pRecord->Flags;
    }
    NKDbgPrintfW(u"[Cam-AP](%lu)ProcWaitPowerEvent = %x, %x +++++\n", GetTickCount(), dwMessage,
                 dwRecordFlags);
    if (dwMessage == PBT_TRANSITION) {
      // Traced: ON, SUSPEND, UNATTENDED, ON posts nothing, suspend, nothing, resume. The flag
      // keeps a repeated suspend or an unpaired ON from reaching the window.
      if ((dwRecordFlags & POWER_STATE_ON) && bSuspended) {
        NKDbgPrintfW(
            u"[Cam-AP](%lu)Power ON "
            u"Notification-------------------------------------------------------------\n",
            GetTickCount());
        PostMessageW(m_hWndMain, WM_COMMAND, static_cast<WPARAM>(IDC_CMD_POWER_RESUME), 0);
        bSuspended = false;
      } else if (dwRecordFlags & (POWER_STATE_SUSPEND | POWER_STATE_UNATTENDED)) {
        if (bSuspended) {
          NKDbgPrintfW(u"[Cam-AP] camera have suspend!!----------------");
        } else {
          // The camera view and its timers are ended on the UI thread.
          PostMessageW(m_hWndMain, WM_COMMAND, static_cast<WPARAM>(IDC_CMD_POWER_SUSPEND), 0);
          NKDbgPrintfW(
              u"[Cam-AP](%lu) "
              u"ReleaseBackLight()------------------------------------------------------------\n",
              GetTickCount());
          bSuspended = true;
        }
      }
    }
    NKDbgPrintfW(u"[Cam-AP](%lu)ProcWaitPowerEvent = %x, %x ----\n", GetTickCount(), dwMessage,
                 dwRecordFlags);
  }
  NKDbgPrintfW(u"[Cam-AP](%lu)Proc4Powerhandling Thread ---n", GetTickCount());
  return 0;
}

// ---- Video share ----

VideoShareWatch::~VideoShareWatch() {
  Stop();
}

// Stops first, so a second call does not overwrite live handles. It is all or nothing: if the
// third registration fails, the first two are released.
int VideoShareWatch::Start(HWND hWnd) {
  Stop();
  for (size_t i = 0; i < kVideoShareValues.size(); ++i) {
    const VideoShareValue& v = kVideoShareValues[i];
    // The four rows share one message with the same user data, which is why Evaluate reads them
    // all again.
    if (FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, v.pszKey, v.pszValue, hWnd, WM_VIDEOSHARE_STATUS, 0,
                                    nullptr, &m_ahNotify[i]))) {
      m_ahNotify[i] = nullptr;
      NKDbgPrintfW(v.pszFailTrace);
      Stop();
      return 0;
    }
  }
  return 1;
}

void VideoShareWatch::Stop() {
  for (HREGNOTIFY& h : m_ahNotify) {
    if (h) RegistryCloseNotification(h);
    h = nullptr;
  }
}

void VideoShareWatch::Evaluate() {
  // With a registration missing, a change could pass unnoticed, so the result is then 0 whatever
  // the values say.
  bool bRegistered = true;
  for (HREGNOTIFY h : m_ahNotify) bRegistered = bRegistered && h != nullptr;
  std::array<DWORD, 4> adwValue{};
  for (size_t i = 0; i < kVideoShareValues.size(); ++i)
    adwValue[i] = ReadVideoShareValue(kVideoShareValues[i]);
  NKDbgPrintfW(kVideoShareValues[1].pszStateTrace, adwValue[1]);
  NKDbgPrintfW(kVideoShareValues[0].pszStateTrace, adwValue[0]);
  NKDbgPrintfW(kVideoShareValues[2].pszStateTrace, adwValue[2]);
  NKDbgPrintfW(kVideoShareValues[3].pszStateTrace, adwValue[3]);
  // Needs a zero call count and the other three non-zero: 1, 1, 0, 1 enables sharing, while 1, 1,
  // 1, 1 during a call does not.
  bVideoShareEnabled =
      bRegistered && adwValue[0] != 0 && adwValue[1] != 0 && adwValue[2] == 0 && adwValue[3] != 0;
  NKDbgPrintfW(u"[Cam-AP] : Video share enable status : %d", bVideoShareEnabled);
}

// Shows the flag as last computed, so Evaluate has to run first after a change.
void VideoShareWatch::ShowStatus(CZOCameraApp& owner) const {
  const CaptureProfile* pProfile = owner.CurrentCaptureProfile();
  if (!pProfile || pProfile->dwType != CAPTURE_TYPE_VIDEO_SHARE) return;
  const bool bOn = bVideoShareEnabled != 0;
  owner.SendItem(OSD_ITEM_VIDEO_SHARE, OSDM_SETIMAGE, 0, bOn ? 1509 : 1510);
  owner.SendItem(OSD_ITEM_REVIEW_SEND, OSDM_SETIMAGE, 0, bOn ? 1511 : 1512);
}
