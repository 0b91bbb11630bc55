// The simulated device's hardware-resource arbiter: start-up and the device state behind it.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Registers the builtin module "arbiter" (module table line "ConcurrenceMgr.dll builtin:arbiter")
// and the device-control command "arbiter". Once per process, before the program loads the
// library; calling it again does nothing. Any thread.
//
//   arbiter                 shows the state: "free", "held by CLASS \"TITLE\" (pid N)",
//                           "claimed by NAME" (and the holder, if any)
//   arbiter claim [NAME]    a program of higher priority claims the camera: from now on
//                           gCMIsHigherPriorityAPExist answers CONCURRENCE_CONFLICT, and a holder is
//                           sent the notify message at once
//   arbiter release         the higher-priority program is done; the camera is free again
void startResourceArbiter();

// The state lives in <device>/state/arbiter, so every program of the device sees one arbiter and a
// claim made before the camera starts holds at its start.
struct ArbiterState {
  std::optional<std::string> claimedBy;  // the higher-priority program, when one has claimed
  std::optional<std::string> holderClass;
  std::optional<std::string> holderTitle;
  int holderPid = 0;
};
[[nodiscard]] ArbiterState arbiterState();

// The id gCMGetNotifyMessage answers.
inline constexpr unsigned kArbiterNotifyMessage = 0xC0A1;

}  // namespace platform
