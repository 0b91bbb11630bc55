// The storage commands of device control through the camera-device tool, against this test program
// as the device's running camera: cards with their device broadcast, free space, write protection
// and memory.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbt.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/linux/display/display.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/winuser.h"
#include "support/process.h"
#include "support/temp_device.h"

namespace {

// Runs the camera-device tool as a separate process while this test program plays the running
// camera, then checks the effects from inside the program. The fixture creates the main window on
// its own thread, where mainProc appends each WM_DEVICECHANGE to s_changes under s_mutex; tests
// read a copy through changes(). Commands go through tool(), and the tests compare its exit code
// with the cards, free space, protection and memory that the platform calls then report.
struct DeviceChange {
  WPARAM event = 0;
  DWORD deviceType = 0;
  std::u16string name;
};

std::mutex s_mutex;
std::vector<DeviceChange> s_changes;

LRESULT mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICECHANGE) {
    DeviceChange c;
    c.event = wParam;
    // A message without a record is still noted, with type 0 and no name.
    if (const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT*>(lParam)) {
      c.deviceType = port->dbcp_devicetype;
      // dbcp_size covers the whole record, so what lies beyond the name's offset is the name. For
      // "DSK1:" with its terminator that is six characters, and the loop stops at the null after
      // five.
      const size_t chars = (port->dbcp_size - offsetof(DEV_BROADCAST_PORT, dbcp_name)) / sizeof(WCHAR);
      for (size_t i = 0; i < chars && port->dbcp_name[i] != 0; ++i) c.name.push_back(port->dbcp_name[i]);
    }
    std::lock_guard lock(s_mutex);
    s_changes.push_back(c);
    return TRUE;
  }
  if (msg == WM_DESTROY) {
    // Makes GetMessageW return 0, which ends the loop of the window's thread so that it can be
    // joined.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A program with the camera's main window on its own UI thread.
class StorageCommandsThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_unique<TempDevice>();
    ASSERT_TRUE(m_device->ok());
    if (!std::filesystem::exists(TempDevice::binFolder() / "camera-device"))
      GTEST_SKIP() << "camera-device is not built in " << TempDevice::binFolder();
    platform::startDisplay();
    {
      std::lock_guard lock(s_mutex);
      // The list is global and still holds what an earlier test recorded; it is emptied before the
      // new window can receive anything.
      s_changes.clear();
    }
    m_ui = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = mainProc;
      wc.lpszClassName = u"ZOCSP20_Main";
      RegisterClassW(&wc);
      // Created on the thread that runs the message loop, because a window's messages go to the
      // thread that created it.
      m_window = CreateWindowExW(0, u"ZOCSP20_Main", u"Camera", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                 nullptr, nullptr);
      // Set after m_window, and also when creation failed, so the wait below ends either way and
      // the assertion sees the final handle.
      m_ready = true;
      MSG msg;
      while (m_window != nullptr && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    for (int i = 0; i < 2000 && !m_ready; ++i) Sleep(5);
    ASSERT_NE(m_window.load(), nullptr);
  }
  void TearDown() override {
    // SetUp can stop before the thread starts, for instance when the tool is not built.
    if (m_ui.joinable()) {
      // DefWindowProcW answers WM_CLOSE by destroying the window; WM_DESTROY then ends the loop,
      // and the join returns.
      if (m_window) PostMessageW(m_window, WM_CLOSE, 0, 0);
      m_ui.join();
    }
    // These settings live in this process, so they are put back here even if an assertion stopped
    // the test halfway.
    platform::setAvailableMemory(platform::kDefaultAvailableMemory);
    platform::clearStorageLimit(u"");
    platform::setWriteProtected(u"", false);
    m_device.reset();
  }

  ProcessResult tool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--device", m_device->root().string()};
    all.insert(all.end(), args.begin(), args.end());
    // The option and the environment variable name the same device root.
    return RunProcess(TempDevice::binFolder() / "camera-device", all, {{"CAMERA_DEVICE", m_device->root().string()}});
  }
  std::vector<DeviceChange> changes() {
    std::lock_guard lock(s_mutex);
    return s_changes;
  }

  std::unique_ptr<TempDevice> m_device;
  std::thread m_ui;
  std::atomic<HWND> m_window{nullptr};
  std::atomic<bool> m_ready{false};
};

TEST_F(StorageCommandsThreads, CardInAndOutTellTheProgramsWindows) {
  ProcessResult r = tool({"card", "in"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(platform::insertedCards(), std::vector<std::u16string>{u"Storage Card"});
  EXPECT_TRUE(std::filesystem::is_directory(m_device->fs() / "Storage Card"));
  r = tool({"card", "in"});
  EXPECT_EQ(r.exitCode, 0) << "a card that is in already: no second arrival";
  r = tool({"card", "out"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(platform::insertedCards().empty());
  r = tool({"card", "in", "Card2"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(platform::insertedCards(), std::vector<std::u16string>{u"Card2"});

  // Read without waiting, so each broadcast must have reached the window by the time its command
  // exits.
  const std::vector<DeviceChange> got = changes();
  // Four commands succeeded, but the repeated "card in" sent nothing: arrival, removal, arrival.
  ASSERT_EQ(got.size(), 3u);
  const WPARAM expected[] = {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].event, expected[i]);
    EXPECT_EQ(got[i].deviceType, DBT_DEVTYP_PORT);
    // The port name is the same for both cards, although their folder names differ.
    EXPECT_EQ(got[i].name, u"DSK1:");
  }
}

TEST_F(StorageCommandsThreads, FreeSpaceProtectionAndMemory) {
  ASSERT_EQ(tool({"storage", "main", "free", "1000000"}).exitCode, 0);
  ULARGE_INTEGER avail{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &avail, &total, &free));
  EXPECT_EQ(avail.QuadPart, 1000000u);
  ASSERT_EQ(tool({"storage", "main", "free", "unlimited"}).exitCode, 0);
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &avail, &total, &free));
  EXPECT_NE(avail.QuadPart, 1000000u);

  // The root path and "main" name the same storage: protection goes on under one name and off
  // under the other.
  ASSERT_EQ(tool({"storage", "\\", "protect", "on"}).exitCode, 0);
  HANDLE h = CreateFileW(u"\\protected.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "main memory is write protected";
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  ASSERT_EQ(tool({"storage", "main", "protect", "off"}).exitCode, 0);
  h = CreateFileW(u"\\protected.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

  ASSERT_EQ(tool({"memory", "3000000"}).exitCode, 0);
  MEMORYSTATUS status{};
  // GlobalMemoryStatus expects the caller to fill in the structure's size first.
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwAvailPhys, 3000000u);
}

TEST_F(StorageCommandsThreads, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"card"},
      {"card", "sideways"},
      {"card", "in", "a", "b"},
      {"storage", "main", "free"},
      {"storage", "main", "free", "-5"},
      {"storage", "main", "free", "12kB"},
      {"storage", "main", "protect", "maybe"},
      {"storage", "main", "size", "1"},
      {"memory"},
      {"memory", "lots"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c) joined += a + " ";
    SCOPED_TRACE(joined);
    // Exit code 2 means the command line itself was wrong; the well-formed command below, refused
    // for its card name, gives 1.
    EXPECT_EQ(tool(c).exitCode, 2);
  }
  // A name the device does not allow is a failure, not a card.
  EXPECT_EQ(tool({"card", "in", "a/b"}).exitCode, 1);
  // None of the refused commands inserted a card or sent a message to the window.
  EXPECT_TRUE(platform::insertedCards().empty());
  EXPECT_TRUE(changes().empty());
}

}  // namespace
