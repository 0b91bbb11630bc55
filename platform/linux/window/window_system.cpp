// The window system of one process: queues, retrieval order, sending between threads and
// processes, and the end of threads that own windows.
#include "platform/linux/window/window_system.h"

#include <algorithm>

#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/remote_messages.h"
#include "platform/linux/window/window_trace.h"

namespace platform::win {

namespace {

// Ends the thread's share of the window system when the thread ends.
struct QueueHolder {
  // Empty until the thread first calls currentQueue. Holding a reference here keeps the queue
  // alive until the destructor has passed it to threadEnded.
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) WindowSystem::get().threadEnded(queue);
  }
};
thread_local QueueHolder t_queue;

// A filter of 0 and 0 accepts every message; otherwise both ends are included, so min = max =
// WM_PAINT picks out WM_PAINT alone.
bool inRange(const MessageFilter& f, UINT msg) {
  return (f.min == 0 && f.max == 0) || (msg >= f.min && msg <= f.max);
}

}  // namespace

uint64_t nowMs() {
  return clockNowMs();
}

// Gives the QS_ bits a posted message adds to newBits. A hot key counts as a posted message as
// well, so a thread looking for either bit sees it.
DWORD queueBitOf(UINT msg) {
  if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return QS_KEY;
  if (msg == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (msg >= WM_LBUTTONDOWN && msg <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  if (msg == WM_HOTKEY) return QS_HOTKEY | QS_POSTMESSAGE;
  return QS_POSTMESSAGE;
}

WindowSystem& WindowSystem::get() {
  // Never destroyed: threads that end during process exit still reach it.
  static WindowSystem* system = new WindowSystem();
  return *system;
}

// Creates the calling thread's queue on first use and enters it in the shared map. Later calls
// read the thread-local pointer and need no lock.
std::shared_ptr<ThreadQueue> WindowSystem::currentQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = currentThreadId();
    {
      std::lock_guard lock(mutex);
      queues[q->threadId] = q;
    }
    t_queue.queue = q;
  }
  return t_queue.queue;
}

// Methods ending in Locked expect the caller to hold the mutex. The returned pointer keeps the
// Window object alive after the lock is gone, though the window may by then have left the map.
std::shared_ptr<Window> WindowSystem::findLocked(DWORD id) const {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> WindowSystem::find(DWORD id) {
  std::lock_guard lock(mutex);
  return findLocked(id);
}

// Walks up the parents of id. A window is not its own descendant, so callers that want the window
// itself compare the ids first. The limit of 64 steps ends the walk even if the parent links
// formed a loop.
bool WindowSystem::isDescendantLocked(DWORD id, DWORD ancestor) const {
  for (int depth = 0; depth < 64; ++depth) {
    auto w = findLocked(id);
    if (!w || w->parent == 0) return false;
    if (w->parent == ancestor) return true;
    id = w->parent;
  }
  return false;
}

DWORD WindowSystem::topLevelOfLocked(DWORD id) const {
  for (int depth = 0; depth < 64; ++depth) {
    auto w = findLocked(id);
    if (!w) return 0;
    if (w->parent == 0) return id;
    id = w->parent;
  }
  return 0;
}

// A window shows only if it and all its ancestors have WS_VISIBLE. A missing ancestor or a chain
// beyond 64 levels counts as hidden.
bool WindowSystem::visibleChainLocked(const Window& w) const {
  const Window* p = &w;
  for (int depth = 0; depth < 64 && p; ++depth) {
    if (!(p->style & WS_VISIBLE)) return false;
    if (p->parent == 0) return true;
    auto parent = findLocked(p->parent);
    // The raw pointer outlives the local shared pointer because the windows map still holds the
    // parent while the mutex is held.
    p = parent.get();
  }
  return false;
}

// Runs a window procedure on the thread that owns the window. The lock is released before the
// call, since the procedure may send, post or destroy windows and come back into this class.
LRESULT WindowSystem::callWindow(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(mutex);
    auto w = findLocked(hwnd);
    // A window that is gone or belongs to another thread yields 0, which a caller cannot tell from
    // a procedure that returned 0.
    if (!w || w->queue->threadId != currentThreadId()) return 0;
    proc = w->proc;
    if (msg == WM_ACTIVATE) {
      ThreadQueue& q = *w->queue;
      // The active window is recorded before the procedure runs, so the handler already sees the
      // new state. A deactivation clears it only if it still names this window: one that arrives
      // late for A leaves B active.
      if (LOWORD(wParam) != WA_INACTIVE) {
        q.active = hwnd;
      } else if (q.active == hwnd) {
        q.active = 0;
      }
    }
  }
  return proc ? proc(WindowIdToHandle(hwnd), msg, wParam, lParam) : 0;
}

