// Folder searches with wildcards and the storage-card enumeration.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/fileapi.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"
#include "platform/projects.h"

namespace platform {

namespace {

// Runs folder and storage-card searches as snapshots: the first call collects all matching entries
// into a SearchObject, returns the first and hands out a handle. Later calls step through the
// stored list, so changes on the host do not affect a search already under way. Files and cards
// differ in how the list is built and in the error for an empty one; startSearch and
// continueSearch serve both, and FindClose ends either kind.
class SearchObject final : public KernelObject {
 public:
  std::string_view kind() const override { return "search"; }
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the entry the following call returns; equal to the list's size when the search is
  // used up.
  size_t next = 0;
};

// '*' any run of characters, '?' one character; both sides folded.
bool matches(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0;
  size_t n = 0;
  // Remembers the latest '*' and where its run ends in the name. On a mismatch the run grows by
  // one character and matching resumes after the star. For "a*b" and "acab" the star first takes
  // nothing, then "c", then "ca", after which "b" fits.
  size_t starP = std::u16string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up here, so the pattern matches if nothing but stars was left of it.
  return p == pattern.size();
}

bool matchesPattern(std::u16string_view pattern, std::u16string_view name) {
  // Both sides are folded once here, because matches compares characters exactly.
  const std::u16string foldedPattern = foldCase(pattern);
  const std::u16string foldedName = foldCase(name);
  if (matches(foldedPattern, foldedName)) return true;
  // "x.*" also matches "x" without a dot (so "*.*" matches every name), as the device does.
  if (foldedPattern.size() >= 2 && foldedPattern.ends_with(u".*") &&
      foldedName.find(u'.') == std::u16string::npos) {
    return matches(std::u16string_view(foldedPattern).substr(0, foldedPattern.size() - 2), foldedName);
  }
  return false;
}

FILETIME toFileTime(uint64_t v) {
  return FILETIME{.dwLowDateTime = static_cast<DWORD>(v), .dwHighDateTime = static_cast<DWORD>(v >> 32)};
}

// The name and its terminator must fit into cFileName; the folder scan drops names of MAX_PATH or
// more characters before coming here. Sizes of folders stay 0.
WIN32_FIND_DATAW findData(const struct stat& st, std::u16string_view name, DWORD attributes) {
  WIN32_FIND_DATAW data{};
  data.dwFileAttributes = attributes;
  data.ftCreationTime = toFileTime(fileTimeFromHost(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
  data.ftLastAccessTime = toFileTime(fileTimeFromHost(st.st_atim.tv_sec, st.st_atim.tv_nsec));
  data.ftLastWriteTime = toFileTime(fileTimeFromHost(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
  if (!S_ISDIR(st.st_mode)) {
    const auto size = static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
  }
  std::copy(name.begin(), name.end(), data.cFileName);
  data.cFileName[name.size()] = 0;
  return data;
}

bool inList(const std::vector<std::u16string>& list, std::u16string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const auto& n) { return equalsNoCase(n, name); });
}

// readdir promises no order, so sorting by folded name makes results repeatable and independent of
// case.
void sortByName(std::vector<WIN32_FIND_DATAW>& entries) {
  std::sort(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return foldCase(std::u16string_view(a.cFileName)) < foldCase(std::u16string_view(b.cFileName));
  });
}

// Expects a non-null out, which both callers check first. An empty list fails with the caller's
// error and creates no handle.
HANDLE startSearch(std::shared_ptr<SearchObject> search, LPWIN32_FIND_DATAW out, DWORD noneError) {
  if (search->entries.empty()) {
    SetLastError(noneError);
    return INVALID_HANDLE_VALUE;
  }
  *out = search->entries[0];
  // The first entry has just been returned, so the following call starts at index 1.
  search->next = 1;
  HANDLE handle = insertHandle(std::move(search));
  return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL continueSearch(HANDLE handle, LPWIN32_FIND_DATAW out) {
  auto search = lookupHandleAs<SearchObject>(handle);
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The index does not move past the end, so further calls keep giving the same answer.
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *out = search->entries[search->next++];
  return TRUE;
}

}  // namespace

}  // namespace platform

using namespace platform;

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string_view text(lpFileName);
  // "\folder\" names no entry.
  if (text.empty() || text.back() == u'\\' || text.back() == u'/') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const HostPath hp = devicePathToHost(text, true);
  if (!hp.ok()) {
    SetLastError(hp.error);
    return INVALID_HANDLE_VALUE;
  }
  if (hp.isDeviceRoot) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The folder searched and the name or pattern looked for in it.
  const size_t slash = text.find_last_of(u"\\/");
  // For "\card\*.txt" the pattern is "*.txt" and the prefix "\card". Without a slash, the whole
  // text is the pattern.
  const std::u16string pattern(slash == std::u16string_view::npos ? text : text.substr(slash + 1));
  const std::filesystem::path folder = hp.path.parent_path();
  const std::u16string_view prefix =
      slash == std::u16string_view::npos ? std::u16string_view() : text.substr(0, slash);
  // True if nothing but slashes precedes the pattern, as in "\*.*". Only there do the card lists
  // matter.
  const bool atRoot = prefix.find_first_not_of(u"\\/") == std::u16string_view::npos;
  auto search = std::make_shared<SearchObject>();

