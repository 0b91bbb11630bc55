// The hardware-resource arbiter of the simulated device: the camera is free, held by one program's
// window, or claimed by a program of higher priority, which device control stands in for.
#include "platform/linux/dummy/resource_arbiter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/resource_arbiter.h"
#include "platform/winuser.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/control.h"

namespace platform {
namespace {

// No value under this key means that nobody has claimed. The three holder keys describe one holder
// and are set and cleared together.
constexpr const char* kClaimKey = "claim";
constexpr const char* kHolderClassKey = "holder-class";
constexpr const char* kHolderTitleKey = "holder-title";
constexpr const char* kHolderPidKey = "holder-pid";
constexpr const char* kDefaultClaimant = "higher-priority-program";
constexpr const char* kHelp =
    "arbiter [claim [NAME]|release]: shows the camera arbiter, or lets a program of higher priority claim or "
    "release the camera";

DeviceSettings& store() {
  static DeviceSettings settings("arbiter");
  return settings;
}

// Serialises the read-modify-write steps of all processes of the device (the settings file itself
// only guards one process).
class DeviceLock {
 public:
  // Waits until the current owner lets go. flock belongs to the open file, so a second DeviceLock
  // in the same process waits as well: one must not be created while another is alive in the same
  // thread.
  DeviceLock() {
    const std::string path = (deviceRunFolder() / "arbiter.lock").string();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
      ::close(m_fd);
      // Marks the lock as not held, so the destructor does not close the descriptor again.
      m_fd = -1;
    }
  }
  ~DeviceLock() {
    if (m_fd >= 0) {
      ::flock(m_fd, LOCK_UN);
      ::close(m_fd);
    }
  }
  // A copy would unlock and close the same descriptor twice.
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  int m_fd = -1;
};

// A missing, non-numeric or out-of-range value becomes 0, which processAlive counts as gone.
int parsePid(const std::optional<std::string>& text) {
  int pid = 0;
  if (!text) return 0;
  const auto r = std::from_chars(text->data(), text->data() + text->size(), pid);
  return r.ec == std::errc() ? pid : 0;
}

bool processAlive(int pid) {
  // Signal 0 tests for existence without sending anything, and EPERM means the process exists
  // under another user. Zero and negative numbers are excluded because kill takes them as process
  // groups.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void clearHolder() {
  (void)store().clear(kHolderClassKey);
  (void)store().clear(kHolderTitleKey);
  (void)store().clear(kHolderPidKey);
}

// The state with a holder whose process has gone dropped. Called under the device lock.
ArbiterState readState() {
  ArbiterState state;
  state.claimedBy = store().get(kClaimKey);
  state.holderClass = store().get(kHolderClassKey);
  state.holderTitle = store().get(kHolderTitleKey);
  state.holderPid = parsePid(store().get(kHolderPidKey));
  // Reading can therefore write to the store. A claim is not tied to a process and stays until it
  // is released.
  if (state.holderClass && !processAlive(state.holderPid)) {
    clearHolder();
    state.holderClass.reset();
    state.holderTitle.reset();
    state.holderPid = 0;
  }
  return state;
}

// With both parties present the text reads like: claimed by NAME, held by CLASS "TITLE" (pid 42).
std::string describe(const ArbiterState& s) {
  std::string text;
  if (s.claimedBy) text = "claimed by " + *s.claimedBy;
  if (s.holderClass) {
    if (!text.empty()) text += ", ";
    text += "held by " + *s.holderClass + " \"" + s.holderTitle.value_or("") + "\" (pid " +
            std::to_string(s.holderPid) + ")";
  }
  return text.empty() ? "free" : text;
}

// Tells the holder to give the camera up: the notify message to its window.
std::string notifyHolder(const ArbiterState& s) {
  if (!s.holderClass) return "";
  const std::u16string cls = toUtf16(*s.holderClass);
  const std::u16string title = toUtf16(s.holderTitle.value_or(""));
  const HWND hwnd = FindWindowW(cls.c_str(), title.c_str());
  // The message is posted, so the command does not wait for the holder to act on it.
  if (!hwnd || !PostMessageW(hwnd, kArbiterNotifyMessage, 0, 0)) {
    return "; the holder's window " + *s.holderClass + " cannot be reached";
  }
  return "; holder " + *s.holderClass + " told to release";
}

ControlResult arbiterCommand(const std::vector<std::string>& args) {
  // args[0] is the command's own name, so a single element means no subcommand was given.
  if (args.size() <= 1) {
    const DeviceLock lock;
    return ControlResult{kControlOk, describe(readState())};
  }
  if (args[1] == "claim" && args.size() <= 3) {
    const std::string name = args.size() == 3 ? args[2] : kDefaultClaimant;
    // The name is stored as a one-line setting, so an empty one or one with a line break is
    // refused before the state is touched.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) {
      return ControlResult{kControlUsage, std::string("usage: ") + kHelp};
    }
    ArbiterState state;
    {
      // This scope ends before notifyHolder runs, so other processes can use the arbiter while the
      // window is looked up.
      const DeviceLock lock;
      // Written before the holder is read, so a program that asks for the camera from here on is
      // refused. The holder stays recorded until it finishes its release or its process ends.
      if (!store().set(kClaimKey, name))
        return ControlResult{kControlFailed, "the arbiter state cannot be written"};
      state = readState();
    }
    NKDbgPrintfW(u"[Arbiter] camera claimed by %hs", name.c_str());
    return ControlResult{kControlOk, "claimed by " + name + notifyHolder(state)};
  }
  // Removes the claim alone; a holder that has not let go still shows, as in "released; held by
  // ...".
  if (args[1] == "release" && args.size() == 2) {
    const DeviceLock lock;
    if (!store().clear(kClaimKey))
      return ControlResult{kControlFailed, "the arbiter state cannot be written"};
    NKDbgPrintfW(u"[Arbiter] camera claim released");
    return ControlResult{kControlOk, "released; " + describe(readState())};
  }
  return ControlResult{kControlUsage, std::string("usage: ") + kHelp};
}

