// Hot keys and the delivery of keys and taps to the windows.
#include "platform/linux/window/device_input.h"

#include <algorithm>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_table.h"

using namespace platform;
using namespace platform::win;

namespace {

WindowSystem& ws() {
  return WindowSystem::get();
}

// deliverKey ORs this into the caller's modifiers, so a hot key registered on VK_APP1 without
// MOD_WIN is not matched. A key outside VK_APP1..VK_APP6 adds nothing.
UINT impliedModifiers(UINT vk) {
  return (vk >= VK_APP1 && vk <= VK_APP6) ? MOD_WIN : 0;
}

// A press gives 1. A release also sets bits 30 and 31 (key was down, key is going up), which makes
// 0xC0000001.
LPARAM keyData(bool down) {
  LPARAM data = 1;  // repeat count
  if (!down) data |= static_cast<LPARAM>(0xC0000000u);
  return data;
}

}  // namespace

namespace platform {

bool deliverKey(UINT vk, bool down, UINT modifiers) {
  // MOD_KEYUP is an option of the registration and not a key being held, so it is masked out on
  // both sides of the comparison below.
  const UINT mods = (modifiers | impliedModifiers(vk)) & ~MOD_KEYUP;
  WindowSystem::HotKey hotKey;
  bool registered = false;
  {
    std::lock_guard lock(ws().mutex);
    for (const auto& k : ws().hotKeys) {
      if (k.vk == vk && (k.modifiers & ~MOD_KEYUP) == mods) {
        // The entry is copied so that the message can be posted after the lock is released,
        // whatever happens to the list meanwhile.
        hotKey = k;
        registered = true;
        break;
      }
    }
  }
  if (registered) {
    // This release is swallowed and reported as taken. Otherwise the focus window would get a
    // WM_KEYUP for a press it had not seen.
    if (!down && !(hotKey.modifiers & MOD_KEYUP)) return true;
    // The low word carries the registered modifiers. MOD_KEYUP stays in it on a release, which
    // lets the receiver tell the two WM_HOTKEY messages apart.
    const UINT reported = down ? (hotKey.modifiers & ~MOD_KEYUP) : hotKey.modifiers;
    const LPARAM lParam = MAKELPARAM(static_cast<WORD>(reported), static_cast<WORD>(vk));
    if (hotKey.hwnd) return ws().postLocal(hotKey.hwnd, WM_HOTKEY, static_cast<WPARAM>(hotKey.id), lParam);
    return PostThreadMessageW(hotKey.threadId, WM_HOTKEY, static_cast<WPARAM>(hotKey.id), lParam) != FALSE;
  }
  const DWORD foreground = window_table::foreground();
  if (foreground == kShellWindowId) return false;
  const UINT msg = down ? WM_KEYDOWN : WM_KEYUP;
  DWORD target = foreground;
  {
    std::lock_guard lock(ws().mutex);
    if (auto w = ws().findLocked(foreground)) {
      const DWORD focus = w->queue->focus;
      if (focus && (focus == foreground || ws().isDescendantLocked(focus, foreground))) target = focus;
    }
  }
  return ws().postAnywhere(target, msg, vk, keyData(down));
}

bool deliverPointer(UINT msg, POINT screenPoint) {
  DWORD target = 0;
  const DWORD foreground = window_table::foreground();
  {
    std::lock_guard lock(ws().mutex);
    // Capture is looked up in the queue of the foreground window. Without one, the window under
    // the point is used.
    if (auto fg = ws().findLocked(foreground); fg && fg->queue->capture) target = fg->queue->capture;
  }
  if (!target) {
    const HWND under = WindowFromPoint(screenPoint);
    if (!under || !ws().find(HandleToWindowId(under))) return false;
    target = HandleToWindowId(under);
  }
  POINT client = screenPoint;
  // With capture the point may lie outside the target, so coordinates can be negative: x = -5
  // travels as the word 0xFFFB and has to be read back as signed.
  ScreenToClient(WindowIdToHandle(target), &client);
  const WPARAM keys = msg == WM_LBUTTONUP ? 0 : MK_LBUTTON;
  return ws().postLocal(target, msg, keys,
                        MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

}  // namespace platform

BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
  const DWORD hwnd = HandleToWindowId(hWnd);
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(ws().mutex);
  if (hwnd && !ws().findLocked(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto& keys = ws().hotKeys;
  // A window's registration is identified by window and id, whichever thread calls. One without a
  // window has hwnd 0 and is told apart by its thread.
  auto same = [&](const WindowSystem::HotKey& k) {
    return k.hwnd == hwnd && k.id == id && (hwnd != 0 || k.threadId == thread);
  };
  for (const auto& k : keys) {
    // Comparing as deliverKey does keeps each key combination down to one entry, so its search can
    // stop at the first match.
    if (k.vk == vk && (k.modifiers & ~MOD_KEYUP) == (fsModifiers & ~MOD_KEYUP) && !same(k)) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  // Registering the same id again replaces the old entry. This comes after the conflict check, so
  // a refused call leaves the earlier registration in place.
  std::erase_if(keys, same);
  keys.push_back(WindowSystem::HotKey{hwnd, hwnd ? 0 : thread, id, fsModifiers, vk});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hWnd, int id) {
  const DWORD hwnd = HandleToWindowId(hWnd);
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(ws().mutex);
  const size_t removed = std::erase_if(ws().hotKeys, [&](const WindowSystem::HotKey& k) {
    return k.hwnd == hwnd && k.id == id && (hwnd != 0 || k.threadId == thread);
  });
  if (removed == 0) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  return TRUE;
}

// No modifiers are passed on, so apart from the application buttons just hot keys registered
// without modifiers can match.
void keybd_event(BYTE bVk, BYTE /*bScan*/, DWORD dwFlags, DWORD /*dwExtraInfo*/) {
  deliverKey(bVk, (dwFlags & KEYEVENTF_KEYUP) == 0);
}