// Runs the sent messages of the calling thread's queue in arrival order, including those that
// arrive meanwhile, and returns whether any ran. The lock is held for taking a message and for
// storing its reply, never during the procedure.
bool WindowSystem::processSentMessages(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> m;
    {
      std::lock_guard lock(mutex);
      if (q.sent.empty()) break;
      m = std::move(q.sent.front());
      q.sent.pop_front();
      ++q.inSendDepth;
    }
    // Sent messages nest (a procedure may wait for a reply and run another one meanwhile).
    const DWORD outerSender = q.senderPid;
    q.senderPid = m->senderPid;
    // For WM_COPYDATA the procedure gets a pointer into the message object itself, so the data is
    // valid during the call and not after m is released.
    const LPARAM lParam = m->hasCopyData ? reinterpret_cast<LPARAM>(&m->copyData) : m->lParam;
    const LRESULT result = callWindow(m->hwnd, m->msg, m->wParam, lParam);
    q.senderPid = outerSender;
    {
      std::lock_guard lock(mutex);
      --q.inSendDepth;
      // Notifications have no reply slot. The result is stored under the mutex, where the waiting
      // sender reads it, and the wake-up follows after the unlock.
      if (m->reply) {
        m->reply->done = true;
        m->reply->result = result;
      }
    }
    if (m->reply) notifyWaiters();
    any = true;
  }
  return any;
}

// Looks in a fixed order: posted messages, quit, paint, timers. Sent messages are not returned
// here; processSentMessages runs them. With remove false the queue stays as it was, which lets
// readyLocked use this as a test.
bool WindowSystem::retrieveLocked(ThreadQueue& q, const MessageFilter& f, bool remove, MSG* out) {
  auto matches = [&](DWORD hwnd, UINT msg) {
    if (!inRange(f, msg)) return false;
    // A thread-only filter takes messages posted without a window; a window filter takes that
    // window and its descendants.
    if (f.threadOnly) return hwnd == 0;
    if (f.hwnd) return hwnd == f.hwnd || isDescendantLocked(hwnd, f.hwnd);
    return true;
  };
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (matches(HandleToWindowId(it->hwnd), it->message)) {
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  // WM_QUIT comes after every posted message and whatever the filter.
  if (q.quit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<LONG>(q.quitCode)), 0, GetTickCount(), {}};
    if (remove) q.quit = false;
    return true;
  }
  if (!f.threadOnly && inRange(f, WM_PAINT)) {
    for (DWORD id : q.windows) {
      auto w = findLocked(id);
      // Windows being created or destroyed, or hidden through an ancestor, keep their update flag
      // but give no WM_PAINT, so they cannot keep the thread from waiting.
      if (!w || !w->hasUpdate || w->creating || w->destroying || !visibleChainLocked(*w)) continue;
      if (f.hwnd && id != f.hwnd && !isDescendantLocked(id, f.hwnd)) continue;
      *out = MSG{WindowIdToHandle(id), WM_PAINT, 0, 0, GetTickCount(), {}};
      return true;  // stays until the window is validated
    }
  }
  const uint64_t now = nowMs();
  Timer* best = nullptr;
  for (Timer& t : q.timers) {
    // The timer that has been due longest wins; between equal times the earlier entry in the list
    // does.
    if (t.due <= now && matches(t.hwnd, WM_TIMER) && (!best || t.due < best->due)) best = &t;
  }
  // The next due time counts from now: a timer with period 100 that was due at 1000 and is fetched
  // at 1350 is next due at 1450.
  if (best) {
    *out = MSG{WindowIdToHandle(best->hwnd), WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc),
               static_cast<DWORD>(now),      {}};
    // A late timer fires once, not once per missed period.
    if (remove) best->due = now + best->period;
    return true;
  }
  return false;
}

