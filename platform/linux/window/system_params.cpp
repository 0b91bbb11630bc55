// System metrics, parameters and colours, the display orientation and the OEM text.
#include "platform/linux/window/display_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_table.h"
#include "platform/linux/window/window_trace.h"

namespace platform {
namespace {

// Answers queries about the screen, colours and device text, and keeps the orientation and the OEM
// text as one-line files in the device state folder. Neither value is cached: readState runs again
// for each query of them, so screen size, work area and metrics follow a new orientation at once,
// even one stored by another process. setDisplayOrientation stores the value through writeState
// first and then notifies top-level windows, so their handlers already see the new size. The Win32
// functions at the end map their arguments and errors onto these helpers.
constexpr size_t kMaxStateBytes = 1024;

// Returns nullopt when the file cannot be opened or read, and an empty string for an empty file;
// callers turn either into their default. Trailing line ends are stripped, so "90\n" compares
// equal to "90".
std::optional<std::string> readState(const char* name) {
  const auto path = deviceStateFolder() / name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text(kMaxStateBytes, '\0');
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n < 0) return std::nullopt;
  // Shrinks the buffer to what was read; otherwise the zero padding would stay in the text and no
  // comparison with a stored value would match.
  text.resize(static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Writes a sibling ".new" file and renames it over the old one. The rename replaces the name in
// one step within the folder, so a concurrent readState finds the old line or the new one and
// never a half-written file.
bool writeState(const char* name, const std::string& text) {
  const auto folder = deviceStateFolder();
  const auto path = folder / name;
  const auto tmp = folder / (std::string(name) + ".new");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    win::windowTrace("cannot write %s (errno %d)", tmp.c_str(), errno);
    return false;
  }
  const std::string line = text + "\n";
  // A short write counts as failure, which leaves the previous state file in place because the
  // rename below is then skipped.
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    win::windowTrace("cannot replace %s (errno %d)", path.c_str(), errno);
    return false;
  }
  return true;
}

// The DMDO values are single bits (0, 1, 2, 4), so a combination such as 3 is no orientation and
// is rejected here.
bool validOrientation(DWORD o) {
  return o == DMDO_0 || o == DMDO_90 || o == DMDO_180 || o == DMDO_270;
}

// Copies text with its terminator into a buffer of bufferBytes bytes.
BOOL copyText(std::u16string_view text, void* buffer, UINT bufferBytes) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size arrives in bytes but the text is counted in UTF-16 units. A 10-byte buffer holds 5
  // units, so it takes a text of at most 4 plus the terminator; a longer text fails without
  // touching the buffer.
  const size_t chars = bufferBytes / sizeof(char16_t);
  if (chars < text.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* out = static_cast<char16_t*>(buffer);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = u'\0';
  return TRUE;
}

struct SysColor {
  int index;
  COLORREF color;
};
// GetSysColor indexes this array directly, so each entry must stand at the position equal to its
// COLOR_ index. The assertions below stop the build when an entry is missing, added or out of
// order.
constexpr SysColor kSysColors[] = {
    {.index = COLOR_SCROLLBAR, .color = RGB(0xC0, 0xC0, 0xC0)},
    {.index = COLOR_BACKGROUND, .color = RGB(0x00, 0x80, 0x80)},
    {.index = COLOR_ACTIVECAPTION, .color = RGB(0x00, 0x00, 0x80)},
    {.index = COLOR_INACTIVECAPTION, .color = RGB(0x80, 0x80, 0x80)},
    {.index = COLOR_MENU, .color = RGB(0xFF, 0xFF, 0xFF)},
    {.index = COLOR_WINDOW, .color = RGB(0xFF, 0xFF, 0xFF)},
    {.index = COLOR_WINDOWFRAME, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_MENUTEXT, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_WINDOWTEXT, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_CAPTIONTEXT, .color = RGB(0xFF, 0xFF, 0xFF)},
    {.index = COLOR_ACTIVEBORDER, .color = RGB(0xC0, 0xC0, 0xC0)},
    {.index = COLOR_INACTIVEBORDER, .color = RGB(0xC0, 0xC0, 0xC0)},
    {.index = COLOR_APPWORKSPACE, .color = RGB(0x80, 0x80, 0x80)},
    {.index = COLOR_HIGHLIGHT, .color = RGB(0x00, 0x00, 0x80)},
    {.index = COLOR_HIGHLIGHTTEXT, .color = RGB(0xFF, 0xFF, 0xFF)},
    {.index = COLOR_BTNFACE, .color = RGB(0xC0, 0xC0, 0xC0)},
    {.index = COLOR_BTNSHADOW, .color = RGB(0x80, 0x80, 0x80)},
    {.index = COLOR_GRAYTEXT, .color = RGB(0x80, 0x80, 0x80)},
    {.index = COLOR_BTNTEXT, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_INACTIVECAPTIONTEXT, .color = RGB(0xC0, 0xC0, 0xC0)},
    {.index = COLOR_BTNHIGHLIGHT, .color = RGB(0xFF, 0xFF, 0xFF)},
    {.index = COLOR_3DDKSHADOW, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_3DLIGHT, .color = RGB(0xDF, 0xDF, 0xDF)},
    {.index = COLOR_INFOTEXT, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_INFOBK, .color = RGB(0xFF, 0xFF, 0xE1)},
    {.index = COLOR_STATIC, .color = RGB(0xFF, 0xFF, 0xFF)},
    {.index = COLOR_STATICTEXT, .color = RGB(0x00, 0x00, 0x00)},
    {.index = COLOR_GRADIENTACTIVECAPTION, .color = RGB(0x00, 0x00, 0x80)},
    {.index = COLOR_GRADIENTINACTIVECAPTION, .color = RGB(0x80, 0x80, 0x80)},
};
constexpr size_t kSysColorCount = 29;
static_assert(std::size(kSysColors) == kSysColorCount);
static_assert([] {
  for (size_t i = 0; i < kSysColorCount; ++i) {
    if (kSysColors[i].index != static_cast<int>(i)) return false;
  }
  return true;
}());

}  // namespace

