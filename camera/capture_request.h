// The capture-service records of other programs: the request a program sends the agent window,
// its parameter check, and the reply the camera sends back with the saved file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

// dwData of the requests and replies.
inline constexpr DWORD IPC_REQUEST_SHORT = 47000;
inline constexpr DWORD IPC_REQUEST_LONG = 47003;
inline constexpr DWORD IPC_REPLY_SHORT = 48000;
inline constexpr DWORD IPC_REPLY_LONG = 48002;

// Record sizes on the wire.
inline constexpr size_t IPC_SHORT_RECORD_BYTES = 548;
inline constexpr size_t IPC_LONG_RECORD_BYTES = 556;
inline constexpr size_t IPC_FULL_RECORD_BYTES = 1604;
inline constexpr size_t IPC_SHORT_REPLY_HEADER = 20;
inline constexpr size_t IPC_LONG_REPLY_HEADER = 552;

// A wide text field: 260 characters of room, its terminating zero included.
inline constexpr size_t IPC_TEXT_CHARS = 260;
inline constexpr size_t IPC_TEXT_BYTES = IPC_TEXT_CHARS * 2;
using IpcText = std::array<char16_t, IPC_TEXT_CHARS>;

// Field offsets of the records, as the requesting programs lay them out.
inline constexpr size_t IPC_SHORT_FOLDER_OFFSET = 28;
inline constexpr size_t IPC_LONG_FOLDER_OFFSET = 32;
inline constexpr size_t IPC_LONG_ALLOW_OFFSET = 552;
inline constexpr size_t IPC_FULL_FLAG_OFFSET = 556;
inline constexpr size_t IPC_FULL_QUALITY_OFFSET = 560;
inline constexpr size_t IPC_FULL_TITLE_OFFSET = 562;
inline constexpr size_t IPC_FULL_FILENAME_OFFSET = 1082;
static_assert(IPC_SHORT_FOLDER_OFFSET + IPC_TEXT_BYTES == IPC_SHORT_RECORD_BYTES);
static_assert(IPC_LONG_FOLDER_OFFSET + IPC_TEXT_BYTES == IPC_LONG_ALLOW_OFFSET);
static_assert(IPC_LONG_ALLOW_OFFSET + 4 == IPC_LONG_RECORD_BYTES);
static_assert(IPC_FULL_QUALITY_OFFSET + 2 == IPC_FULL_TITLE_OFFSET);
static_assert(IPC_FULL_TITLE_OFFSET + IPC_TEXT_BYTES == IPC_FULL_FILENAME_OFFSET);
static_assert(IPC_FULL_FILENAME_OFFSET + IPC_TEXT_BYTES + 2 == IPC_FULL_RECORD_BYTES);
static_assert(IPC_SHORT_REPLY_HEADER == 5 * 4);
static_assert(IPC_LONG_REPLY_HEADER == 8 * 4 + IPC_TEXT_BYTES);

// Which form arrived (nRequestKind).
inline constexpr int REQUEST_KIND_SHORT = 0;
inline constexpr int REQUEST_KIND_LONG = 1;       // 556 bytes
inline constexpr int REQUEST_KIND_LONG_FULL = 2;  // 1604 bytes

// Result codes of a reply.
inline constexpr int IPC_RESULT_DONE = 0;
inline constexpr int IPC_RESULT_FAILED = 1;
inline constexpr int IPC_RESULT_BAD_MESSAGE = 2;
inline constexpr int IPC_RESULT_BAD_PARAMETERS = 4;
inline constexpr int IPC_RESULT_BACKGROUND = 6;
inline constexpr int IPC_RESULT_BACKGROUND_IN_REVIEW = 7;

// dwAllowChangeParams bits.
inline constexpr DWORD IPC_ALLOW_CAPTURE_TYPE = 0x1;
inline constexpr DWORD IPC_ALLOW_CAPTURE_SIZE = 0x2;
inline constexpr DWORD IPC_ALLOW_STORAGE = 0x20;
inline constexpr DWORD IPC_SHORT_ALLOW_DEFAULT = 14;
// dwCaptureFlag bits and the 556-byte form's default.
inline constexpr DWORD IPC_FLAG_RECORD_AUDIO = 0x1;
inline constexpr DWORD IPC_FLAG_LIMIT_IN_BYTES = 0x8;
inline constexpr DWORD IPC_LONG_FLAG_DEFAULT = 25;
inline constexpr uint8_t IPC_LONG_QUALITY_DEFAULT = 1;

