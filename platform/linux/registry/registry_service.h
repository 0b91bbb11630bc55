// Start, stop and text import/export of the device registry, for the host start and the registry tool.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windef.h"

namespace platform {

// Opens the registry of the current device (<device>/registry.db). On the device's first start
// (no registry file yet) the default device configuration <CAMERA_RESOURCES>/registry/default.reg
// is imported; a missing or broken default file is traced and leaves an empty registry. A registry
// file that cannot be used is set aside and replaced by a fresh one the same way (see
// takeRegistrySetAsideNotices). Every
// registry function opens the registry this way on first use, so calling this is optional; it
// lets the host report a failure early. Returns ERROR_SUCCESS when the registry is open.
[[nodiscard]] LONG initRegistry();
// The same for an explicit registry file and default configuration (tests, the tool's --device).
// Closes a registry opened before.
[[nodiscard]] LONG initRegistryAt(const std::filesystem::path& dbFile,
                                  const std::filesystem::path& defaultsFile);
// Ends every notification, joins the watcher thread, invalidates every open key handle and closes
// the file. The next registry call opens the current device again.
void shutdownRegistry();
// The registry files that were set aside because they could not be used (their names, e.g.
// "registry.db.corrupt-20250314-093015") since the last call, by any process of the device, for
// the one message that tells the user; the list is empty afterwards. Opens the registry first.
[[nodiscard]] std::vector<std::string> takeRegistrySetAsideNotices();
// The file of the open registry (empty when none is open).
std::filesystem::path registryFile();

// Merges the text form (see platform/linux/registry/registry_text.h) into the registry, all or
// nothing. On failure *error (may be null) says "line N: what".
[[nodiscard]] LONG importRegistryText(std::string_view text, std::string* error);
[[nodiscard]] LONG importRegistryFile(const std::filesystem::path& file, std::string* error);
// The text form of keyPath ("HKEY_LOCAL_MACHINE\SOFTWARE\Tarsk", also HKLM\...) and everything
// below it, or with an empty keyPath of the whole registry. ERROR_FILE_NOT_FOUND for a missing key.
[[nodiscard]] LONG exportRegistryText(std::u16string_view keyPath, std::string* text);

}  // namespace platform
