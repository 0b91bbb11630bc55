// How each window message crosses to another process of the device: as plain numbers, with its
// data carried in the record and rebuilt on arrival, or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/windef.h"

namespace platform::win {

enum class RemoteCrossing {
  kNumbers,     // wParam and lParam are numbers (ids, coordinates, flags) and cross as they are
  kWParamOnly,  // wParam is a number; lParam is a pointer or procedure of the sender and arrives as 0
  kMarshalled,  // the data lParam points at travels in the record and is rebuilt, size-checked, on arrival
  kRefused,     // carries memory, a handle or a procedure no other process can use: ERROR_INVALID_MESSAGE
};

// One row of the table: the messages first..last cross as crossing.
struct RemoteMessageRule {
  UINT first = 0;
  UINT last = 0;
  RemoteCrossing crossing = RemoteCrossing::kRefused;
};

// The table, in ascending order without overlaps; a message no row names is refused.
[[nodiscard]] std::span<const RemoteMessageRule> remoteMessageRules();
[[nodiscard]] RemoteCrossing remoteCrossing(UINT msg);

// Largest WM_DEVICECHANGE record that crosses (a header and a device name of up to 250 characters).
inline constexpr uint32_t kMaxDeviceRecordBytes = 512;

// Sender side of a kMarshalled message other than WM_COPYDATA: the bytes lParam points at (none
// for lParam 0). False when lParam does not point at a well-formed record of the message.
[[nodiscard]] bool marshalRemoteData(UINT msg, LPARAM lParam, std::vector<uint8_t>& out);
// Receiver side: whether bytes that came with a kMarshalled message other than WM_COPYDATA form a
// record the receiver may hand to a window procedure (its own size field agrees with the bytes).
[[nodiscard]] bool remoteDataValid(UINT msg, const std::vector<uint8_t>& bytes);

}  // namespace platform::win
