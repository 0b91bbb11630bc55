// Message retrieval, dispatch, posting and sending, waits on the queue, and timers.
#include <algorithm>
#include <span>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_table.h"
#include "platform/linux/window/window_trace.h"

using namespace platform;
using namespace platform::win;

namespace {

// How long SendMessageW waits for a window of another process before giving up (platform
// clock), so a hung program cannot hang its callers.
constexpr DWORD kRemoteSendTimeoutMs = 60000;
// Periods below this run at this rate: the device has no finer timer.
constexpr UINT kMinTimerPeriodMs = 10;
constexpr UINT_PTR kFirstThreadTimerId = 0x1000;

WindowSystem& ws() {
  return WindowSystem::get();
}
DWORD idOf(HWND hWnd) {
  return HandleToWindowId(hWnd);
}

// The filter of a retrieval; false (ERROR_INVALID_WINDOW_HANDLE) for a window that is not here.
bool makeFilter(HWND hWnd, UINT min, UINT max, MessageFilter* filter) {
  filter->min = min;
  filter->max = max;
  // -1 asks only for messages that belong to no window, such as those from PostThreadMessageW.
  if (hWnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    filter->threadOnly = true;
    return true;
  }
  if (hWnd) {
    if (!ws().find(idOf(hWnd))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    filter->hwnd = idOf(hWnd);
  }
  return true;
}

// The QS_* kinds in the queue now.
DWORD queueKindsLocked(ThreadQueue& q) {
  // The caller holds the window system's mutex. Paint and timer kinds are worked out from window
  // and timer state, not from queued messages.
  DWORD kinds = 0;
  for (const MSG& m : q.posted) kinds |= queueBitOf(m.message);
  // A pending quit is a flag and not an entry in posted, so it is added here.
  if (q.quit) kinds |= QS_POSTMESSAGE;
  if (!q.sent.empty()) kinds |= QS_SENDMESSAGE;
  for (DWORD id : q.windows) {
    auto w = ws().findLocked(id);
    // A window counts only when it could be painted now: it has an update region, is visible along
    // its parent chain, and is not being created or destroyed. One is enough.
    if (w && w->hasUpdate && !w->creating && !w->destroying && ws().visibleChainLocked(*w)) {
      kinds |= QS_PAINT;
      break;
    }
  }
  const uint64_t now = nowMs();
  for (const Timer& t : q.timers) {
    if (t.due <= now) {
      kinds |= QS_TIMER;
      break;
    }
  }
  return kinds;
}

}  // namespace

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  MessageFilter filter;
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Errors give -1 and only WM_QUIT gives 0, so a loop that merely tests for nonzero keeps
    // running after an error.
    return -1;
  }
  if (!makeFilter(hWnd, wMsgFilterMin, wMsgFilterMax, &filter)) return -1;
  auto q = ws().currentQueue();
  for (;;) {
    // Runs before the mutex is taken, because the window procedures called here may use the window
    // system themselves.
    ws().processSentMessages(*q);
    {
      std::lock_guard lock(ws().mutex);
      // Marks what is queued as seen. GetQueueStatus and MsgWaitForMultipleObjectsEx then count
      // only later arrivals as new.
      q->newBits = 0;
      if (ws().retrieveLocked(*q, filter, true, lpMsg)) return lpMsg->message == WM_QUIT ? 0 : 1;
      // The window can be destroyed by a sent message or during the wait; without this test the
      // loop would wait for a window that is gone.
      if (filter.hwnd && !ws().findLocked(filter.hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
      }
    }
    ws().waitForInput(*q, filter, true, INFINITE);
  }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  MessageFilter filter;
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!makeFilter(hWnd, wMsgFilterMin, wMsgFilterMax, &filter)) return FALSE;
  auto q = ws().currentQueue();
  // Sent messages run even when nothing is retrieved, so a program that only polls still answers
  // its senders.
  ws().processSentMessages(*q);
  std::lock_guard lock(ws().mutex);
  q->newBits = 0;
  return ws().retrieveLocked(*q, filter, (wRemoveMsg & PM_REMOVE) != 0, lpMsg) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg || lpMsg->message != WM_KEYDOWN) return FALSE;
  const UINT vk = static_cast<UINT>(lpMsg->wParam);
  WPARAM ch = 0;
  // Key codes of digits and letters equal their ASCII capitals. Shift is not consulted, so letters
  // come out in lower case: 'A' is 65 - 65 + 97 = 'a'.
  if (vk >= '0' && vk <= '9')
    ch = vk;
  else if (vk >= 'A' && vk <= 'Z')
    ch = vk - 'A' + 'a';
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB)
    ch = vk;
  if (!ch) return FALSE;
  // Posted, so the character arrives in a later retrieval than the key press it comes from.
  return PostMessageW(lpMsg->hwnd, WM_CHAR, ch, lpMsg->lParam);
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    // The timer may have been killed after its message was retrieved, so the callback is checked
    // before the call. If the check fails, the message goes to the window procedure like any
    // other.
    if (ws().timerProcValid(idOf(lpMsg->hwnd), lpMsg->wParam, proc)) {
      proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
      return 0;
    }
  }
  // A thread message has no window procedure; a program must handle it before dispatching.
  if (!lpMsg->hwnd) return 0;
  return ws().callWindow(idOf(lpMsg->hwnd), lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return ws().postToQueue(ws().currentQueue(), 0, Msg, wParam, lParam) ? TRUE : FALSE;
  if (hWnd == HWND_BROADCAST) {
    // A broadcast skips the shell window and ignores failures for single windows, so it returns
    // TRUE in any case.
    for (const auto& r : window_table::snapshot().windows) {
      if (r.topLevel() && r.id != kShellWindowId) ws().postAnywhere(r.id, Msg, wParam, lParam);
    }
    return TRUE;
  }
  return ws().postAnywhere(idOf(hWnd), Msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT /*fuFlags*/,
                            UINT uTimeout, PDWORD_PTR lpdwResult) {
  if (hWnd == HWND_BROADCAST) {
    // Windows are sent to one after another, each with the full timeout: three that do not answer
    // within 1000 ms can hold the caller for about 3000 ms. Their results are dropped.
    for (const auto& r : window_table::snapshot().windows) {
      if (r.topLevel() && r.id != kShellWindowId)
        (void)ws().sendAnywhere(r.id, Msg, wParam, lParam, uTimeout);
    }
    if (lpdwResult) *lpdwResult = 0;
    return TRUE;
  }
  const auto result = ws().sendAnywhere(idOf(hWnd), Msg, wParam, lParam, uTimeout);
  // No value means the send failed, and lpdwResult stays untouched. A receiver that answers 0
  // still gives TRUE.
  if (!result) return 0;
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(*result);
  return TRUE;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    DWORD_PTR unused;
    SendMessageTimeoutW(hWnd, Msg, wParam, lParam, SMTO_NORMAL, kRemoteSendTimeoutMs, &unused);
    return 0;
  }
  // Within the process the wait has no bound, as on the device; it cannot deadlock
  // because the waiting sender runs the messages sent to it.
  const DWORD id = idOf(hWnd);
  const DWORD timeout = ws().find(id) ? INFINITE : kRemoteSendTimeoutMs;
  // A failed send also gives 0, which the caller cannot tell from a real result of 0.
  return ws().sendAnywhere(id, Msg, wParam, lParam, timeout).value_or(0);
}

BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (const auto& r : window_table::snapshot().windows) {
      if (r.topLevel() && r.id != kShellWindowId) ws().notifyAnywhere(r.id, Msg, wParam, lParam);
    }
    return TRUE;
  }
  return ws().notifyAnywhere(idOf(hWnd), Msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard lock(ws().mutex);
    auto it = ws().queues.find(idThread);
    // The shared pointer keeps the queue alive after the mutex is released, even if its thread
    // leaves the map before the post.
    if (it != ws().queues.end()) q = it->second;
  }
  if (!q || !ws().postToQueue(q, 0, Msg, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int nExitCode) {
  auto q = ws().currentQueue();
  {
    std::lock_guard lock(ws().mutex);
    // Since quit is a flag, a second call before it is retrieved only replaces the exit code.
    q->quit = true;
    q->quitCode = nExitCode;
    q->newBits |= QS_POSTMESSAGE;
  }
  notifyWaiters();
}

BOOL InSendMessage() {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  // A depth and not a flag, because a handler that waits can run further sent messages inside its
  // own.
  return q->inSendDepth > 0 ? TRUE : FALSE;
}

DWORD InSendMessageSenderProcessId() {
  // Only the owner thread reads or writes its queue's sender.
  auto q = ws().currentQueue();
  return q->senderPid != 0 ? q->senderPid : GetCurrentProcessId();
}

DWORD GetQueueStatus(UINT flags) {
  auto q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  const DWORD kinds = queueKindsLocked(*q) & flags;
  const DWORD fresh = q->newBits & flags;
  // Only the kinds asked for lose their new mark. With flags QS_TIMER | QS_PAINT (0x30), a new
  // paint and a due timer not marked new, the low word is 0x20 and the high word 0x30.
  q->newBits &= ~flags;
  return MAKELONG(static_cast<WORD>(fresh), static_cast<WORD>(kinds));
}

DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                  DWORD dwWakeMask, DWORD dwFlags) {
  // One result is kept for input, so at most MAXIMUM_WAIT_OBJECTS - 1 handles fit.
  if (nCount >= MAXIMUM_WAIT_OBJECTS || (nCount > 0 && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (dwFlags & MWMO_WAITALL) {
    windowTrace("MsgWaitForMultipleObjectsEx: MWMO_WAITALL is not supported on the simulated device");
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  const bool available = (dwFlags & MWMO_INPUTAVAILABLE) != 0;
  auto q = ws().currentQueue();
  // Due timers always count; other kinds count when new, or when queued at all with
  // MWMO_INPUTAVAILABLE.
  auto inputReadyLocked = [&] {
    const DWORD kinds = queueKindsLocked(*q);
    // New bits are masked with what is still queued, so a kind whose messages are gone does not
    // end the wait.
    const DWORD wanted = available ? kinds : ((q->newBits & kinds) | (kinds & QS_TIMER));
    // Sent messages are left out here because the loop runs them first and reports them itself.
    return (wanted & dwWakeMask & ~QS_SENDMESSAGE) != 0;
  };
  const std::span<const HANDLE> handles(pHandles, nCount);
  // With two handles, 0 and 1 name a handle and 2 means input.
  const DWORD inputResult = WAIT_OBJECT_0 + nCount;
  const uint64_t start = nowMs();
  for (;;) {
    // Sent messages run in each round even when the mask leaves them out; otherwise their senders
    // would be held up by this wait.
    if (ws().processSentMessages(*q) && (dwWakeMask & QS_SENDMESSAGE)) return inputResult;
    DWORD wait = INFINITE;
    uint64_t timers = 0;
    {
      std::lock_guard lock(ws().mutex);
      if (inputReadyLocked()) return inputResult;
      // Read under the same lock as the next due time. A SetTimer after that changes the number,
      // which ends the wait so the time is worked out again.
      timers = q->timerGeneration;
      if (dwWakeMask & QS_TIMER) wait = ws().nextTimerLocked(*q, MessageFilter{});
    }
    bool lastRound = false;
    if (dwMilliseconds != INFINITE) {
      const uint64_t elapsed = nowMs() - start;
      // With handles, an expired call still makes one pass with a wait of 0, so a handle already
      // signalled is reported before a timeout.
      if (elapsed >= dwMilliseconds && nCount == 0) return WAIT_TIMEOUT;
      const DWORD remaining = elapsed >= dwMilliseconds ? 0 : static_cast<DWORD>(dwMilliseconds - elapsed);
      // With 500 ms left and a timer due in 200, the round lasts 200 and the loop goes on. With
      // 100 left, it lasts 100 and its timeout is the caller's.
      if (remaining <= wait) {
        wait = remaining;
        lastRound = true;
      }
    }
    // The condition locks the mutex itself, so this wait must begin with it released.
    const DWORD result = waitForHandles(handles, false, wait, [&] {
      std::lock_guard lock(ws().mutex);
      return !q->sent.empty() || inputReadyLocked() || q->timerGeneration != timers;
    });
    if (result == WAIT_FAILED) return WAIT_FAILED;
    // Handle results, abandoned mutexes included, go back unchanged. A wake by the condition or by
    // a timer starts another round, which runs sent messages and tests the input again.
    if (result < inputResult || (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + nCount))
      return result;
    if (result == WAIT_TIMEOUT && lastRound) return WAIT_TIMEOUT;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask,
                                     fWaitAll ? MWMO_WAITALL : 0);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  const UINT period = std::max(uElapse, kMinTimerPeriodMs);
  std::shared_ptr<ThreadQueue> q;
  if (!hWnd) q = ws().currentQueue();
  UINT_PTR id = nIDEvent;
  {
    std::lock_guard lock(ws().mutex);
    if (hWnd) {
      auto w = ws().findLocked(idOf(hWnd));
      if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      // A window's timer belongs to the queue of the window's thread, whichever thread sets it.
      q = w->queue;
    }
    const DWORD hwnd = idOf(hWnd);
    auto existing = std::find_if(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // Without a window, the caller's id counts only if it names a running thread timer, which is
    // then reset.
    if (!hWnd && (id == 0 || existing == q->timers.end())) {
      // A new thread timer: the system picks its id.
      static UINT_PTR nextThreadTimer = kFirstThreadTimerId;
      // Skips ids still in use, and restarts at the first id on wraparound so that 0, the failure
      // result, is never given out.
      do {
        id = nextThreadTimer++;
        if (nextThreadTimer == 0) nextThreadTimer = kFirstThreadTimerId;
      } while (std::any_of(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == 0 && t.id == id; }));
      existing = q->timers.end();
    }
    ++q->timerGeneration;
    const uint64_t due = nowMs() + period;
    // Setting the same window and id again restarts the full period: a 300 ms timer reset after
    // 200 ms is due 300 ms from then.
    if (existing != q->timers.end()) {
      existing->period = period;
      existing->due = due;
      existing->proc = lpTimerFunc;
    } else {
      q->timers.push_back(Timer{hwnd, id, period, due, lpTimerFunc});
    }
  }
  notifyWaiters();
  // A window timer may have id 0, but returning 0 would mean failure, so 1 is returned. KillTimer
  // still needs the 0 it was set with.
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  std::shared_ptr<ThreadQueue> q;
  if (!hWnd) q = ws().currentQueue();
  std::lock_guard lock(ws().mutex);
  if (hWnd) {
    auto w = ws().findLocked(idOf(hWnd));
    // Unlike SetTimer, a window being destroyed is accepted, so its timers can still be stopped
    // then.
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  }
  const DWORD hwnd = idOf(hWnd);
  const size_t removed =
      std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == uIDEvent; });
  // No waiter is woken: one that wakes at the old due time finds no timer due and works out its
  // wait again.
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
