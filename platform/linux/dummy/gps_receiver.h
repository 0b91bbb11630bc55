// The simulated GPS receiver's state: what device control set, kept in the device folder
// (<device>/state/gps) so every program of the device, and later runs, see the same receiver.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class GpsReceiverMode {
  kNone,    // the device has no GPS: the driver reports the receiver as not connected
  kOff,     // the receiver is switched off: the state reads, opening it fails
  kSearch,  // on, no fix yet: UTC time only
  kFix,     // on with a fix: UTC time, latitude, longitude (and altitude when given)
  kLost,    // on, the fix was lost: UTC time only; the last numbers stay, their valid bits clear
};

struct GpsReceiverState {
  GpsReceiverMode mode = GpsReceiverMode::kSearch;  // a new device has a receiver without a fix
  double latitude = 0;                              // degrees; meaningful after a fix
  double longitude = 0;
  std::optional<double> altitude;  // metres above sea level
  bool hadFix = false;             // latitude and longitude hold a fix
};

// The state now (the default when the file is missing or cannot be read). Any thread.
[[nodiscard]] GpsReceiverState gpsReceiverState();
// Replaces the state for every program of the device. False when the file cannot be written.
bool setGpsReceiverState(const GpsReceiverState& state);
// "state fix", "latitude ...", ... one a line, as device control prints it.
[[nodiscard]] std::string gpsReceiverText(const GpsReceiverState& state);

// The command "gps". Once per process; calling it again does nothing.
void registerGpsCommands();

}  // namespace platform
