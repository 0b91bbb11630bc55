// Device-control commands for the device's power and its other state changes: suspend and resume,
// battery and AC line, clamshell, sliding keyboard, setting changes, the Start menu and the
// storage's write fault.
#include <charconv>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/dummy/device_state.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/window/control.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace platform {
namespace {

// Messages the device's clamshell driver sends to the camera's main window.
constexpr UINT kClamshellOpenMessage = 1330;
constexpr UINT kClamshellCloseMessage = 1331;
constexpr const char16_t* kCameraWindowClass = u"ZOCSP20_Main";
constexpr const char16_t* kStartMenuClass = u"MNU";
constexpr const char16_t* kRotationKey = u"System\\GDI\\ROTATION";
constexpr const char16_t* kSlideKeyValue = u"SlideKey";
// How long the keyboard command lets the registry notification reach the program before the
// display turns (platform clock).
constexpr DWORD kSlideKeyNotifyMs = 2000;
constexpr DWORD kSlideKeyIdleMs = 2000;

ControlResult ok(std::string text) {
  return ControlResult{kControlOk, std::move(text)};
}
ControlResult failed(std::string text) {
  return ControlResult{kControlFailed, std::move(text)};
}
ControlResult usage(std::string text) {
  return ControlResult{kControlUsage, std::move(text)};
}

// Decimal, or hexadecimal with 0x.
bool parseNumber(const std::string& text, unsigned long long* value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  if (first == last) return false;
  auto [ptr, ec] = std::from_chars(first, last, *value, base);
  return ec == std::errc() && ptr == last;
}

std::string delivered(int queues) {
  return "delivered to " + std::to_string(queues) + (queues == 1 ? " queue" : " queues");
}

std::string powerStateText() {
  const PowerSnapshot s = powerSnapshot();
  std::string text;
  text += std::string("system ") + (s.suspended ? "suspend" : "on") + "\n";
  text += std::string("ac ") + (s.acOnline ? "on" : "off") + "\n";
  text += "battery " + std::to_string(s.batteryPercent) + "\n";
  text += std::string("charging ") + (s.charging ? "yes" : "no") + "\n";
  text += std::string("backlight BKL1: ") + (s.backlightHeld ? "held" : "released") + "\n";
  text += "requirements";
  if (s.requirements.empty()) text += " none";
  for (const auto& r : s.requirements) text += " " + r;
  text += "\nnotifications " + std::to_string(s.notificationCount) + "\n";
  text += "idle-resets " + std::to_string(s.idleResets);
  return text;
}

ControlResult powerCommand(const std::vector<std::string>& args) {
  const std::string what = args.size() > 1 ? args[1] : "state";
  if (what == "state" && args.size() <= 2) return ok(powerStateText());
  if (what == "suspend" && args.size() == 2) return ok(delivered(simulateSuspend()));
  if (what == "resume" && args.size() == 2) return ok(delivered(simulateResume()));
  if (what == "battery" && args.size() == 3) {
    unsigned long long percent = 0;
    int queues = 0;
    if (!parseNumber(args[2], &percent) || percent > 100 ||
        !simulateBattery(static_cast<int>(percent), &queues)) {
      return usage("power battery: PERCENT must be 0..100, not \"" + args[2] + "\"");
    }
    return ok(delivered(queues));
  }
  if (what == "ac" && args.size() == 3 && (args[2] == "on" || args[2] == "off")) {
    return ok(delivered(simulateAcLine(args[2] == "on")));
  }
  return usage("usage: power [state] | power suspend|resume | power battery PERCENT | power ac on|off");
}

ControlResult clamshellCommand(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[1] != "open" && args[1] != "close"))
    return usage("usage: clamshell open|close");
  HWND camera = FindWindowW(kCameraWindowClass, nullptr);
  if (!camera) return failed("no window of class \"ZOCSP20_Main\"");
  const UINT msg = args[1] == "open" ? kClamshellOpenMessage : kClamshellCloseMessage;
  NKDbgPrintfW(u"[Device] clamshell %s", msg == kClamshellOpenMessage ? u"open" : u"close");
  if (!PostMessageW(camera, msg, 0, 0))
    return failed("PostMessageW failed: " + std::to_string(GetLastError()));
  return ok("");
}

// Signals the keyboard command that the registry has delivered the SlideKey change. Keyboard
// commands run one at a time, so one event serves them all.
std::mutex& keyboardMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
HANDLE s_slideKeySeen = nullptr;  // guarded by keyboardMutex()

void onSlideKeyChanged(HREGNOTIFY, DWORD, const BYTE*, const UINT) {
  SetEvent(s_slideKeySeen);
}

