// The keypad and stylus of the simulated device: one table of keys and the camera key's two stages.
#include "platform/linux/display/device_input.h"

#include <array>
#include <mutex>
#include <set>

#include "platform/linux/display/display_memory.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/window/device_input.h"
#include "platform/winuser.h"

namespace platform {
namespace {

// Turns key and stylus requests into key messages, pointer messages and named events, and
// remembers what is held down. A caller finds a key by name in the table, then hands it to
// sendDeviceKey, which runs keyDown, keyUp or both on the one shared KeyState. sendStylus records
// the last point and whether a press was delivered. releaseAllDeviceKeys works from that record to
// send the matching releases, so code that sends a press must also update it under the mutex.
constexpr std::array kKeys = {
    DeviceKey{.name = "camera-half",
              .kind = KeyKind::kCameraHalf,
              .vk = 0,
              .help = "camera key, half press (focus)"},
    DeviceKey{
        .name = "camera", .kind = KeyKind::kCameraFull, .vk = kCameraKeyVk, .help = "camera key, full press"},
    DeviceKey{.name = "action", .kind = KeyKind::kPlain, .vk = VK_RETURN, .help = "action key (Return)"},
    DeviceKey{.name = "up", .kind = KeyKind::kPlain, .vk = VK_UP, .help = "arrow up"},
    DeviceKey{.name = "down", .kind = KeyKind::kPlain, .vk = VK_DOWN, .help = "arrow down"},
    DeviceKey{.name = "left", .kind = KeyKind::kPlain, .vk = VK_LEFT, .help = "arrow left"},
    DeviceKey{.name = "right", .kind = KeyKind::kPlain, .vk = VK_RIGHT, .help = "arrow right"},
    DeviceKey{.name = "soft1", .kind = KeyKind::kPlain, .vk = VK_TSOFT1, .help = "left soft key"},
    DeviceKey{.name = "soft2", .kind = KeyKind::kPlain, .vk = VK_TSOFT2, .help = "right soft key"},
    DeviceKey{.name = "power", .kind = KeyKind::kPlain, .vk = VK_F18, .help = "power button"},
};

struct KeyState {
  std::mutex mutex;
  // Holds virtual keys, not names, so two table entries with the same vk would count as one held
  // key.
  std::set<UINT> plainDown;
  bool cameraHalf = false;
  bool cameraFull = false;
  bool stylusDown = false;
  POINT stylusAt{0, 0};  // where the stylus was last
};

KeyState& state() {
  static KeyState s;
  return s;
}

// As the keypad driver delivers it: a hot key when registered, else a key message.
void keyMessage(UINT vk, bool down) {
  deliverKey(vk, down);
}

// Lock held by the caller.
void cameraHalfDown(KeyState& s) {
  if (!s.cameraHalf) {
    s.cameraHalf = true;
    setNamedEvent(u"EVT_AF_PRESSED");
  }
}

// Undoes the stages in reverse: the key-up goes out before EVT_AF_RELEASE. Each flag guards its
// own signal, so after a half press alone only the event is sent, and with nothing held the call
// does nothing. The caller holds the lock.
void cameraRelease(KeyState& s) {
  if (s.cameraFull) {
    s.cameraFull = false;
    keyMessage(kCameraKeyVk, false);
  }
  if (s.cameraHalf) {
    s.cameraHalf = false;
    setNamedEvent(u"EVT_AF_RELEASE");
  }
}

void keyDown(KeyState& s, const DeviceKey& key) {
  switch (key.kind) {
    case KeyKind::kCameraHalf:
      cameraHalfDown(s);
      break;
    case KeyKind::kCameraFull:
      // A full press with no half press before it still signals the first stage; after a half
      // press this call does nothing.
      cameraHalfDown(s);
      if (!s.cameraFull) {
        s.cameraFull = true;
        keyMessage(key.vk, true);
      }
      break;
    case KeyKind::kPlain:
      // insert reports false for a key already in the set, so a repeated down sends no second
      // message.
      if (s.plainDown.insert(key.vk).second) {
        keyMessage(key.vk, true);
      }
      break;
  }
}

void keyUp(KeyState& s, const DeviceKey& key) {
  switch (key.kind) {
    case KeyKind::kCameraHalf:
    case KeyKind::kCameraFull:
      cameraRelease(s);
      break;
    case KeyKind::kPlain:
      if (s.plainDown.erase(key.vk) != 0) {
        keyMessage(key.vk, false);
      }
      break;
  }
}

}  // namespace

std::span<const DeviceKey> deviceKeys() {
  return kKeys;
}

const DeviceKey* findDeviceKey(std::string_view name) {
  for (const DeviceKey& key : kKeys) {
    if (name == key.name) {
      return &key;
    }
  }
  return nullptr;
}

void sendDeviceKey(const DeviceKey& key, KeyAction action) {
  KeyState& s = state();
  std::lock_guard lock(s.mutex);
  // kPress passes both tests and gives a down, then an up, under one lock. If the key was already
  // held, the down is dropped and the up releases it.
  if (action != KeyAction::kUp) {
    keyDown(s, key);
  }
  if (action != KeyAction::kDown) {
    keyUp(s, key);
  }
}

bool sendStylus(int x, int y, StylusAction action, std::string* error) {
  // Tested before the state is touched, so stylusAt always holds a point on the display. The upper
  // bounds are exclusive: with a width of 240, x = 239 passes and x = 240 fails.
  if (x < 0 || y < 0 || x >= kDisplayWidth || y >= kDisplayHeight) {
    if (error) *error = "the point lies off the display (240 x 320)";
    return false;
  }
  const POINT at{x, y};
  KeyState& s = state();
  std::lock_guard lock(s.mutex);
  bool delivered = true;
  s.stylusAt = at;
  switch (action) {
    case StylusAction::kDown:
      delivered = deliverPointer(WM_LBUTTONDOWN, at);
      // A down that reached no window leaves nothing to release later.
      s.stylusDown = delivered;
      break;
    case StylusAction::kMove:
      delivered = deliverPointer(WM_MOUSEMOVE, at);
      break;
    case StylusAction::kUp:
      s.stylusDown = false;
      delivered = deliverPointer(WM_LBUTTONUP, at);
      break;
    case StylusAction::kTap:
      // The up is skipped when the down reached no window.
      delivered = deliverPointer(WM_LBUTTONDOWN, at) && deliverPointer(WM_LBUTTONUP, at);
      s.stylusDown = false;
      break;
  }
  if (!delivered && error) *error = "no window of the program under the point";
  return delivered;
}

void releaseAllDeviceKeys() {
  KeyState& s = state();
  std::lock_guard lock(s.mutex);
  cameraRelease(s);
  for (UINT vk : s.plainDown) {
    keyMessage(vk, false);
  }
  s.plainDown.clear();
  if (s.stylusDown) {
    s.stylusDown = false;
    // This call brings no position of its own, so the up goes to the last recorded point.
    deliverPointer(WM_LBUTTONUP, s.stylusAt);
  }
}

}  // namespace platform