template <typename Fn>
FARPROC proc(Fn fn) {
  // The export table stores one pointer type for functions of different signatures.
  return reinterpret_cast<FARPROC>(fn);
}

const BuiltinExport kArbiterExports[] = {
    {.name = "gCMIsHigherPriorityAPExist", .ordinal = 0, .proc = proc(gCMIsHigherPriorityAPExist)},
    {.name = "gCMGetNotifyMessage", .ordinal = 0, .proc = proc(gCMGetNotifyMessage)},
    {.name = "gCMFinishRelease", .ordinal = 0, .proc = proc(gCMFinishRelease)},
};

}  // namespace

void startResourceArbiter() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerBuiltinModule("arbiter", kArbiterExports);
    (void)registerControlCommand("arbiter", kHelp, arbiterCommand);
  });
}

ArbiterState arbiterState() {
  // Takes the device lock itself, so callers must not already hold one.
  const DeviceLock lock;
  return readState();
}

}  // namespace platform

using namespace platform;

int gCMIsHigherPriorityAPExist(LPCWSTR pszClassName, LPCWSTR pszWindowTitle, DWORD dwResource) {
  if (pszClassName == nullptr || *pszClassName == 0) {
    NKDbgPrintfW(u"[Arbiter] gCMIsHigherPriorityAPExist: no window class");
    return CONCURRENCE_CONFLICT;
  }
  // Other resources are reported free without reading or recording any state.
  if (dwResource != CONCURRENCE_RESOURCE_CAMERA) {
    NKDbgPrintfW(u"[Arbiter] gCMIsHigherPriorityAPExist: resource %lu is not arbitrated", dwResource);
    return CONCURRENCE_FREE;
  }
  const std::string cls = toUtf8(pszClassName);
  const std::string title = pszWindowTitle ? toUtf8(pszWindowTitle) : std::string();
  const DeviceLock lock;
  const ArbiterState state = readState();
  // The refusal comes before the writes below, so a refused program does not become the holder.
  if (state.claimedBy) {
    NKDbgPrintfW(u"[Arbiter] camera refused to %hs: claimed by %hs", cls.c_str(), state.claimedBy->c_str());
    return CONCURRENCE_CONFLICT;
  }
  // Only one line of text fits a setting; a title that does not is kept as far as it goes.
  std::string storedTitle = title.substr(0, title.find_first_of("\r\n"));
  if (storedTitle.size() > DeviceSettings::kMaxSettingValue)
    storedTitle.resize(DeviceSettings::kMaxSettingValue);
  // Replaces an earlier holder: the last program granted the camera is the one a later claim
  // notifies. The pid lets readState drop the entry once this process ends.
  if (!store().set(kHolderClassKey, cls) || !store().set(kHolderTitleKey, storedTitle) ||
      !store().set(kHolderPidKey, std::to_string(::getpid()))) {
    NKDbgPrintfW(u"[Arbiter] the arbiter state cannot be written");
  }
  return CONCURRENCE_FREE;
}

UINT gCMGetNotifyMessage() {
  return kArbiterNotifyMessage;
}

int gCMFinishRelease() {
  const DeviceLock lock;
  const ArbiterState state = readState();
  // A process can give up just its own hold; for others the stored holder stays and the answer is
  // the same.
  if (state.holderClass && state.holderPid == ::getpid()) clearHolder();
  return 1;
}
