// The host's own options of a program: --help and --version, answered before the device is touched.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace platform {

// When an argument is --help or --version, writes the usage or the version to out and gives the
// exit code (0); otherwise nothing and every argument goes to the program.
[[nodiscard]] std::optional<int> runHostOption(int argc, char** argv, std::ostream& out);

// The usage: the program's switches, the host options, the environment and the device folder.
[[nodiscard]] std::string hostUsage(const std::string& program);

}  // namespace platform