bool WindowSystem::readyLocked(ThreadQueue& q, const MessageFilter& filter) {
  if (!q.sent.empty()) return true;
  MSG unused;
  return retrieveLocked(q, filter, false, &unused);
}

// Returns the milliseconds until the next timer the filter lets through: 0 if one is overdue,
// INFINITE if there is none. With now at 1000 and timers due at 1200 and 1050 the answer is 50.
DWORD WindowSystem::nextTimerLocked(const ThreadQueue& q, const MessageFilter& f) const {
  const uint64_t now = nowMs();
  uint64_t best = INFINITE;
  for (const Timer& t : q.timers) {
    if (f.threadOnly && t.hwnd != 0) continue;
    if (f.hwnd && t.hwnd != f.hwnd && !isDescendantLocked(t.hwnd, f.hwnd)) continue;
    if (!inRange(f, WM_TIMER)) continue;
    const uint64_t left = t.due > now ? t.due - now : 0;
    best = std::min(best, left);
  }
  return static_cast<DWORD>(std::min<uint64_t>(best, INFINITE));
}

// Blocks until something may be ready and returns no verdict: it also returns on a timeout or a
// changed timer, so the caller must look at the queue again. With idle set it also publishes the
// state that idleLocked judges.
void WindowSystem::waitForInput(ThreadQueue& q, const MessageFilter& filter, bool idle, DWORD timeoutMs,
                                const std::function<bool()>& extra) {
  bool conditionsMet = true;
  if (idle) {
    // The list is copied so that the conditions run without the mutex; one that calls into the
    // window system would otherwise meet its own lock.
    std::vector<std::function<bool()>> conditions;
    {
      std::lock_guard lock(mutex);
      conditions = idleConditions;
    }
    // On this thread: the conditions read the program's own state without locks.
    for (const auto& condition : conditions) {
      if (!condition()) {
        conditionsMet = false;
        break;
      }
    }
  }
  DWORD timeout = timeoutMs;
  bool tellIdleWaiters = false;
  uint64_t timers = 0;
  {
    std::lock_guard lock(mutex);
    // Read under the same lock as the timeout. A timer change after this point alters the
    // generation and ends the wait, so a shorter timer is not slept through on the old timeout.
    timers = q.timerGeneration;
    timeout = std::min(timeoutMs, nextTimerLocked(q, filter));
    if (idle) {
      q.idleWaiting = true;
      q.idleConditionsMet = conditionsMet;
      q.idleRecheck = false;
      tellIdleWaiters = idleQueries > 0;
    }
  }
  if (tellIdleWaiters) notifyWaiters();
  (void)waitForHandles({}, false, timeout, [&] {
    // Called before the mutex is taken, so the extra condition may lock it itself.
    if (extra && extra()) return true;
    std::lock_guard lock(mutex);
    return readyLocked(q, filter) || (idle && q.idleRecheck) || q.timerGeneration != timers;
  });
  if (idle) {
    std::lock_guard lock(mutex);
    q.idleWaiting = false;
  }
}

// Waits for done while still running messages sent to this thread. Without that, two threads
// sending to each other would each wait for a reply the other could not give.
bool WindowSystem::waitProcessingSent(const std::function<bool()>& done, DWORD timeoutMs) {
  auto q = currentQueue();
  const uint64_t start = nowMs();
  for (;;) {
    processSentMessages(*q);
    if (done()) return true;
    DWORD remaining = INFINITE;
    if (timeoutMs != INFINITE) {
      const uint64_t elapsed = nowMs() - start;
      // Asks done once more, since the reply may have come after the check above. Otherwise the
      // wait gets what is left: with a limit of 500 and 120 elapsed, 380.
      if (elapsed >= timeoutMs) return done();
      remaining = static_cast<DWORD>(timeoutMs - elapsed);
    }
    (void)waitForHandles({}, false, remaining, [&] {
      if (done()) return true;
      std::lock_guard lock(mutex);
      return !q->sent.empty();
    });
  }
}