// A missing file or any text other than the three rotated values means DMDO_0, so a fresh device
// starts unrotated.
DWORD displayOrientation() {
  const auto text = readState("display_orientation");
  if (!text) return DMDO_0;
  if (*text == "90") return DMDO_90;
  if (*text == "180") return DMDO_180;
  if (*text == "270") return DMDO_270;
  return DMDO_0;
}

bool setDisplayOrientation(DWORD orientation) {
  if (!validOrientation(orientation)) return false;
  const char* degrees = orientation == DMDO_90    ? "90"
                        : orientation == DMDO_180 ? "180"
                        : orientation == DMDO_270 ? "270"
                                                  : "0";
  if (!writeState("display_orientation", degrees)) return false;
  win::windowTrace("display orientation %s", degrees);
  auto& system = win::WindowSystem::get();
  // Takes the windows from the device-wide table, so programs in other processes are told too. The
  // shell's own entry is skipped, and a window that cannot be reached does not turn the stored
  // change into a failure.
  for (const auto& r : win::window_table::snapshot().windows) {
    if (r.topLevel() && r.id != win::kShellWindowId) {
      system.notifyAnywhere(r.id, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    }
  }
  return true;
}

SIZE screenSize() {
  const DWORD o = displayOrientation();
  // A quarter turn swaps the sides; a half turn keeps them, which is why DMDO_180 falls through to
  // the unrotated size.
  if (o == DMDO_90 || o == DMDO_270) return SIZE{kScreenHeight, kScreenWidth};
  return SIZE{kScreenWidth, kScreenHeight};
}

RECT workArea() {
  const SIZE s = screenSize();
  // Right and bottom are edges, not sizes: the height of the area is s.cy minus kTopBarHeight.
  return RECT{0, kTopBarHeight, s.cx, s.cy};
}

std::u16string oemInfo() {
  const auto text = readState("oem_info");
  if (!text || text->empty()) return std::u16string(kDefaultOemInfo);
  return toUtf16(*text);
}

bool setOemInfo(std::u16string_view text) {
  std::string utf8 = toUtf8(text);
  // One line, and short enough for the state file.
  std::replace(utf8.begin(), utf8.end(), '\n', ' ');
  std::replace(utf8.begin(), utf8.end(), '\r', ' ');
  // Leaves room for the newline writeState adds: 1022 bytes of text plus one make 1023, which
  // readState's 1024-byte buffer takes in whole.
  if (utf8.size() > kMaxStateBytes - 2) utf8.resize(kMaxStateBytes - 2);
  return writeState("oem_info", utf8);
}

}  // namespace platform

using namespace platform;

