// The device folder (file system, registry, run and state folders, trace log) and the mapping of
// device paths to host paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windef.h"

namespace platform {

// The device folder: CAMERA_DEVICE, else $XDG_DATA_HOME/camera-device, else
// ~/.local/share/camera-device. It and fs/, run/ (mode 0700) and state/ are created on first use.
[[nodiscard]] std::filesystem::path deviceFolder();
// The folder deviceFolder() would give, without creating anything (for help texts).
[[nodiscard]] std::filesystem::path wantedDeviceFolder();
[[nodiscard]] std::filesystem::path deviceFsFolder();
[[nodiscard]] std::filesystem::path deviceRunFolder();
[[nodiscard]] std::filesystem::path deviceStateFolder();
// The run folder only when the device still has one; creates nothing, so clean-ups at process
// exit cannot bring back a device folder that was removed meanwhile.
[[nodiscard]] std::optional<std::filesystem::path> existingDeviceRunFolder();
[[nodiscard]] std::filesystem::path deviceRegistryPath();
[[nodiscard]] std::filesystem::path deviceTracePath();
// Switches this process to another device folder (tests: a fresh temporary device each). The
// kernel forgets what it kept of the old device (storage limits, write protection, module
// table); other services compare deviceGeneration() to notice the switch.
void setDeviceFolder(const std::filesystem::path& folder);
[[nodiscard]] uint32_t deviceGeneration();

// A device path mapped to the host.
struct HostPath {
  std::filesystem::path path;  // the host path, components matched without regard to case
  std::u16string root;         // the storage: a card's name, or "" for main memory
  std::u16string name;         // the last component as the device names it ("" for the root)
  DWORD error = NO_ERROR;      // set when the path cannot be mapped; path is then empty
  bool isDeviceRoot = false;   // "\"
  bool isStorageRoot = false;  // a card's root folder
  bool isProgram = false;      // the program's own "\Windows\<name>.exe", a read-only host file
  [[nodiscard]] bool ok() const { return error == NO_ERROR; }
};

// Maps "\My Documents\a.jpg" (or "My Documents/a.jpg") to fs/<matched components>. Each existing
// component is matched without regard to case; missing ones are kept as given. Errors:
// ERROR_BAD_PATHNAME for an empty path or a "." / ".." component, ERROR_INVALID_NAME for
// characters the device does not allow (wildcards are allowed when allowWildcards),
// ERROR_FILENAME_EXCED_RANGE beyond MAX_PATH, ERROR_ACCESS_DENIED when a symbolic link leads
// outside fs/, ERROR_PATH_NOT_FOUND / ERROR_FILE_NOT_FOUND under a removed card.
[[nodiscard]] HostPath devicePathToHost(LPCWSTR devicePath);
[[nodiscard]] HostPath devicePathToHost(std::u16string_view devicePath, bool allowWildcards = false);

}  // namespace platform