bool WindowSystem::postToQueue(const std::shared_ptr<ThreadQueue>& q, DWORD hwnd, UINT msg, WPARAM wParam,
                               LPARAM lParam) {
  {
    std::lock_guard lock(mutex);
    // The flag is tested under the lock that covers the push, and threadEnded clears it under the
    // same lock, so nothing is queued after that clean-up.
    if (!q->alive) return false;
    q->posted.push_back(MSG{WindowIdToHandle(hwnd), msg, wParam, lParam, GetTickCount(), {}});
    q->newBits |= queueBitOf(msg);
  }
  notifyWaiters();
  return true;
}

bool WindowSystem::postLocal(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard lock(mutex);
    auto w = findLocked(hwnd);
    if (!w || w->destroying) return false;
    q = w->queue;
  }
  return postToQueue(q, hwnd, msg, wParam, lParam);
}

// Returns nullopt when the window is unknown, its thread has ended or the time runs out.
std::optional<LRESULT> WindowSystem::sendLocal(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                               DWORD timeoutMs) {
  std::shared_ptr<ThreadQueue> target;
  {
    std::lock_guard lock(mutex);
    auto w = findLocked(hwnd);
    if (!w) return std::nullopt;
    target = w->queue;
  }
  // Within one thread the procedure is called directly, ahead of queued messages, and the timeout
  // does not apply. Queuing would make the thread wait for itself.
  if (target->threadId == currentThreadId()) return callWindow(hwnd, msg, wParam, lParam);
  auto m = std::make_shared<SentMessage>();
  m->hwnd = hwnd;
  m->msg = msg;
  m->wParam = wParam;
  m->lParam = lParam;
  m->reply = std::make_shared<ReplySlot>();
  {
    std::lock_guard lock(mutex);
    if (!target->alive) return std::nullopt;
    target->sent.push_back(m);
    target->newBits |= QS_SENDMESSAGE;
  }
  notifyWaiters();
  auto slot = m->reply;
  const bool done = waitProcessingSent(
      [&] {
        std::lock_guard lock(mutex);
        return slot->done;
      },
      timeoutMs);
  std::lock_guard lock(mutex);
  // The slot is read again under the lock because the reply can arrive between the end of the wait
  // and this point.
  if (done || slot->done) return slot->result;
  auto& queue = target->sent;
  // Withdraws a message the target has not taken yet, so it does not run after the sender gave up.
  // If it is already running, it finishes and its reply goes into the shared slot unread.
  queue.erase(std::remove(queue.begin(), queue.end(), m), queue.end());
  return std::nullopt;
}

// Sends without waiting. True means that the procedure ran on this thread or that the message was
// queued for another one, not that it was handled there.
bool WindowSystem::notifyLocal(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> target;
  {
    std::lock_guard lock(mutex);
    auto w = findLocked(hwnd);
    if (!w) return false;
    target = w->queue;
  }
  if (target->threadId == currentThreadId()) {
    callWindow(hwnd, msg, wParam, lParam);
    return true;
  }
  auto m = std::make_shared<SentMessage>();
  m->hwnd = hwnd;
  m->msg = msg;
  m->wParam = wParam;
  m->lParam = lParam;
  {
    std::lock_guard lock(mutex);
    if (!target->alive) return false;
    target->sent.push_back(std::move(m));
    target->newBits |= QS_SENDMESSAGE;
  }
  notifyWaiters();
  return true;
}

