// Windows of other processes: finding them, WM_COPYDATA and numbers across processes, foreground
// changes between programs, hung and dead peers, and what the receiving side refuses.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/dbt.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/remote_messages.h"
#include "platform/linux/window/window_table.h"
#include "platform/linux/window/wire.h"
#include "window_test_support.h"

using namespace window_test;
using platform::win::ipc::ServeResult;

namespace {

// Both sides share this name: the child registers the class, and the tests wait for it and look it
// up to get the child's window.
constexpr char16_t kChildClass[] = u"WinTestChild";
constexpr UINT kDouble = WM_APP + 1;
constexpr UINT kComeToFront = WM_APP + 2;
constexpr UINT kEchoLParam = WM_APP + 4;
// These travel in dwData: the first two tell the child what to do with a copy, and kPong marks the
// copy the child sends back.
constexpr ULONG_PTR kSumBytes = 1;
constexpr ULONG_PTR kSendBack = 2;
constexpr ULONG_PTR kPong = 3;

// ---- The child's side ----

LRESULT childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The tests see this process only through what it returns here and through its window title, so
  // each answer is a value the sender can work out for itself.
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cds->dwData == kSumBytes) {
        const auto* p = static_cast<const uint8_t*>(cds->lpData);
        // The start value makes the sum an LRESULT. With cbData 0 the range is empty and the
        // answer is 0, whatever lpData holds.
        return std::accumulate(p, p + cds->cbData, LRESULT{0});
      }
      if (cds->dwData == kSendBack) {
        // Answer by sending to the sender while it still waits for this send.
        char16_t pong[] = u"pong";
        // sizeof counts the terminator: five char16_t make 10 bytes, and the receiver drops the
        // last character again to get "pong".
        COPYDATASTRUCT back{kPong, sizeof pong, pong};
        // The 1000 shows that this branch ran and the rest is the nested answer: a sender that
        // replies 5 gets 1005 back.
        return 1000 +
               SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&back));
      }
      return -1;
    }
    case kDouble:
      return static_cast<LRESULT>(wParam * 2);
    case kEchoLParam:
      return lParam;
    case WM_SETTINGCHANGE:
    case WM_TIMER:
      // A sender's pointer must arrive as 0. If one came through, the answer would be -1 instead
      // of the wParam the test expects.
      return lParam == 0 ? static_cast<LRESULT>(wParam) : -1;
    case WM_DEVICECHANGE: {
      // The rebuilt record: the port's name becomes the title, the answer is the record's size.
      if (lParam == 0) return -1;
      const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT*>(lParam);
      // An upper limit and not the length of the name: it counts everything from the name's offset
      // to the end of the record, terminator and padding included.
      const size_t chars = (port->dbcp_size - offsetof(DEV_BROADCAST_PORT, dbcp_name)) / sizeof(WCHAR);
      SetWindowTextW(hwnd, std::u16string(port->dbcp_name, std::char_traits<char16_t>::length(port->dbcp_name))
                               .substr(0, chars)
                               .c_str());
      return static_cast<LRESULT>(port->dbcp_size);
    }
    case kComeToFront:
      // The request is made here so that it comes from the process that owns the window. Its
      // result goes back as the answer to the send.
      return SetForegroundWindow(hwnd);
    case WM_ACTIVATE:
      // The title is the record of the last activation, which another process can read.
      // waitForChildWindow and the foreground test wait for these exact words.
      SetWindowTextW(hwnd, LOWORD(wParam) == WA_INACTIVE ? u"inactive" : u"active");
      return 0;
    case WM_DESTROY:
      // Makes GetMessageW in runChild return 0, so the child ends with exit code 0.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Removes its own device while its window still stands, then exits the normal way, so the exit
// clean-ups (the window table's among them) run on a device that is gone.
[[noreturn]] void exitOnRemovedDevice() {
  // Each failing step has its own exit code, 10 to 13, which the parent's check on wait() prints.
  // The early failures use _exit, which skips the clean-ups under test.
  const char* folder = std::getenv("CAMERA_WINDOW_TEST_OWN_DEVICE");
  if (!folder) ::_exit(12);
  // Must come before the window is created, so that the window is entered on the device that is
  // removed below and not on the one the other tests use.
  platform::setDeviceFolder(folder);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kChildClass;
  if (!RegisterClassW(&wc)) ::_exit(10);
  if (!CreateWindowExW(0, kChildClass, u"child", WS_VISIBLE, 0, 26, 240, 294, nullptr, nullptr, nullptr, nullptr))
    ::_exit(11);
  std::error_code ec;
  // The window is deliberately not destroyed first: its entry has to be still standing when the
  // exit clean-ups find the folder gone.
  std::filesystem::remove_all(folder, ec);
  std::fflush(nullptr);
  // std::exit runs static destructors and atexit handlers, which is what this role is for. The
  // other roles leave through _exit and would not exercise them.
  std::exit(ec ? 13 : 0);
}

