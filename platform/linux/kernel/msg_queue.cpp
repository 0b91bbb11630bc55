// Point-to-point message queues: a read end and write ends over one bounded queue of messages.
#include <deque>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/kernel_internal.h"

namespace platform {

namespace {

// Passes byte messages between read ends and write ends that share one MsgQueue through a
// shared_ptr. Creating or opening an end wraps the queue in a QueueEnd and adjusts its reader or
// writer count. Reads and writes wait on their own handle until isSignalled reports something to
// do, then take the dispatcher lock and check the queue again, since a wait does not reserve a
// message or a slot. Changes to the messages or the counts are followed by notifyWaitersLocked,
// which lets the other side re-evaluate its wait.
struct Message {
  std::vector<BYTE> data;
  DWORD flags;
};

// Everything but the name is guarded by the dispatcher lock.
struct MsgQueue {
  std::u16string name;
  DWORD flags = 0;
  DWORD maxMessages = 0;  // 0: no limit
  DWORD cbMaxMessage = 0;
  std::deque<Message> messages;
  WORD readers = 0;
  WORD writers = 0;
  // Stays true once a writer has opened, which separates a queue still waiting for its first
  // writer from one whose writers have all left.
  bool hadWriter = false;
  // High-water mark of messages.size(); reads do not lower it.
  DWORD maxQueued = 0;

  // A lone reader on a new queue is not broken and may wait for a writer, whereas a lone writer is
  // broken at once because readers is 0. With MSGQUEUE_ALLOW_BROKEN neither case counts, so
  // messages can be queued before a reader exists.
  [[nodiscard]] bool broken() const {
    return (flags & MSGQUEUE_ALLOW_BROKEN) == 0 && (readers == 0 || (hadWriter && writers == 0));
  }
  [[nodiscard]] bool full() const { return maxMessages != 0 && messages.size() >= maxMessages; }
};

class QueueEnd final : public Waitable {
 public:
  QueueEnd(std::shared_ptr<MsgQueue> queue, bool readEnd) : m_queue(std::move(queue)), m_readEnd(readEnd) {
    auto lock = lockDispatcher();
    if (m_readEnd) {
      ++m_queue->readers;
    } else {
      ++m_queue->writers;
      m_queue->hadWriter = true;
    }
    notifyWaitersLocked();
  }
  std::string_view kind() const override { return "message queue"; }
  // The read end while a message waits (or reads would fail), a write end while there is room.
  bool isSignalled(DWORD) const override {
    // A broken queue counts as signalled so that a blocked call wakes up and fails instead of
    // sleeping until its time-out.
    if (m_readEnd) return !m_queue->messages.empty() || m_queue->broken();
    return !m_queue->full() || m_queue->broken();
  }
  // The count drops when the handle closes rather than in a destructor, because a call in progress
  // may still keep this object alive.
  void onHandleClosed() override {
    auto lock = lockDispatcher();
    if (m_readEnd) {
      --m_queue->readers;
    } else {
      --m_queue->writers;
    }
    // Waiters on the other side learn that the queue broke.
    notifyWaitersLocked();
  }

  [[nodiscard]] const std::shared_ptr<MsgQueue>& queue() const { return m_queue; }
  [[nodiscard]] bool readEnd() const { return m_readEnd; }

