// The recording settings: the video formats and their containers, the "Recparam" registry keys
// with their clamps, the byte-rate estimate, the recording limits and the engine's result texts.
#pragma once

#include <array>
#include <cstdint>

#include "platform/windef.h"

// byVideoFormat values; anything above VIDEO_FORMAT_3G2 is read as VIDEO_FORMAT_MP4.
inline constexpr int VIDEO_FORMAT_AVI = 0;
inline constexpr int VIDEO_FORMAT_MP4 = 1;
inline constexpr int VIDEO_FORMAT_3GP = 2;
inline constexpr int VIDEO_FORMAT_3G2 = 3;
inline constexpr int VIDEO_FORMAT_COUNT = 4;

// What one video format means for the engine, the driver and the file name.
struct VideoFormatInfo {
  int nFormat;
  WORD wWriterType;         // CreateWriter type: 1 AVI, 2 or 4 positioned
  WORD wWriterSubtype;
  WORD wCodec;              // RecordParams::wCodec
  DWORD dwDriverContainer;  // container bit of CameraRecordParams::dwFlags
  int nFileFormat;          // the file-name format flag (".avi", ".mp4", ".3gp", ".3g2")
  LPCWSTR pszParamFolder;   // folder of the frame-rate, bit-rate and rate-control keys
  // Write-time folders for the small, medium and large sizes.
  std::array<LPCWSTR, 3> apszWriteFolder;
  // Write-time defaults and ranges in ms: main memory, and a storage card (small, other sizes).
  DWORD dwWriteMsMain;
  DWORD dwWriteMsCardSmall;
  DWORD dwWriteMsCardOther;
  DWORD dwWriteMsCardMin;
};

// The format byVideoFormat selects.
const VideoFormatInfo& GetVideoFormat(int nVideoFormat);

// GetRecordParam lookups.
inline constexpr int RECORD_PARAM_FRAME_RATE = 0;
inline constexpr int RECORD_PARAM_BIT_RATE = 1;
inline constexpr int RECORD_PARAM_RATE_CONTROL = 2;

// The value of a "Recparam" key for the format and size code (HKLM); a missing or out-of-range
// value gives the size's default. AVI has no bit rate or rate control (0).
DWORD GetRecordParam(int nVideoFormat, int nSizeCode, int nWhat, bool bVideoShare);

// Milliseconds of sound and of video the engine gathers before each file write.
struct RecordWriteTimes {
  DWORD dwAudioMs;
  DWORD dwVideoMs;
};
// Storage cards (nStorageIndex not 0) have their own values, with larger defaults.
RecordWriteTimes GetRecordWriteTimes(int nVideoFormat, int nSizeCode, int nStorageIndex);

// Bytes per second of the video stream without sound, for the recording time left.
DWORD EstimateRecordByteRate(int nVideoFormat, int nSizeCode);

// The bit rate the driver's encoder accepts: 2048 and below means "not set" (64000), above
// 384000 is the most it encodes.
DWORD ClampDriverBitRate(DWORD dwBitRate);

// The recording limits of one recording, from the free space of the save folder and the
// profile's own limit (dwRecLimit bit 0 on, bit 1 time; nRecLimitSize KiB or seconds).
struct RecordLimits {
  WORD wEngineLimitType;      // RECORD_LIMIT_SIZE or RECORD_LIMIT_TIME
  DWORD dwEngineLimitValue;   // bytes or ms
  DWORD dwDriverLimitKind;    // CAMERA_RECORD_LIMIT_SIZE or CAMERA_RECORD_LIMIT_TIME
  DWORD dwDriverLimitValue;   // bytes or ms
  DWORD dwFreeLimit;          // the free space less the reserve, as a 32-bit size
  uint64_t qwMetaDataReserve; // disk space that must stay free while recording
};
inline constexpr DWORD RECORD_USER_LIMIT_ON = 0x1;
inline constexpr DWORD RECORD_USER_LIMIT_TIME = 0x2;
// Space kept back from the size limit for the file's index or container metadata.
inline constexpr uint64_t RECORD_FREE_RESERVE = 1024000;
// The smallest user size limit in bytes (a limit of 2 KiB or less would leave nothing).
inline constexpr DWORD RECORD_MIN_SIZE_LIMIT = 1024;
RecordLimits ComputeRecordLimits(uint64_t qwFreeBytes, DWORD dwRecLimit, int nRecLimitSize);

// The message id that names an engine or writer result (46000 for an unknown one).
UINT RecordResultMessage(int nResult);
// Errors after which what was recorded is still a whole file and is kept.
bool IsKeptRecordResult(int nResult);
