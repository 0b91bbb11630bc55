// Registry change notifications from this process and from other processes of the device, and concurrent
// writers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/registry/registry_service.h"
#include "platform/registry.h"
#include "support/process.h"
#include "support/temp_device.h"
#include "tool_path.h"

namespace {

// A generous bound on waiting for something that should happen; never a timing assertion.
constexpr auto kPatience = std::chrono::seconds(20);

// What one watch received: the new DWORD, or nullopt for a deletion / non-DWORD data.
class Recorder {
 public:
  void add(std::optional<DWORD> value) {
    // Notified under the lock: a waiter that returns may destroy the recorder at once.
    std::lock_guard lock(m_mutex);
    m_events.push_back(value);
    m_changed.notify_all();
  }
  // Waits until at least count events arrived; returns them all.
  std::vector<std::optional<DWORD>> waitFor(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, kPatience, [&] { return m_events.size() >= count; });
    return m_events;
  }
  std::vector<std::optional<DWORD>> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::optional<DWORD>> m_events;
};

// Callbacks are plain functions: dwUserData picks the recorder.
Recorder* g_recorders[8] = {};

void record(HREGNOTIFY, DWORD user, const BYTE* data, const UINT size) {
  std::optional<DWORD> value;
  if (data != nullptr && size == 4) {
    value =
        static_cast<DWORD>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
  }
  g_recorders[user]->add(value);
}

class RegistryNotifyThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    for (size_t i = 0; i < std::size(m_recorders); ++i) {
      g_recorders[i] = &m_recorders[i];
    }
  }
  void TearDown() override {
    for (HREGNOTIFY h : m_handles) {
      RegistryCloseNotification(h);
    }
    platform::shutdownRegistry();
    for (auto& r : g_recorders) {
      r = nullptr;
    }
  }

  HREGNOTIFY watch(const char16_t* key, const char16_t* value, DWORD recorder,
                   NOTIFICATIONCONDITION* condition = nullptr) {
    HREGNOTIFY h = nullptr;
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, key, value, record, recorder, condition, &h), S_OK);
    EXPECT_NE(h, nullptr);
    m_handles.push_back(h);
    return h;
  }

  static void set(const char16_t* key, const char16_t* value, DWORD number) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, key, value, number), S_OK);
  }

  // Runs the registry tool on this device, as another process of it would.
  int tool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--device", m_device.root().string()};
    all.insert(all.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(registryToolPath(), all, {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.exitCode;
  }

  TempDevice m_device;
  Recorder m_recorders[4];
  std::vector<HREGNOTIFY> m_handles;
};

constexpr const char16_t* kRotation = u"System\\GDI\\ROTATION";

TEST_F(RegistryNotifyThreads, LocalChangesReachTheCallback) {
  // Neither key nor value exists yet.
  watch(kRotation, u"SlideKey", 0);
  set(kRotation, u"SlideKey", 1);
  EXPECT_EQ(m_recorders[0].waitFor(1), (std::vector<std::optional<DWORD>>{1u}));

  // The same bytes again are no change; the next real change is the second event.
  set(kRotation, u"SlideKey", 1);
  set(kRotation, u"SlideKey", 0);
  EXPECT_EQ(m_recorders[0].waitFor(2), (std::vector<std::optional<DWORD>>{1u, 0u}));

  // Another value of the key, and creating a sibling key, are not this watch's business;
  // a deletion is a change without data.
  set(kRotation, u"Other", 5);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRotation, 0, 0, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, u"SlideKey"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(m_recorders[0].waitFor(3), (std::vector<std::optional<DWORD>>{1u, 0u, std::nullopt}));

  // Deleting the whole key deletes the value too; recreating it is seen again.
  set(kRotation, u"SlideKey", 2);
  m_recorders[0].waitFor(4);
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\GDI"), ERROR_SUCCESS);
  EXPECT_EQ(m_recorders[0].waitFor(5).back(), std::nullopt);
  set(kRotation, u"SlideKey", 3);
  EXPECT_EQ(m_recorders[0].waitFor(6).back(), 3u);
  EXPECT_EQ(m_recorders[0].events().size(), 6u);
}

TEST_F(RegistryNotifyThreads, ConditionsFilterAndClosedWatchesStaySilent) {
  constexpr const char16_t* kCamera = u"Drivers\\BuiltIn\\Camera";
  NOTIFICATIONCONDITION lowByte4{.ctComparisonType = REG_CT_EQUAL, .dwMask = 0xFF, .TargetValue = {}};
  lowByte4.TargetValue.dw = 0x04;
  watch(kCamera, u"SensorType", 0, &lowByte4);
  NOTIFICATIONCONDITION above{.ctComparisonType = REG_CT_GREATER, .dwMask = 0xFFFFFFFF, .TargetValue = {}};
  above.TargetValue.dw = 0x1004;
  watch(kCamera, u"SensorType", 1, &above);
  const HREGNOTIFY closed = watch(kCamera, u"SensorType", 2);
  ASSERT_EQ(RegistryCloseNotification(closed), S_OK);
  EXPECT_EQ(RegistryCloseNotification(closed), E_INVALIDARG);
  watch(kCamera, nullptr, 3);  // every value of the key: the barrier that shows a check ran

  const DWORD sequence[] = {0x1004, 0x1005, 0x2004, 0x0003};
  for (size_t i = 0; i < std::size(sequence); ++i) {
    set(kCamera, u"SensorType", sequence[i]);
    m_recorders[3].waitFor(i + 1);
  }
  EXPECT_EQ(m_recorders[0].events(), (std::vector<std::optional<DWORD>>{0x1004u, 0x2004u}));
  EXPECT_EQ(m_recorders[1].events(), (std::vector<std::optional<DWORD>>{0x1005u, 0x2004u}));
  EXPECT_TRUE(m_recorders[2].events().empty());
  // A whole-key watch reports that something changed, not what.
  EXPECT_EQ(m_recorders[3].events(), std::vector<std::optional<DWORD>>(4, std::nullopt));
}

TEST_F(RegistryNotifyThreads, TextConditions) {
  constexpr const char16_t* kCommon = u"SOFTWARE\\Tarsk\\Camera\\Common";
  NOTIFICATIONCONDITION grey{.ctComparisonType = REG_CT_CONTAINS, .dwMask = 0, .TargetValue = {}};
  std::u16string target = u"grey";
  grey.TargetValue.psz = target.c_str();
  watch(kCommon, u"RCDLL", 0, &grey);
  target = u"XXXX";  // the condition keeps its own copy
  watch(kCommon, u"RCDLL", 1);
  const char16_t* names[] = {u"CameraRC_grey.dll", u"CameraRC_blue.dll", u"grey.dll"};
  for (size_t i = 0; i < std::size(names); ++i) {
    ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, kCommon, u"RCDLL", names[i]), S_OK);
    m_recorders[1].waitFor(i + 1);
  }
  EXPECT_EQ(m_recorders[0].events().size(), 2u);
}