// The driver limits a clip to (KiB - 2) x 1024 bytes, so a byte limit must leave at least one KiB.
inline constexpr DWORD IPC_MIN_LIMIT_BYTES = 3 * 1024;

// The stored request: every field of the long form; the shorter forms fill in their defaults.
struct CaptureRequest {
  int32_t cbSize = 0;
  DWORD hWndToNotify = 0;  // a window id of the device
  int32_t nDestinationMode = 0;
  int32_t nFileType = 0;
  int32_t nOrientation = 0;
  int32_t nResolution = 0;
  uint32_t dwVideoLimitSize = 0;
  int32_t nDataType = 0;
  IpcText szSaveFolder{};
  uint32_t dwAllowChangeParams = 0;
  uint32_t dwCaptureFlag = 0;
  uint8_t bJpegQuality = 0;
  IpcText szCameraTitle{};
  IpcText szFilename{};

  bool operator==(const CaptureRequest&) const = default;
};

struct ParsedRequest {
  CaptureRequest request;
  int nRequestKind = REQUEST_KIND_SHORT;
};

// The record of a WM_COPYDATA to the agent window. nullopt for any other dwData, a size other than
// its form's, or a text that does not end within its field (a name the buffers cannot hold).
[[nodiscard]] std::optional<ParsedRequest> ParseCaptureRequest(ULONG_PTR dwData,
                                                               std::span<const uint8_t> record);

// A text field as a string (up to its zero).
[[nodiscard]] CWString RequestText(const IpcText& text);

// Capture types the check tells apart.
[[nodiscard]] bool IsStillRequestType(int32_t nType);  // 0, 2, 3, 8
[[nodiscard]] bool IsVideoRequestType(int32_t nType);  // 1, 4, 9

// The parameter check: IPC_RESULT_DONE or IPC_RESULT_BAD_PARAMETERS. A capture-size code that is
// not exactly one code of the request's kind becomes its default (64 still, 8 video).
[[nodiscard]] int CheckRequireParameter(CaptureRequest& request);

// An MMS-video request is limited by the message size: a limit in bytes, at most nMmsLimitKB KiB
// (0: no limit known, nothing changes). True when the limit was changed.
bool ApplyMmsLimit(CaptureRequest& request, int nMmsLimitKB);

// The JPEG quality letter of bJpegQuality.
[[nodiscard]] char RequestJpegQuality(uint8_t bJpegQuality);

// The video format index (byVideoFormat) for the requested format m and the profile's formats f.
[[nodiscard]] int RequestVideoFormatIndex(uint32_t m, uint32_t f);

// The recording limit of the requested profile.
struct RequestRecordLimit {
  bool bOn = false;
  bool bTime = false;  // seconds, else KiB
  int nRecLimitSize = 0;
};
[[nodiscard]] RequestRecordLimit RecordLimitOfRequest(const CaptureRequest& request);

// A requested folder must be "\" or an absolute device path of plain names: nothing that could
// leave the storage roots ("." or ".."), a host path, a device ("WAV1:") or a wildcard.
[[nodiscard]] bool IsRequestFolderSyntax(const CWString& strFolder);
// A requested file name must be a plain name: no separators, no "." or "..", no device.
[[nodiscard]] bool IsRequestFileNameSyntax(const CWString& strName);

// The format code a reply reports for a capture type and byVideoFormat.
[[nodiscard]] DWORD ReplyFormatCode(DWORD dwType, int nVideoFormat);
// The capture-size code the long reply reports.
[[nodiscard]] int ReplySizeCode(bool bStillProfile, int nSizeCode);

// What a reply says about the capture besides its code and path.
struct ReplyFacts {
  DWORD dwFormatCode = 2;  // by nViewCaptureType (short reply)
  int32_t nWidth = 0;      // GetImageCaptureSize with the orientation flag (short reply)
  int32_t nHeight = 0;
  DWORD dwProfileType = 0;  // the current profile (long reply)
  DWORD dwProfileFormat = 2;
  int32_t nSizeCode = 0;       // already as ReplySizeCode reports it
  uint32_t dwRecordLimit = 0;  // 0, seconds, or KiB x 1024
  CWString strSavePath;
};

// The reply record for the request form dwReceiveMsg: a failure record (code only) for a code other
// than 0, the success record with strPath for 0. Empty for a dwReceiveMsg that is no request.
[[nodiscard]] std::vector<uint8_t> BuildReplyRecord(DWORD dwReceiveMsg, int nCode, int32_t nOrientation,
                                                    const CWString& strPath, const ReplyFacts& facts);
