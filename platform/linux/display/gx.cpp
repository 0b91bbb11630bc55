// Direct display access: the game-display interface and the two display escapes, all on the one
// display memory. Which of them the device offers is a display setting.
#include "platform/gx.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/display/display_memory.h"
#include "platform/winuser.h"

namespace {

using platform::DisplayMemory;
using platform::kDisplayHeight;
using platform::kDisplayStrideBytes;
using platform::kDisplayWidth;

// Hands programs the address of the one display memory by two routes, a drawing session and
// device-context escapes, and describes its layout to them. The session is one process-wide
// record, locked by the open, close, draw and suspend calls. A draw can begin once a window owns
// the display, and ending it counts a change so that the presenter redraws. The escapes need no
// session. Settings decide which routes are offered and are read again at each use.
struct GapiState {
  std::mutex mutex;
  HWND owner = nullptr;
  bool suspended = false;
  int drawing = 0;  // GXBeginDraw calls not yet ended
};

GapiState& gapi() {
  static GapiState state;
  return state;
}

// A missing setting counts as offered, and only the exact text "0" turns a route off.
bool offered(const char* key) {
  auto value = platform::displaySettings().get(key);
  return !value || *value != "0";
}

// Bits per pixel that GAPI reports: 16, or what the device is told (8 makes it a palette display).
LONG gapiBitsPerPixel() {
  auto value = platform::displaySettings().get("gapi-bpp");
  return value && *value == "8" ? 8 : 16;
}

}  // namespace

GXDisplayProperties GXGetDisplayProperties() {
  GXDisplayProperties p{};
  p.cxWidth = kDisplayWidth;
  p.cyHeight = kDisplayHeight;
  p.cBPP = gapiBitsPerPixel();
  // Both pitches are in bytes: 16 bits give 2 per pixel and 480 per row, 8 bits give 1 and 240.
  p.cbxPitch = p.cBPP / 8;
  p.cbyPitch = kDisplayWidth * p.cbxPitch;
  p.ffFormat = p.cBPP == 16 ? (kfDirect | kfDirect565) : kfPalette;
  return p;
}

int GXOpenDisplay(HWND hWnd, DWORD /*dwFlags*/) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!offered("gapi")) {
    NKDbgPrintfW(u"[Display] GXOpenDisplay: the device has no game display interface");
    return 0;
  }
  GapiState& s = gapi();
  std::lock_guard lock(s.mutex);
  // A second open fails even for the same window until GXCloseDisplay clears the owner.
  if (s.owner != nullptr) {
    NKDbgPrintfW(u"[Display] GXOpenDisplay: the display is open already");
    return 0;
  }
  s.owner = hWnd;
  s.suspended = false;
  s.drawing = 0;
  return 1;
}

int GXCloseDisplay() {
  GapiState& s = gapi();
  std::lock_guard lock(s.mutex);
  if (s.owner == nullptr) {
    return 0;
  }
  s.owner = nullptr;
  // Draws still open are forgotten, so a late GXEndDraw returns 0 instead of counting into the
  // next session.
  s.drawing = 0;
  return 1;
}

void* GXBeginDraw() {
  GapiState& s = gapi();
  std::lock_guard lock(s.mutex);
  // Display memory holds 16-bit pixels, so a device that reports 8 bits gets no pointer to it.
  if (s.owner == nullptr || s.suspended || gapiBitsPerPixel() != 16) {
    return nullptr;
  }
  // Begins nest: two of them need two GXEndDraw calls, and each end counts a change.
  ++s.drawing;
  return DisplayMemory::instance().pixels();
}

int GXEndDraw() {
  GapiState& s = gapi();
  std::lock_guard lock(s.mutex);
  // Suspension is not tested, so a draw begun before GXSuspend can still be ended.
  if (s.owner == nullptr || s.drawing == 0) {
    return 0;
  }
  --s.drawing;
  DisplayMemory::instance().markChanged();
  return 1;
}

int GXSuspend() {
  GapiState& s = gapi();
  std::lock_guard lock(s.mutex);
  if (s.owner == nullptr) {
    return 0;
  }
  s.suspended = true;
  return 1;
}

