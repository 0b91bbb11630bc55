// The commands of camera-registry: get, set, delete, list, import and export on a device's registry.
#pragma once

#include <ostream>

namespace registry_tool {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kNotFound = 1;
inline constexpr int kUsage = 2;          // bad arguments or bad input text
inline constexpr int kRegistryError = 3;  // the registry file could not be opened, read or written

// Runs one command line (argv[0] is the program). Output to out, messages to err.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace registry_tool
