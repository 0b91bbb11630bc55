// This program's main window, found in the device's window table.
#include "platform/linux/host/program_window.h"

#include <algorithm>

#include "platform/linux/window/message_boxes.h"
#include "platform/linux/window/window_table.h"

namespace platform {

// Walks one snapshot of the window table in its own order and takes the first window that fits.
// The close target falls back to a message box only when that walk finds nothing.
HWND programMainWindow() {
  const std::vector<SystemMessageBox> boxes = openMessageBoxes();
  const int32_t self = win::window_table::selfPid();
  for (const win::WindowRecord& r : win::window_table::snapshot().windows) {
    if (r.pid != self || !r.topLevel() || !r.visible()) continue;
    const HWND hWnd = WindowIdToHandle(r.id);
    if (std::none_of(boxes.begin(), boxes.end(), [&](const SystemMessageBox& b) { return b.hwnd == hWnd; }))
      return hWnd;
  }
  return nullptr;
}

HWND programWindowToClose() {
  if (HWND hWnd = programMainWindow()) return hWnd;
  // Listed afresh, so the choice rests on the boxes open now, not on those the walk above skipped.
  const std::vector<SystemMessageBox> boxes = openMessageBoxes();
  return boxes.empty() ? nullptr : boxes.front().hwnd;
}

}  // namespace platform
