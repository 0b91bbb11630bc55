// Binary resources of the resource pack as the resource functions find them.
#pragma once

#include <filesystem>

#include "platform/windef.h"

namespace platform {

// FindResourceW below one module folder: the file <type>/<name>.<any extension>, type and name
// matched without regard to case. An id type also matches the standard type's name (RT_RCDATA:
// "RCDATA"), then its decimal number; an id name matches its decimal number. Several files of one
// name: the first in name order. Null with the last error set when nothing matches.
[[nodiscard]] HRSRC findResourceInFolder(const std::filesystem::path& folder, LPCWSTR name, LPCWSTR type);

}  // namespace platform