std::atomic<int> g_selfClosingCalls{0};

void closeSelf(HREGNOTIFY handle, DWORD, const BYTE*, const UINT) {
  ++g_selfClosingCalls;
  EXPECT_EQ(RegistryCloseNotification(handle), S_OK);
}

TEST_F(RegistryNotifyThreads, ACallbackMayCloseItsOwnNotification) {
  g_selfClosingCalls = 0;
  HREGNOTIFY h = nullptr;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", closeSelf, 0, nullptr, &h),
            S_OK);
  watch(kRotation, u"SlideKey", 0);
  set(kRotation, u"SlideKey", 1);
  m_recorders[0].waitFor(1);
  set(kRotation, u"SlideKey", 2);
  m_recorders[0].waitFor(2);
  EXPECT_EQ(g_selfClosingCalls.load(), 1);
}

// Outlives the test: the registry shut down from its own watcher thread finishes on a helper
// thread, after the callback returned.
Recorder* const g_shutdownSeen = new Recorder;

void shutDown(HREGNOTIFY, DWORD, const BYTE*, const UINT) {
  platform::shutdownRegistry();
  g_shutdownSeen->add(std::nullopt);
}

TEST_F(RegistryNotifyThreads, ACallbackMayShutTheRegistryDown) {
  const size_t before = g_shutdownSeen->events().size();
  HREGNOTIFY h = nullptr;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", shutDown, 0, nullptr, &h),
            S_OK);
  set(kRotation, u"SlideKey", 1);
  ASSERT_EQ(g_shutdownSeen->waitFor(before + 1).size(), before + 1);
  // The next call opens the device's registry again, with the value kept.
  DWORD value = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", &value), S_OK);
  EXPECT_EQ(value, 1u);
  m_handles.clear();  // ended with the registry they belonged to
}

