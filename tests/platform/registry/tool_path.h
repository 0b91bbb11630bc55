// Where the registry tool is: CAMERA_BIN, else beside this test program (both live in the bin folder).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

inline std::filesystem::path registryToolPath() {
  if (const char* bin = std::getenv("CAMERA_BIN"); bin != nullptr && *bin != 0) {
    return std::filesystem::path(bin) / "camera-registry";
  }
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "camera-registry";
}
