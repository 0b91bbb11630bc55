// String resources: LoadStringW over the resource pack's string tables, and the device languages.
#include "platform/linux/text/string_table.h"

#include <atomic>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"
#include "platform/resource.h"
#include "platform/wstdio.h"

namespace platform {
namespace {

// Serves string resources from one text file per folder and language, and answers which UI
// languages the device uses. LoadStringW finds the module's folder and the user's language,
// loadStringFrom looks the id up through findString and loadedStringTable, and copyString applies
// the copy rules even when nothing was found. A loaded table stays in s_tables unchanged, so
// pointers to its strings remain valid after the call that found them. The table map and the
// cached languages have separate mutexes, and neither is held while a file or the registry is
// read.
std::string problemAt(std::string_view fileName, size_t line, std::string_view what) {
  std::string text(fileName);
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += what;
  return text;
}

// Decodes the escapes of one text; false on an unknown escape or a backslash at the end.
bool unescape(std::string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    // Steps onto the character behind the backslash; the loop's own increment then passes it, so
    // an escape uses up two characters of raw and adds one to out.
    if (++i == raw.size()) return false;
    switch (raw[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

struct TableKey {
  std::filesystem::path folder;
  LANGID language;
  // Folders compare as path text, so two spellings of one folder are two keys and load two tables.
  bool operator<(const TableKey& other) const {
    return language != other.language ? language < other.language : folder < other.folder;
  }
};

struct TableSlot {
  std::once_flag once;
  std::unique_ptr<StringTable> table;  // null when the file does not exist
};

std::mutex s_tablesLock;
std::map<TableKey, std::unique_ptr<TableSlot>> s_tables;  // guarded by s_tablesLock; slots never freed

// A file that cannot be opened gives null like a missing one. The caller keeps that null in the
// slot, so a file added later is not noticed by this process.
std::unique_ptr<StringTable> readTable(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::ostringstream content;
  content << file.rdbuf();
  auto table = std::make_unique<StringTable>(parseStringTable(content.str(), path.filename().string()));
  for (const std::string& problem : table->problems) {
    NKDbgPrintfW(u"[text] string table %S skipped\r\n", problem.c_str());
  }
  return table;
}

// Languages of the device, read once per device from its registry (the device applies a new
// language on restart only).
struct Languages {
  LANGID user = LANG_ENGLISH_US;
  LANGID system = LANG_ENGLISH_US;
};
std::mutex s_languageLock;
std::optional<Languages> s_languages;  // guarded by s_languageLock
uint32_t s_languageGeneration = 0;     // the device generation s_languages was read for

std::optional<LANGID> readLanguageValue(HKEY root, LPCWSTR valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, u"MUI", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LONG result =
      RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return std::nullopt;
  // Checked before the cast, which keeps 16 bits: 0x10409 would otherwise pass as 0x0409.
  if (value == 0 || value > 0xFFFF) {
    NKDbgPrintfW(u"[text] MUI\\%s %lu is not a language, using 0x0409\r\n", valueName, value);
    return std::nullopt;
  }
  return static_cast<LANGID>(value);
}

Languages deviceLanguages() {
  // Taken before the registry is read: if the device changes in between, the languages are stored
  // under the old generation and the next call reads them again.
  const uint32_t generation = deviceGeneration();
  {
    std::lock_guard lock(s_languageLock);
    if (s_languages && s_languageGeneration == generation) return *s_languages;
  }
  // Read without the lock: the registry may trace, and tracing may load strings.
  Languages languages;
  languages.system = readLanguageValue(HKEY_LOCAL_MACHINE, u"SysLang").value_or(LANG_ENGLISH_US);
  // Needs languages.system to be set already, since a device without a usable user language
  // follows the system language.
  languages.user = readLanguageValue(HKEY_CURRENT_USER, u"CurLang").value_or(languages.system);
  std::lock_guard lock(s_languageLock);
  s_languages = languages;
  s_languageGeneration = generation;
  return languages;
}

const std::u16string* findString(const std::filesystem::path& folder, LANGID language, UINT id) {
  // A missing table and a table without the id both move on to US English. When US English was
  // asked for, the break below saves searching the same table twice.
  for (LANGID lang : {language, LANG_ENGLISH_US}) {
    if (const StringTable* table = loadedStringTable(folder, lang)) {
      const auto it = table->strings.find(id);
      if (it != table->strings.end()) return &it->second;
    }
    if (language == LANG_ENGLISH_US) break;
  }
  return nullptr;
}

// LoadStringW's copy rules for a string that may be missing.
int copyString(const std::u16string* text, LPWSTR buffer, int cchBufferMax) {
  if (!buffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With size 0, buffer is the address of a pointer that receives the table's own text instead of
  // a copy. An empty string that was found returns 0 here without an error, while the copying
  // branch below reports it as not found.
  if (cchBufferMax == 0) {
    *reinterpret_cast<const WCHAR**>(buffer) = text ? text->c_str() : nullptr;
    if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return text ? static_cast<int>(text->size()) : 0;
  }
  if (!text || text->empty()) {
    buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One unit is kept for the terminator: "hello" with a size of 4 stores "hel" and returns 3. The
  // size is at least 1 here, so the subtraction cannot wrap.
  const size_t n = std::min(text->size(), static_cast<size_t>(cchBufferMax) - 1);
  std::copy_n(text->data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

StringTable parseStringTable(std::string_view text, std::string_view fileName) {
  StringTable table;
  // A byte order mark left in place would become part of the first line's id and get that line
  // refused.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t lineNumber = 0;
  std::string decoded;
  while (!text.empty()) {
    // Counted before any line is skipped, so comments and empty lines keep the reported numbers
    // equal to those of the file.
    ++lineNumber;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      table.problems.push_back(problemAt(fileName, lineNumber, "no tab between id and text"));
      continue;
    }
    UINT id = 0;
    const std::string_view idText = line.substr(0, tab);
    const auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    // The number must fill the whole field: "12x" stops at the x and is refused, as are an empty
    // id, a sign and a leading space.
    if (ec != std::errc() || end != idText.data() + idText.size() || id > kMaxStringId) {
      table.problems.push_back(problemAt(fileName, lineNumber, "id is not a number from 0 to 65535"));
      continue;
    }
    if (!unescape(line.substr(tab + 1), decoded)) {
      table.problems.push_back(problemAt(fileName, lineNumber, "unknown escape (only \\n \\t \\\\)"));
      continue;
    }
    if (!table.strings.emplace(id, toUtf16(decoded)).second) {
      table.problems.push_back(problemAt(fileName, lineNumber, "id " + std::to_string(id) + " repeated"));
      continue;
    }
    // Reached by accepted lines alone, so fileOrder holds the same ids as strings, each once.
    table.fileOrder.push_back(id);
  }
  return table;
}

// Tries 040C.txt, then 040c.txt. When neither exists the upper-case path is returned, and
// readTable finds out that it cannot be opened.
std::filesystem::path stringTablePath(const std::filesystem::path& folder, LANGID language) {
  char name[16];
  std::snprintf(name, sizeof(name), "%04X.txt", static_cast<unsigned>(language));
  std::filesystem::path path = folder / "strings" / name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // Hex letters in lower case name the same table.
    std::snprintf(name, sizeof(name), "%04x.txt", static_cast<unsigned>(language));
    std::filesystem::path lower = folder / "strings" / name;
    if (std::filesystem::exists(lower, ec)) return lower;
  }
  return path;
}

const StringTable* loadedStringTable(const std::filesystem::path& folder, LANGID language) {
  TableSlot* slot;
  {
    std::lock_guard lock(s_tablesLock);
    std::unique_ptr<TableSlot>& entry = s_tables[TableKey{folder, language}];
    if (!entry) entry = std::make_unique<TableSlot>();
    slot = entry.get();
  }
  // Runs outside s_tablesLock, so reading one file does not hold up other tables, while callers of
  // the same table wait for it. If reading throws, the flag stays unset and the next call tries
  // again.
  std::call_once(slot->once, [&] { slot->table = readTable(stringTablePath(folder, language)); });
  return slot->table.get();
}

void forgetUiLanguages() {
  std::lock_guard lock(s_languageLock);
  s_languages.reset();
}

int loadStringFrom(const std::filesystem::path& folder, LANGID language, UINT id, LPWSTR buffer,
                   int cchBufferMax) {
  const std::u16string* text = nullptr;
  try {
    text = findString(folder, language, id);
  } catch (...) {
    // An unreadable table is a missing string for the caller.
  }
  return copyString(text, buffer, cchBufferMax);
}

}  // namespace platform

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!hInstance) hInstance = GetModuleHandleW(nullptr);
  std::optional<std::filesystem::path> folder;
  try {
    folder = platform::moduleResourceFolder(hInstance);
  } catch (...) {
  }
  // Goes through copyString so that a module without a folder still gets the argument checks, an
  // emptied buffer and the last error.
  if (!folder) return platform::copyString(nullptr, lpBuffer, cchBufferMax);
  return platform::loadStringFrom(*folder, GetUserDefaultUILanguage(), uID, lpBuffer, cchBufferMax);
}

LANGID GetUserDefaultUILanguage() {
  return platform::deviceLanguages().user;
}
LANGID GetSystemDefaultUILanguage() {
  return platform::deviceLanguages().system;
}
LCID GetUserDefaultLCID() {
  return MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
}
