// The window system of one process: classes, windows, per-thread message queues, timers, and the
// delivery of messages between threads and (through ipc) processes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/winuser.h"
#include "platform/linux/window/window_table.h"

namespace platform::win {

struct WindowClass {
  std::u16string name;
  std::u16string menuName;
  WNDCLASSW wc{};  // lpszClassName and lpszMenuName point into the strings above
  ATOM atom = 0;
  int windowCount = 0;
};

// The result of a message sent to another thread or process.
struct ReplySlot {
  bool done = false;
  LRESULT result = 0;
};

// A message sent to a thread, waiting to be processed inside its message functions.
struct SentMessage {
  DWORD hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<ReplySlot> reply;  // null: nobody waits (SendNotifyMessageW, activation)
  // WM_COPYDATA from another process: the copied bytes and the record lParam then points to. For
  // another marshalled message the bytes are the rebuilt record and lParam points at them.
  bool hasCopyData = false;
  std::vector<uint8_t> copyBytes;
  COPYDATASTRUCT copyData{};
  DWORD senderPid = 0;  // the sending process when it is another one (its peer credentials), else 0
};

struct Timer {
  DWORD hwnd = 0;  // 0: a thread timer
  UINT_PTR id = 0;
  UINT period = 0;
  uint64_t due = 0;  // platform-clock milliseconds
  TIMERPROC proc = nullptr;
};

// One per thread that owns windows or calls a message function. Guarded by WindowSystem::mutex.
struct ThreadQueue {
  DWORD threadId = 0;
  bool alive = true;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uint64_t timerGeneration = 0;  // counts timer changes, so a waiting thread takes a new deadline
  std::set<DWORD> windows;       // ids of the windows the thread owns, creation order
  DWORD newBits = 0;             // QS_* kinds queued since the thread last looked (GetQueueStatus)
  int inSendDepth = 0;           // > 0 while running a message sent from elsewhere
  DWORD senderPid = 0;           // owner thread only: the other process whose sent message runs now
  DWORD active = 0;
  DWORD focus = 0;
  DWORD capture = 0;
  // Idle reporting for device control: set while the thread waits in GetMessageW (or a modal
  // loop) with nothing to do; idleConditionsMet is what the registered conditions said on entry.
  bool idleWaiting = false;
  bool idleConditionsMet = false;
  bool idleRecheck = false;
};

struct Window {
  DWORD id = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD parent = 0;
  DWORD owner = 0;  // the owner of a top-level window created with a parent but not WS_CHILD
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;  // a child's control id
  std::u16string title;
  RECT rect{};  // screen (top-level) or parent client coordinates (child)
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;  // cbWndExtra bytes
  std::shared_ptr<ThreadQueue> queue;
  bool hasUpdate = false;
  bool erase = false;
  RECT update{};  // client coordinates
  bool creating = true;
  bool destroying = false;
  std::vector<DWORD> children;
};

// Which messages a retrieval takes.
struct MessageFilter {
  DWORD hwnd = 0;           // 0: any window; else that window and its descendants
  bool threadOnly = false;  // hWnd (HWND)-1: only messages posted to the thread
  UINT min = 0;
  UINT max = 0;
};

// Result of a message delivered from another process.
struct RemoteResult {
  DWORD status = NO_ERROR;
  LRESULT result = 0;
};

class WindowSystem {
 public:
  static WindowSystem& get();

  // Guards every member below and every ThreadQueue and Window. Never held while calling a window
  // procedure, a TIMERPROC, a kernel wait or notifyWaiters().
  std::mutex mutex;
  std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
  std::unordered_map<DWORD, std::shared_ptr<Window>> windows;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::vector<DWORD> topLevel;  // z-order of this process's top-level windows, top first
  ATOM nextAtom = 0xC000;
  int idleQueries = 0;
  std::vector<std::function<bool()>> idleConditions;
  struct HotKey {
    DWORD hwnd = 0;      // 0: posted to the thread
    DWORD threadId = 0;  // the thread of a thread hot key
    int id = 0;
    UINT modifiers = 0;
    UINT vk = 0;
  };
  std::vector<HotKey> hotKeys;
  uint32_t publishedGeneration = 0;

