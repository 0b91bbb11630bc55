// What a program's start needs of the window service before WinMain runs.
#pragma once

#include <string>

namespace platform::win {

// Cleans up after processes of the device that ended without their exit path (their windows in
// the window table, their sockets in the run folder), checks that the window table can be read and
// written, and starts this process's socket server. False with a one-line reason when any of it
// fails; the program cannot then be reached and must not start.
[[nodiscard]] bool openWindowService(std::string* failure);

}  // namespace platform::win
