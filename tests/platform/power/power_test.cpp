// Power notifications, requirements and status, and the device-state commands of device control.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/dummy/device_state.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/window/control.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace {

// Sends control commands and power calls to a simulated device and checks what arrives: raw
// records in message queues, status fields, registry values and window messages. This environment
// runs before the tests, points the device at a temporary folder and registers the commands they
// use. The tests share one device state, so those that change the battery set it back to 100.
// Window tests log messages through TestWindow and must pump their thread to receive posted ones.
class DeviceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the X characters in place and returns a pointer into this local string, so
    // the path is copied to the member for TearDown.
    std::string pattern = (std::filesystem::temp_directory_path() / "camera-power-test-XXXXXX").string();
    const char* dir = ::mkdtemp(pattern.data());
    ASSERT_NE(dir, nullptr);
    m_dir = dir;
    ::setenv("CAMERA_DEVICE", dir, 1);
    platform::setDeviceFolder(dir);
    platform::registerDeviceStateCommands();
  }
  void TearDown() override {
    std::error_code ignored;
    // The non-throwing form: a folder that cannot be fully removed does not fail the run.
    std::filesystem::remove_all(m_dir, ignored);
  }

 private:
  std::string m_dir;
};
// Registered during static initialisation, before the tests start. The framework takes ownership
// and deletes the object.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

// Returns the result unchecked, because many tests expect a failure or usage status. The command
// runs on the calling thread; see runWhilePumping for the other way.
platform::ControlResult run(std::vector<std::string> args) {
  return platform::runControlCommand(args);
}

// ---- Notification queues ----

struct Queue {
  HANDLE read = nullptr;
  HANDLE notify = nullptr;
  Queue(DWORD flags, DWORD maxMessages = 10) {
    // A read-side queue for messages of up to 216 bytes. The message limit is a parameter so that
    // a test can fill the queue with a single record.
    MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, maxMessages, 216, TRUE};
    read = CreateMsgQueue(nullptr, &o);
    // Null when the request is refused, as with flags of 0, and the destructor then skips the
    // stop.
    notify = RequestPowerNotifications(read, flags);
  }
  ~Queue() {
    // Notifications end before the queue they write to is closed. A test that has stopped them
    // itself must clear notify first.
    if (notify) StopPowerNotifications(notify);
    if (read) CloseMsgQueue(read);
  }
  // The next record, empty when none is queued.
  std::vector<BYTE> next() {
    std::vector<BYTE> bytes(4096, 0xCD);
    DWORD n = 0, flags = 0;
    // The timeout of 0 makes this a poll that never blocks. The result is cut to the bytes
    // actually read, so comparing it with an expected record checks the length too.
    if (!ReadMsgQueue(read, bytes.data(), static_cast<DWORD>(bytes.size()), &n, 0, &flags)) return {};
    bytes.resize(n);
    return bytes;
  }
};

// Spells out expected records byte by byte, independent of the structs under test: 16 becomes 10
// 00 00 00.
std::vector<BYTE> le32(std::initializer_list<DWORD> words) {
  std::vector<BYTE> out;
  for (DWORD w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(w >> (8 * i)));
  return out;
}
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Widens ASCII to two bytes per character and includes the terminating zero, so "on" takes 6 bytes
// and "suspend" 16. These are the lengths expected in the record headers.
std::vector<BYTE> wide(const char* text) {
  std::vector<BYTE> out;
  for (const char* p = text;; ++p) {
    out.push_back(static_cast<BYTE>(*p));
    out.push_back(0);
    if (!*p) break;
  }
  return out;
}

