// The storage list: main memory (entry 0) and the storage cards inserted now.
#pragma once

#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

// The main-memory entry's display name.
inline constexpr UINT IDS_STORAGE_MAIN_MEMORY = 13267;

// The current storage is kept as nStorageIndex, a 3-bit field of the preferences block, so the list
// holds no more entries than that field can name: every entry stays reachable by the storage key
// and the menu.
inline constexpr int MAX_STORAGE_ENTRIES = 8;
inline constexpr int STORAGE_MAIN_MEMORY = 0;

struct StorageEntry {
  CWString strName;  // the name shown to the user: the main-memory string, or the card's folder name
  CWString strRoot;  // the device path of its root: "\" for main memory, "\<card>" for a card
};
using StorageList = std::vector<StorageEntry>;

// Rebuilds the list: entry 0 main memory, then the inserted cards in the order the card enumeration
// reports them, without the folders that are not removable storage ("Storage", "Extended_ROM",
// "Bluetooth", "Network", compared ignoring case) and without empty names, up to
// MAX_STORAGE_ENTRIES entries.
void RefreshStorageList(StorageList& list);
// The index of the entry named pszName (ignoring case), or -1.
[[nodiscard]] int FindStorage(const StorageList& list, LPCWSTR pszName);
// The index StorageName resolves nIndex to: nIndex when it names a non-empty entry, else 0.
[[nodiscard]] int ResolveStorageIndex(const StorageList& list, int nIndex);
// The name of entry nIndex; entry 0's when the index is out of range or the entry is empty (an
// empty list gives an empty name).
[[nodiscard]] CWString StorageName(const StorageList& list, int nIndex);
// The entry the storage key moves to from nIndex: the next one, after the last one main memory.
[[nodiscard]] int NextStorageIndex(const StorageList& list, int nIndex);

// A freshly enumerated list.
StorageList EnumerateStorage();
