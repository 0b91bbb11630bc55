// The windows of this program that the host's own services address.
#pragma once

#include "platform/windef.h"

namespace platform {

// The program's main window: its first visible top-level window that is not a system message
// box (the camera's agent window stays hidden). Null while there is none. Any thread.
[[nodiscard]] HWND programMainWindow();

// What a close from the host goes to: the main window, else the oldest open system message box
// (a start-up gate's box, whose close ends the gate). Null when there is neither.
[[nodiscard]] HWND programWindowToClose();

}  // namespace platform
