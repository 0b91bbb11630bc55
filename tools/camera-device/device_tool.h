// The camera-device command line: finds the program of a device and hands it one command.
#pragma once

#include <ostream>

namespace device_tool {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;     // the program ran the command and it failed
inline constexpr int kUsage = 2;      // bad arguments
inline constexpr int kNoProgram = 3;  // no program runs on the device (or it does not answer)

// Runs one command line (argv[0] is the program). The reply goes to out, messages to err.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace device_tool
