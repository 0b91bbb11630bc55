// The platform clock: virtual milliseconds that run a settable factor faster than the host's.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/windef.h"

namespace platform {

using HostClock = std::chrono::steady_clock;

// Virtual milliseconds since the platform clock started (the low 32 bits are GetTickCount()).
[[nodiscard]] uint64_t clockNowMs();
// The speed factor, initially CAMERA_CLOCK_SPEED (1 when unset or not a positive number).
[[nodiscard]] double clockSpeed();
// Changes the factor from now on; virtual time stays continuous. Waits already running keep the
// deadline they computed. Factors that are not positive and finite are refused (false).
bool setClockSpeed(double factor);
// The host time at which timeoutMs virtual milliseconds from now have passed; INFINITE gives
// HostClock::time_point::max().
[[nodiscard]] HostClock::time_point hostDeadline(DWORD timeoutMs);
// The host duration of a virtual span.
[[nodiscard]] HostClock::duration hostDuration(uint64_t virtualMs);

// The device's wall clock in 100-ns units since 1601-01-01 UTC: the host's real time when the
// clock started, advanced by virtual time, plus the offset SetSystemTime made.
[[nodiscard]] uint64_t deviceSystemTime100ns();
void setDeviceSystemTime100ns(uint64_t value);

}  // namespace platform