TEST_F(RegistryNotifyThreads, BadArgumentsAreRefused) {
  HREGNOTIFY h = reinterpret_cast<HREGNOTIFY>(1);
  EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", nullptr, 0, nullptr, &h),
            E_INVALIDARG);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", nullptr, 1340, 0, nullptr, &h),
            E_INVALIDARG);
  EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"\\Bad", u"SlideKey", record, 0, nullptr, &h),
            E_INVALIDARG);
  NOTIFICATIONCONDITION unknown{
      .ctComparisonType = static_cast<REG_COMPARISONTYPE>(99), .dwMask = 0, .TargetValue = {}};
  EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", record, 0, &unknown, &h),
            E_INVALIDARG);
  EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kRotation, u"SlideKey", record, 0, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(RegistryCloseNotification(nullptr), E_INVALIDARG);
}

TEST_F(RegistryNotifyThreads, AnotherProcessOfTheDeviceIsSeen) {
  watch(kRotation, u"SlideKey", 0);
  watch(u"System\\Pictures\\Camera\\OEM\\DisablingConditions", nullptr, 1);
  ASSERT_EQ(tool({"set", "HKLM\\System\\GDI\\ROTATION", "SlideKey", "dword", "1"}), 0);
  EXPECT_EQ(m_recorders[0].waitFor(1), (std::vector<std::optional<DWORD>>{1u}));
  ASSERT_EQ(tool({"set", "HKEY_LOCAL_MACHINE\\System\\Pictures\\Camera\\OEM\\DisablingConditions", "CSPValue",
                  "dword", "1"}),
            0);
  EXPECT_EQ(m_recorders[1].waitFor(1).size(), 1u);
  ASSERT_EQ(tool({"delete", "HKLM\\System\\GDI\\ROTATION", "SlideKey"}), 0);
  EXPECT_EQ(m_recorders[0].waitFor(2), (std::vector<std::optional<DWORD>>{1u, std::nullopt}));
  // And this process's writes are visible to the other process.
  set(kRotation, u"SlideKey", 0x1234);
  const ProcessResult r = RunProcess(
      registryToolPath(),
      {"--device", m_device.root().string(), "get", "HKLM\\System\\GDI\\ROTATION", "SlideKey"}, {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "4660\n");
}

TEST(RegistryThreads, ConcurrentWritersInThreadsAndProcessesLoseNothing) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  constexpr int kThreads = 6;
  constexpr int kWrites = 60;
  constexpr int kProcesses = 3;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child writes its own value into the key the threads share.
    children.push_back(std::make_unique<ChildProcess>(
        registryToolPath(),
        std::vector<std::string>{"--device", device.root().string(), "set", "HKLM\\SOFTWARE\\Tarsk\\Shared",
                                 "Process" + std::to_string(p), "dword", std::to_string(1000 + p)},
        std::map<std::string, std::string>{}));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Shared", 0, nullptr, 0, 0, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "thread " << t << " cannot create the key";
        return;
      }
      const std::u16string name = u"Thread" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (DWORD i = 1; i <= kWrites; ++i) {
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) !=
            ERROR_SUCCESS) {
          ADD_FAILURE() << "thread " << t << " write " << i;
        }
        DWORD back = 0;
        DWORD size = 4;
        if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) !=
                ERROR_SUCCESS ||
            back != i) {
          ADD_FAILURE() << "thread " << t << " reads " << back << " after writing " << i;
        }
      }
      RegCloseKey(key);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto& child : children) {
    EXPECT_EQ(child->wait(std::chrono::seconds(60)), 0) << child->output();
  }
  for (int t = 0; t < kThreads; ++t) {
    DWORD value = 0;
    const std::u16string name = u"Thread" + std::u16string(1, static_cast<char16_t>(u'0' + t));
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Shared", name.c_str(), &value), S_OK);
    EXPECT_EQ(value, static_cast<DWORD>(kWrites));
  }
  for (int p = 0; p < kProcesses; ++p) {
    DWORD value = 0;
    const std::u16string name = u"Process" + std::u16string(1, static_cast<char16_t>(u'0' + p));
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarsk\\Shared", name.c_str(), &value), S_OK);
    EXPECT_EQ(value, static_cast<DWORD>(1000 + p));
  }
}

}  // namespace