ControlResult keyboardCommand(const std::vector<std::string>& args) {
  const bool valid = (args.size() == 2 || (args.size() == 3 && args[2] == "turn")) &&
                     (args[1] == "out" || args[1] == "in");
  if (!valid) return usage("usage: keyboard out|in [turn]");
  const bool out = args[1] == "out";
  // The handheld keeps its display portrait when the keyboard slides; the camera turns its own
  // screen. "turn" also turns the display afterwards, as a device whose shell follows the
  // keyboard would.
  const bool turnDisplay = args.size() == 3;
  std::lock_guard lock(keyboardMutex());
  if (!s_slideKeySeen) s_slideKeySeen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!s_slideKeySeen) return failed("CreateEventW failed");

  DWORD current = 0;
  const bool changes = FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kRotationKey, kSlideKeyValue, &current)) ||
                       current != (out ? 1u : 0u);
  HREGNOTIFY watch = nullptr;
  // Rewriting the same value notifies nobody, so there is nothing to wait for then.
  if (changes && FAILED(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kRotationKey, kSlideKeyValue,
                                               onSlideKeyChanged, 0, nullptr, &watch))) {
    watch = nullptr;
  }
  ResetEvent(s_slideKeySeen);
  const HRESULT written = RegistrySetDWORD(HKEY_LOCAL_MACHINE, kRotationKey, kSlideKeyValue, out ? 1 : 0);
  if (watch) {
    if (SUCCEEDED(written) && WaitForSingleObject(s_slideKeySeen, kSlideKeyNotifyMs) != WAIT_OBJECT_0) {
      NKDbgPrintfW(u"[Device] keyboard: the SlideKey notification did not come");
    }
    (void)RegistryCloseNotification(watch);
  }
  if (FAILED(written)) return failed("cannot write HKLM\\System\\GDI\\ROTATION\\SlideKey");
  NKDbgPrintfW(u"[Device] keyboard %s", out ? u"out" : u"in");

  // The program handles the SlideKey message before the rotation's WM_SETTINGCHANGE, as on the
  // device, where the keyboard driver writes the value well before the display turns.
  std::string busy;
  if (changes && !waitUntilIdle(kSlideKeyIdleMs, &busy)) {
    NKDbgPrintfW(u"[Device] keyboard: the program is still busy: %hs", busy.c_str());
  }
  if (!turnDisplay) return ok("");
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = out ? DMDO_90 : DMDO_0;
  // Broadcasts WM_SETTINGCHANGE (WM_WININICHANGE) with SETTINGCHANGE_RESET to the top-level windows.
  const LONG changed = ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr);
  if (changed != DISP_CHANGE_SUCCESSFUL) {
    return failed("ChangeDisplaySettingsEx failed: " + std::to_string(changed));
  }
  return ok("");
}

ControlResult settingChangeCommand(const std::vector<std::string>& args) {
  unsigned long long wParam = 0;
  if (args.size() > 2 || (args.size() == 2 && !parseNumber(args[1], &wParam))) {
    return usage("usage: settingchange [WPARAM]");
  }
  PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, static_cast<WPARAM>(wParam), 0);
  return ok("");
}

// The Start menu: a window of class "MNU" on a thread of its own. It closes on WM_CANCELMODE (the
// camera sends that when the camera key is pressed over it) or on "startmenu close". Messages
// still queued when its thread ends are dropped with the thread's queue.
struct StartMenu {
  std::mutex mutex;
  std::thread thread;     // guarded by mutex
  HWND window = nullptr;  // guarded by mutex; may have closed itself since
};

StartMenu& startMenu() {
  // Never destroyed: a menu still open at exit ends with the process.
  static StartMenu* menu = new StartMenu;
  return *menu;
}

LRESULT startMenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CANCELMODE:
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void runStartMenu(std::promise<HWND> created) {
  pthread_setname_np(pthread_self(), "startmenu");
  WNDCLASSW wc{};
  wc.lpfnWndProc = startMenuProc;
  wc.lpszClassName = kStartMenuClass;
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    created.set_value(nullptr);
    return;
  }
  // The menu does not take the foreground: the program in front learns of it by WM_CANCELMODE.
  HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, kStartMenuClass, u"Start",
                              WS_POPUP | WS_VISIBLE, 0, 26, 160, 240, nullptr, nullptr, nullptr, nullptr);
  created.set_value(hwnd);
  if (!hwnd) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

bool menuOpenLocked(StartMenu& m) {
  return m.window && IsWindow(m.window);
}

void joinMenuThreadLocked(StartMenu& m) {
  if (m.thread.joinable()) m.thread.join();
  m.window = nullptr;
}

std::string windowId(HWND hwnd) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

