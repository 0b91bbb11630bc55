// Messages between the processes of a device: one Unix socket per process in the run folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace platform::win::ipc {

enum class Kind : uint32_t {
  kPost = 1,        // a posted message; answered once queued
  kSend = 2,        // a sent message; answered with the receiver's result
  kNotify = 3,      // a sent message nobody waits for; answered once queued
  kControl = 4,     // a device-control command
  kInvalidate = 5,  // InvalidateRect on a window of the receiver
};

// Largest record either side accepts (header excluded). Holds a full 240 x 320 16-bit picture
// in a WM_COPYDATA with room to spare; anything larger is refused unread.
inline constexpr uint32_t kMaxRecordBytes = 256 * 1024;
inline constexpr uint32_t kMagic = 0x31574443;  // "CDW1"
inline constexpr size_t kHeaderBytes = 12;      // magic, kind, payload length

struct MessageRecord {
  DWORD target = 0;
  UINT msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  DWORD timeoutMs = 0;  // platform clock; how long a kSend may wait for the receiver
  // The data of a marshalled message (remote_messages.h): the WM_COPYDATA bytes with dwData, or
  // the record a WM_DEVICECHANGE points at. Without it lParam travels as a number.
  bool hasData = false;
  uint64_t dwData = 0;
  std::vector<uint8_t> data;
  RECT rect{};                // kInvalidate
  bool hasRect = false;
  bool erase = false;
};

struct MessageReply {
  DWORD status = NO_ERROR;  // NO_ERROR, ERROR_INVALID_WINDOW_HANDLE, ERROR_TIMEOUT, ...
  int64_t result = 0;
};

struct ControlReply {
  int status = 0;
  std::string text;
};

[[nodiscard]] std::vector<uint8_t> encodeMessage(const MessageRecord& record);
// Fails (nullopt) on a record that is short, long, or whose lengths disagree with its size.
[[nodiscard]] std::optional<MessageRecord> decodeMessage(const std::vector<uint8_t>& payload);

// The socket of a process of the current device.
[[nodiscard]] std::filesystem::path socketPath(int32_t pid);
// The processes of the device that listen now (pid, newest socket first).
[[nodiscard]] std::vector<int32_t> listeningProcesses();
// Removes the sockets of processes that no longer run (killed without their exit path); returns
// how many went.
int removeStaleSockets();

// Client side. A message to a process that does not listen gives ERROR_INVALID_WINDOW_HANDLE.
// kSend waits up to record.timeoutMs (platform clock) and runs messages sent to the calling thread
// meanwhile; it gives ERROR_TIMEOUT when the receiver did not answer in time.
[[nodiscard]] MessageReply sendMessage(int32_t pid, Kind kind, const MessageRecord& record);
// A command to the device-control server of the process; nullopt when it cannot be reached or
// does not answer within hostTimeoutMs host milliseconds.
[[nodiscard]] std::optional<ControlReply> sendControl(int32_t pid, const std::vector<std::string>& args,
                                                      int hostTimeoutMs);

// Server side: starts this process's listener (once, again after a device switch). False, with the
// errno, when it cannot listen.
bool ensureServer(int* error = nullptr);
void stopServer();
[[nodiscard]] bool serverRunning();
// True while the server shuts down; waits of its connections end early.
[[nodiscard]] bool serverStopping();

enum class ServeResult { kServed, kRefusedPeer, kRefusedSize, kBadRecord, kIoError };
// Reads one request from a connected socket, checks the peer and the record, answers it and
// closes the socket. Exposed so tests can hand it connections of their own.
ServeResult serveConnection(int fd);

}  // namespace platform::win::ipc
