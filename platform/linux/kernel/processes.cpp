// Process snapshots: the host processes of this user, as the device's process list.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/kernel/utf.h"

namespace platform {

namespace {

// Captures a list of the user's processes from /proc once and then hands it out entry by entry.
// CreateToolhelp32Snapshot fills and sorts the list before it publishes the handle, and the First
// and Next calls both go through nextProcess, which copies the entry at the cursor and advances
// it. The cursor belongs to the snapshot, so callers using the same handle share one position.
// Processes that start or end later do not change the list.
class SnapshotObject final : public KernelObject {
 public:
  std::string_view kind() const override { return "process snapshot"; }
  std::vector<PROCESSENTRY32W> processes;
  size_t next = 0;
};

// The executable's base name: the target of /proc/<pid>/exe, else the command name.
std::string exeName(const std::string& pid) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + pid + "/exe", ec);
  // The link cannot be read for some processes, for example those whose details the kernel
  // withholds; the comm file then supplies a name, which Linux truncates to 15 characters.
  if (!ec && !exe.empty()) {
    std::string name = exe.filename().string();
    // A replaced executable shows as "name (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
    return name;
  }
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Returns false when the file is missing or too short, which happens if the process ends between
// the directory listing and this read.
bool readStat(const std::string& pid, DWORD& parent, DWORD& threads) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields follow the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  // For "42 (a b) S 7 ..." the text after the last ')' and one space starts at "S 7", so the state
  // and the parent 7 are read first.
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long ppid = 0;
  fields >> state >> ppid;
  // State and parent are fields 3 and 4 of the stat line; skipping the 15 fields 5 to 19 leaves
  // the stream at field 20, the thread count.
  for (int i = 0; i < 15; ++i) {
    std::string skip;
    fields >> skip;
  }
  long count = 0;
  fields >> count;
  parent = static_cast<DWORD>(ppid);
  threads = static_cast<DWORD>(count);
  // The stream has failed if any field was absent, so this one test covers all the reads above.
  return static_cast<bool>(fields);
}

BOOL nextProcess(HANDLE hSnapshot, LPPROCESSENTRY32W lppe, bool first) {
  auto snapshot = lookupHandleAs<SnapshotObject>(hSnapshot);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Rewinding makes the First call repeatable on the same snapshot.
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->processes.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lppe = snapshot->processes[snapshot->next++];
  return TRUE;
}

}  // namespace

}  // namespace platform

using namespace platform;

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
  if (!(dwFlags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<SnapshotObject>();
  DIR* proc = opendir("/proc");
  if (!proc) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const uid_t self = getuid();
  while (dirent* e = readdir(proc)) {
    const std::string pid = e->d_name;
    // Process folders have purely numeric names; this leaves out entries such as "self" and
    // "meminfo".
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    struct stat st {};
    // The owner of the /proc folder identifies the user of the process. A failed stat also skips
    // an entry that has vanished since readdir.
    if (stat(("/proc/" + pid).c_str(), &st) != 0 || st.st_uid != self) continue;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(PROCESSENTRY32W);
    entry.th32ProcessID = static_cast<DWORD>(std::strtoul(pid.c_str(), nullptr, 10));
    entry.cntUsage = 1;
    if (!readStat(pid, entry.th32ParentProcessID, entry.cntThreads)) continue;  // it just ended
    entry.pcPriClassBase = THREAD_PRIORITY_NORMAL;
    // Cut to MAX_PATH - 1 units so that the terminator written below still fits in szExeFile.
    const std::u16string name = toUtf16(exeName(pid)).substr(0, MAX_PATH - 1);
    std::copy(name.begin(), name.end(), entry.szExeFile);
    entry.szExeFile[name.size()] = 0;
    snapshot->processes.push_back(entry);
  }
  closedir(proc);
  // readdir promises no order; sorting by number gives callers a stable one, with 9 before 10.
  std::sort(snapshot->processes.begin(), snapshot->processes.end(),
            [](const auto& a, const auto& b) { return a.th32ProcessID < b.th32ProcessID; });
  HANDLE handle = insertHandle(std::move(snapshot));
  // Failure is reported as INVALID_HANDLE_VALUE like the earlier exits, not as the null that
  // insertHandle gives.
  return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return nextProcess(hSnapshot, lppe, true);
}
BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return nextProcess(hSnapshot, lppe, false);
}

BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot) {
  if (!lookupHandleAs<SnapshotObject>(hSnapshot) || !removeHandle(hSnapshot)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
