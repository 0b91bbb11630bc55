// The device's hardware keys and stylus, fed by the host window or by device control.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/windef.h"

namespace platform {

enum class KeyKind {
  kPlain,       // a key message to the window with the focus (else the foreground window)
  kCameraHalf,  // the camera key's first stage: the named events "EVT_AF_PRESSED" / "EVT_AF_RELEASE"
  kCameraFull,  // the camera key pressed through: first stage, then virtual key 0xC5 (a hot key)
};

struct DeviceKey {
  const char* name;  // as device control names it
  KeyKind kind;
  UINT vk;  // the virtual key sent (kPlain, kCameraFull)
  const char* help;
};

inline constexpr UINT kCameraKeyVk = 0xC5;

// Every key of the device, in the order of the help text.
std::span<const DeviceKey> deviceKeys();
const DeviceKey* findDeviceKey(std::string_view name);

enum class KeyAction { kDown, kUp, kPress };

// Presses or releases a key as the keypad driver does. A key already down is not pressed again;
// releasing the camera key ends both stages. Any thread.
void sendDeviceKey(const DeviceKey& key, KeyAction action);

enum class StylusAction { kDown, kMove, kUp, kTap };

// A stylus event at display coordinates (WM_LBUTTONDOWN / WM_MOUSEMOVE / WM_LBUTTONUP at client
// coordinates) to the window that captured the stylus, else the program's window under the point.
// False with *error set when the point lies off the display or no window is under it.
bool sendStylus(int x, int y, StylusAction action, std::string* error);

// Releases whatever is still held (the host window lost the focus, the display stops).
void releaseAllDeviceKeys();

}  // namespace platform