// Returns the exit code of the process: 10 if the class cannot be registered, 11 if the window
// cannot be created, 0 after a normal quit.
int runChild(const std::string& role) {
  // This role comes first because it picks its own device before it registers anything, and it
  // does not return.
  if (role == "exit-on-removed-device") exitOnRemovedDevice();
  WNDCLASSW wc{};
  wc.lpfnWndProc = childProc;
  wc.lpszClassName = kChildClass;
  if (!RegisterClassW(&wc)) return 10;
  // Without WS_VISIBLE the new window does not take the foreground, so the foreground test can
  // decide when activation moves.
  const DWORD style = role == "echo-hidden" ? 0 : WS_VISIBLE;
  HWND hwnd =
      CreateWindowExW(0, kChildClass, u"child", style, 0, 26, 240, 294, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 11;
  if (role == "hung") {
    // pause returns after any signal that has a handler, hence the loop. Only a signal that ends
    // the process gets it out.
    for (;;) ::pause();  // owns a window and never looks at its queue
  }
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error. Comparing with 0 ends the loop on both,
  // where a plain truth test would spin on -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// A child process runs its role during static initialisation and never reaches the tests.
[[maybe_unused]] const int s_child = [] {
  // As a namespace-scope initialiser this runs before main. With no role set it returns 0 and the
  // program goes on as the test runner.
  const std::string role = childRole();
  if (role.empty()) return 0;
  const int code = runChild(role);
  // _exit does not flush stdio, so anything the child printed would be lost without this.
  std::fflush(nullptr);
  ::_exit(code);
}();

// ---- The tests' side ----

std::u16string titleOf(HWND hwnd) {
  // Zero-filled, so a call that writes nothing gives an empty title. Titles longer than 63
  // characters are cut.
  char16_t buffer[64] = {};
  GetWindowTextW(hwnd, buffer, 64);
  return buffer;
}

// The child's window once it is set up (a visible one has been activated, which renames it).
HWND waitForChildWindow(bool visible = true) {
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  // Callers therefore check the handle for null themselves.
  EXPECT_TRUE(platform::win::window_table::waitForClass(kChildClass, 20000));
  const HWND hwnd = FindWindowW(kChildClass, nullptr);
  if (visible) {
    // The window is created as "child" and renamed by its first WM_ACTIVATE. Without this wait, a
    // test that reads the title and compares it later could see it change in between.
    EXPECT_TRUE(pumpUntil([&] { return titleOf(hwnd) == u"active"; }));
  }
  return hwnd;
}

class CrossProcess : public ::testing::Test {
 protected:
  // A class name different from the child's, so that looking up kChildClass cannot find a window
  // of the test program itself.
  TestWindows windows{u"WinTestParent"};
};

TEST_F(CrossProcess, FindsTheWindowOfAnotherProcessAndForgetsItWhenTheProcessDies) {
  ChildProcess child("echo");
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(hwnd, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child.pid()));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  const std::u16string title = titleOf(hwnd);
  EXPECT_EQ(FindWindowW(u"wintestCHILD", title.c_str()), hwnd) << "class compared ignoring case";
  EXPECT_EQ(FindWindowW(kChildClass, u"other title"), nullptr);
  // A null class matches on the title alone.
  EXPECT_EQ(FindWindowW(nullptr, title.c_str()), hwnd);

  child.kill();
  // kill only sends the signal. Waiting makes sure the process has ended before the lookups below
  // expect its window to be gone.
  child.wait();
  EXPECT_EQ(FindWindowW(kChildClass, nullptr), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageW(hwnd, kDouble, 1, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(CrossProcessExit, AProgramLeavingARemovedDeviceDoesNotMakeItAgain) {
  // mkdtemp replaces the six X in place, so the string must be writable and holds the real folder
  // name afterwards.
  std::string folder = (std::filesystem::temp_directory_path() / "camera-window-exit-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  ChildProcess child("exit-on-removed-device", {"CAMERA_WINDOW_TEST_OWN_DEVICE=" + folder});
  // The existence check below means something only once the child's exit clean-ups have finished,
  // so the wait comes first. A code other than 0 names the step that failed.
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the exit made " << folder << " again";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TEST_F(CrossProcess, CopyDataIsCopiedIntoTheReceiverAndItsResultReturns) {
  ChildProcess child("echo");
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  // A full 240 x 320 16-bit picture fits; one byte more than the bound does not.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{1604}, size_t{240 * 320 * 2}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> data(size);
    // The bytes run 3, 10, 17 and so on, wrapping at 256. Size 1 therefore expects the answer 3,
    // and size 0 expects 0.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    COPYDATASTRUCT cds{kSumBytes, static_cast<DWORD>(size), size ? data.data() : nullptr};
    const LRESULT expected = std::accumulate(data.begin(), data.end(), LRESULT{0});
    EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), expected);
  }
  // The data alone fills the whole bound, so the record around it, with the message's own fields,
  // is over it.
  std::vector<uint8_t> tooLarge(platform::win::ipc::kMaxRecordBytes);
  COPYDATASTRUCT big{kSumBytes, static_cast<DWORD>(tooLarge.size()), tooLarge.data()};
  SetLastError(0);
  EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&big)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Ten bytes are promised but there is no pointer to read them from, so the send must fail before
  // anything is copied.
  COPYDATASTRUCT missing{kSumBytes, 10, nullptr};
  EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&missing)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Numbers travel as numbers.
  EXPECT_EQ(SendMessageW(hwnd, kDouble, 21, 0), 42);
  DWORD_PTR result = 0;
  // Doubling 0x40000000 gives 0x80000000, which has the top bit of 32 set. A result narrowed to a
  // signed 32-bit value on the way would come back sign-extended and differ.
  EXPECT_NE(SendMessageTimeoutW(hwnd, kDouble, 0x40000000, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_EQ(result, 0x80000000u);
}

TEST_F(CrossProcess, SenderRunsMessagesSentBackToItWhileItWaits) {
  std::vector<std::u16string> received;
  const HWND mine = windows.create([&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg != WM_COPYDATA) return std::nullopt;
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The data is valid only while the message is handled, so the text is copied out. 10 bytes / 2
    // - 1 gives the 4 characters before the terminator.
    received.emplace_back(static_cast<const char16_t*>(cds->lpData), cds->cbData / 2 - 1);
    return cds->dwData == kPong ? 5 : 0;
  });
  ASSERT_NE(mine, nullptr);
  ChildProcess child("echo");
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  uint8_t none = 0;
  COPYDATASTRUCT cds{kSendBack, 1, &none};
  // wParam carries the sender's window, where the child sends its pong. This thread is blocked in
  // the send at that moment, so the pong arrives only if the wait also serves incoming messages.
  // The child then answers 1000 + 5.
  EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, reinterpret_cast<WPARAM>(mine), reinterpret_cast<LPARAM>(&cds)),
            1005);
  EXPECT_EQ(received, std::vector<std::u16string>{u"pong"});
}

