// Device-control hooks of the kernel: what the device-control server and tests change on the
// simulated device (memory, storage space, write protection, cards, named events).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint64_t kDefaultAvailableMemory = 64ull * 1024 * 1024;
inline constexpr std::u16string_view kDefaultCardName = u"Storage Card";

// The physical memory still available to the program (before what VirtualAlloc commits after
// this call). Default kDefaultAvailableMemory. Process-wide.
void setAvailableMemory(uint64_t bytes);

// Storage roots: "" for main memory, a card's name (compared without regard to case) for a card.
// The free space of a storage from now on; writes use it up, deletions give it back. Without a
// limit a storage reports the host's free space (capped at 2 GiB so 32-bit figures stay true)
// and only the host limits writes. Process-wide.
void setStorageLimit(std::u16string_view root, uint64_t bytesFree);
void clearStorageLimit(std::u16string_view root);
void setWriteProtected(std::u16string_view root, bool writeProtected);

// Inserts (creating fs/<name>/ and marking it in <device>/state/cards) or removes a card;
// a removed card's files stay on the host but are hidden from the device until it is inserted
// again. Device-wide (other processes of the device see it). False for an invalid name (empty,
// with a separator or a character the device does not allow) or when the state file cannot be
// written.
bool setCardInserted(std::u16string_view name = kDefaultCardName, bool inserted = true);
// The cards inserted now, in name order.
[[nodiscard]] std::vector<std::u16string> insertedCards();

// A write fault of the storage: the next file that a handle writes past `bytes` bytes gets exactly
// that many, then kFail fails the write with ERROR_WRITE_FAULT (the storage stopped answering) and
// kKill ends the process on the spot (a crash or a power loss in the middle of the write). It fires
// once. Process-wide: it acts in the process that armed it.
enum class WriteFault { kFail, kKill };
void armWriteFault(uint64_t bytes, WriteFault action);
void clearWriteFault();
struct WriteFaultState {
  bool armed = false;
  uint64_t bytes = 0;
  WriteFault action = WriteFault::kFail;
};
[[nodiscard]] WriteFaultState writeFaultState();

// Sets the named event of this process, creating it (auto-reset, then set) when no one has.
// False for an empty name or a name held by an object of another kind.
bool setNamedEvent(std::u16string_view name);

}  // namespace platform
