// The camera-device tool end to end against this test program as the device's running program.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/window/control.h"
#include "platform/linux/window/message_boxes.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

// A program with the camera's main window class on a UI thread.
class DeviceToolThreads : public ::testing::Test {
 protected:
  // The window is created on the UI thread because a window's messages go to the thread that
  // created it. A skip returns before windows is set, which TearDown has to allow for.
  void SetUp() override {
    if (!std::filesystem::exists(toolPath())) GTEST_SKIP() << "camera-device is not built at " << toolPath();
    windows = ui.run([] { return std::make_shared<TestWindows>(u"ZOCSP20_Main"); });
    main = ui.run([&] {
      return windows->create(
          [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // Default handling of WM_CLOSE would destroy the window, and the tests go on using
            // main after closing it.
            if (msg == WM_CLOSE) return 0;  // logged, kept
            return std::nullopt;
          },
          WS_VISIBLE, nullptr, u"Camera");
    });
    ASSERT_NE(main, nullptr);
  }
  // Windows can be destroyed only by the thread that created them, so the reset runs there. After
  // a skip there is nothing to release.
  void TearDown() override {
    if (windows) ui.run([&] { windows.reset(); });
  }
  // Polls the log for up to 5000 sleeps of 1 ms, since messages caused by the tool are handled on
  // the UI thread at some later moment. The separate flag is needed because 0 is also a real
  // wParam to look for.
  bool received(UINT msg, WPARAM wParam = 0, bool checkWParam = false) {
    for (int i = 0; i < 5000; ++i) {
      for (const auto& r : windows->log(main)) {
        if (r.msg == msg && (!checkWParam || r.wParam == wParam)) return true;
      }
      Sleep(1);
    }
    return false;
  }

  // Declared first and so destroyed last: the thread outlives the windows that belong to it.
  UiThread ui;
  std::shared_ptr<TestWindows> windows;
  HWND main = nullptr;
};