TEST_F(CrossProcess, ForegroundMovesBetweenProgramsWithActivationOnBothSides) {
  const HWND mine = windows.create();
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(GetForegroundWindow(), mine);
  ChildProcess child("echo-hidden");
  // A hidden window is not activated and keeps its first title, so waiting for "active" here would
  // fail.
  const HWND hwnd = waitForChildWindow(false);
  ASSERT_NE(hwnd, nullptr);
  // Creating the window already logged an activation. Emptying the log lets the count of 1 below
  // stand for the loss of the foreground alone.
  windows.clear(mine);

  EXPECT_EQ(SendMessageW(hwnd, kComeToFront, 0, 0), TRUE);
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  ASSERT_TRUE(pumpUntil([&] { return windows.count(mine, WM_ACTIVATE) == 1; }));
  const auto lost = lastOf(windows.log(mine), WM_ACTIVATE);
  ASSERT_TRUE(lost);
  EXPECT_EQ(LOWORD(lost->wParam), WA_INACTIVE);
  // The window on the other side of the change is carried as a window id, hence the conversion
  // before comparing.
  EXPECT_EQ(lost->lParam, static_cast<LPARAM>(HandleToWindowId(hwnd)));
  EXPECT_TRUE(pumpUntil([&] { return titleOf(hwnd) == u"active"; }));

  EXPECT_TRUE(SetForegroundWindow(mine));
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_TRUE(pumpUntil([&] { return titleOf(hwnd) == u"inactive"; }));
  EXPECT_EQ(LOWORD(lastOf(windows.log(mine), WM_ACTIVATE)->wParam), WA_ACTIVE);
  EXPECT_EQ(GetActiveWindow(), mine);
}

