// Stream devices of the simulated device ("WAV1:"): opened by name with CreateFileW and driven
// with DeviceIoControl. A service registers the devices it stands in for.
#pragma once

#include <functional>
#include <string_view>

#include "platform/windef.h"

namespace platform {

// Answers one DeviceIoControl call: TRUE, or FALSE with the last error set. Runs on the caller's
// thread with no kernel lock held.
using StreamDeviceControl = std::function<BOOL(DWORD code, const void* in, DWORD inSize, void* out,
                                               DWORD outSize, DWORD* returned)>;

// Adds the device name (e.g. u"WAV1:", compared without regard to case). A second registration of
// a name replaces the first. Any thread.
void registerStreamDevice(std::u16string_view name, StreamDeviceControl control);

// A handle to the registered device of that name; nullptr when no device has that name (then
// CreateFileW goes on as for a file).
[[nodiscard]] HANDLE openStreamDevice(std::u16string_view name);

}  // namespace platform
