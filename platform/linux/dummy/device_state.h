// The simulated device's power state and the device-control commands that change it and raise the
// device's other events (clamshell, sliding keyboard, setting changes, the Start menu).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace platform {

// Process-wide, shared by the power manager calls and device control; every function is safe
// from any thread.
struct PowerSnapshot {
  bool suspended = false;
  bool acOnline = false;
  int batteryPercent = 100;
  bool charging = false;                  // AC online and the battery not full
  bool backlightHeld = false;             // a requirement on "BKL1:" is held
  std::vector<std::string> requirements;  // "BKL1: D0", one per held requirement
  int notificationCount = 0;              // live RequestPowerNotifications handles
  uint32_t idleResets = 0;                // SystemIdleTimerReset calls so far
};
[[nodiscard]] PowerSnapshot powerSnapshot();

// Change the state and write the matching records into every queue that asked for them:
// suspend: PBT_TRANSITION "suspend" (POWER_STATE_SUSPEND); resume: PBT_RESUME, then
// PBT_TRANSITION "on" (POWER_STATE_ON); battery and AC: PBT_POWERSTATUSCHANGE, then
// PBT_POWERINFOCHANGE with the new figures. Repeated suspends are delivered again (the device
// reports what its power button does). Return the number of queues written to.
int simulateSuspend();
int simulateResume();
// False for a percentage outside 0..100.
bool simulateBattery(int percent, int* delivered);
int simulateAcLine(bool online);

// The commands "power", "clamshell", "keyboard", "settingchange", "startmenu" and "fault". Once per
// process; calling it again does nothing.
void registerDeviceStateCommands();

}  // namespace platform