 private:
  std::shared_ptr<MsgQueue> m_queue;
  const bool m_readEnd;
};

// Named queues of the process; a queue goes away with its last end.
struct QueueNames {
  // Taken before the dispatcher lock, which the QueueEnd constructor acquires while CreateMsgQueue
  // holds this one. Taking them in the opposite order elsewhere could deadlock.
  std::mutex mutex;
  // Weak references, so the table does not keep a queue alive; expired entries are dropped at the
  // next named create.
  std::vector<std::weak_ptr<MsgQueue>> queues;
};

QueueNames& queueNames() {
  // Deliberately never deleted, so the table stays usable while static objects are destroyed at
  // exit.
  static QueueNames* n = new QueueNames();
  return *n;
}

// Unknown flag bits are refused. MSGQUEUE_NOPRECOMMIT is accepted and reported back by
// GetMsgQueueInfo, but nothing here acts on it.
bool validOptions(const MSGQUEUEOPTIONS* options) {
  return options && options->dwSize == sizeof(MSGQUEUEOPTIONS) &&
         (options->dwFlags & ~(MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN)) == 0 &&
         options->cbMaxMessage > 0;
}

std::shared_ptr<MsgQueue> newQueue(const MSGQUEUEOPTIONS& options, std::u16string name) {
  auto queue = std::make_shared<MsgQueue>();
  queue->name = std::move(name);
  queue->flags = options.dwFlags;
  queue->maxMessages = options.dwMaxMessages;
  queue->cbMaxMessage = options.cbMaxMessage;
  return queue;
}

HANDLE openEnd(std::shared_ptr<MsgQueue> queue, bool readEnd) {
  HANDLE handle = insertHandle(std::make_shared<QueueEnd>(std::move(queue), readEnd));
  return handle;
}

// Remaining platform milliseconds of a time-out begun at start.
DWORD remaining(DWORD timeout, uint64_t start) {
  if (timeout == INFINITE) return INFINITE;
  const uint64_t spent = clockNowMs() - start;
  // With a time-out of 500 begun at 1000, a retry at 1200 gets 300 and one at 1600 gets 0. The
  // comparison comes first because the unsigned subtraction would otherwise wrap.
  return spent >= timeout ? 0 : static_cast<DWORD>(timeout - spent);
}

}  // namespace

}  // namespace platform

using namespace platform;

