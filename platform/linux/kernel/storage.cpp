// Simulated free space and write protection of the device's storages (main memory and cards).
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Without a limit the host's figures are reported, capped so that the device's 32-bit
// arithmetic on them stays meaningful.
constexpr uint64_t kUnlimitedFreeCap = 2ull * 1024 * 1024 * 1024;
// The largest 32-bit value, 4294967295. One byte more would become 0 when cut to 32 bits.
constexpr uint64_t kUnlimitedTotalCap = 4ull * 1024 * 1024 * 1024 - 1;

// freeBytes and totalBytes have meaning only while limited is true. Write protection is
// independent of the limit.
struct Storage {
  bool limited = false;
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  bool writeProtected = false;
};

// Shared by all functions below and accessed only under the mutex. A storage without an entry is
// unlimited and writable. Keys are case-folded, so spellings of a root that differ only in case
// share one entry; the empty root is main memory.
struct StorageTable {
  std::mutex mutex;
  std::map<std::u16string, Storage> storages;  // by folded root name
};

// The table is never destroyed, so it stays usable while static objects are torn down at exit.
StorageTable& storageTable() {
  static StorageTable* t = new StorageTable();
  return *t;
}

uint64_t treeBytes(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code ec;
  // Errors do not throw: a missing folder counts as 0, and an iteration error ends the walk with
  // the sum so far.
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code sizeEc;
    if (it->is_regular_file(sizeEc)) {
      const auto size = it->file_size(sizeEc);
      if (!sizeEc) total += size;
    }
  }
  return total;
}

// Bytes the storage's files take now: a card's folder, or fs/ without the cards' folders.
uint64_t usedBytes(std::u16string_view root) {
  const fs::path fsRoot = deviceFsFolder();
  const CardState cards = cardState();
  if (!root.empty()) return treeBytes(fsRoot / toUtf8(root));
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fsRoot, ec)) {
    const std::u16string name = toUtf16(entry.path().filename().string());
    bool isCard = false;
    // Removed cards are left out as well, so a folder that belongs to an ejected card is not
    // counted as main memory.
    for (const auto* list : {&cards.inserted, &cards.removed}) {
      for (const auto& card : *list) isCard = isCard || equalsNoCase(card, name);
    }
    if (isCard) continue;
    std::error_code entryEc;
    if (entry.is_directory(entryEc)) {
      total += treeBytes(entry.path());
    } else if (entry.is_regular_file(entryEc)) {
      total += entry.file_size(entryEc);
    }
  }
  return total;
}

}  // namespace

void setStorageLimit(std::u16string_view root, uint64_t bytesFree) {
  // Measured before the mutex is taken, because walking a large tree would hold up other storage
  // calls.
  const uint64_t used = usedBytes(root);
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  Storage& s = t.storages[foldCase(root)];
  s.limited = true;
  s.freeBytes = bytesFree;
  // The total is fixed here and is not measured again: with 300 bytes in use and 100 free it is
  // 400, and it later serves as the upper bound in releaseStorage.
  s.totalBytes = used + bytesFree;
}

void clearStorageLimit(std::u16string_view root) {
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  Storage& s = t.storages[foldCase(root)];
  // The entry stays because it may also carry write protection.
  s.limited = false;
}

void setWriteProtected(std::u16string_view root, bool writeProtected) {
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  t.storages[foldCase(root)].writeProtected = writeProtected;
}

DWORD storageWriteError(std::u16string_view root) {
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  auto it = t.storages.find(foldCase(root));
  return it != t.storages.end() && it->second.writeProtected ? ERROR_WRITE_PROTECT : NO_ERROR;
}

// Takes the bytes from the limit at once, under the lock, so two writers cannot be granted the
// same space. The result may be less than requested: with 100 free, a request for 150 gets 100 and
// leaves 0. Without a limit the full request is granted and nothing is counted.
uint64_t reserveStorage(std::u16string_view root, uint64_t bytes) {
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  auto it = t.storages.find(foldCase(root));
  if (it == t.storages.end() || !it->second.limited) return bytes;
  const uint64_t granted = std::min(bytes, it->second.freeBytes);
  it->second.freeBytes -= granted;
  return granted;
}

void releaseStorage(std::u16string_view root, uint64_t bytes) {
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  auto it = t.storages.find(foldCase(root));
  if (it == t.storages.end() || !it->second.limited) return;
  // The cap keeps free space from exceeding the total, even if more is released than was reserved.
  it->second.freeBytes = std::min(it->second.freeBytes + bytes, it->second.totalBytes);
}

StorageSpace storageSpace(std::u16string_view root, const std::filesystem::path& hostFolder) {
  // The host file system that will hold the file: a folder may be the mount point of another one.
  fs::path folder = hostFolder.empty() ? deviceFsFolder() : hostFolder;
  struct statvfs st {};
  // The folder may not exist yet, so the walk goes up to the nearest ancestor that statvfs
  // accepts. If even the topmost one fails, the zeroed structure makes both figures 0.
  while (statvfs(folder.c_str(), &st) != 0) {
    if (!folder.has_parent_path() || folder.parent_path() == folder) {
      st = {};
      break;
    }
    folder = folder.parent_path();
  }
  // f_bavail counts the blocks open to unprivileged users, and f_frsize is the unit of both block
  // counts.
  const uint64_t hostFree = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  const uint64_t hostTotal = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  {
    StorageTable& t = storageTable();
    std::lock_guard lock(t.mutex);
    auto it = t.storages.find(foldCase(root));
    // With 500 bytes left under the limit but only 200 on the host, 200 is reported as free; the
    // total stays as set.
    if (it != t.storages.end() && it->second.limited) {
      // A limit set by device control makes the storage smaller, never larger than the host allows.
      return StorageSpace{.freeBytes = std::min(it->second.freeBytes, hostFree),
                          .totalBytes = it->second.totalBytes};
    }
  }
  const uint64_t freeBytes = std::min(hostFree, kUnlimitedFreeCap);
  // The outer maximum ensures that the reported total is never below the free space.
  return StorageSpace{.freeBytes = freeBytes,
                      .totalBytes = std::max(freeBytes, std::min(hostTotal, kUnlimitedTotalCap))};
}

// Drops write protection along with the limits, so each storage is unlimited and writable again.
void resetStorageState() {
  StorageTable& t = storageTable();
  std::lock_guard lock(t.mutex);
  t.storages.clear();
}

}  // namespace platform
