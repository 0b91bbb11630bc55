// CJpegEncoder: the program's wrapper of the encoder library "JPEGENC.dll", single shot or streaming.
#pragma once

#include "platform/jpeg_encoder.h"
#include "platform/windef.h"

// Quality bits of the program's encoder, and the quality letters of chJpegQuality they stand for.
inline constexpr DWORD JPEG_QUALITY_BASIC = 4;       // 'A', 65
inline constexpr DWORD JPEG_QUALITY_NORMAL = 8;      // 'K', 75
inline constexpr DWORD JPEG_QUALITY_FINE = 32;       // 'U', 85
inline constexpr DWORD JPEG_QUALITY_SUPERFINE = 64;  // 'Z', 90

// Any letter other than 'A', 'K' and 'Z' encodes as Fine.
constexpr DWORD JpegQualityBitFromLetter(char chQuality) {
  switch (chQuality) {
    case 'A':
      return JPEG_QUALITY_BASIC;
    case 'K':
      return JPEG_QUALITY_NORMAL;
    case 'Z':
      return JPEG_QUALITY_SUPERFINE;
    default:
      return JPEG_QUALITY_FINE;
  }
}

// Input type bits of the wrapper; bit n stands for the library's input type n + 1 (128 for 9).
inline constexpr DWORD JPEG_INPUT_YUV420_PLANAR = 1;
inline constexpr DWORD JPEG_INPUT_RGB888 = 32;
inline constexpr DWORD JPEG_INPUT_YUV422_PACKED = 128;

// The input type bit of a frame format (0x20001, 65552, 0x40002); 0 for any other, which the
// wrapper refuses.
DWORD JpegInputTypeFromFormat(DWORD dwFrameFormat);
// Bytes the library reads for an input type bit at this size; 0 when the bit is unknown.
ULONGLONG JpegInputBytes(DWORD dwInputType, DWORD nWidth, DWORD nHeight);

// Results of CJpegEncoder (0 success).
inline constexpr int JPEG_OK = 0;
inline constexpr int JPEG_E_BAD_CALL =
    -15;  // settings size not 36, or a call that does not fit the streaming flag
inline constexpr int JPEG_E_QUALITY = -14;   // unsupported quality bit
inline constexpr int JPEG_E_SIZE = -13;      // width or height 0
inline constexpr int JPEG_E_SAMPLING = -12;  // sampling other than 1 or 2
inline constexpr int JPEG_E_INPUT_TYPE =
    -11;  // unsupported input type, or mode other than 1 or 2 with the option
inline constexpr int JPEG_E_OUTPUT_TOO_SMALL = -10;
inline constexpr int JPEG_MORE_OUTPUT = -9;  // EncodeChunk: more output follows
inline constexpr int JPEG_E_NOT_CONFIGURED = -8;
inline constexpr int JPEG_E_QUERY = -7;   // the minimum-size query failed
inline constexpr int JPEG_E_ENCODE = -6;  // the library refused the settings or failed to encode
inline constexpr int JPEG_E_NO_BUFFER = -4;
inline constexpr int JPEG_E_INPUT_TOO_SHORT = -3;

// Mode field values.
inline constexpr DWORD JPEG_MODE_THUMBNAIL = 1;
inline constexpr DWORD JPEG_MODE_PICTURE = 2;

// The 36-byte record given to Configure.
struct JpegEncodeSettings {
  DWORD cbSize;  // 36
  DWORD nWidth;
  DWORD nHeight;
  DWORD dwInputType;  // JPEG_INPUT_* bit
  DWORD dwQuality;    // JPEG_QUALITY_* bit
  DWORD nSampling;    // 1 (4:2:0) or 2 (4:2:2)
  DWORD bOption;      // always 0 in the program
  DWORD nMode;        // JPEG_MODE_*; must be 1 or 2 only when bOption is set
  DWORD bStreaming;   // 1: EncodeChunk, 0: EncodeOnce
};
static_assert(sizeof(JpegEncodeSettings) == 36);

// One encoder object of the library at a time, re-created by each Configure. Used by one thread
// at a time (the UI thread or the encode thread); the caller owns every buffer it passes, and the
// wrapper keeps none of them beyond the call.
class CJpegEncoder final {
 public:
  CJpegEncoder() = default;
  ~CJpegEncoder();
  CJpegEncoder(const CJpegEncoder&) = delete;
  CJpegEncoder& operator=(const CJpegEncoder&) = delete;

  // Checks the settings, creates the library's encoder and returns its minimum output (chunk) size
  // in *pnMinChunk (may be null). A failure leaves the wrapper unconfigured.
  [[nodiscard]] int Configure(const JpegEncodeSettings& settings, DWORD* pnMinChunk);
  // Single shot: the whole stream into pOutput. *pnOutputBytes: in, the space; out, the bytes
  // written (0 on failure).
  [[nodiscard]] int EncodeOnce(const BYTE* pInput, ULONGLONG nInputBytes, LPBYTE pOutput,
                               DWORD* pnOutputBytes);
  // Streaming: BeginStream, then EncodeChunk with the same input until it returns JPEG_OK (the
  // last chunk) or an error, then EndStream. *pnChunkBytes: in, the chunk space (at least the
  // minimum); out, the bytes of this chunk.
  [[nodiscard]] int BeginStream();
  [[nodiscard]] int EncodeChunk(const BYTE* pInput, ULONGLONG nInputBytes, LPBYTE pChunk,
                                DWORD* pnChunkBytes);
  // Ends the stream; a stream left unfinished is dropped (the encoder is ready for a new one).
  void EndStream();

  [[nodiscard]] bool IsConfigured() const { return m_bConfigured; }
  [[nodiscard]] DWORD MinChunk() const { return m_nMinChunk; }
  // Platform milliseconds of the last complete encode (single shot, or stream begin to last chunk).
  [[nodiscard]] DWORD LastEncodeMs() const { return m_dwLastEncodeMs; }

 private:
  void ReleaseEncoder();
  [[nodiscard]] int CreateEncoder();
  [[nodiscard]] int CheckCall(bool bStreamCall, const BYTE* pInput, ULONGLONG nInputBytes, LPBYTE pOutput,
                              const DWORD* pnOutputBytes) const;

  DWORD m_nWidth = 0;
  DWORD m_nHeight = 0;
  DWORD m_dwInputType = 0;
  DWORD m_dwQuality = 0;
  DWORD m_nSampling = 0;
  DWORD m_bOption = 0;
  DWORD m_nMode = 0;
  bool m_bStreaming = false;
  DWORD m_dwLastEncodeMs = 0;
  bool m_bConfigured = false;
  JpegImageEncoder* m_pEncoder = nullptr;  // owned; released by ReleaseEncoder
  DWORD m_nMinChunk = 0;
  bool m_bStreamOpen = false;     // BeginStream called, no EndStream since
  bool m_bStreamStarted = false;  // a chunk of the current stream was taken
  DWORD m_dwStreamStartTick = 0;
};
