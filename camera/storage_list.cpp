// The storage list from the shell's storage-card enumeration.
#include "camera/storage_list.h"

#include "platform/fileapi.h"
#include "platform/projects.h"

namespace {
constexpr UINT IDS_MAIN_MEMORY = 13267;
}

StorageList EnumerateStorage() {
  StorageList list;
  list.push_back({.strName = CWString(MAKEINTRESOURCEW(IDS_MAIN_MEMORY)), .strRoot = CWString(u"\\")});
  WIN32_FIND_DATAW find{};
  HANDLE hFind = FindFirstFlashCard(&find);
  if (hFind == INVALID_HANDLE_VALUE) return list;
  do {
    if (find.cFileName[0] == 0) continue;
    list.push_back({.strName = CWString(find.cFileName), .strRoot = CWString(u"\\") + find.cFileName});
  } while (FindNextFlashCard(hFind, &find));
  FindClose(hFind);
  return list;
}
