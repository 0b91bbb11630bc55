// The program and its modules as the resource services see them: module resource folders, the
// resource pack and the executable.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// A module whose exports are functions of the platform itself (module table kind
// "builtin:<name>"). The kernel offers "projects" (the storage-card enumeration, exports 7 and 8),
// "messaging" (the MMS and album entries) and "pimstore" (the contact chooser).
struct BuiltinExport {
  const char* name;
  WORD ordinal;  // 0: by name only
  FARPROC proc;
};
// Registers or replaces a builtin module; exports must stay valid for the process's lifetime.
// Call before the module is loaded.
void registerBuiltinModule(std::string_view name, std::span<const BuiltinExport> exports);

}  // namespace platform
