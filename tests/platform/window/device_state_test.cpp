// The device window table's file, and the metrics, parameters and display settings it reports.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/window/window_table.h"

namespace {

using platform::win::WindowRecord;
using platform::win::WindowTableSnapshot;
namespace table = platform::win::window_table;

// Decoding empty text yields just the shell's record, so the record added here becomes windows[1].
// The test first checks that encode and decode give it back unchanged, then that damaged text
// costs the damaged records and leaves the shell.
TEST(WindowTable, TextFormRoundTripsAndSurvivesDamage) {
  WindowTableSnapshot snapshot = table::decode("", nullptr);
  ASSERT_EQ(snapshot.windows.size(), 1u) << "the shell is always there";
  WindowRecord r;
  r.id = 0x00010020;
  r.pid = table::selfPid();
  r.startTime = table::selfStartTime();
  r.threadId = 0x1004;
  // These two bits make visible() true and enabled() false once the record has been decoded again.
  r.style = WS_VISIBLE | WS_DISABLED;
  r.rect = RECT{-5, 26, 240, 320};
  // The table separates fields with spaces and uses % for escapes, so a name holding both comes
  // back whole only if encode escapes them. The title does the same for a line break, a tab,
  // non-ASCII characters and the = that opens a text field.
  r.className = u"Class with spaces %20";
  r.title = u"line\nbreak\t\u00e9\u4e2d =";
  snapshot.windows.push_back(r);
  snapshot.foreground = r.id;
  const std::string text = table::encode(snapshot, 0x00010030);

  DWORD next = 0;
  const WindowTableSnapshot back = table::decode(text, &next);
  EXPECT_EQ(next, 0x00010030u);
  EXPECT_EQ(back.foreground, r.id);
  ASSERT_EQ(back.windows.size(), 2u);
  EXPECT_EQ(back.windows[1].className, r.className);
  EXPECT_EQ(back.windows[1].title, r.title);
  EXPECT_EQ(back.windows[1].rect.left, -5);
  EXPECT_TRUE(back.windows[1].visible());
  EXPECT_FALSE(back.windows[1].enabled());

  struct Case {
    const char* name;
    std::string text;
    // Counts the shell too: 1 means the record in the text was rejected, 2 that one record was
    // kept.
    size_t windows;
  };
  const std::string header = "camera-window-table 1\n";
  // The rows that start with the header reach the record parser and fail, if at all, on their own
  // line. The garbage string is built with an explicit length because its leading NUL would
  // otherwise end it at once.
  const Case cases[] = {
      {"another file", "something else\n" + text, 1},
      {"last line cut short", text.substr(0, text.find("window") + 20), 1},
      {"bad escape", header + "window 0x00010020 5 0 0 0 0 0 0 0 0 =a%Z =b\n", 1},
      {"missing fields", header + "window 0x00010020 5 0\n", 1},
      {"id outside the range", header + "window 0x00000020 5 0 0 0 0 0 0 0 0 =a =b\n", 1},
      {"duplicate ids keep the first",
       header + "window 0x00010020 5 0 0 0 0 0 0 0 0 =a =b\nwindow 0x00010020 6 0 0 0 0 0 0 0 0 =c =d\n", 2},
      {"binary garbage", std::string("\0\xff\n\n window", 10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table::decode(c.text, nullptr).windows.size(), c.windows);
  }
}

TEST(WindowTable, WindowsOfEndedProcessesAreDropped) {
  // A record of a process that does not run, written straight into the device's table.
  WindowTableSnapshot snapshot = table::snapshot();
  WindowRecord ghost;
  ghost.id = 0x00012340;
  ghost.pid = 0x7FFFFFF0;  // no such process
  ghost.className = u"Ghost";
  snapshot.windows.push_back(ghost);
  snapshot.foreground = ghost.id;
  {
    // The inner block closes the stream, which flushes the text to disk, before the window calls
    // below read the table. Truncating replaces the whole table, so no older line is left behind
    // it.
    std::ofstream out(platform::deviceRunFolder() / "windows", std::ios::trunc);
    out << table::encode(snapshot, 0x00012350);
  }
  EXPECT_EQ(FindWindowW(u"Ghost", nullptr), nullptr);
  // The table names the ghost as foreground, so dropping its record has to move the foreground
  // too, and it falls back to the shell.
  EXPECT_EQ(GetForegroundWindow(), WindowIdToHandle(platform::win::kShellWindowId));
}

TEST(SystemParameters, MetricsWorkAreaTextsAndColours) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  RECT work{};
  // The work area is the 240 by 320 screen less a band of 26 pixels at the top.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 26);
  EXPECT_EQ(work.bottom, 320);
  EXPECT_EQ(work.right, 240);

  char16_t text[64];
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof text, text, 0));
  EXPECT_EQ(std::u16string(text), u"PocketPC");
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof text, text, 0));
  EXPECT_EQ(std::u16string(text), u"Tarsk Simulated Handheld");
  // uiParam counts bytes: a buffer one character short is refused and left alone.
  char16_t small[24];
  // The OEM text has 24 characters and needs 25 with its terminator, which is 50 bytes; this array
  // offers 48. The # fill shows whether a refused call wrote anything.
  std::fill(std::begin(small), std::end(small), u'#');
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof small, small, 0));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[0], u'#');
  EXPECT_FALSE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  EXPECT_EQ(GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENU | SYS_COLOR_INDEX_FLAG));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(999), 0u);
}

TEST(SystemParameters, DisplayOrientationIsReadAndSetThroughDisplaySettings) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_DISPLAYORIENTATION;
  // 77 is no orientation, so reading DMDO_0 afterwards proves that the call filled the field in.
  // With CDS_TEST the call reports the current orientation and changes nothing.
  dm.dmDisplayOrientation = 77;
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &dm, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(dm.dmDisplayOrientation, DMDO_0);

  struct Case {
    DWORD orientation;
    LONG result;
    int width;
  };
  // The rows build on each other: 3 is no DMDO value, so the refused call leaves the 320 set by
  // the row before. The last row returns the screen to DMDO_0 and a width of 240.
  for (const Case& c :
       {Case{DMDO_270, DISP_CHANGE_SUCCESSFUL, 320}, Case{3, DISP_CHANGE_BADMODE, 320},
        Case{DMDO_180, DISP_CHANGE_SUCCESSFUL, 240}, Case{DMDO_0, DISP_CHANGE_SUCCESSFUL, 240}}) {
    SCOPED_TRACE(c.orientation);
    dm.dmDisplayOrientation = c.orientation;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &dm, nullptr, 0, nullptr), c.result);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
  }
  DEVMODEW shortRecord{};
  // A record that claims 20 bytes ends before dmDisplayOrientation, so the call must refuse it and
  // not touch the field.
  shortRecord.dmSize = 20;
  shortRecord.dmFields = DM_DISPLAYORIENTATION;
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &shortRecord, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
}

}  // namespace
