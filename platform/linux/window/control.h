// Device control: the commands the camera-device tool sends to a program of the simulated device.
// Every program that owns windows serves them on its socket in the device's run folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace platform {

inline constexpr int kControlOk = 0;
inline constexpr int kControlFailed = 1;
inline constexpr int kControlUsage = 2;

struct ControlResult {
  int status = kControlOk;  // kControlOk, kControlFailed or kControlUsage
  std::string text;         // the reply the tool prints (UTF-8; may be empty)
};

// args[0] is the command name, the rest its arguments (UTF-8). A handler runs on a connection
// thread of the control server, never on the program's UI thread: it may block (bounded), and it
// reaches the UI through PostMessageW / SendMessageW or the platform's own thread-safe services.
using ControlHandler = std::function<ControlResult(const std::vector<std::string>& args)>;

// Adds a command for later services (keys, taps, card, power, GPS, screenshots). help is one line,
// starting with the usage ("key NAME [down|up]: presses a hardware key"). False when the name is
// already taken. Callable from any thread at any time.
bool registerControlCommand(std::string name, std::string help, ControlHandler handler);

// Runs a command as the server does.
[[nodiscard]] ControlResult runControlCommand(const std::vector<std::string>& args);

// A further condition of the idle command, e.g. "no mode change pending". Conditions run on each
// thread that owns windows whenever it is about to wait for messages, so they read the program's
// state on its own thread without locks. They must be fast and must not call message functions.
void addIdleCondition(std::function<bool()> condition);

// A condition of the simulated device itself (e.g. "the live picture shows the camera's current
// settings"), kept by a thread that owns no window: evaluated by the idle waiter, so it must be
// thread-safe and fast. Whoever makes it hold calls idleConditionChanged() so the waiter looks again.
void addDeviceIdleCondition(std::function<bool()> condition);
void idleConditionChanged();
// Whether every such condition holds now.
[[nodiscard]] bool deviceIdleConditionsHold();

// Waits (platform clock) until every thread of this program that owns windows waits in GetMessageW
// (or a modal loop) with nothing queued, no sent message pending, no timer due and every idle
// condition holding (the device's too). On failure reason tells what was still busy.
[[nodiscard]] bool waitUntilIdle(DWORD timeoutMs, std::string* reason);

// Starts this program's control server now (it starts by itself with the first window).
void startDeviceControl();

}  // namespace platform
