// RecordParams: what the recording controller hands the engine and its file writer for one recording.
#pragma once

#include "platform/windef.h"

// wCodec values.
inline constexpr WORD RECORD_CODEC_JPEG = 0x100;  // JPEG frames (and PCM sound) for the AVI writer
// Container data produced by the camera driver, written at its positions.
inline constexpr WORD RECORD_CODEC_CONTAINER = 0x1000;
inline constexpr WORD RECORD_CODEC_CONTAINER_2 = 0x2000;
inline constexpr WORD RECORD_CODEC_CONTAINER_4 = 0x4000;

inline bool IsContainerCodec(WORD wCodec) {
  return wCodec == RECORD_CODEC_CONTAINER || wCodec == RECORD_CODEC_CONTAINER_2 ||
         wCodec == RECORD_CODEC_CONTAINER_4;
}

// wLimitType values.
inline constexpr WORD RECORD_LIMIT_NONE = 0;
inline constexpr WORD RECORD_LIMIT_TIME = 1;  // dwLimitValue in ms
inline constexpr WORD RECORD_LIMIT_SIZE = 2;  // dwLimitValue in bytes

// An in-process record: field order and meaning are fixed, widths are native.
struct RecordParams {
  UINT uErrorMsg;   // posted to hwndNotify on an error (WM_AV_ENCODER_ERROR)
  UINT uDoneMsg;    // posted when the recording ended by itself (WM_AV_ENCODER_DONE)
  HWND hwndNotify;  // the main window
  BYTE bAudio;
  BYTE bVideo;
  WORD nChannels;
  WORD nBitsPerSample;
  WORD nSampleRate;
  WORD nAudioBufCount;  // filled from the registry at open
  DWORD dwAudioWriteMs;
  DWORD nWidth;
  DWORD nHeight;
  DWORD nFrameRate;
  WORD wCodec;
  WORD nVideoBufCount;  // filled from the registry at open
  DWORD dwVideoWriteMs;
  WORD wLimitType;
  DWORD dwLimitValue;
  DWORD nPriority;
};