// Hands a message from another process to the owning thread. A post joins the posted queue; the
// other kinds join the sent queue, and a send alone waits for the result.
RemoteResult WindowSystem::deliverRemote(uint32_t kind, DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         std::shared_ptr<SentMessage> copy, DWORD timeoutMs,
                                         DWORD senderPid) {
  std::shared_ptr<ThreadQueue> target;
  {
    std::lock_guard lock(mutex);
    auto w = findLocked(hwnd);
    if (!w || w->destroying) return {ERROR_INVALID_WINDOW_HANDLE, 0};
    target = w->queue;
  }
  if (kind == static_cast<uint32_t>(ipc::Kind::kPost)) {
    if (!postToQueue(target, hwnd, msg, wParam, lParam)) return {ERROR_INVALID_WINDOW_HANDLE, 0};
    return {};
  }
  // A message object supplied by the caller is used as it is, so copied data attached to it stays
  // alive with it.
  auto m = copy ? std::move(copy) : std::make_shared<SentMessage>();
  m->hwnd = hwnd;
  m->msg = msg;
  m->wParam = wParam;
  m->lParam = lParam;
  m->senderPid = senderPid;
  const bool waits = kind == static_cast<uint32_t>(ipc::Kind::kSend);
  if (waits) m->reply = std::make_shared<ReplySlot>();
  {
    std::lock_guard lock(mutex);
    if (!target->alive) return {ERROR_INVALID_WINDOW_HANDLE, 0};
    target->sent.push_back(m);
    target->newBits |= QS_SENDMESSAGE;
  }
  notifyWaiters();
  if (!waits) return {};
  // This wait does not run sent messages, unlike waitProcessingSent. It also ends when the server
  // stops; without a reply, that is reported as ERROR_TIMEOUT.
  auto slot = m->reply;
  (void)waitForHandles({}, false, timeoutMs, [&] {
    if (ipc::serverStopping()) return true;
    std::lock_guard lock(mutex);
    return slot->done;
  });
  std::lock_guard lock(mutex);
  if (slot->done) return {NO_ERROR, slot->result};
  auto& queue = target->sent;
  queue.erase(std::remove(queue.begin(), queue.end(), m), queue.end());
  return {ERROR_TIMEOUT, 0};
}

namespace {

// The record of a message for another process, as the crossing table says; fails with
// ERROR_INVALID_MESSAGE for a message that cannot cross and ERROR_INVALID_PARAMETER for data that
// cannot be copied.
std::optional<ipc::MessageRecord> remoteRecord(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const RemoteCrossing crossing = remoteCrossing(msg);
  if (crossing == RemoteCrossing::kRefused) {
    windowTrace("message 0x%04X to 0x%08X refused: it carries memory another process cannot read", msg, hwnd);
    SetLastError(ERROR_INVALID_MESSAGE);
    return std::nullopt;
  }
  ipc::MessageRecord r;
  r.target = hwnd;
  r.msg = msg;
  r.wParam = wParam;
  // A pointer or procedure of this process means nothing in another, so lParam is passed on for
  // plain numbers only and is 0 otherwise.
  r.lParam = crossing == RemoteCrossing::kNumbers ? lParam : 0;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // An empty payload may come with a null lpData; a null pointer with a nonzero count is
    // refused. The size is checked before the copy.
    if (!cds || (cds->cbData > 0 && !cds->lpData) || cds->cbData > ipc::kMaxRecordBytes - 64) {
      windowTrace("WM_COPYDATA to 0x%08X refused: %s", hwnd, cds ? "bad or oversized data" : "no record");
      SetLastError(ERROR_INVALID_PARAMETER);
      return std::nullopt;
    }
    r.hasData = true;
    r.dwData = cds->dwData;
    const auto* bytes = static_cast<const uint8_t*>(cds->lpData);
    r.data.assign(bytes, bytes + cds->cbData);
  } else if (crossing == RemoteCrossing::kMarshalled) {
    if (!marshalRemoteData(msg, lParam, r.data)) {
      windowTrace("message 0x%04X to 0x%08X refused: its record is not well formed", msg, hwnd);
      SetLastError(ERROR_INVALID_PARAMETER);
      return std::nullopt;
    }
    // A WM_DEVICECHANGE with lParam 0 has no bytes and then travels like a message of plain
    // numbers, so it can also be posted.
    r.hasData = !r.data.empty();
  }
  return r;
}

}  // namespace

