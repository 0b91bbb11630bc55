// The storage list: main memory (entry 0) and the storage cards inserted now.
#pragma once

#include <vector>

#include "base/wstring.h"

struct StorageEntry {
  CWString strName;  // the name shown to the user: the main-memory string, or the card's folder name
  CWString strRoot;  // the device path of its root: "\" for main memory, "\<card>" for a card
};
using StorageList = std::vector<StorageEntry>;

// Entry 0 is always main memory; the cards follow in the order the shell enumerates them.
StorageList EnumerateStorage();
