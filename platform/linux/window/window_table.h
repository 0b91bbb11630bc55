// The device-wide window table: every window of every process of the device, in the run folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windef.h"

namespace platform::win {

// The device shell's Today window, the "other program" that holds the foreground when no program
// window does. It has no process (pid 0): messages to it are accepted and dropped.
inline constexpr DWORD kShellWindowId = 0x00010004;
inline constexpr std::u16string_view kShellClass = u"DesktopExplorerWindow";
inline constexpr std::u16string_view kShellTitle = u"Desktop";

struct WindowRecord {
  DWORD id = 0;
  int32_t pid = 0;         // 0: the device shell
  uint64_t startTime = 0;  // the owner's start time (/proc), so a reused pid is not taken for it
  DWORD threadId = 0;      // the owner thread's platform id
  DWORD parent = 0;        // 0 for a top-level window
  DWORD style = 0;         // WS_VISIBLE and WS_DISABLED as the owner keeps them
  RECT rect{};             // window rectangle (screen, or parent client coordinates)
  std::u16string className;
  std::u16string title;

  [[nodiscard]] bool visible() const;
  [[nodiscard]] bool enabled() const;
  [[nodiscard]] bool topLevel() const { return parent == 0; }
};

struct WindowTableSnapshot {
  std::vector<WindowRecord> windows;  // creation order; the shell window first
  DWORD foreground = kShellWindowId;
};

// Every function takes the table's lock file (flock) for the length of the call, so processes and
// threads see each change whole. Windows of processes that ended are dropped on the next access.
// Failures to reach the run folder are traced and reported as 0 / false / empty.
namespace window_table {

// Adds a window of this process and gives it a device-wide id (0 on failure).
[[nodiscard]] DWORD insert(WindowRecord record);
// Adds a window of this process under the id it already has (after a device switch).
bool insertWithId(const WindowRecord& record);
// Replaces the record with the same id.
bool update(const WindowRecord& record);
// Removes the window; the shell takes the foreground when the window had it.
void remove(DWORD id);
// Removes every window of the process (at exit: nothing when the device folder is gone).
void removeProcess(int32_t pid);
// Stores the table without the windows of processes that no longer run (a process killed without
// its exit path leaves them behind). False, with the errno, when the table cannot be read or
// written.
[[nodiscard]] bool dropEndedProcesses(int* error);
[[nodiscard]] std::optional<WindowRecord> find(DWORD id);
[[nodiscard]] WindowTableSnapshot snapshot();
// Makes id the foreground window; returns the previous one (0 when id is not in the table).
[[nodiscard]] DWORD setForeground(DWORD id);
[[nodiscard]] DWORD foreground();
// Moves the foreground from one window to another only while from still holds it.
[[nodiscard]] bool passForeground(DWORD from, DWORD to);
// Waits until a top-level window of the class exists on the device (platform-clock milliseconds).
[[nodiscard]] bool waitForClass(std::u16string_view className, DWORD timeoutMs);

// This process's id and start time as the table records them.
[[nodiscard]] int32_t selfPid();
[[nodiscard]] uint64_t selfStartTime();
// Whether the process with that id and start time still runs (a zombie does not: it has ended and
// only waits for its parent to collect it).
[[nodiscard]] bool processAlive(int32_t pid, uint64_t startTime);

// The table's text form (exposed for tests of the parser).
[[nodiscard]] std::string encode(const WindowTableSnapshot& table, DWORD nextId);
[[nodiscard]] WindowTableSnapshot decode(std::string_view text, DWORD* nextId);

}  // namespace window_table
}  // namespace platform::win