  // The calling thread's queue, created on first use.
  std::shared_ptr<ThreadQueue> currentQueue();
  // Locked lookups; null when not a live window of this process.
  [[nodiscard]] std::shared_ptr<Window> findLocked(DWORD id) const;
  [[nodiscard]] std::shared_ptr<Window> find(DWORD id);
  [[nodiscard]] bool isDescendantLocked(DWORD id, DWORD ancestor) const;
  [[nodiscard]] DWORD topLevelOfLocked(DWORD id) const;
  [[nodiscard]] bool visibleChainLocked(const Window& w) const;

  // Calls the procedure of a window of the calling thread (0 when the window is gone), keeping the
  // activation bookkeeping of WM_ACTIVATE.
  LRESULT callWindow(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Runs the messages sent to the calling thread; true when it ran at least one.
  bool processSentMessages(ThreadQueue& q);
  // Takes the next message for the filter (locked): posted, WM_QUIT, WM_PAINT, WM_TIMER.
  bool retrieveLocked(ThreadQueue& q, const MessageFilter& filter, bool remove, MSG* out);
  // Whether retrieveLocked would find a message, or a sent message waits (locked).
  [[nodiscard]] bool readyLocked(ThreadQueue& q, const MessageFilter& filter);
  // Platform-clock milliseconds until the next timer of the filter is due (INFINITE: none).
  [[nodiscard]] DWORD nextTimerLocked(const ThreadQueue& q, const MessageFilter& filter) const;
  // Waits until a message for the filter is ready, a sent message arrives, extra holds or the
  // time-out passes. idle marks the wait as the thread's idle point for device control.
  void waitForInput(ThreadQueue& q, const MessageFilter& filter, bool idle, DWORD timeoutMs,
                    const std::function<bool()>& extra = {});
  // Waits until done() holds (checked without the window lock held) or the time-out passes,
  // running messages sent to the calling thread meanwhile. Returns done().
  bool waitProcessingSent(const std::function<bool()>& done, DWORD timeoutMs);

  // Posting and sending to a window or thread of this process. Return false when the target is
  // gone (the caller sets the error).
  bool postLocal(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool postToQueue(const std::shared_ptr<ThreadQueue>& q, DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Sends to a window of this process (any thread); nullopt on time-out or when the window or
  // its thread went away.
  std::optional<LRESULT> sendLocal(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs);
  // Queues a sent message without waiting; runs it at once on the owner thread.
  bool notifyLocal(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // A message from another process (ipc server threads).
  RemoteResult deliverRemote(uint32_t kind, DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                             std::shared_ptr<SentMessage> copy, DWORD timeoutMs, DWORD senderPid);

  // Any window of the device: post, send, notify. Set the last error on failure.
  bool postAnywhere(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> sendAnywhere(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs);
  bool notifyAnywhere(DWORD hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // The device foreground changed from oldId to newId: WM_ACTIVATE to both.
  void activationChanged(DWORD oldId, DWORD newId);
  // When hwnd holds the foreground, passes it on (to a visible enabled top-level window of this
  // process, else the shell).
  void passForegroundFrom(DWORD hwnd);
  // Publishes the window's record to the device table.
  void publishLocked(const Window& w);
  [[nodiscard]] WindowRecord recordLocked(const Window& w) const;
  // Removes a window and its descendants without calling them (destroy and thread end).
  void eraseLocked(DWORD id, std::vector<std::shared_ptr<SentMessage>>& orphans);
  // After setDeviceFolder(): publishes this process's windows to the new device and restarts ipc.
  void followDeviceSwitch();

  // Whether a timer of the calling thread has that procedure (a WM_TIMER's lParam is only called
  // then, so a forged message cannot make DispatchMessageW jump anywhere).
  [[nodiscard]] bool timerProcValid(DWORD hwnd, UINT_PTR id, TIMERPROC proc);

  // Called when a thread with a queue ends: its windows, timers and pending sends go.
  void threadEnded(const std::shared_ptr<ThreadQueue>& q);

  // Idle state for device control (see control.h).
  [[nodiscard]] bool idleLocked(std::string* reason);
};

// QS_* kind of a posted message.
[[nodiscard]] DWORD queueBitOf(UINT msg);
[[nodiscard]] uint64_t nowMs();

}  // namespace platform::win
