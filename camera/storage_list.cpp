// The storage list from the shell's storage-card enumeration.
#include "camera/storage_list.h"

#include <algorithm>
#include <array>

#include "platform/fileapi.h"
#include "platform/projects.h"

namespace {

// Root folders the card enumeration reports that are not storage for pictures.
constexpr std::array<LPCWSTR, 4> kNotStorage = {u"Storage", u"Extended_ROM", u"Bluetooth", u"Network"};

bool IsSkippedCard(const CWString& strName) {
  if (strName.IsEmpty()) return true;
  return std::any_of(kNotStorage.begin(), kNotStorage.end(),
                     [&](LPCWSTR psz) { return strName.CompareNoCase(psz) == 0; });
}

}  // namespace

void RefreshStorageList(StorageList& list) {
  list.clear();
  list.push_back(
      {.strName = CWString(MAKEINTRESOURCEW(IDS_STORAGE_MAIN_MEMORY)), .strRoot = CWString(u"\\")});
  WIN32_FIND_DATAW find{};
  HANDLE hFind = FindFirstFlashCard(&find);
  // Main memory is already in the list, so a failed enumeration still leaves one usable entry.
  if (hFind == INVALID_HANDLE_VALUE) return;
  do {
    // CWString reads up to the terminator, so the buffer is closed by force first.
    find.cFileName[MAX_PATH - 1] = 0;
    CWString strName(find.cFileName);
    // In a do-while loop, continue jumps to the condition, so a skipped card still advances the
    // enumeration.
    if (IsSkippedCard(strName)) continue;
    // Entry 0 counts towards the limit, which leaves room for seven cards. Leaving by break still
    // reaches FindClose.
    if (static_cast<int>(list.size()) >= MAX_STORAGE_ENTRIES) break;
    list.push_back({.strName = strName, .strRoot = u"\\" + strName});
  } while (FindNextFlashCard(hFind, &find));
  FindClose(hFind);
}

int FindStorage(const StorageList& list, LPCWSTR pszName) {
  if (!pszName) return -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].strName.CompareNoCase(pszName) == 0) return static_cast<int>(i);
  }
  return -1;
}

int ResolveStorageIndex(const StorageList& list, int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(list.size())) return STORAGE_MAIN_MEMORY;
  if (list[static_cast<size_t>(nIndex)].strName.IsEmpty()) return STORAGE_MAIN_MEMORY;
  return nIndex;
}

CWString StorageName(const StorageList& list, int nIndex) {
  // ResolveStorageIndex answers 0 for an empty list as well, so indexing without this test would
  // run past the end.
  if (list.empty()) return CWString();
  return list[static_cast<size_t>(ResolveStorageIndex(list, nIndex))].strName;
}

int NextStorageIndex(const StorageList& list, int nIndex) {
  // A negative index counts as main memory, so -1 moves to 1. With three entries, 2 gives 3 and
  // wraps to 0; with main memory alone the result stays 0.
  const int nNext = std::max(nIndex, 0) + 1;
  return nNext >= static_cast<int>(list.size()) ? STORAGE_MAIN_MEMORY : nNext;
}

StorageList EnumerateStorage() {
  StorageList list;
  RefreshStorageList(list);
  return list;
}