// Tries this process first, then looks the window up in the device-wide table. On failure the
// reason is left in the last error.
bool WindowSystem::postAnywhere(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (postLocal(hwnd, msg, wParam, lParam)) return true;
  auto record = window_table::find(hwnd);
  // A table entry with this process's own id means the local attempt already turned the window
  // down, so asking over the socket would be pointless.
  if (!record || record->pid == window_table::selfPid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (record->pid == 0) return true;  // the shell takes every message and drops it
  if (msg == WM_COPYDATA) {
    // The data cannot outlive a post, so the device refuses it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto r = remoteRecord(hwnd, msg, wParam, lParam);
  if (!r) return false;
  // The sender does not wait for a post, so messages with attached data are refused here as
  // WM_COPYDATA is above.
  if (r->hasData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto reply = ipc::sendMessage(record->pid, ipc::Kind::kPost, *r);
  if (reply.status != NO_ERROR) {
    SetLastError(reply.status);
    return false;
  }
  return true;
}

std::optional<LRESULT> WindowSystem::sendAnywhere(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                  DWORD timeoutMs) {
  if (find(hwnd)) {
    auto result = sendLocal(hwnd, msg, wParam, lParam, timeoutMs);
    // sendLocal gives nullopt for several reasons; looking the window up again separates a timeout
    // from a window that vanished during the wait.
    if (!result) SetLastError(find(hwnd) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return result;
  }
  auto record = window_table::find(hwnd);
  if (!record || record->pid == window_table::selfPid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  if (record->pid == 0) return 0;
  auto r = remoteRecord(hwnd, msg, wParam, lParam);
  if (!r) return std::nullopt;
  r->timeoutMs = timeoutMs;
  const auto reply = ipc::sendMessage(record->pid, ipc::Kind::kSend, *r);
  if (reply.status != NO_ERROR) {
    SetLastError(reply.status);
    return std::nullopt;
  }
  return static_cast<LRESULT>(reply.result);
}

bool WindowSystem::notifyAnywhere(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (notifyLocal(hwnd, msg, wParam, lParam)) return true;
  auto record = window_table::find(hwnd);
  if (!record || record->pid == window_table::selfPid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (record->pid == 0) return true;
  auto r = remoteRecord(hwnd, msg, wParam, lParam);
  if (!r) return false;
  if (r->hasData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto reply = ipc::sendMessage(record->pid, ipc::Kind::kNotify, *r);
  if (reply.status != NO_ERROR) {
    SetLastError(reply.status);
    return false;
  }
  return true;
}

// The old window is told before the new one. If both share a thread, callWindow first clears the
// active window and then sets it. The caller's last error is restored because a notification to a
// vanished window would overwrite it.
void WindowSystem::activationChanged(DWORD oldId, DWORD newId) {
  const DWORD savedError = GetLastError();
  if (oldId != 0 && oldId != kShellWindowId) {
    notifyAnywhere(oldId, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(newId));
  }
  if (newId != 0 && newId != kShellWindowId) {
    notifyAnywhere(newId, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(oldId));
  }
  SetLastError(savedError);
}

void WindowSystem::passForegroundFrom(DWORD hwnd) {
  if (window_table::foreground() != hwnd) return;
  // The shell gets the foreground when no other top-level window here is visible, enabled and
  // willing to be activated. The first match in topLevel order wins.
  DWORD next = kShellWindowId;
  {
    std::lock_guard lock(mutex);
    for (DWORD id : topLevel) {
      if (id == hwnd) continue;
      auto w = findLocked(id);
      if (w && !w->creating && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
          !(w->exStyle & WS_EX_NOACTIVATE)) {
        next = id;
        break;
      }
    }
  }
  // Windows are notified only if the table accepted the change, and after the mutex is released,
  // since the notification may run a procedure on this thread.
  if (window_table::passForeground(hwnd, next)) activationChanged(hwnd, next);
}

WindowRecord WindowSystem::recordLocked(const Window& w) const {
  WindowRecord r;
  r.id = w.id;
  r.pid = window_table::selfPid();
  r.startTime = window_table::selfStartTime();
  r.threadId = w.queue ? w.queue->threadId : 0;
  r.parent = w.parent;
  r.style = w.style;
  r.rect = w.rect;
  r.className = w.cls ? w.cls->name : std::u16string();
  r.title = w.title;
  return r;
}

void WindowSystem::publishLocked(const Window& w) {
  window_table::update(recordLocked(w));
}

// Removes a window and its descendants, children first, from each list that refers to them. Sent
// messages still queued for them go to orphans, and the caller must complete their replies or the
// senders keep waiting.
void WindowSystem::eraseLocked(DWORD id, std::vector<std::shared_ptr<SentMessage>>& orphans) {
  auto w = findLocked(id);
  if (!w) return;
  // A copy, because each child removes itself from w->children during the loop.
  const auto children = w->children;
  for (DWORD child : children) eraseLocked(child, orphans);
  if (w->parent) {
    if (auto parent = findLocked(w->parent)) std::erase(parent->children, id);
  } else {
    std::erase(topLevel, id);
  }
  if (w->cls) --w->cls->windowCount;
  ThreadQueue& q = *w->queue;
  q.windows.erase(id);
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == id; });
  std::erase_if(q.posted, [&](const MSG& m) { return HandleToWindowId(m.hwnd) == id; });
  for (auto it = q.sent.begin(); it != q.sent.end();) {
    if ((*it)->hwnd == id) {
      orphans.push_back(*it);
      it = q.sent.erase(it);
    } else {
      ++it;
    }
  }
  if (q.focus == id) q.focus = 0;
  if (q.active == id) q.active = 0;
  if (q.capture == id) q.capture = 0;
  std::erase_if(hotKeys, [&](const HotKey& k) { return k.hwnd == id; });
  windows.erase(id);
  window_table::remove(id);
}

// Enters this process's windows in the table again, under their old ids, after the device
// generation changed. The new generation is stored under the lock, so of several threads arriving
// together one does the work.
void WindowSystem::followDeviceSwitch() {
  const uint32_t generation = deviceGeneration();
  std::vector<WindowRecord> records;
  {
    std::lock_guard lock(mutex);
    if (generation == publishedGeneration) return;
    publishedGeneration = generation;
    for (const auto& [id, w] : windows) records.push_back(recordLocked(*w));
  }
  for (const WindowRecord& r : records) window_table::insertWithId(r);
}

// Checks that a timer procedure belongs to a live timer of the calling thread; window, id and
// procedure must all match. A WM_TIMER whose timer was removed meanwhile fails the test.
bool WindowSystem::timerProcValid(DWORD hwnd, UINT_PTR id, TIMERPROC proc) {
  std::lock_guard lock(mutex);
  auto it = queues.find(currentThreadId());
  if (it == queues.end()) return false;
  const auto& timers = it->second->timers;
  return std::any_of(timers.begin(), timers.end(),
                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

void WindowSystem::threadEnded(const std::shared_ptr<ThreadQueue>& q) {
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(mutex);
    q->alive = false;
    // Copied because eraseLocked shrinks q->windows. A child already removed along with its parent
    // is no longer found, and the second call for it does nothing.
    const std::vector<DWORD> owned(q->windows.begin(), q->windows.end());
    // Windows of an ending thread go without messages: the device drops them with the thread.
    for (DWORD id : owned) eraseLocked(id, orphans);
    for (auto& m : q->sent) orphans.push_back(m);
    q->sent.clear();
    q->posted.clear();
    q->timers.clear();
    // Hot keys tied to a window went with that window; these were registered for the thread
    // itself.
    std::erase_if(hotKeys, [&](const HotKey& k) { return k.hwnd == 0 && k.threadId == q->threadId; });
    queues.erase(q->threadId);
    for (auto& m : orphans) {
      // Marks the replies as done without setting a result, so senders in other threads wake now
      // instead of waiting out their timeouts.
      if (m->reply) m->reply->done = true;
    }
  }
  notifyWaiters();
}

// True when each thread that owns windows is waiting in an idle wait, its conditions hold and
// nothing is ready for it. Threads without windows are ignored; the first obstacle found is named
// in reason.
bool WindowSystem::idleLocked(std::string* reason) {
  bool anyOwner = false;
  for (auto& [threadId, q] : queues) {
    if (q->windows.empty()) continue;
    anyOwner = true;
    // Conditions that held before a recheck was requested may no longer hold, so the thread counts
    // as busy until it has evaluated them again.
    if (!q->idleWaiting || (q->idleRecheck && q->idleConditionsMet)) {
      if (reason) *reason = "a thread that owns windows is not waiting for messages";
      return false;
    }
    // A thread asked to look again at a condition that failed: it still counts as failing.
    if (!q->idleConditionsMet) {
      if (reason) *reason = "an idle condition of the program does not hold";
      return false;
    }
    // The empty filter accepts everything, so a message that the thread's own filter leaves
    // waiting also counts as work.
    if (readyLocked(*q, MessageFilter{})) {
      if (reason) *reason = "messages or due timers are waiting";
      return false;
    }
  }
  // With no window in any thread the answer is false, so a program that has not yet created its
  // first window is not taken for idle.
  if (!anyOwner) {
    if (reason) *reason = "no thread owns a window";
    return false;
  }
  return true;
}

}  // namespace platform::win
