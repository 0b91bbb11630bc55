// What the kernel's own files share with each other and no other service uses.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/handles.h"

namespace platform {

// One trace line "[platform] <text>" for a use the simulated device does not offer or a host
// failure worth knowing; the caller still returns the platform's error.
void traceKernel(std::u16string_view text);

// ---- Threads ----

// A fresh platform thread id, and the adoption of one by the thread that starts running with it.
[[nodiscard]] DWORD allocateThreadId();
void adoptThreadId(DWORD id);
// Marks the mutexes the calling thread still owns as abandoned; called as a thread ends.
void abandonMutexesOfCurrentThread();

// ---- Named events and mutexes (one namespace, as on the device) ----

enum class NamedResult { kCreated, kExisted, kWrongKind, kFailed };

// Looks the name up; when no live object has it, makes one with create() (nullptr: kFailed).
// create() runs with the name table locked, so two creators of one name cannot both create it.
template <class T>
std::pair<std::shared_ptr<T>, NamedResult> createOrOpenNamed(
    const std::u16string& name, const std::function<std::shared_ptr<T>()>& create);
std::shared_ptr<KernelObject> findNamedObject(const std::u16string& name);

struct NamedTable {
  std::mutex mutex;
  std::vector<std::pair<std::u16string, std::weak_ptr<KernelObject>>> entries;
};
NamedTable& namedTable();

template <class T>
std::pair<std::shared_ptr<T>, NamedResult> createOrOpenNamed(
    const std::u16string& name, const std::function<std::shared_ptr<T>()>& create) {
  NamedTable& table = namedTable();
  std::lock_guard lock(table.mutex);
  std::erase_if(table.entries, [](const auto& e) { return e.second.expired(); });
  for (auto& [entryName, weak] : table.entries) {
    if (entryName != name) continue;
    auto object = weak.lock();
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) return {nullptr, NamedResult::kWrongKind};
    return {typed, NamedResult::kExisted};
  }
  auto created = create();
  if (!created) return {nullptr, NamedResult::kFailed};
  table.entries.emplace_back(name, created);
  return {created, NamedResult::kCreated};
}

// ---- Storage ----

// ERROR_WRITE_PROTECT when the storage is write-protected, else NO_ERROR.
[[nodiscard]] DWORD storageWriteError(std::u16string_view root);
// Takes up to `bytes` of the storage's free space and returns what it got (all of it when the
// storage has no limit).
[[nodiscard]] uint64_t reserveStorage(std::u16string_view root, uint64_t bytes);
// Gives space back (a file shrank or went away).
void releaseStorage(std::u16string_view root, uint64_t bytes);
struct StorageSpace {
  uint64_t freeBytes;
  uint64_t totalBytes;
};
// The space of the storage at hostFolder (a host path below fs/; empty for fs/ itself): the host
// file system holding that folder, or its nearest existing parent, within the storage's limit.
[[nodiscard]] StorageSpace storageSpace(std::u16string_view root, const std::filesystem::path& hostFolder);
void resetStorageState();

// ---- Write fault ----

struct WriteFaultHit {
  DWORD allowedBytes;  // what the write may still put into the file
  bool kill;
};
// For a write of `wanted` bytes to a file that has taken `written` through its handle: the hit when
// the armed fault fires on it (disarming it), else nothing.
[[nodiscard]] std::optional<WriteFaultHit> takeWriteFault(uint64_t written, DWORD wanted);
// Traces the stop and, for a kill, ends the process without returning.
void fireWriteFault(const WriteFaultHit& hit, std::u16string_view name, uint64_t written);

// ---- Cards ----

struct CardState {
  std::vector<std::u16string> inserted;  // name order
  std::vector<std::u16string> removed;
};
// The state file as it is now (re-read when it changed).
[[nodiscard]] CardState cardState();
void resetCardCache();

// ---- Files ----

// The device error of a failed host call.
[[nodiscard]] DWORD errorFromErrno(int error);
// A host file's device attributes (FILE_ATTRIBUTE_NORMAL, _READONLY or _DIRECTORY).
[[nodiscard]] DWORD attributesFromMode(unsigned mode);
// FILETIME value (100 ns since 1601) of a host time.
[[nodiscard]] uint64_t fileTimeFromHost(int64_t seconds, int64_t nanoseconds);

// True when a handle of this process (or a mapping of one) has the file open without
// FILE_SHARE_DELETE.
[[nodiscard]] bool fileInUse(dev_t device, ino_t inode);

// ---- Modules ----

void resetModuleTableCache();

}  // namespace platform
