// The readable text form of the registry: parsing into a store and writing a store's keys out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/registry/registry_store.h"
#include "platform/windef.h"

namespace platform::registry {

// Where an import stopped: 1-based line and what was wrong there.
struct TextError {
  size_t line = 0;
  std::string message;
};

// A full key path: its root and the components below it.
struct KeyPath {
  KeyId root = 0;
  std::vector<std::u16string> components;
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\x" (or HKLM, HKCU, HKCR, HKU, any case) into root and components.
// ERROR_BAD_PATHNAME for an unknown root or a malformed path.
[[nodiscard]] LONG parseKeyPath(std::u16string_view fullPath, KeyPath* path);
// The root's full name, "HKEY_LOCAL_MACHINE" for kRootLocalMachine.
const char* rootName(KeyId root);

// The text form, UTF-8, one item a line:
//   ; comment                         (a line starting with ';')
//   [HKEY_LOCAL_MACHINE\SOFTWARE\x]   key (created); [-...] deletes the key with its subtree
//   "Name"="text"                     REG_SZ, stored as UTF-16 with its terminator
//   "Name"=dword:00001004             REG_DWORD
//   "Name"=hex:01,02,03               REG_BINARY; hex(N): any other type N with its exact bytes
//   "Name"=-                          deletes the value
//   @=...                             the key's default (unnamed) value
// In quoted names and texts \" and \\ stand for " and \. A line ending in "\" inside hex data
// continues on the next line. Merges into the store in one transaction: on any error nothing
// is applied and error names the line.
[[nodiscard]] LONG importText(Store& store, std::string_view text, TextError* error);

// Writes key (named by path) and everything below it in the form above; with exportAll the
// four roots. Values whose bytes the quoted or dword forms would not keep exactly are written
// as hex, so importing the text gives back the same keys, names, types and bytes.
[[nodiscard]] LONG exportText(Store& store, const KeyPath& path, std::string* text);
[[nodiscard]] LONG exportAllText(Store& store, std::string* text);

// One value line of the text form without its line end ("Name"=dword:00000001); nullopt for a
// name the form cannot hold (a control character).
[[nodiscard]] std::optional<std::string> formatValue(const Value& value);

}  // namespace platform::registry