HANDLE CreateMsgQueue(LPCWSTR lpszName, LPMSGQUEUEOPTIONS lpOptions) {
  if (!validOptions(lpOptions)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool readEnd = lpOptions->bReadAccess != FALSE;
  // An unnamed queue is not entered in the table, so its other end has to come from OpenMsgQueue
  // on this handle.
  if (!lpszName || !*lpszName) return openEnd(newQueue(*lpOptions, {}), readEnd);

  const std::u16string name(lpszName);
  std::shared_ptr<MsgQueue> queue;
  bool existed = false;
  {
    QueueNames& names = queueNames();
    std::lock_guard lock(names.mutex);
    std::erase_if(names.queues, [](const auto& w) { return w.expired(); });
    for (const auto& weak : names.queues) {
      auto q = weak.lock();
      // Names match exactly, including case. An existing queue keeps the limits and flags of its
      // creator; from the new options just bReadAccess takes effect.
      if (q && q->name == name) {
        queue = std::move(q);
        existed = true;
        break;
      }
    }
    if (!queue) {
      queue = newQueue(*lpOptions, name);
      names.queues.push_back(queue);
    }
    // The end is opened while the name table is locked, so the queue cannot vanish in between.
    HANDLE handle = openEnd(queue, readEnd);
    if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return handle;
  }
}

HANDLE OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions) {
  // Handles of other processes are not supported. Of the options, this call uses dwSize and
  // bReadAccess; limits and flags stay those of the queue.
  if (hSrcProc != GetCurrentProcess() || !lpOptions || lpOptions->dwSize != sizeof(MSGQUEUEOPTIONS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto end = lookupHandleAs<QueueEnd>(hMsgQ);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return openEnd(end->queue(), lpOptions->bReadAccess != FALSE);
}

BOOL ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                  DWORD dwTimeout, DWORD* pdwFlags) {
  auto end = lookupHandleAs<QueueEnd>(hMsgQ);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!end->readEnd()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((!lpBuffer && cbBufferSize > 0) || !lpNumberOfBytesRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Taken once before the loop so that repeated waits share a single time-out instead of
  // restarting it.
  const uint64_t start = clockNowMs();
  for (;;) {
    const DWORD wait = WaitForSingleObject(hMsgQ, remaining(dwTimeout, start));
    if (wait == WAIT_TIMEOUT) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    if (wait != WAIT_OBJECT_0) return FALSE;  // the handle was closed meanwhile
    auto lock = lockDispatcher();
    MsgQueue& q = *end->queue();
    // Messages are looked at before broken(), so what was queued before the last writer left can
    // still be read.
    if (q.messages.empty()) {
      if (q.broken()) {
        SetLastError(ERROR_PIPE_NOT_CONNECTED);
        return FALSE;
      }
      continue;  // another reader was quicker
    }
    Message& m = q.messages.front();
    *lpNumberOfBytesRead = static_cast<DWORD>(m.data.size());
    // The message stays at the front and its size has already been reported: a 40-byte message
    // read into 16 bytes fails with 40 in *lpNumberOfBytesRead, and the caller can retry with a
    // larger buffer.
    if (m.data.size() > cbBufferSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // An empty message is valid and may come with a null buffer, so the copy is skipped for it.
    if (!m.data.empty()) std::copy(m.data.begin(), m.data.end(), static_cast<BYTE*>(lpBuffer));
    if (pdwFlags) *pdwFlags = m.flags;
    q.messages.pop_front();
    notifyWaitersLocked();  // writers waiting for room
    return TRUE;
  }
}

BOOL WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags) {
  auto end = lookupHandleAs<QueueEnd>(hMsgQ);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (end->readEnd()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((!lpBuffer && cbDataSize > 0) || (dwFlags & ~MSGQUEUE_MSGALERT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Readable without the dispatcher lock because cbMaxMessage does not change after newQueue.
  if (cbDataSize > end->queue()->cbMaxMessage) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto* bytes = static_cast<const BYTE*>(lpBuffer);
  // Copied before any waiting, which keeps the allocation and the copy outside the dispatcher
  // lock.
  Message message{.data = std::vector<BYTE>(bytes, bytes + cbDataSize), .flags = dwFlags};
  const uint64_t start = clockNowMs();
  for (;;) {
    const DWORD wait = WaitForSingleObject(hMsgQ, remaining(dwTimeout, start));
    if (wait == WAIT_TIMEOUT) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    if (wait != WAIT_OBJECT_0) return FALSE;
    auto lock = lockDispatcher();
    MsgQueue& q = *end->queue();
    // Unlike a read, a write fails on a broken queue even when there is room.
    if (q.broken()) {
      SetLastError(ERROR_PIPE_NOT_CONNECTED);
      return FALSE;
    }
    if (q.full()) continue;  // another writer took the room
    // Moved from just here, after the last check, so the retries above still hold the whole
    // message.
    q.messages.push_back(std::move(message));
    q.maxQueued = std::max(q.maxQueued, static_cast<DWORD>(q.messages.size()));
    notifyWaitersLocked();
    return TRUE;
  }
}

BOOL GetMsgQueueInfo(HANDLE hMsgQ, LPMSGQUEUEINFO lpInfo) {
  auto end = lookupHandleAs<QueueEnd>(hMsgQ);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpInfo || lpInfo->dwSize != sizeof(MSGQUEUEINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = lockDispatcher();
  const MsgQueue& q = *end->queue();
  lpInfo->dwFlags = q.flags;
  lpInfo->dwMaxMessages = q.maxMessages;
  lpInfo->cbMaxMessage = q.cbMaxMessage;
  lpInfo->dwCurrentMessages = static_cast<DWORD>(q.messages.size());
  lpInfo->dwMaxQueueMessages = q.maxQueued;
  lpInfo->wNumReaders = q.readers;
  lpInfo->wNumWriters = q.writers;
  return TRUE;
}

BOOL CloseMsgQueue(HANDLE hMsgQ) {
  // The type check comes first so that a handle of another kind is refused rather than closed.
  if (!lookupHandleAs<QueueEnd>(hMsgQ) || !removeHandle(hMsgQ)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
