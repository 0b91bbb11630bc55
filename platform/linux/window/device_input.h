// Keys and taps of the simulated device, delivered to the windows as the hardware would.
#pragma once

#include "platform/windef.h"

namespace platform {

// A hardware key press (down) or release. A key registered with RegisterHotKey goes to its window
// (or thread) as WM_HOTKEY, the release only when registered with MOD_KEYUP. Any other key goes
// as WM_KEYDOWN / WM_KEYUP to the focus window of the foreground window's thread, or to the
// foreground window itself when its focus is elsewhere or it belongs to another program. The
// application buttons VK_APP1..VK_APP6 carry MOD_WIN, as on the handheld. Callable from any
// thread; false when no window took the key (the shell has the foreground).
bool deliverKey(UINT vk, bool down, UINT modifiers = 0);

// A tap of the stylus: WM_LBUTTONDOWN, WM_MOUSEMOVE or WM_LBUTTONUP at a screen point, to the
// window of this program that captured the stylus, else its visible window under the point, in
// that window's client coordinates. False when no window of this program is under the point.
bool deliverPointer(UINT msg, POINT screenPoint);

}  // namespace platform
