// The crossing table of window messages between processes, and the records that travel with them.
#include "platform/linux/window/remote_messages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dbt.h"
#include "platform/shell.h"
#include "platform/winuser.h"

namespace platform::win {
namespace {

using enum RemoteCrossing;

constexpr RemoteMessageRule row(UINT msg, RemoteCrossing crossing) {
  return RemoteMessageRule{msg, msg, crossing};
}
constexpr RemoteMessageRule rows(UINT first, UINT last, RemoteCrossing crossing) {
  return RemoteMessageRule{first, last, crossing};
}

// Messages not named here are refused, so a system message added later cannot cross by accident.
// Handles of GDI objects, menus and icons belong to one process: messages carrying them are refused
// like those carrying memory. Creation, destruction and the quit belong to the window's own
// process: a peer asks a window to go with WM_CLOSE.
constexpr auto kRules = std::to_array<RemoteMessageRule>({
    row(WM_NULL, kNumbers),
    row(WM_CREATE, kRefused),   // CREATESTRUCT
    row(WM_DESTROY, kRefused),  // the window would release what it still uses
    row(WM_MOVE, kNumbers),
    rows(WM_SIZE, WM_KILLFOCUS, kNumbers),  // WM_ACTIVATE and the focus carry window ids
    rows(WM_ENABLE, WM_SETREDRAW, kNumbers),
    rows(WM_SETTEXT, WM_GETTEXT, kRefused),  // text buffers
    rows(WM_GETTEXTLENGTH, WM_QUERYENDSESSION, kNumbers),
    row(WM_QUIT, kRefused),
    row(WM_ERASEBKGND, kRefused),  // HDC
    rows(WM_SYSCOLORCHANGE, WM_ENDSESSION, kNumbers),
    row(WM_SHOWWINDOW, kNumbers),
    row(WM_SETTINGCHANGE, kWParamOnly),  // lParam: an optional section name
    rows(WM_FONTCHANGE, WM_MOUSEACTIVATE, kNumbers),
    row(WM_NEXTDLGCTL, kNumbers),
    rows(WM_DRAWITEM, WM_DELETEITEM, kRefused),
    rows(WM_SETFONT, WM_GETFONT, kRefused),  // HFONT
    rows(WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, kRefused),
    row(WM_COPYDATA, kMarshalled),  // COPYDATASTRUCT and its bytes; sent only
    row(WM_NOTIFY, kRefused),
    row(WM_HELP, kRefused),  // HELPINFO
    row(WM_STYLECHANGED, kRefused),
    rows(WM_GETICON, WM_NCDESTROY, kRefused),  // HICON, CREATESTRUCT, the end of the window
    row(WM_GETDLGCODE, kRefused),              // MSG
    rows(WM_KEYFIRST, WM_KEYLAST, kNumbers),
    row(WM_INITDIALOG, kRefused),
    rows(WM_COMMAND, WM_SYSCOMMAND, kNumbers),  // WM_COMMAND's lParam is a control's window id
    row(WM_TIMER, kWParamOnly),                 // lParam: a TIMERPROC of the sender
    rows(WM_HSCROLL, WM_VSCROLL, kNumbers),
    row(WM_INITMENUPOPUP, kRefused),  // HMENU
    rows(WM_MENUSELECT, WM_MENUCHAR, kRefused),
    row(WM_ENTERIDLE, kNumbers),
    rows(WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC, kRefused),  // HDC
    rows(WM_MOUSEFIRST, WM_MOUSELAST, kNumbers),
    rows(WM_ENTERMENULOOP, WM_EXITMENULOOP, kNumbers),
    row(WM_CAPTURECHANGED, kNumbers),
    row(WM_POWERBROADCAST, kWParamOnly),  // lParam: a power-setting record on some events
    row(WM_DEVICECHANGE, kMarshalled),    // DEV_BROADCAST_HDR and what follows it, or none
    rows(WM_CUT, WM_UNDO, kNumbers),
    row(WM_QUERYNEWPALETTE, kNumbers),
    row(WM_PALETTECHANGED, kNumbers),
    row(WM_HOTKEY, kNumbers),
    rows(WM_PRINT, WM_PRINTCLIENT, kRefused),  // HDC
    row(WM_HIBERNATE, kNumbers),
    // Private messages carry counts, serials and flags between the programs of the device and
    // within them; none of the camera's handlers reads memory through their parameters. The
    // shell's file-change notice in the WM_APP range points at a record with text pointers inside.
    rows(WM_USER, WM_FILECHANGEINFO - 1, kNumbers),
    row(WM_FILECHANGEINFO, kRefused),
    rows(WM_FILECHANGEINFO + 1, 0xBFFF, kNumbers),
    rows(0xC000, 0xFFFF, kNumbers),  // registered messages, agreed on by name
});

constexpr bool ascending() {
  for (size_t i = 0; i < kRules.size(); ++i) {
    if (kRules[i].first > kRules[i].last) return false;
    if (i > 0 && kRules[i - 1].last >= kRules[i].first) return false;
  }
  return true;
}
static_assert(ascending(), "the crossing table must be ascending without overlaps");

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::span<const RemoteMessageRule> remoteMessageRules() {
  return kRules;
}

RemoteCrossing remoteCrossing(UINT msg) {
  const auto it = std::upper_bound(kRules.begin(), kRules.end(), msg,
                                   [](UINT m, const RemoteMessageRule& r) { return m < r.first; });
  if (it == kRules.begin()) return kRefused;
  const RemoteMessageRule& r = *(it - 1);
  return msg <= r.last ? r.crossing : kRefused;
}

bool marshalRemoteData(UINT msg, LPARAM lParam, std::vector<uint8_t>& out) {
  out.clear();
  if (msg != WM_DEVICECHANGE) return false;
  if (lParam == 0) return true;
  // The sender's own record: its size field says how far it reaches.
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  const DWORD size = header->dbch_size;
  if (size < sizeof(DEV_BROADCAST_HDR) || size > kMaxDeviceRecordBytes) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(lParam);
  out.assign(bytes, bytes + size);
  return true;
}

bool remoteDataValid(UINT msg, const std::vector<uint8_t>& bytes) {
  if (msg != WM_DEVICECHANGE) return false;
  if (bytes.empty()) return true;
  if (bytes.size() < sizeof(DEV_BROADCAST_HDR) || bytes.size() > kMaxDeviceRecordBytes) return false;
  // dbch_size is the first field, little-endian on the wire and on the device.
  return readU32(bytes.data()) == bytes.size();
}

}  // namespace platform::win
