// System message boxes: modal on their thread, listed and answered through device control.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/window/control.h"
#include "platform/linux/window/message_boxes.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

// Waits (platform clock) until done() holds.
bool waitFor(const std::function<bool()>& done, int steps = 10000) {
  // Up to 10000 sleeps of 1 ms by default. The check after the loop catches a condition that
  // became true during the last sleep.
  for (int i = 0; i < steps; ++i) {
    if (done()) return true;
    Sleep(1);
  }
  return done();
}

// Reads the whole file again on each call, so it shows what has been written so far. A file that
// cannot be opened gives an empty string.
std::string traceLog() {
  std::ifstream in(platform::deviceTracePath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class MessageBoxThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = ui.run([] { return std::make_shared<TestWindows>(u"WinTestBoxOwner"); });
    owner = ui.run([&] { return windows->create(); });
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    // The observer set by a test refers to that test's local variables, so it is removed before
    // the windows are taken down.
    platform::setMessageBoxObserver({});
    ui.run([&] { windows.reset(); });
  }
  // Opens a box on the UI thread; the result arrives in result.
  void open(const char16_t* text, const char16_t* caption, UINT type, HWND boxOwner) {
    // Reset before the call is posted, so that a later wait for the result cannot be satisfied by
    // the answer to an earlier box.
    result = -1;
    // MessageBoxW blocks its thread until the box is answered, so the call is posted and not run.
    // The lambda keeps only the pointers, so text and caption must stay valid until the box is
    // closed; the tests pass literals.
    ui.post([=, this] { result = MessageBoxW(boxOwner, text, caption, type); });
    ASSERT_TRUE(waitFor([] { return !platform::openMessageBoxes().empty(); }));
  }

  UiThread ui;
  std::shared_ptr<TestWindows> windows;
  HWND owner = nullptr;
  // Written on the UI thread and read by the test. -1 stands for no answer yet, as no button has
  // that id.
  std::atomic<int> result{-1};
};

TEST_F(MessageBoxThreads, ABoxIsListedAnsweredAndGivesTheOwnerBack) {
  std::vector<std::pair<std::u16string, bool>> observed;
  // The observer may be called on the box's thread while the test reads the list, so both sides
  // take this lock.
  std::mutex observedLock;
  platform::setMessageBoxObserver([&](const platform::SystemMessageBox& box, bool isOpen) {
    std::lock_guard lock(observedLock);
    observed.emplace_back(box.caption, isOpen);
  });
  // The style adds up to 0x121: MB_OKCANCEL 0x1, MB_ICONQUESTION 0x20 and MB_DEFBUTTON2 0x100. The
  // second button of this set is Cancel, which is why it is the default below.
  open(u"Delete \"all\"?", u"Camera", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, owner);
  const auto boxes = platform::openMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Camera");
  EXPECT_EQ(boxes[0].text, u"Delete \"all\"?");
  EXPECT_EQ(boxes[0].buttons, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(boxes[0].defaultButton, IDCANCEL);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(FindWindowW(u"Dialog", u"Camera"), boxes[0].hwnd);
  EXPECT_EQ(GetForegroundWindow(), boxes[0].hwnd) << "the box takes the foreground from its owner";
  EXPECT_FALSE(IsWindowEnabled(owner));

  const platform::ControlResult listed = platform::runControlCommand({"msgbox"});
  EXPECT_EQ(listed.status, platform::kControlOk);
  // The listing puts a backslash before quotes inside the text so that the field's end stays
  // clear. The trace checked at the end writes them as they are.
  EXPECT_NE(listed.text.find(R"(caption="Camera" text="Delete \"all\"?")"), std::string::npos) << listed.text;
  EXPECT_NE(listed.text.find("buttons=ok,cancel default=cancel"), std::string::npos) << listed.text;

  // The modal loop keeps the thread's other windows running.
  PostMessageW(owner, WM_USER + 3, 0, 0);
  EXPECT_TRUE(waitFor([&] { return windows->count(owner, WM_USER + 3) == 1; }));

  // A real button that this box lacks is a failed command, while a word that names no button at
  // all is a usage error. Neither closes the box, so the result is still -1.
  const platform::ControlResult wrong = platform::runControlCommand({"answer", "retry"});
  EXPECT_EQ(wrong.status, platform::kControlFailed);
  EXPECT_EQ(wrong.text, "the message box has no button retry");
  EXPECT_EQ(platform::runControlCommand({"answer", "bogus"}).status, platform::kControlUsage);
  EXPECT_EQ(result, -1);

  EXPECT_EQ(platform::runControlCommand({"answer", "cancel"}).status, platform::kControlOk);
  // The answer takes effect on the UI thread. Once MessageBoxW has returned there, the box is off
  // the list and the owner is enabled and in front again.
  ASSERT_TRUE(waitFor([&] { return result != -1; }));
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(platform::openMessageBoxes().empty());
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetForegroundWindow(), owner);
  EXPECT_EQ(FindWindowW(u"Dialog", nullptr), nullptr);
  EXPECT_EQ(platform::runControlCommand({"answer", "ok"}).text, "no message box is open");
  std::lock_guard lock(observedLock);
  // One notice for opening and one for closing; the refused answers must not add others.
  EXPECT_EQ(observed, (std::vector<std::pair<std::u16string, bool>>{{u"Camera", true}, {u"Camera", false}}));
  EXPECT_NE(traceLog().find("MessageBox \"Camera\": \"Delete \"all\"?\" (style 0x00000121)"),
            std::string::npos);
}

TEST_F(MessageBoxThreads, BoxesWithoutOwnerAnswerByNumberAndByClosing) {
  struct Case {
    const char* name;
    UINT type;
    std::vector<std::string> answer;  // empty: WM_CLOSE to the box window
    int expected;
  };
  // The number 4 is the value of IDRETRY, so a button can be given by id as well as by name.
  // Closing gives Cancel where the box has that button, and OK where OK is the only one.
  const Case cases[] = {
      {"retry by number", MB_RETRYCANCEL, {"answer", "4"}, IDRETRY},
      {"abort of three", MB_ABORTRETRYIGNORE, {"answer", "abort"}, IDABORT},
      {"yes", MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND, {"answer", "yes"}, IDYES},
      {"closing an OK box answers OK", MB_OK | MB_ICONWARNING, {}, IDOK},
      {"closing a box with Cancel answers Cancel", MB_YESNOCANCEL, {}, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(u"text", u"Caption", c.type, nullptr);
    if (c.answer.empty()) {
      // open() has waited until a box is listed, so the first element exists.
      PostMessageW(platform::openMessageBoxes()[0].hwnd, WM_CLOSE, 0, 0);
    } else {
      EXPECT_EQ(platform::runControlCommand(c.answer).status, platform::kControlOk);
    }
    // The next round may start only after MessageBoxW has returned. Otherwise open() could see the
    // old box in the list and take it for the new one.
    ASSERT_TRUE(waitFor([&] { return result != -1; }));
    EXPECT_EQ(result, c.expected);
  }
  // A button set the device does not know fails at once.
  EXPECT_EQ(ui.run([] { return MessageBoxW(nullptr, u"x", u"y", 0x6); }), 0);
  // The last error is kept per thread, so it has to be read on the thread that made the call.
  EXPECT_EQ(ui.run([] { return GetLastError(); }), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