int GXResume() {
  GapiState& s = gapi();
  std::lock_guard lock(s.mutex);
  if (s.owner == nullptr) {
    return 0;
  }
  s.suspended = false;
  return 1;
}

BOOL GXIsDisplayDRAMBuffer() {
  return FALSE;
}

// The device's hardware keys reach programs as window messages; GAPI input adds nothing.
int GXOpenInput() {
  return 1;
}

int GXCloseInput() {
  return 1;
}

// Landscape turns the four directions by a quarter: up becomes left, left becomes down, down
// becomes right and right becomes up. The other keys stay the same.
GXKeyList GXGetDefaultKeys(int iOptions) {
  GXKeyList keys{};
  const bool landscape = iOptions == GX_LANDSCAPEKEYS;
  keys.vkUp = static_cast<SHORT>(landscape ? VK_LEFT : VK_UP);
  keys.vkDown = static_cast<SHORT>(landscape ? VK_RIGHT : VK_DOWN);
  keys.vkLeft = static_cast<SHORT>(landscape ? VK_DOWN : VK_LEFT);
  keys.vkRight = static_cast<SHORT>(landscape ? VK_UP : VK_RIGHT);
  keys.vkA = static_cast<SHORT>(VK_TSOFT1);
  keys.vkB = static_cast<SHORT>(VK_TSOFT2);
  keys.vkC = static_cast<SHORT>(0xC5);
  keys.vkStart = static_cast<SHORT>(VK_RETURN);
  return keys;
}

// Returns 1 when the escape was carried out or is supported, 0 when it is unknown or not offered,
// and -1 for a null DC or a missing or short buffer.
int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  if (hdc == nullptr) {
    return -1;
  }
  switch (iEscape) {
    case QUERYESCSUPPORT: {
      if (lpInData == nullptr || cjInput < static_cast<int>(sizeof(int))) {
        return -1;
      }
      int code = 0;
      // Copied rather than read through a cast, because a char pointer promises no alignment for
      // an int.
      std::memcpy(&code, lpInData, sizeof code);
      return code == QUERYESCSUPPORT || (code == GETRAWFRAMEBUFFER && offered("raw")) ||
                     (code == GETGXINFO && offered("gxinfo"))
                 ? 1
                 : 0;
    }
    case GETRAWFRAMEBUFFER: {
      if (!offered("raw")) {
        return 0;
      }
      if (lpOutData == nullptr || cjOutput < static_cast<int>(sizeof(RawFrameBufferInfo))) {
        return -1;
      }
      RawFrameBufferInfo info{};
      info.wFormat = FORMAT_565;
      info.wBPP = 16;
      info.pFramePointer = DisplayMemory::instance().pixels();
      info.cxStride = 2;
      info.cyStride = kDisplayStrideBytes;
      info.cxPixels = kDisplayWidth;
      info.cyPixels = kDisplayHeight;
      std::memcpy(lpOutData, &info, sizeof info);
      return 1;
    }
    case GETGXINFO: {
      if (!offered("gxinfo")) {
        return 0;
      }
      // The unused tail need not be there: its size differs between the device and this host.
      if (lpOutData == nullptr || cjOutput < static_cast<int>(offsetof(GXDeviceInfo, abyUnused))) {
        return -1;
      }
      GXDeviceInfo info{};
      // The version is the caller's input inside the output buffer; it is picked up first so that
      // the copy back does not overwrite it with zero.
      std::memcpy(&info.idVersion, lpOutData, sizeof info.idVersion);
      info.pvFrameBuffer = DisplayMemory::instance().pixels();
      info.cbStride = kDisplayStrideBytes;
      info.cxWidth = kDisplayWidth;
      info.cyHeight = kDisplayHeight;
      info.cBPP = 16;
      info.ffFormat = kfDirect | kfDirect565;
      // A buffer that ends inside the unused tail gets just the part that fits.
      std::memcpy(lpOutData, &info, std::min(sizeof info, static_cast<size_t>(cjOutput)));
      return 1;
    }
    default:
      return 0;
  }
}
