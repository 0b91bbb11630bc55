// The host window's keys and taps written down as camera-device commands while they are delivered,
// so a session done by hand replays headless with `camera-device run`.
#pragma once

#include <filesystem>
#include <string>

#include "platform/linux/display/device_input.h"

namespace platform {

// Starts appending to path (CAMERA_RECORD names it), after a comment line that marks the session.
// A recording already running ends first. False with *error set when the file cannot be opened.
bool startInputRecording(const std::filesystem::path& path, std::string* error);
// Writes what is still held back and closes the file. Safe to call when nothing records.
void stopInputRecording();

// Input of the host window on its way to the device: delivered as sendDeviceKey and sendStylus
// deliver it, and recorded while a recording runs. A key pressed and released with nothing in
// between is one "key NAME" line, a pen put down and lifted on the same display pixel one "tap X Y";
// a stylus event that reached no window is not recorded, since its replay would fail. Any thread.
void sendHostKey(const DeviceKey& key, KeyAction action);
bool sendHostStylus(int x, int y, StylusAction action);

}  // namespace platform
