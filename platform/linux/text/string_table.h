// The string tables of the resource pack: strings/<language as 4 hex digits>.txt per module folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resource.h"

namespace platform {

// File format, UTF-8, one string per line: "<decimal id><TAB><text>". In the text "\n", "\t" and
// "\\" stand for a line feed, a tab and a backslash; every other character is taken as written.
// Empty lines and lines starting with '#' are comments.
struct StringTable {
  std::map<UINT, std::u16string> strings;
  std::vector<UINT> fileOrder;        // ids as the file lists them
  std::vector<std::string> problems;  // "<file>:<line>: <what>" for every line that was refused
};

inline constexpr UINT kMaxStringId = 0xFFFF;

// Parses the text of one table file. A bad line (no tab, an id that is not a number from 0 to
// kMaxStringId, an unknown escape, a repeated id) is reported in problems and skipped (the first
// of repeated ids stays).
[[nodiscard]] StringTable parseStringTable(std::string_view text, std::string_view fileName);

// The table of one module folder and language, read on first use and kept for the life of the
// process (callers may keep pointers into it). Null when the file does not exist. Thread-safe.
// Problems of the file are traced once when it is read.
[[nodiscard]] const StringTable* loadedStringTable(const std::filesystem::path& folder, LANGID language);

// The file that holds a folder's table for a language.
[[nodiscard]] std::filesystem::path stringTablePath(const std::filesystem::path& folder, LANGID language);

// LoadStringW on the tables of one folder: string id of language, else of US English, with
// LoadStringW's copy rules (see platform/resource.h). LoadStringW is this with the module's folder
// and the user's language.
int loadStringFrom(const std::filesystem::path& folder, LANGID language, UINT id, LPWSTR buffer,
                   int cchBufferMax);

// Forgets the languages read from the device registry, so the next call reads them again (tests
// that change "MUI\CurLang"; switching the device folder does the same).
void forgetUiLanguages();

}  // namespace platform
