// The JPEG encoder library "JPEGENC.dll": its one export, the settings record and the encoder object.
#pragma once

#include <cstddef>

#include "platform/windef.h"

inline constexpr const char16_t* JPEG_ENCODER_LIBRARY = u"JPEGENC.dll";

// Input types of the library. Rows are packed (stride = width). The YUV types need an even width, and
// an even height where the stream's chroma has half the rows (planar 4:2:0 always).
inline constexpr DWORD JPEGENC_INPUT_YUV420_PLANAR = 1;  // Y (w x h), U, V (w/2 x h/2 each)
inline constexpr DWORD JPEGENC_INPUT_RGB888 = 6;         // 3 bytes per pixel, red first
// 2 bytes per pixel; each pair of pixels is the 4 bytes V, Y1, U, Y0 (a Y0 U Y1 V group with its
// byte order reversed, which is what the program makes of the camera's packed frames).
inline constexpr DWORD JPEGENC_INPUT_YUV422_PACKED = 9;

// Chroma sampling of the stream.
inline constexpr DWORD JPEGENC_SAMPLING_420 = 1;
inline constexpr DWORD JPEGENC_SAMPLING_422 = 2;

// Results of the entry points.
inline constexpr int JPEGENC_OK = 0;
inline constexpr int JPEGENC_MORE_OUTPUT = -9;        // streaming: another chunk follows
inline constexpr int JPEGENC_ERROR_ARGUMENT = -1;     // null pointer, bad settings or query id
inline constexpr int JPEGENC_ERROR_UNSUPPORTED = -2;  // input type or sampling not offered
inline constexpr int JPEGENC_ERROR_MEMORY = -3;
inline constexpr int JPEGENC_ERROR_OUTPUT_SPACE = -4;  // output below the minimum, or single shot too small
inline constexpr int JPEGENC_ERROR_CODEC = -5;         // the codec failed

// Query ids.
inline constexpr DWORD JPEGENC_QUERY_MIN_OUTPUT = 10;  // the smallest output (chunk) size accepted

// The 64-byte settings record of gCreateJpegImageEncoder; zero-filled before it is set.
struct JpegEncoderSettings {
  DWORD nWidth;
  DWORD nHeight;
  DWORD nBitsPerSample;  // 8
  DWORD nInputType;      // JPEGENC_INPUT_*
  DWORD nQuality;        // 1..100 (the program passes 65, 75, 85 or 90)
  DWORD nSampling;       // JPEGENC_SAMPLING_*
  DWORD dwReserved1;     // 0
  DWORD bOption;
  DWORD nMode;      // 1 thumbnail, 2 picture
  DWORD nAuxWidth;  // the program passes 160 x 120; this library needs no auxiliary buffer
  DWORD nAuxHeight;
  DWORD adwReserved[4];  // 0
  DWORD bStreaming;      // the same flag as the export's bStreaming argument
};
static_assert(sizeof(JpegEncoderSettings) == 64);
static_assert(offsetof(JpegEncoderSettings, nAuxWidth) == 36);
static_assert(offsetof(JpegEncoderSettings, bStreaming) == 60);

// The encoder object: a record of entry points (offsets 0, 8, 12 on the device's 32-bit ABI;
// pointers take their native width here). Owned by the caller of gCreateJpegImageEncoder until it
// calls pfnRelease. Not thread-safe: one thread uses one object at a time.
struct JpegImageEncoder {
  // Encodes the input described by the settings (the whole frame, each call). *pnBytes: in, the
  // output space (at least the minimum); out, the bytes written. Single shot: the whole stream,
  // JPEGENC_OK. Streaming: the next chunk, JPEGENC_MORE_OUTPUT while more follows and JPEGENC_OK
  // with the last one; the call after that starts the next picture. The stream is a baseline
  // JPEG from its start-of-image marker on, without application segments.
  int (*pfnEncode)(JpegImageEncoder* pEncoder, const BYTE* pInput, LPBYTE pOutput, DWORD* pnBytes);
  void* pContext;  // the library's own
  int (*pfnQuery)(JpegImageEncoder* pEncoder, DWORD dwQuery, DWORD* pdwValue);
  void (*pfnRelease)(JpegImageEncoder* pEncoder);
};
static_assert(sizeof(void*) != 4 || offsetof(JpegImageEncoder, pfnQuery) == 8);
static_assert(sizeof(void*) != 4 || offsetof(JpegImageEncoder, pfnRelease) == 12);

// "gCreateJpegImageEncoder": checks the settings and creates an encoder object into *ppEncoder.
// JPEGENC_OK, or an error with *ppEncoder null. Any thread.
int gCreateJpegImageEncoder(JpegImageEncoder** ppEncoder, const JpegEncoderSettings* pSettings,
                            BOOL bStreaming);
