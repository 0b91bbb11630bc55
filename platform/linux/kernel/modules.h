// The program and its modules as the resource services see them: module resource folders, the
// resource pack and the executable.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/windef.h"

namespace platform {

// The folder holding a module's resources: the resource pack root for the program's own
// instance, <pack>/<target> for a resource-only module, nullopt for other handles.
[[nodiscard]] std::optional<std::filesystem::path> moduleResourceFolder(HINSTANCE instance);
// CAMERA_RESOURCES, else <folder of the executable>/resources.
[[nodiscard]] std::filesystem::path resourcePackFolder();
[[nodiscard]] std::filesystem::path executablePath();
[[nodiscard]] std::filesystem::path executableFolder();
// "\Windows\<executable name>.exe" (".exe" added when the host name has no extension).
[[nodiscard]] std::u16string programDevicePath();

}  // namespace platform