TEST(PowerNotifications, RecordsReachTheQueuesThatAskedForThem) {
  Queue transitions(PBT_TRANSITION | PBT_RESUME);
  Queue info(PBT_POWERINFOCHANGE);
  Queue all(POWER_NOTIFY_ALL);
  ASSERT_NE(transitions.notify, nullptr);
  ASSERT_NE(info.notify, nullptr);

  // The count covers the two queues that asked for transitions; the third gets nothing.
  ASSERT_EQ(run({"power", "suspend"}).text, "delivered to 2 queues");
  // Message, flags and byte length, then the state name as text.
  const auto suspend = le32({PBT_TRANSITION, POWER_STATE_SUSPEND, 16}) + wide("suspend");
  EXPECT_EQ(transitions.next(), suspend);
  EXPECT_EQ(all.next(), suspend);
  EXPECT_TRUE(info.next().empty()) << "PBT_POWERINFOCHANGE only";

  ASSERT_EQ(run({"power", "resume"}).status, platform::kControlOk);
  // Resuming sends two records in this order: the resume itself without data, then the transition
  // to the on state.
  EXPECT_EQ(transitions.next(), le32({PBT_RESUME, 0, 0}));
  EXPECT_EQ(transitions.next(), le32({PBT_TRANSITION, POWER_STATE_ON, 6}) + wide("on"));
  EXPECT_EQ(all.next(), le32({PBT_RESUME, 0, 0}));
  // 12 bytes of header and 6 of text.
  EXPECT_EQ(all.next().size(), 18u);
  EXPECT_TRUE(info.next().empty());

  // The record the reader casts to POWER_BROADCAST + POWER_BROADCAST_POWER_INFO.
  ASSERT_EQ(run({"power", "battery", "15"}).status, platform::kControlOk);
  const auto record = info.next();
  ASSERT_EQ(record.size(), 12u + sizeof(POWER_BROADCAST_POWER_INFO));
  POWER_BROADCAST_POWER_INFO pi;
  // Copied out, since a byte vector need not be aligned for the struct. The payload begins where
  // SystemPowerState would, at offset 12.
  std::memcpy(&pi, record.data() + offsetof(POWER_BROADCAST, SystemPowerState), sizeof(pi));
  EXPECT_EQ(le32({PBT_POWERINFOCHANGE, 0, 28}), std::vector<BYTE>(record.begin(), record.begin() + 12));
  EXPECT_EQ(pi.bACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(pi.bBatteryFlag, BATTERY_FLAG_LOW);
  EXPECT_EQ(pi.bBatteryLifePercent, 15);
  EXPECT_EQ(pi.dwNumLevels, 3u);
  // A battery change sends a status record first and the details second. The info queue above did
  // not ask for the first, so it saw the details at once.
  EXPECT_EQ(all.next(), le32({PBT_POWERSTATUSCHANGE, 0, 0}));
  EXPECT_EQ(all.next(), record);
  EXPECT_TRUE(transitions.next().empty());
  // The battery level outlives this test, and later ones expect it to be full.
  ASSERT_EQ(run({"power", "battery", "100"}).status, platform::kControlOk);
}

TEST(PowerNotifications, StoppedOrFullQueuesLoseRecordsWithoutBlocking) {
  Queue stopped(POWER_NOTIFY_ALL);
  Queue small(PBT_TRANSITION, 1);
  EXPECT_EQ(StopPowerNotifications(stopped.notify), static_cast<DWORD>(ERROR_SUCCESS));
  // Stopping ends the handle's life, so a second stop is an error. The pointer is cleared next to
  // keep the destructor from trying a third time.
  EXPECT_EQ(StopPowerNotifications(stopped.notify), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  stopped.notify = nullptr;

  // Two suspends in a row reach the reader twice; the second does not fit the one-slot queue.
  EXPECT_EQ(platform::simulateSuspend(), 1);
  // The return value counts the queues reached: the stopped one no longer counts, and the full one
  // drops the record without waiting for room.
  EXPECT_EQ(platform::simulateSuspend(), 0);
  EXPECT_FALSE(small.next().empty());
  EXPECT_TRUE(small.next().empty());
  // Reading has freed the slot, so the transition to on is delivered. The resume record itself is
  // not among this queue's flags.
  EXPECT_EQ(platform::simulateResume(), 1);
  EXPECT_TRUE(stopped.next().empty());
  EXPECT_NE(run({"power", "state"}).text.find("system on\n"), std::string::npos);
}

TEST(PowerNotifications, BadHandlesAndFlagsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(RequestPowerNotifications(nullptr, POWER_NOTIFY_ALL), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // A valid handle of the wrong kind gives a different error from no handle at all.
  EXPECT_EQ(RequestPowerNotifications(event, POWER_NOTIFY_ALL), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
  Queue none(0);
  EXPECT_EQ(none.notify, nullptr);
  EXPECT_EQ(StopPowerNotifications(reinterpret_cast<HANDLE>(0x1234)),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Requirements and status ----

TEST(PowerRequirement, BacklightHoldShowsInPowerState) {
  EXPECT_NE(run({"power", "state"}).text.find("backlight BKL1: released"), std::string::npos);
  // A requirement on another device must leave the backlight released.
  HANDLE other = SetPowerRequirement(const_cast<char16_t*>(u"WAV1:"), D2, POWER_NAME, nullptr, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(run({"power"}).text.find("backlight BKL1: released"), std::string::npos);

  // Lower case on purpose: the name matches BKL1: whatever its case, while the list of
  // requirements keeps it as it was given.
  HANDLE lcd = SetPowerRequirement(const_cast<char16_t*>(u"bkl1:"), D0, POWER_NAME, nullptr, 0);
  ASSERT_NE(lcd, nullptr);
  const std::string held = run({"power", "state"}).text;
  EXPECT_NE(held.find("backlight BKL1: held"), std::string::npos) << held;
  EXPECT_NE(held.find("requirements WAV1: D2 bkl1: D0"), std::string::npos) << held;

  EXPECT_EQ(ReleasePowerRequirement(lcd), static_cast<DWORD>(ERROR_SUCCESS));
  // A released handle is no longer known, so releasing it again is refused.
  EXPECT_EQ(ReleasePowerRequirement(lcd), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_NE(run({"power", "state"}).text.find("backlight BKL1: released"), std::string::npos);
  EXPECT_EQ(ReleasePowerRequirement(other), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(PowerRequirement, InvalidRequestsFail) {
  struct Case {
    const char* name;
    char16_t* device;
    // Kept as an int so the table can hold values outside D0 to D4, one on either side, until the
    // cast at the call.
    int state;
    ULONG flags;
  };
  const Case cases[] = {
      {"no device", nullptr, D0, POWER_NAME},
      {"empty name", const_cast<char16_t*>(u""), D0, POWER_NAME},
      {"no POWER_NAME", const_cast<char16_t*>(u"BKL1:"), D0, 0},
      {"state above D4", const_cast<char16_t*>(u"BKL1:"), 5, POWER_NAME},
      {"unspecified state", const_cast<char16_t*>(u"BKL1:"), -1, POWER_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an error left by the one before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(SetPowerRequirement(c.device, static_cast<CEDEVICE_POWER_STATE>(c.state), c.flags, nullptr, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(ReleasePowerRequirement(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(PowerStatus, FollowsAcLineAndBattery) {
  ASSERT_EQ(run({"power", "ac", "on"}).status, platform::kControlOk);
  ASSERT_EQ(run({"power", "battery", "50"}).status, platform::kControlOk);
  SYSTEM_POWER_STATUS_EX2 status;
  // The fill makes a field that the call leaves unwritten stand out.
  std::memset(&status, 0xCD, sizeof(status));
  ASSERT_EQ(GetSystemPowerStatusEx2(&status, sizeof(status), TRUE), sizeof(status));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);
  // On mains at 50 percent the battery is both high and charging, so the two flags are combined.
  EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING);
  EXPECT_EQ(status.BatteryLifePercent, 50);
  EXPECT_EQ(status.BatteryChemistry, BATTERY_CHEMISTRY_LION);
  EXPECT_NE(run({"power"}).text.find("ac on\nbattery 50\ncharging yes\n"), std::string::npos);

  ASSERT_EQ(run({"power", "ac", "off"}).status, platform::kControlOk);
  ASSERT_EQ(run({"power", "battery", "3"}).status, platform::kControlOk);
  // A short buffer gets only its own bytes.
  BYTE bytes[8];
  std::memset(bytes, 0xCD, sizeof(bytes));
  // Asks for 3 bytes and gets exactly that count back. The fourth byte keeps the fill, so nothing
  // is written past the given size.
  ASSERT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<PSYSTEM_POWER_STATUS_EX2>(bytes), 3, FALSE), 3u);
  EXPECT_EQ(bytes[0], AC_LINE_OFFLINE);
  EXPECT_EQ(bytes[1], BATTERY_FLAG_CRITICAL);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 0xCD);
  EXPECT_EQ(GetSystemPowerStatusEx2(nullptr, sizeof(status), FALSE), 0u);
  // Mains was already switched off above, so only the level needs restoring.
  ASSERT_EQ(run({"power", "battery", "100"}).status, platform::kControlOk);
}

TEST(PowerCommand, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"power", "battery", "101"}, {"power", "battery", "-1"}, {"power", "battery", "12%"},
      {"power", "battery"},        {"power", "ac", "maybe"},   {"power", "hibernate"},
      {"power", "suspend", "now"},
  };
  for (const auto& args : bad) {
    // The last argument names the case in a failure report.
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run(args).status, platform::kControlUsage);
  }
  // Relies on the earlier tests having left the battery at 100.
  EXPECT_NE(run({"power"}).text.find("battery 100"), std::string::npos) << "a refused change changes nothing";
}

// ---- Device events that reach windows ----

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// One logging window of a class at a time on the calling thread.
class TestWindow {
 public:
  explicit TestWindow(const char16_t* className) : m_className(className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    // Cleared before the window exists, so messages sent during its creation are logged and those
    // of an earlier window are not.
    clearLog();
    m_hwnd = CreateWindowExW(0, className, u"test", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                             nullptr);
    SetForegroundWindow(m_hwnd);
  }
  ~TestWindow() {
    DestroyWindow(m_hwnd);
    // Frees the class name for the next test that registers it.
    UnregisterClassW(m_className, nullptr);
  }
  HWND hwnd() const { return m_hwnd; }

  static std::vector<Received> log(UINT msg) {
    // The result is a copy made under the lock, so callers can inspect it while further messages
    // arrive.
    std::lock_guard lock(mutex());
    std::vector<Received> out;
    for (const auto& r : storage())
      if (r.msg == msg) out.push_back(r);
    return out;
  }
  // Keeps arrival order across the wanted messages and drops the rest, which lets a test ignore
  // unrelated traffic. A message listed twice in wanted would appear twice per arrival.
  static std::vector<UINT> order(const std::vector<UINT>& wanted) {
    std::lock_guard lock(mutex());
    std::vector<UINT> out;
    for (const auto& r : storage())
      for (UINT w : wanted)
        if (r.msg == w) out.push_back(r.msg);
    return out;
  }
  static void clearLog() {
    std::lock_guard lock(mutex());
    storage().clear();
  }

 private:
  // Static because the window procedure gets no object to work with. All test windows therefore
  // share one log.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Received>& storage() {
    static std::vector<Received> s;
    return s;
  }
  static LRESULT proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    {
      // The lock ends with this inner block. DefWindowProcW may send further messages that
      // re-enter this procedure, and a mutex still held then would deadlock.
      std::lock_guard lock(mutex());
      storage().push_back({msg, wParam, lParam});
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  const char16_t* m_className;
  HWND m_hwnd = nullptr;
};

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
  const uint64_t start = platform::clockNowMs();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Checked after the queue is drained and before the timeout, so a condition met by the last
    // message still counts.
    if (done()) return true;
    if (platform::clockNowMs() - start >= timeoutMs) return false;
    // Wakes for a message or after 20 ms, so conditions that no message announces, such as a
    // window disappearing, are checked again too. The timeout counts platform time.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE | QS_SENDMESSAGE);
  }
}

// Runs a command on another thread, as the control server does, while this thread sits in
// GetMessageW like a program's UI thread.
platform::ControlResult runWhilePumping(std::vector<std::string> args) {
  const DWORD self = GetCurrentThreadId();
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue exists before the post
  auto result = std::async(std::launch::async, [args, self] {
    auto r = platform::runControlCommand(args);
    // Posted after the command has finished, so the loop below keeps handling messages for as long
    // as the command may be waiting on this thread's windows.
    PostThreadMessageW(self, WM_APP, 0, 0);
    return r;
  });
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A thread message has no window, which tells this end mark from a WM_APP meant for a window.
    if (msg.hwnd == nullptr && msg.message == WM_APP) break;
    DispatchMessageW(&msg);
  }
  return result.get();
}

constexpr UINT kClamshellOpen = 1330;
constexpr UINT kClamshellClose = 1331;
// Chosen by the tests themselves: it is handed to RegistryNotifyWindow as the message to send on a
// change.
constexpr UINT kSlideKeyMessage = 1340;

TEST(DeviceEvents, ClamshellPostsToTheCameraWindow) {
  // Well-formed but with no window to receive it, so the status is failed and not usage.
  EXPECT_EQ(run({"clamshell", "open"}).status, platform::kControlFailed) << "no camera window yet";
  TestWindow camera(u"ZOCSP20_Main");
  ASSERT_EQ(run({"clamshell", "open"}).status, platform::kControlOk);
  ASSERT_EQ(run({"clamshell", "close"}).status, platform::kControlOk);
  // Waits for the later of the two messages; the order check then shows that the first arrived
  // before it.
  ASSERT_TRUE(pumpUntil([] { return TestWindow::log(kClamshellClose).size() == 1; }));
  EXPECT_EQ(TestWindow::order({kClamshellOpen, kClamshellClose}),
            (std::vector<UINT>{kClamshellOpen, kClamshellClose}));
  EXPECT_EQ(run({"clamshell", "ajar"}).status, platform::kControlUsage);
}

TEST(DeviceEvents, SettingChangeIsBroadcast) {
  TestWindow window(u"SettingsTestWindow");
  ASSERT_EQ(run({"settingchange", "0x1234"}).status, platform::kControlOk);
  // Without an argument the value sent is 0.
  ASSERT_EQ(run({"settingchange"}).status, platform::kControlOk);
  ASSERT_TRUE(pumpUntil([] { return TestWindow::log(WM_SETTINGCHANGE).size() == 2; }));
  EXPECT_EQ(TestWindow::log(WM_SETTINGCHANGE)[0].wParam, 0x1234u);
  EXPECT_EQ(TestWindow::log(WM_SETTINGCHANGE)[1].wParam, 0u);
  EXPECT_EQ(run({"settingchange", "rotate"}).status, platform::kControlUsage);
}

TEST(DeviceEventsThreads, KeyboardSlideLeavesTheDisplayPortrait) {
  TestWindow camera(u"ZOCSP20_Main");
  for (const char* arg : {"out", "in"}) {
    SCOPED_TRACE(arg);
    TestWindow::clearLog();
    ASSERT_EQ(runWhilePumping({"keyboard", arg}).status, platform::kControlOk);
    // A value that neither slide position writes, so a read that changed nothing would show.
    DWORD value = 99;
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", &value), S_OK);
    EXPECT_EQ(value, std::string(arg) == "out" ? 1u : 0u);
    // Without "turn" the slide changes the registry alone; the width stays 240 and no setting
    // change is announced.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_TRUE(TestWindow::log(WM_SETTINGCHANGE).empty());
  }
}

TEST(DeviceEventsThreads, KeyboardWritesSlideKeyThenTurnsTheDisplay) {
  TestWindow camera(u"ZOCSP20_Main");
  HREGNOTIFY watch = nullptr;
  // Asks for a message to the window when this one value changes, carrying the new value in
  // lParam.
  ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", camera.hwnd(),
                                 kSlideKeyMessage, 0, nullptr, &watch),
            S_OK);

  struct Step {
    const char* arg;
    DWORD slideKey;
    int screenWidth;
  };
  // Out gives a width of 320 and in brings back 240, so the display ends as it began.
  for (const Step& step : {Step{"out", 1, 320}, Step{"in", 0, 240}}) {
    SCOPED_TRACE(step.arg);
    TestWindow::clearLog();
    ASSERT_EQ(runWhilePumping({"keyboard", step.arg, "turn"}).status, platform::kControlOk);
    // The notification may arrive after the command has returned, so the test keeps pumping until
    // it is logged.
    ASSERT_TRUE(pumpUntil([] { return !TestWindow::log(WM_SETTINGCHANGE).empty(); }));
    // The program sees the slide-key change before the rotation change.
    EXPECT_EQ(TestWindow::order({kSlideKeyMessage, WM_SETTINGCHANGE}),
              (std::vector<UINT>{kSlideKeyMessage, WM_SETTINGCHANGE}));
    EXPECT_EQ(TestWindow::log(kSlideKeyMessage)[0].lParam, static_cast<LPARAM>(step.slideKey));
    EXPECT_EQ(TestWindow::log(WM_SETTINGCHANGE)[0].wParam, SETTINGCHANGE_RESET);
    DWORD value = 99;
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", &value), S_OK);
    EXPECT_EQ(value, step.slideKey);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), step.screenWidth);
  }
  // Sliding in again rewrites nothing the registry reports, and the display still gets told.
  TestWindow::clearLog();
  ASSERT_EQ(runWhilePumping({"keyboard", "in", "turn"}).status, platform::kControlOk);
  ASSERT_TRUE(pumpUntil([] { return !TestWindow::log(WM_SETTINGCHANGE).empty(); }));
  EXPECT_TRUE(TestWindow::log(kSlideKeyMessage).empty());
  // Ended while the window still exists, since the watch sends its messages there.
  EXPECT_EQ(RegistryCloseNotification(watch), S_OK);
  EXPECT_EQ(run({"keyboard", "sideways"}).status, platform::kControlUsage);
}

TEST(StartMenuThreads, MenuWindowExistsWhileOpen) {
  TestWindow camera(u"ZOCSP20_Main");
  EXPECT_EQ(run({"startmenu"}).text, "closed");
  // Closing a menu that is not open is an error, not a silent success.
  EXPECT_EQ(run({"startmenu", "close"}).status, platform::kControlFailed);

  ASSERT_EQ(run({"startmenu", "open"}).status, platform::kControlOk);
  HWND menu = FindWindowW(u"MNU", nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetForegroundWindow(), camera.hwnd()) << "the menu does not take the foreground";
  // Opening the menu makes the camera window receive WM_CANCELMODE, once.
  ASSERT_TRUE(pumpUntil([] { return TestWindow::log(WM_CANCELMODE).size() == 1; }));
  // rfind with position 0 can match only at the start, so the text must begin with "open 0x".
  EXPECT_EQ(run({"startmenu"}).text.rfind("open 0x", 0), 0u);
  EXPECT_EQ(run({"startmenu", "open"}).status, platform::kControlFailed);

  ASSERT_EQ(run({"startmenu", "close"}).status, platform::kControlOk);
  EXPECT_EQ(FindWindowW(u"MNU", nullptr), nullptr);
  EXPECT_EQ(run({"startmenu"}).text, "closed");

  // The camera closes the menu itself by posting WM_CANCELMODE to it; it can be opened again.
  ASSERT_EQ(run({"startmenu", "open"}).status, platform::kControlOk);
  menu = FindWindowW(u"MNU", nullptr);
  ASSERT_NE(menu, nullptr);
  PostMessageW(menu, WM_CANCELMODE, 0, 0);
  // The post returns before the menu acts on it, so the test polls until the window can no longer
  // be found.
  ASSERT_TRUE(pumpUntil([] { return FindWindowW(u"MNU", nullptr) == nullptr; }));
  EXPECT_EQ(run({"startmenu"}).text, "closed");
  // Opening again shows that a menu closed by a message leaves no stale open state behind.
  ASSERT_EQ(run({"startmenu", "open"}).status, platform::kControlOk);
  ASSERT_EQ(run({"startmenu", "close"}).status, platform::kControlOk);
}

}  // namespace