ControlResult startMenuCommand(const std::vector<std::string>& args) {
  StartMenu& m = startMenu();
  std::lock_guard lock(m.mutex);
  if (args.size() == 1) return ok(menuOpenLocked(m) ? "open " + windowId(m.window) : "closed");
  if (args.size() != 2) return usage("usage: startmenu [open|close]");
  if (args[1] == "open") {
    if (menuOpenLocked(m)) return failed("the start menu is open already");
    joinMenuThreadLocked(m);  // a menu that closed itself
    const HWND foreground = GetForegroundWindow();
    std::promise<HWND> created;
    auto window = created.get_future();
    m.thread = std::thread(runStartMenu, std::move(created));
    m.window = window.get();
    if (!m.window) {
      joinMenuThreadLocked(m);
      return failed("cannot create the start menu window");
    }
    NKDbgPrintfW(u"[Device] start menu open");
    if (foreground) PostMessageW(foreground, WM_CANCELMODE, 0, 0);
    return ok(windowId(m.window));
  }
  if (args[1] == "close") {
    if (!menuOpenLocked(m)) {
      joinMenuThreadLocked(m);
      return failed("the start menu is not open");
    }
    PostMessageW(m.window, WM_CLOSE, 0, 0);
    joinMenuThreadLocked(m);
    NKDbgPrintfW(u"[Device] start menu closed");
    return ok("");
  }
  return usage("usage: startmenu [open|close]");
}

std::string writeFaultText() {
  const WriteFaultState state = writeFaultState();
  if (!state.armed) return "write-stop off";
  return "write-stop " + std::to_string(state.bytes) +
         (state.action == WriteFault::kKill ? " kill" : " fail");
}

// The camera's series fault: a burst or sports session hands out no frame after the first N.
std::string seriesFaultText() {
  const auto stop = cameraSettings().get("series-stop");
  return stop ? "series-stop " + *stop : "series-stop off";
}

std::string faultText() { return writeFaultText() + "\n" + seriesFaultText(); }

ControlResult faultCommand(const std::vector<std::string>& args) {
  constexpr const char* kUsage =
      "usage: fault [state] | fault write-stop BYTES [kill|fail] | fault series-stop FRAMES|off | fault clear";
  const std::string what = args.size() > 1 ? args[1] : "state";
  if (what == "state" && args.size() <= 2) return ok(faultText());
  if (what == "clear" && args.size() == 2) {
    clearWriteFault();
    (void)cameraSettings().clear("series-stop");
    return ok(faultText());
  }
  if (what == "series-stop" && args.size() == 3) {
    unsigned long long frames = 0;
    const bool bOff = args[2] == "off";
    if (!bOff && !parseNumber(args[2], &frames)) return usage(kUsage);
    const bool bDone = bOff ? cameraSettings().clear("series-stop")
                            : cameraSettings().set("series-stop", std::to_string(frames));
    if (!bDone) return failed("the camera's settings cannot be written");
    NKDbgPrintfW(u"[Device] fault %hs", seriesFaultText().c_str());
    return ok(seriesFaultText());
  }
  if (what == "write-stop" && (args.size() == 3 || args.size() == 4)) {
    unsigned long long bytes = 0;
    if (!parseNumber(args[2], &bytes)) return usage(kUsage);
    const std::string action = args.size() == 4 ? args[3] : "kill";
    if (action != "kill" && action != "fail") return usage(kUsage);
    armWriteFault(bytes, action == "kill" ? WriteFault::kKill : WriteFault::kFail);
    NKDbgPrintfW(u"[Device] fault %hs", writeFaultText().c_str());
    return ok(writeFaultText());
  }
  return usage(kUsage);
}

}  // namespace

void registerDeviceStateCommands() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerControlCommand(
        "power",
        "power [state] | power suspend|resume | power battery PERCENT | power ac on|off: the "
        "device's power state and its notifications",
        powerCommand);
    registerControlCommand("clamshell", "clamshell open|close: opens or closes the clamshell",
                           clamshellCommand);
    registerControlCommand("keyboard", "keyboard out|in [turn]: slides the keyboard out or in (turn: the display turns too)",
                           keyboardCommand);
    registerControlCommand("settingchange", "settingchange [WPARAM]: broadcasts WM_SETTINGCHANGE",
                           settingChangeCommand);
    registerControlCommand("startmenu", "startmenu [open|close]: opens or closes the Start menu, or shows it",
                           startMenuCommand);
    registerControlCommand("fault",
                           "fault [state] | fault write-stop BYTES [kill|fail] | fault series-stop FRAMES|off | "
                           "fault clear: the next file written past BYTES bytes stops there, and the program "
                           "ends (kill, the default) or the write fails (fail), once; a burst or sports "
                           "series gets no frame after its first FRAMES",
                           faultCommand);
  });
}

}  // namespace platform