TEST_F(DeviceToolThreads, ListsWindowsAndReportsExitCodes) {
  const ToolResult listed = runTool({"windows"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", HandleToWindowId(main));
  const std::string line = std::string(id) +
                           " class=\"ZOCSP20_Main\" title=\"Camera\" pid=" + std::to_string(::getpid()) +
                           " visible=1 foreground=1";
  EXPECT_NE(listed.out.find(line), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("class=\"DesktopExplorerWindow\""), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const std::string empty = devicePath() + "/empty-device";
  std::filesystem::create_directories(empty);
  const Case cases[] = {
      {{}, 2},
      {{"--bogus", "windows"}, 2},
      {{"no-such-command"}, 2},
      {{"close", "--class", "NoSuchClass"}, 1},
      {{"answer", "ok"}, 1},
      {{"orientation", "45"}, 2},
      {{"--device", empty, "windows"}, 3},
      {{"--pid", "1", "windows"}, 3},
      // Help needs no program.
      {{"--device", empty, "help"}, 0},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ToolResult r = runTool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode != 0) {
      EXPECT_FALSE(r.err.empty());
    }
  }
  const ToolResult help = runTool({"--device", empty, "help"});
  EXPECT_NE(help.out.find("close [--class NAME]: "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("No program runs on the device"), std::string::npos) << help.out;
}

TEST_F(DeviceToolThreads, IdleWaitsForTheUiThreadAndTheProgramsConditions) {
  // Static because the condition registered below stays in the program after this test ends and
  // still reads the flag. For the same reason the flag has to be false again when the test is
  // over.
  static std::atomic<bool> s_modeChangePending{false};
  // A static initializer runs once per process, so running the test again does not add the
  // condition a second time.
  static bool s_added = [] {
    platform::addIdleCondition([] { return !s_modeChangePending.load(); });
    return true;
  }();
  ASSERT_TRUE(s_added);
  EXPECT_EQ(runTool({"idle", "--timeout", "5000"}).exitCode, 0);

  s_modeChangePending = true;
  const ToolResult busy = runTool({"idle", "--timeout", "300"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_NE(busy.err.find("idle condition"), std::string::npos) << busy.err;

  // A UI thread that is busy is not idle; once it returns to its loop it is.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Cleared first, so that the next failure can come only from the busy UI thread.
  s_modeChangePending = false;
  // Posted, not run, because the call blocks the UI thread until the event is set. The limit of
  // 20000 ms frees the thread even if that never happens.
  ui.post([release] { WaitForSingleObject(release, 20000); });
  const ToolResult running = runTool({"idle", "--timeout", "300"});
  EXPECT_EQ(running.exitCode, 1);
  EXPECT_NE(running.err.find("not waiting for messages"), std::string::npos) << running.err;
  // runTool holds this thread until the tool ends, so another thread has to set the event. The
  // delay lets the tool start while the UI thread is still blocked.
  std::thread later([release] {
    Sleep(200);
    SetEvent(release);
  });
  const ToolResult after = runTool({"idle", "--timeout", "20000"});
  // The helper thread uses the event, so it must have ended before the handle is closed.
  later.join();
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, "idle\n");
  CloseHandle(release);
}

TEST_F(DeviceToolThreads, AnswersAMessageBoxOfTheProgram) {
  std::atomic<int> result{-1};
  // MessageBoxW returns only once the box is answered, so running it with ui.run would block the
  // test before it could answer. The result is atomic because the UI thread writes it.
  ui.post([&] { result = MessageBoxW(main, u"Camera disabled", u"Camera", MB_OK | MB_ICONWARNING); });
  // Waiting for idle first lets the posted call reach the box's loop before the boxes are listed.
  ASSERT_EQ(runTool({"idle", "--timeout", "10000"}).exitCode, 0) << "a thread in a box's loop is idle";
  const ToolResult listed = runTool({"msgbox"});
  EXPECT_EQ(listed.exitCode, 0);
  // The style is the sum of MB_OK, 0, and MB_ICONWARNING, 0x30.
  EXPECT_NE(listed.out.find("caption=\"Camera\" text=\"Camera disabled\" style=0x00000030 buttons=ok"),
            std::string::npos)
      << listed.out;
  // The box has only an OK button, so this answer is refused and the box stays open for the next
  // one.
  EXPECT_EQ(runTool({"answer", "cancel"}).exitCode, 1);
  const ToolResult answered = runTool({"answer", "ok"});
  EXPECT_EQ(answered.exitCode, 0) << answered.err;
  EXPECT_EQ(answered.out, "answered ok\n");
  // The tool can finish before MessageBoxW has returned on the UI thread, so the result is polled.
  // No button has the id -1.
  for (int i = 0; i < 5000 && result == -1; ++i) Sleep(1);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(runTool({"msgbox"}).out, "no open message box\n");
}

TEST_F(DeviceToolThreads, DrivesTheDeviceCloseEventsForegroundOrientationAndOem) {
  EXPECT_EQ(runTool({"close"}).exitCode, 0);
  EXPECT_TRUE(received(WM_CLOSE));

  // The named event lives as long as a handle to it is open, so it is created before the tool
  // signals it. The tool has ended by the time of the wait, so a timeout of 0 is enough.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"EVT_AF_PRESSED");
  EXPECT_EQ(runTool({"event", "EVT_AF_PRESSED"}).exitCode, 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);

  EXPECT_EQ(runTool({"foreground", "none"}).exitCode, 0);
  // The wParam must be compared here: the window already received a WM_ACTIVATE when it was
  // created, and that one would match the message alone.
  EXPECT_TRUE(received(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), true));
  EXPECT_NE(GetForegroundWindow(), main);
  // The class is registered as ZOCSP20_Main, so this also checks that case is ignored.
  EXPECT_EQ(runTool({"foreground", "zocsp20_main"}).exitCode, 0);
  EXPECT_EQ(GetForegroundWindow(), main);

  EXPECT_EQ(runTool({"orientation", "90"}).exitCode, 0);
  EXPECT_TRUE(received(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, true));
  DEVMODEW dm{};
  // The tool ran as a process of its own, so these calls show that its change reaches the running
  // program.
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_DISPLAYORIENTATION;
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &dm, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(dm.dmDisplayOrientation, DMDO_90);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(runTool({"orientation"}).out, "90\n");
  // The orientation belongs to the device and would stay turned for later tests.
  EXPECT_EQ(runTool({"orientation", "0"}).exitCode, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);

  // The two arguments are joined with a space into one OEM text.
  EXPECT_EQ(runTool({"oem", "Foo", "Phone"}).exitCode, 0);
  char16_t oem[64];
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0));
  EXPECT_EQ(std::u16string(oem), u"Foo Phone");
}

TEST_F(DeviceToolThreads, WaitsForAWindowThatAppearsLaterAndRunsRegisteredCommands) {
  ToolResult waited;
  // The tool has to be waiting before the window exists, so it runs on its own thread and the
  // sleep below gives it a head start. Its result is read only after the join, so it needs no
  // lock.
  std::thread waiter([&] { waited = runTool({"wait-window", "WinTestLater", "--timeout", "30000"}); });
  Sleep(100);
  auto later = ui.run([] { return std::make_shared<TestWindows>(u"WinTestLater"); });
  // Style 0 leaves out WS_VISIBLE: a hidden window ends the wait as well.
  const HWND hwnd = ui.run([&] { return later->create({}, 0); });
  waiter.join();
  EXPECT_EQ(waited.exitCode, 0) << waited.err;
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X\n", HandleToWindowId(hwnd));
  EXPECT_EQ(waited.out, id);
  EXPECT_EQ(runTool({"wait-window", "WinTestNever", "--timeout", "100"}).exitCode, 1);
  ui.run([&] { later.reset(); });

  // Registered once per process; the second attempt with the same name must return false and leave
  // the first handler in place.
  static bool s_registered = platform::registerControlCommand(
      "test-echo", "test-echo ARGS: replies with its arguments", [](const std::vector<std::string>& args) {
        // args[0] is the command's own name, so a size of 1 means that no argument was given,
        // which the tool turns into exit code 2.
        if (args.size() < 2) return platform::ControlResult{platform::kControlUsage, "usage: test-echo ARGS"};
        return platform::ControlResult{platform::kControlOk, args[1] + "|" + args.back()};
      });
  EXPECT_TRUE(s_registered);
  EXPECT_FALSE(platform::registerControlCommand("test-echo", "again",
                                                [](const auto&) { return platform::ControlResult{}; }));
  // The handler sees three arguments, with "a b" still in one piece, and joins args[1] and the
  // last one into "a b|c".
  const ToolResult echoed = runTool({"test-echo", "a b", "c"});
  EXPECT_EQ(echoed.exitCode, 0);
  EXPECT_EQ(echoed.out, "a b|c\n");
  EXPECT_EQ(runTool({"test-echo"}).exitCode, 2);
  EXPECT_NE(runTool({"help"}).out.find("test-echo ARGS: replies with its arguments"), std::string::npos);
}

TEST_F(DeviceToolThreads, RunsAScenarioLineByLineWithAnIdleWaitAfterEach) {
  // "test-busy" leaves the UI thread working for a while; "test-check" fails unless that work is
  // done, so a scenario passes only when the tool waits for idle in between.
  static std::atomic<UiThread*> s_ui{nullptr};
  static std::atomic<int> s_busyDone{0};
  static std::atomic<int> s_checks{0};
  static bool s_registered = [] {
    using platform::ControlResult;
    platform::registerControlCommand("test-busy", "test-busy: keeps the UI thread busy", [](const auto&) {
      s_ui.load()->post([] {
        Sleep(300);
        ++s_busyDone;
      });
      return ControlResult{platform::kControlOk, "busy"};
    });
    platform::registerControlCommand(
        "test-check", "test-check N: fails unless N busy runs are done",
        [](const std::vector<std::string>& args) {
          ++s_checks;
          const bool done = args.size() == 2 && std::to_string(s_busyDone) == args[1];
          return ControlResult{done ? platform::kControlOk : platform::kControlFailed,
                               "done " + std::to_string(s_busyDone)};
        });
    platform::registerControlCommand("test-words", "test-words ARGS: its arguments, joined by |",
                                     [](const std::vector<std::string>& args) {
                                       std::string text;
                                       for (size_t i = 1; i < args.size(); ++i)
                                         text += (i > 1 ? "|" : "") + args[i];
                                       return ControlResult{platform::kControlOk, text};
                                     });
    // The display's screenshot stands in here: it shows the path the program was handed.
    platform::registerControlCommand("screenshot", "screenshot FILE",
                                     [](const std::vector<std::string>& args) {
                                       return ControlResult{platform::kControlOk, "shot " + args.at(1)};
                                     });
    return true;
  }();
  ASSERT_TRUE(s_registered);
  s_ui = &ui;
  s_busyDone = 0;
  s_checks = 0;
  const std::filesystem::path folder = devicePath() + "/scenario";
  std::filesystem::create_directories(folder);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  };

  const std::string good = write("good.txt",
                                 "# comments and blank lines are skipped\n"
                                 "\n"
                                 "test-busy\n"
                                 "   test-check 1\n"
                                 "test-busy\r\n"
                                 "test-check 2\n"
                                 "test-words \"a b\" c\\d\n"
                                 "screenshot shots/one.png\n"
                                 "screenshot /abs/two.png\n");
  const ToolResult ran = runTool({"run", good, "--out", folder.string()});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(ran.out, "busy\ndone 1\nbusy\ndone 2\na b|c\\d\nshot " + (folder / "shots/one.png").string() +
                         "\nshot /abs/two.png\n");

  struct Case {
    const char* what;
    std::string text;
    int exitCode;
    std::string message;  // in stderr
    int checks;           // test-check runs before the scenario stopped
  };
  const Case kCases[] = {
      {"a failing command stops the run at its line", "test-check 2\ntest-check 3\ntest-check 2\n", 1,
       "bad.txt:2: test-check 3: done 2", 2},
      {"an unknown command is a usage error", "# x\ntest-check 2\n\nno-such-command\ntest-check 2\n", 2,
       "bad.txt:4: no-such-command: unknown command", 1},
      {"a bad line stops the run before anything runs", "test-check 2\ntest-words \"open\n", 2,
       "bad.txt:2: a quote is not closed", 0},
      {"no scenario inside a scenario", "test-check 2\nrun other.txt\n", 2,
       "bad.txt:2: a scenario cannot run another one", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    s_checks = 0;
    const ToolResult r = runTool({"run", write("bad.txt", c.text)});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(s_checks, c.checks);
  }
  EXPECT_EQ(runTool({"run", (folder / "none.txt").string()}).exitCode, 1);
  EXPECT_EQ(runTool({"run"}).exitCode, 2);
  EXPECT_EQ(runTool({"run", good, "--timeout", "soon"}).exitCode, 2);
}

}  // namespace