TEST_F(CrossProcess, AHungReceiverCannotHangTheSender) {
  ChildProcess child("hung");
  // The hung child handles nothing after its window is created, so this wait relies on the
  // activation having run inside CreateWindowExW.
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  // A value the child would not answer (kDouble of 1 is 2), so an untouched result can be told
  // from a written one.
  DWORD_PTR result = 99;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(hwnd, kDouble, 1, 0, SMTO_NORMAL, 300, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 99u) << "no result is written on a time-out";
  // Posting only queues, so it succeeds even though nobody reads.
  EXPECT_TRUE(PostMessageW(hwnd, kDouble, 1, 0));
}

TEST_F(CrossProcess, MessagesCarryingPointersDoNotCrossProcesses) {
  ChildProcess child("echo");
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  struct Case {
    const char* name;
    bool posted;
    UINT msg;
  };
  // If WM_DESTROY crossed, it would end the child's message loop, and WM_SETTEXT would change its
  // title; both are checked after the loop. 0x0004 lies in the system range below WM_USER, and
  // 0x10000 is one past 0xFFFF, the last number a registered message can have.
  const Case cases[] = {
      {"send WM_SETTEXT", false, WM_SETTEXT}, {"post WM_SETTEXT", true, WM_SETTEXT},
      {"send WM_GETTEXT", false, WM_GETTEXT}, {"send WM_CREATE", false, WM_CREATE},
      {"post WM_NOTIFY", true, WM_NOTIFY},
      {"post WM_FILECHANGEINFO", true, WM_FILECHANGEINFO},
      {"send WM_FILECHANGEINFO", false, WM_FILECHANGEINFO},
      {"post WM_DESTROY", true, WM_DESTROY},
      {"post WM_QUIT", true, WM_QUIT},
      {"send WM_ERASEBKGND", false, WM_ERASEBKGND},
      {"send WM_CTLCOLORBTN", false, WM_CTLCOLORBTN},
      {"post a system message nobody named", true, 0x0004},
      {"post a message beyond the registered ones", true, 0x10000},
  };
  char16_t text[] = u"changed";
  const std::u16string before = titleOf(hwnd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the error left by the case before cannot make this one pass.
    SetLastError(0);
    if (c.posted) {
      EXPECT_FALSE(PostMessageW(hwnd, c.msg, 0, reinterpret_cast<LPARAM>(text)));
    } else {
      EXPECT_EQ(SendMessageW(hwnd, c.msg, 0, reinterpret_cast<LPARAM>(text)), 0);
    }
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MESSAGE);
  }
  EXPECT_FALSE(PostMessageW(hwnd, WM_COPYDATA, 0, 0)) << "posted WM_COPYDATA has no data to carry";
  EXPECT_EQ(titleOf(hwnd), before);
  // A refusal must cost the child nothing: 4 comes back as 8 only if its message loop is still
  // running.
  EXPECT_EQ(SendMessageW(hwnd, kDouble, 4, 0), 8) << "the child still serves";
}

