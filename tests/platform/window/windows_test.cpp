// Window classes, creation and destruction, window longs and geometry.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

// Drives the window calls from the test's own thread and checks their results, last errors and the
// messages the windows logged. The fixture registers the class anew for each test; at the end it
// destroys the windows made through create() and unregisters the class, so the next test can
// register the same name. Sent messages run inside the calls, so the log can be read straight
// after them, while the posted WM_CLOSE needs pumping. Windows made directly with CreateWindowExW
// are not logged, and the fixture does not destroy them.
class Windows : public ::testing::Test {
 protected:
  TestWindows windows{u"WinTestWindows"};
};

TEST_F(Windows, CreationSendsItsMessagesInOrderAndActivatesAVisibleWindow) {
  const HWND hwnd = windows.create({}, WS_VISIBLE, nullptr, u"first");
  ASSERT_NE(hwnd, nullptr);
  // The visible style makes showing and activation part of the creation call, so the whole
  // sequence is logged by now. An exact list also fails on a repeated message.
  EXPECT_EQ(windows.messages(hwnd, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE}),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE}));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd) << "DefWindowProcW gives an activated window the focus";
  char16_t title[16];
  // The returned length leaves out the terminating null: 5 for "first".
  EXPECT_EQ(GetWindowTextW(hwnd, title, 16), 5);
  EXPECT_EQ(std::u16string(title), u"first");
  EXPECT_TRUE(SetWindowTextW(hwnd, u"second"));
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 6);
  // Found although the class was registered in mixed case: class names compare without regard to
  // case.
  EXPECT_EQ(FindWindowW(u"WINTESTWINDOWS", u"second"), hwnd);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(Windows, MinusOneFromCreateDestroysTheWindowAndFailsTheCall) {
  struct Case {
    const char* name;
    UINT failingMessage;
    LRESULT result;
  };
  // The two messages refuse creation differently: WM_CREATE with -1, WM_NCCREATE with FALSE.
  for (const Case& c : {Case{"WM_CREATE -1", WM_CREATE, -1}, Case{"WM_NCCREATE FALSE", WM_NCCREATE, FALSE}}) {
    SCOPED_TRACE(c.name);
    // The failed call returns null, so the handler is the only source of the handle, which is
    // still needed to read the log.
    HWND seen = nullptr;
    CREATESTRUCTW copy{};
    std::u16string createClass;
    const HWND hwnd = windows.create([&](HWND h, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (msg == WM_CREATE) {
        copy = *reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The struct copy takes only the pointer to the class name, so the text is copied as well
        // while it can still be read.
        createClass = copy.lpszClass;  // the record is valid during the call only
      }
      if (msg != c.failingMessage) return std::nullopt;
      seen = h;
      return c.result;
    });
    EXPECT_EQ(hwnd, nullptr);
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(FindWindowW(windows.className().c_str(), nullptr), nullptr) << "gone from the device table too";
    // A refused WM_NCCREATE never gets to WM_CREATE, so in that case copy stays zeroed and there
    // is nothing to compare.
    if (c.failingMessage == WM_CREATE) {
      EXPECT_EQ(windows.messages(seen, {WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
                (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
      // The default geometry of create(): position 0, 26 and size 240 by 294.
      EXPECT_EQ(copy.cx, 240);
      EXPECT_EQ(copy.y, 26);
      EXPECT_EQ(createClass, windows.className());
    }
    // Holds even though the window was created with WS_VISIBLE: it fails before it would be shown.
    EXPECT_EQ(windows.count(seen, WM_SHOWWINDOW), 0u);
  }
}

TEST_F(Windows, DestroyTakesChildrenAlongAndOnlyTheOwnerThreadMayDoIt) {
  const HWND parent = windows.create();
  const HWND child = windows.create({}, WS_CHILD | WS_VISIBLE, parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, child));
  // The child has the same class and is newer, so finding the parent shows that the search passes
  // over children.
  EXPECT_EQ(FindWindowW(windows.className().c_str(), nullptr), parent) << "children are not top-level";
  EXPECT_EQ(CreateWindowExW(0, windows.className().c_str(), u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

  // Both start with the opposite of what is expected, so the checks fail unless the thread writes
  // them.
  BOOL fromOtherThread = TRUE;
  DWORD otherError = 0;
  std::thread([&] {
    fromOtherThread = DestroyWindow(parent);
    // The last error is kept per thread, so it must be read on the thread whose call failed.
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(fromOtherThread);
  EXPECT_EQ(otherError, ERROR_ACCESS_DENIED);

  // One call on the parent ends both windows; their logs outlive them and show that each got its
  // own WM_DESTROY and WM_NCDESTROY.
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(windows.messages(parent, {WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(windows.messages(child, {WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(parent, WM_USER, 0, 0));
}

TEST_F(Windows, DefWindowProcClosesOnWmCloseAndClassesGoOnlyWithoutWindows) {
  const HWND hwnd = windows.create();
  EXPECT_FALSE(UnregisterClassW(windows.className().c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  WNDCLASSW again{};
  again.lpfnWndProc = DefWindowProcW;
  // The fixture's class name in lower case, which counts as the same name and is refused.
  again.lpszClassName = u"wintestwindows";
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASSW info{};
  EXPECT_TRUE(GetClassInfoW(nullptr, u"WinTestWindows", &info));
  EXPECT_EQ(info.cbWndExtra, 16);
  char16_t name[32];
  // Returns the number of characters copied, 14 for "WinTestWindows", without the null.
  EXPECT_EQ(GetClassNameW(hwnd, name, 32), static_cast<int>(windows.className().size()));

  // Only queued here. The window goes when pumpUntil dispatches the message and DefWindowProcW
  // answers it by destroying the window.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  pumpUntil([&] { return !IsWindow(hwnd); });
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Windows, WindowLongsSubclassingAndExtraBytes) {
  const HWND hwnd = windows.create();
  // Returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_USERDATA), 1234);
  int object = 0;
  // A pointer needs the LONG_PTR form, since a LONG holds 32 bits.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)), &object);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_VISIBLE, WS_VISIBLE);

  // A procedure does not fit in a LONG on this host: the 32-bit forms refuse it loudly.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Subclassing through the pointer form, chaining with CallWindowProcW.
  static WNDPROC s_previous = nullptr;
  static int s_seen = 0;
  // The static outlives the test, so it is reset for when the test runs again in the same process.
  s_seen = 0;
  // Captures nothing, so that it converts to a WNDPROC, and therefore reaches the old procedure
  // through a static. It stays installed while the fixture destroys the window, so s_previous must
  // still be valid then.
  WNDPROC sub = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 5) return ++s_seen + 100;
    return CallWindowProcW(s_previous, h, m, w, l);
  };
  s_previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
  ASSERT_NE(s_previous, nullptr);
  // The first call counts s_seen up to 1 and answers 1 + 100 without calling the old procedure.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 5, 0, 0), 101);
  SendMessageW(hwnd, WM_USER + 6, 0, 0);
  EXPECT_EQ(windows.count(hwnd, WM_USER + 6), 1u) << "the old procedure still gets the rest";

  // Extra bytes: 16 registered.
  for (const int offset : {0, 4, 12}) {
    SCOPED_TRACE(offset);
    // Each offset gets its own value, such as 0x5A5A000C at 12, so a write landing in another slot
    // would show.
    SetWindowLongW(hwnd, offset, 0x5A5A0000 + offset);
    EXPECT_EQ(GetWindowLongW(hwnd, offset), 0x5A5A0000 + offset);
  }
  // Four bytes from 13 would end at 17, one past the 16 registered; 16 and 1000 start outside
  // them.
  for (const int offset : {13, 16, 1000}) {
    SCOPED_TRACE(offset);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongW(hwnd, offset), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  }
}

TEST_F(Windows, GeometryDefaultsToTheWorkAreaAndChildrenReportScreenCoordinates) {
  // No create parameter is passed, so the window has no state in TestWindows and the test has to
  // destroy it itself.
  const HWND hwnd = CreateWindowExW(0, windows.className().c_str(), u"", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(hwnd, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 26);
  // The default place is the full width by 294 rows, from 26 to 320.
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 320);
  EXPECT_FALSE(IsWindowVisible(hwnd));

  // Gives the parent a corner that is not zero, so that screen and parent coordinates differ
  // below.
  EXPECT_TRUE(MoveWindow(hwnd, 10, 20, 100, 50, FALSE));
  const HWND child = CreateWindowExW(0, windows.className().c_str(), u"", WS_CHILD | WS_VISIBLE, 5, 6, 30, 40,
                                     hwnd, nullptr, nullptr, nullptr);
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The child's 5, 6 is added to the parent's 10, 20, which gives 15, 26; its size of 30 by 40
  // puts the far corner at 45, 66.
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 45);
  EXPECT_EQ(r.bottom, 66);
  ASSERT_TRUE(GetClientRect(child, &r));
  // Client coordinates start at 0, so right and bottom are simply the width and height.
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);
  EXPECT_FALSE(IsWindowVisible(child)) << "a child of a hidden parent is not visible";
  ShowWindow(hwnd, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child));
  // The point 20, 30 lies in the child's 15 to 45 by 26 to 66. The point 100, 60 is right of the
  // child but inside the parent's 10 to 110 by 20 to 70.
  EXPECT_EQ(WindowFromPoint(POINT{20, 30}), child);
  EXPECT_EQ(WindowFromPoint(POINT{100, 60}), hwnd);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(Windows, ZOrderFollowsSetWindowPos) {
  const HWND a = windows.create({}, 0);
  const HWND b = windows.create({}, 0);
  const HWND c = windows.create({}, 0);
  // Newest on top.
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  // From top to bottom the order was c, b, a and becomes b, a, c.
  EXPECT_TRUE(SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  // The second argument is the window to be placed behind, so b moves below a and the order
  // becomes a, b, c.
  EXPECT_TRUE(SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
  EXPECT_NE(GetForegroundWindow(), a) << "SWP_NOACTIVATE leaves the foreground alone";
  const DWORD style = static_cast<DWORD>(GetWindowLongW(a, GWL_STYLE));
  EXPECT_EQ(style & WS_VISIBLE, 0u);
  // SWP_NOZORDER makes the call ignore the null window to insert after, so only place, size and
  // visibility change.
  EXPECT_TRUE(SetWindowPos(a, nullptr, 1, 2, 3, 4, SWP_NOZORDER | SWP_SHOWWINDOW));
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(GetForegroundWindow(), a) << "without SWP_NOACTIVATE the window is activated";
  // The last entry is the newest of the three kinds, so the move has to be reported after showing
  // and sizing.
  EXPECT_EQ(windows.messages(a, {WM_SHOWWINDOW, WM_SIZE, WM_MOVE}).back(), static_cast<UINT>(WM_MOVE));
}

}  // namespace
