// Binary resources of a module: files <TYPE>/<name>.<ext> in the module's resource folder.
#include "platform/resource.h"

#include <sys/stat.h>

#include <ctime>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/text/resources.h"
#include "platform/wstdio.h"

namespace platform {
namespace {

struct Resource {
  std::filesystem::path path;
  std::once_flag once;
  bool loaded = false;
  // One byte more than the file, zero: a text resource ends in a terminator, and an empty one
  // still has a non-null address.
  std::vector<BYTE> bytes;
  size_t size = 0;
};

std::mutex s_resourcesLock;
std::deque<Resource> s_resources;                               // guarded; index + 1 is the HRSRC
std::map<std::filesystem::path, size_t> s_resourceIndexByPath;  // guarded

// Names as the folder layout spells them: an id is its decimal number; "#12" is the id 12.
std::optional<UINT> resourceId(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
  if (name[0] != u'#' || !name[1]) return std::nullopt;
  UINT id = 0;
  for (const char16_t* p = name + 1; *p; ++p) {
    if (*p < u'0' || *p > u'9' || id > 0xFFFF) return std::nullopt;
    id = id * 10 + static_cast<UINT>(*p - u'0');
  }
  if (id > 0xFFFF) return std::nullopt;
  return id;
}

const char16_t* standardTypeName(UINT id) {
  switch (id) {
    case 1:
      return u"CURSOR";
    case 2:
      return u"BITMAP";
    case 3:
      return u"ICON";
    case 4:
      return u"MENU";
    case 5:
      return u"DIALOG";
    case 6:
      return u"STRING";
    case 10:
      return u"RCDATA";
    case 23:
      return u"HTML";
    default:
      return nullptr;
  }
}

// The spellings a name may have in the folder layout, in the order they are tried.
std::vector<std::u16string> candidateNames(LPCWSTR name, bool isType) {
  std::vector<std::u16string> names;
  if (const std::optional<UINT> id = resourceId(name)) {
    if (isType) {
      if (const char16_t* standard = standardTypeName(*id)) names.emplace_back(standard);
    }
    names.push_back(toUtf16(std::to_string(*id)));
  } else {
    names.emplace_back(name);
  }
  return names;
}

// A folder's entries as last listed. Every lookup of a module's resources would otherwise read
// the whole folder again (the OSD asks for a hundred pictures at start). The listing is kept while
// the folder's modification time stays the same; one taken too soon after a change (the file
// system's clock is coarse) is used once and listed again next time.
struct FolderListing {
  struct Entry {
    std::filesystem::path path;
    std::u16string name;  // the file name of a folder, the name without extension of a file
    bool isDir = false;
  };
  std::vector<Entry> entries;  // in path order, so the first match is the stable choice
  timespec modified{};
  bool settled = false;
};

constexpr int64_t kSettledNs = 100'000'000;

std::mutex s_listingsLock;
std::map<std::filesystem::path, FolderListing> s_listings;  // guarded

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FolderListing listFolder(const std::filesystem::path& folder, const timespec& modified) {
  FolderListing listing;
  listing.modified = modified;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    std::error_code entryError;
    const bool isDir = it->is_directory(entryError);
    listing.entries.push_back({p, toUtf16((isDir ? p.filename() : p.stem()).string()), isDir});
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderListing::Entry& a, const FolderListing::Entry& b) { return a.path < b.path; });
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t age = (int64_t{now.tv_sec} - modified.tv_sec) * 1'000'000'000 + (now.tv_nsec - modified.tv_nsec);
  listing.settled = age > kSettledNs;
  return listing;
}

// The entry of folder whose name (or, for files, whose name without extension) matches without
// regard to case. Several files of one name: the first in name order, so the choice is stable.
std::optional<std::filesystem::path> findEntry(const std::filesystem::path& folder, std::u16string_view name,
                                               bool wantFile) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::lock_guard lock(s_listingsLock);
  auto it = s_listings.find(folder);
  if (it == s_listings.end() || !it->second.settled || !sameTime(it->second.modified, st.st_mtim)) {
    FolderListing listing = listFolder(folder, st.st_mtim);
    it = s_listings.insert_or_assign(folder, std::move(listing)).first;
  }
  for (const FolderListing::Entry& e : it->second.entries) {
    if (wantFile != e.isDir && equalsNoCase(e.name, name)) return e.path;
  }
  return std::nullopt;
}

Resource* resourceOf(HRSRC handle) {
  const auto index = reinterpret_cast<uintptr_t>(handle);
  std::lock_guard lock(s_resourcesLock);
  if (index == 0 || index > s_resources.size()) return nullptr;
  return &s_resources[index - 1];
}

bool ensureLoaded(Resource& resource) {
  std::call_once(resource.once, [&] {
    std::ifstream file(resource.path, std::ios::binary);
    if (!file) return;
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return;
    resource.size = bytes.size();
    bytes.push_back(0);
    resource.bytes = std::move(bytes);
    resource.loaded = true;
  });
  return resource.loaded;
}

}  // namespace

HRSRC findResourceInFolder(const std::filesystem::path& folder, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    bool typeFound = false;
    std::optional<std::filesystem::path> file;
    for (const std::u16string& typeName : candidateNames(type, true)) {
      const std::optional<std::filesystem::path> typeFolder = findEntry(folder, typeName, false);
      if (!typeFolder) continue;
      typeFound = true;
      for (const std::u16string& candidate : candidateNames(name, false)) {
        if ((file = findEntry(*typeFolder, candidate, true))) break;
      }
      if (file) break;
    }
    if (!file) {
      SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
      return nullptr;
    }
    std::lock_guard lock(s_resourcesLock);
    auto [it, added] = s_resourceIndexByPath.emplace(*file, s_resources.size());
    if (added) s_resources.emplace_back().path = *file;
    return reinterpret_cast<HRSRC>(static_cast<uintptr_t>(it->second + 1));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace platform

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (!hModule) hModule = GetModuleHandleW(nullptr);
  std::optional<std::filesystem::path> folder;
  try {
    folder = platform::moduleResourceFolder(hModule);
  } catch (...) {
  }
  if (!folder) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return platform::findResourceInFolder(*folder, lpName, lpType);
}

// The handle of loaded data is the data's address, as on the platform, so LockResource only hands
// it back.
HGLOBAL LoadResource(HMODULE /*hModule*/, HRSRC hResInfo) {
  platform::Resource* resource = platform::resourceOf(hResInfo);
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  try {
    if (!platform::ensureLoaded(*resource)) {
      NKDbgPrintfW(u"[text] resource %S cannot be read\r\n", resource->path.c_str());
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return resource->bytes.data();
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!LoadResource(hModule, hResInfo)) return 0;
  return static_cast<DWORD>(platform::resourceOf(hResInfo)->size);
}

LPVOID LockResource(HGLOBAL hResData) {
  return hResData;
}

BOOL FreeResource(HGLOBAL /*hResData*/) {
  return FALSE;
}