TEST_F(CrossProcess, ADeviceRecordTravelsWithItsMessageAndOtherPointersArriveCleared) {
  ChildProcess child("echo");
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  // A port record with its name, as the storage service builds it.
  constexpr std::u16string_view kName = u"DSK7:";
  // The size of kName leaves out the terminator. The structure has room for one character of its
  // own, and the zero fill makes the character after the name the terminator.
  alignas(DEV_BROADCAST_PORT) unsigned char record[sizeof(DEV_BROADCAST_PORT) + 2 * kName.size()] = {};
  auto* port = reinterpret_cast<DEV_BROADCAST_PORT*>(record);
  port->dbcp_size = static_cast<DWORD>(sizeof record);
  port->dbcp_devicetype = DBT_DEVTYP_PORT;
  std::memcpy(port->dbcp_name, kName.data(), 2 * kName.size());
  const auto lParam = reinterpret_cast<LPARAM>(port);
  // The child answers with the size found in the record it received, and the title check below
  // shows that the name came along with it.
  EXPECT_EQ(SendMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lParam), static_cast<LRESULT>(sizeof record));
  EXPECT_EQ(titleOf(hwnd), kName);
  EXPECT_EQ(SendMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), -1) << "no record: lParam 0";
  // The record cannot outlive a post; without one the message is numbers.
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, lParam));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(PostMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0));
  // A record whose size says less than a header, or more than the bound, does not leave.
  for (const DWORD size : {DWORD{0}, DWORD{11}, platform::win::kMaxDeviceRecordBytes + 1}) {
    SCOPED_TRACE(size);
    // At least a full header is allocated even when the record claims 0 or 11 bytes, so the sender
    // can read the size field without leaving the buffer.
    std::vector<uint8_t> bytes(std::max<size_t>(size, 12), 0);
    std::memcpy(bytes.data(), &size, 4);
    SetLastError(0);
    EXPECT_EQ(SendMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(bytes.data())), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // A section name and a timer procedure are the sender's; numbers cross as they are.
  char16_t section[] = u"intl";
  // Getting 0x3002 back means that lParam arrived as 0, since the child answers -1 otherwise. The
  // send succeeds with the pointer dropped; it is not refused.
  EXPECT_EQ(SendMessageW(hwnd, WM_SETTINGCHANGE, 0x3002, reinterpret_cast<LPARAM>(section)), 0x3002);
  EXPECT_EQ(SendMessageW(hwnd, WM_TIMER, 77, reinterpret_cast<LPARAM>(&childProc)), 77);
  // An application message has no known pointer meaning, so its lParam must cross unchanged even
  // if the value could be an address.
  EXPECT_EQ(SendMessageW(hwnd, kEchoLParam, 0, static_cast<LPARAM>(0xDEADBEEF)), static_cast<LPARAM>(0xDEADBEEF));
}

// ---- The receiving side's checks, on a connection handed straight to the server code ----

std::vector<uint8_t> frameBytes(uint32_t magic, uint32_t kind, uint32_t length,
                                const std::vector<uint8_t>& payload) {
  // The length is taken from the caller and not from the payload, so that a test can build a frame
  // whose header lies about what follows.
  platform::win::WireWriter w;
  w.u32(magic);
  w.u32(kind);
  w.u32(length);
  w.bytes(payload.data(), payload.size());
  return w.take();
}