// Sizes depend on the stored orientation, so they can differ between two calls. An unknown index
// gives 0 without setting an error, the same answer as a metric whose value is 0.
int GetSystemMetrics(int nIndex) {
  const SIZE screen = screenSize();
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
      return screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return screen.cy;
    case SM_CYFULLSCREEN:
      // The full-screen client height excludes the top bar and so equals the height of workArea.
      return screen.cy - kTopBarHeight;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_DEBUG:
      return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
      return 13;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return kTopBarHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CMOUSEBUTTONS:
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT /*fWinIni*/) {
  switch (uiAction) {
    case SPI_GETWORKAREA:
      if (!pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      *static_cast<RECT*>(pvParam) = workArea();
      return TRUE;
    // uiParam is the buffer size in bytes, as the device defines it.
    case SPI_GETOEMINFO:
      return copyText(oemInfo(), pvParam, uiParam);
    case SPI_GETPLATFORMTYPE:
      return copyText(kPlatformType, pvParam, uiParam);
    default:
      win::windowTrace("SystemParametersInfoW(%u) is not supported on the simulated device", uiAction);
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
  }
}

DWORD GetSysColor(int nIndex) {
  // Callers may pass a colour index with the system-colour flag set; clearing it lets both forms
  // reach the same entry. Anything outside 0 to 28 gives 0, which is also the value of black.
  const int index = nIndex & ~SYS_COLOR_INDEX_FLAG;
  if (index < 0 || static_cast<size_t>(index) >= kSysColorCount) return 0;
  return kSysColors[index].color;
}

BOOL MessageBeep(UINT uType) {
  win::windowTrace("MessageBeep(0x%X)", uType);
  return TRUE;
}

LONG ChangeDisplaySettingsExW(LPCWSTR /*lpszDeviceName*/, LPDEVMODEW lpDevMode, HWND /*hwnd*/, DWORD dwflags,
                              LPVOID /*lParam*/) {
  if (!lpDevMode) return DISP_CHANGE_SUCCESSFUL;  // back to the stored mode: nothing to change
  // The caller's structure must reach to the end of dmDisplayOrientation, the furthest field used
  // here; a shorter dmSize would mean reading or writing past it.
  constexpr size_t kNeeded = offsetof(DEVMODEW, dmDisplayOrientation) + sizeof(DWORD);
  if (lpDevMode->dmSize < kNeeded) return DISP_CHANGE_BADPARAM;
  const DWORD fields = lpDevMode->dmFields;
  const SIZE screen = screenSize();
  // Queries and tests fill in the fields the caller named and change nothing. The orientation
  // query answers with the set of supported rotations, 0 | 1 | 2 | 4 = 7, while a plain CDS_TEST
  // reports the current one.
  if ((dwflags & CDS_TEST) || (fields & DM_DISPLAYQUERYORIENTATION)) {
    if (fields & DM_DISPLAYQUERYORIENTATION) {
      lpDevMode->dmDisplayOrientation = DMDO_0 | DMDO_90 | DMDO_180 | DMDO_270;
    } else if (fields & DM_DISPLAYORIENTATION) {
      lpDevMode->dmDisplayOrientation = displayOrientation();
    }
    if (fields & DM_PELSWIDTH) lpDevMode->dmPelsWidth = static_cast<DWORD>(screen.cx);
    if (fields & DM_PELSHEIGHT) lpDevMode->dmPelsHeight = static_cast<DWORD>(screen.cy);
    if (fields & DM_BITSPERPEL) lpDevMode->dmBitsPerPel = 16;
    return DISP_CHANGE_SUCCESSFUL;
  }
  if ((fields & DM_BITSPERPEL) && lpDevMode->dmBitsPerPel != 16) return DISP_CHANGE_BADMODE;
  // A request with an orientation is decided here and returns, so width and height are compared
  // only when no orientation is named. Without one, the sizes must equal the current screen, since
  // rotation is the one change supported.
  if (fields & DM_DISPLAYORIENTATION) {
    if (!validOrientation(lpDevMode->dmDisplayOrientation)) return DISP_CHANGE_BADMODE;
    return setDisplayOrientation(lpDevMode->dmDisplayOrientation) ? DISP_CHANGE_SUCCESSFUL
                                                                  : DISP_CHANGE_FAILED;
  }
  if ((fields & DM_PELSWIDTH) && lpDevMode->dmPelsWidth != static_cast<DWORD>(screen.cx))
    return DISP_CHANGE_BADMODE;
  if ((fields & DM_PELSHEIGHT) && lpDevMode->dmPelsHeight != static_cast<DWORD>(screen.cy))
    return DISP_CHANGE_BADMODE;
  return DISP_CHANGE_SUCCESSFUL;
}