  // The program file is reported as a single read-only entry, without scanning its host folder.
  if (hp.isProgram) {
    struct stat st {};
    if (stat(hp.path.c_str(), &st) == 0)
      search->entries.push_back(findData(st, hp.name, FILE_ATTRIBUTE_READONLY));
    return startSearch(std::move(search), lpFindFileData, ERROR_FILE_NOT_FOUND);
  }
  struct stat folderStat {};
  if (stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const CardState cards = atRoot ? cardState() : CardState{};
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* e = readdir(dir)) {
    const std::string hostName = e->d_name;
    if (hostName == "." || hostName == "..") continue;
    const std::u16string name = toUtf16(hostName);
    // Names the device cannot spell (not UTF-8, too long) stay out of sight.
    if (toUtf8(name) != hostName || name.size() >= MAX_PATH) continue;
    // The folder of a removed card can still exist on the host, so it has to be hidden here.
    if (atRoot && inList(cards.removed, name)) continue;
    if (!matchesPattern(pattern, name)) continue;
    struct stat st {};
    // An entry that vanished after readdir, or a link without a target, is left out instead of
    // failing the search.
    if (stat((folder / hostName).c_str(), &st) != 0) continue;
    DWORD attributes = attributesFromMode(st.st_mode);
    // The temporary attribute on a root folder marks it as a storage card, the same mark
    // FindFirstFlashCard sets.
    if (atRoot && S_ISDIR(st.st_mode) && inList(cards.inserted, name)) attributes |= FILE_ATTRIBUTE_TEMPORARY;
    search->entries.push_back(findData(st, name, attributes));
  }
  // The list is complete, so no host folder stays open while the caller steps through it.
  closedir(dir);
  sortByName(search->entries);
  return startSearch(std::move(search), lpFindFileData, ERROR_FILE_NOT_FOUND);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  return continueSearch(hFindFile, lpFindFileData);
}

BOOL FindClose(HANDLE hFindFile) {
  // The kind is checked before removal, so passing a file or mapping handle fails without closing
  // it.
  if (!lookupHandleAs<SearchObject>(hFindFile) || !removeHandle(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW lpFindFlashData) {
  if (!lpFindFlashData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<SearchObject>();
  const std::filesystem::path fsRoot = deviceFsFolder();
  // Cards come in the order of the inserted list, without sorting. One whose folder is missing on
  // the host is skipped.
  for (const auto& card : cardState().inserted) {
    struct stat st {};
    if (stat((fsRoot / toUtf8(card)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    search->entries.push_back(findData(st, card, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
  }
  // Having no card is reported as ERROR_NO_MORE_FILES, where a file search gives
  // ERROR_FILE_NOT_FOUND.
  return startSearch(std::move(search), lpFindFlashData, ERROR_NO_MORE_FILES);
}

BOOL FindNextFlashCard(HANDLE hFlashCard, LPWIN32_FIND_DATAW lpFindFlashData) {
  return continueSearch(hFlashCard, lpFindFlashData);
}