ServeResult serveBytes(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* reply = nullptr) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Everything is written before the server code runs on this same thread, so the frames must fit
  // in the socket's buffer. Closing the write side afterwards lets a short frame end in
  // end-of-file instead of a wait for more.
  EXPECT_EQ(::write(fds[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::shutdown(fds[0], SHUT_WR);
  const ServeResult result = platform::win::ipc::serveConnection(fds[1]);
  uint8_t buffer[256];
  ssize_t n;
  // This loop ends only when the other end is closed. That end is not closed here, so
  // serveConnection has to close the descriptor it is given.
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    if (reply) reply->insert(reply->end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  return result;
}

TEST(CrossProcessRecords, ServerRefusesOversizedForeignAndInconsistentRecords) {
  using platform::win::ipc::kMagic;
  using platform::win::ipc::kMaxRecordBytes;
  // No window is filled in, so the well-formed record names none that exists, which the last check
  // of this test depends on.
  platform::win::ipc::MessageRecord record;
  record.msg = WM_COPYDATA;
  record.hasData = true;
  record.data = {1, 2, 3, 4};
  std::vector<uint8_t> good = platform::win::ipc::encodeMessage(record);
  // A copy whose length field claims more bytes than follow.
  std::vector<uint8_t> lying = good;
  // The record ends with a 4-byte length and the 4 data bytes, so its lowest length byte is 8 from
  // the end. It changes from 4 to 200 while only 4 bytes follow.
  lying[lying.size() - 8] = 200;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ServeResult expected;
  };
  const Case cases[] = {
      {"length above the bound, nothing read", frameBytes(kMagic, 2, kMaxRecordBytes + 1, {}),
       ServeResult::kRefusedSize},
      {"huge length", frameBytes(kMagic, 2, 0xFFFFFFFFu, {}), ServeResult::kRefusedSize},
      {"foreign magic", frameBytes(0x12345678u, 2, 4, {0, 0, 0, 0}), ServeResult::kBadRecord},
      {"truncated header", {0x43, 0x44}, ServeResult::kIoError},
      {"payload shorter than its length", frameBytes(kMagic, 2, 100, {1, 2, 3}), ServeResult::kIoError},
      {"copy length disagrees with the bytes",
       frameBytes(kMagic, 2, static_cast<uint32_t>(lying.size()), lying), ServeResult::kBadRecord},
      {"unknown kind", frameBytes(kMagic, 77, 0, {}), ServeResult::kBadRecord},
      {"control record with too many arguments", frameBytes(kMagic, 4, 4, {0xFF, 0xFF, 0, 0}),
       ServeResult::kServed},
  };
  // The two size cases carry no payload. Getting kRefusedSize and not kIoError shows that the
  // length is judged before any payload is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serveBytes(c.bytes), c.expected);
  }
  // A well-formed copy to a window that does not exist is answered, not refused.
  std::vector<uint8_t> reply;
  EXPECT_EQ(serveBytes(frameBytes(kMagic, 2, static_cast<uint32_t>(good.size()), good), &reply),
            ServeResult::kServed);
  ASSERT_EQ(reply.size(), platform::win::ipc::kHeaderBytes + 12);
  platform::win::WireReader r(reply.data() + platform::win::ipc::kHeaderBytes, 12);
  // The first number of the reply is the error code, so the sender learns why its message had no
  // receiver.
  EXPECT_EQ(r.u32(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(CrossProcessRecords, ServerRefusesPeersOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another user";
  // A listening socket another user can reach (the device's run folder is private).
  // The other user must reach the socket through every folder above it.
  for (auto p = std::filesystem::temp_directory_path(); p != p.root_path(); p = p.parent_path()) {
    // Search permission for others is needed on each folder of the path. Without it the peer would
    // fail to connect and the test would say nothing about the server.
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
      GTEST_SKIP() << p << " is closed to other users: the peer could not reach its socket";
  }
  std::string folder = (std::filesystem::temp_directory_path() / "camera-window-peer-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  ::chmod(folder.c_str(), 0777);
  const std::string path = folder + "/s";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::chmod(path.c_str(), 0777);
  ASSERT_EQ(::listen(listener, 1), 0);
  // Built before the fork because it allocates memory, which the child must not do.
  const std::vector<uint8_t> request = frameBytes(platform::win::ipc::kMagic, 4, 0, {});
  const pid_t pid = ::fork();
  // The group is changed before the user, because a process that has given up root may no longer
  // change its group. The exit codes tell the steps apart: 20 identity, 21 connect, 23 an answer
  // was received.
  if (pid == 0) {
    // Only async-signal-safe calls in the forked child.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(21);
    // The server may close before the request is written: no SIGPIPE, and no answer either way.
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char c;
    // End-of-file and a reset connection both count as closed. A single byte received would mean
    // the server had answered a foreign user.
    const bool closed = ::read(fd, &c, 1) <= 0;
    ::_exit(closed ? 0 : 23);
  }
  ASSERT_GT(pid, 0);
  // accept alone would block for good if the peer failed before connecting, so the wait is limited
  // to 20 seconds.
  pollfd ready{listener, POLLIN, 0};
  if (::poll(&ready, 1, 20000) == 1) {
    const int connection = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(platform::win::ipc::serveConnection(connection), ServeResult::kRefusedPeer);
  } else {
    ADD_FAILURE() << "the peer never connected";
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked first because the exit code has a meaning only if the peer was not ended by a signal.
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign peer got nothing but a closed connection";
  ::close(listener);
  std::filesystem::remove_all(folder);
}

TEST(CrossProcessRecords, RefusedRecordsDoNotStopTheServer) {
  ChildProcess child("echo");
  const HWND hwnd = waitForChildWindow();
  ASSERT_NE(hwnd, nullptr);
  // Talk to the child's real socket with a record far above the bound.
  const std::string path = platform::win::ipc::socketPath(child.pid()).string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The header claims 64 MiB but only 64 bytes follow, and this end stays open. The server has to
  // refuse from the header alone; waiting for the rest would leave the read below blocked.
  const auto bytes =
      frameBytes(platform::win::ipc::kMagic, 2, 64u * 1024 * 1024, std::vector<uint8_t>(64, 0xAB));
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  char c;
  EXPECT_LE(::read(fd, &c, 1), 0) << "closed without an answer";
  ::close(fd);
  // An ordinary send over a new connection still gets its answer, so the refusal ended that one
  // connection and not the serving.
  EXPECT_EQ(SendMessageW(hwnd, kDouble, 50, 0), 100);
}

}  // namespace
