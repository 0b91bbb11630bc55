// The JPEG decoder library "jpeg_dec.dll": its one export and the decoder object.
#pragma once

#include <cstddef>

#include "platform/windef.h"

inline constexpr const char16_t* JPEG_DECODER_LIBRARY = u"jpeg_dec.dll";

// Chroma layouts the decoder reports.
inline constexpr DWORD JPEGDEC_CHROMA_OTHER = 0;  // grey, 4:4:4, 4:4:0, 4:1:1: no planar output offered
inline constexpr DWORD JPEGDEC_CHROMA_420 = 1;    // U and V at half width and half height
inline constexpr DWORD JPEGDEC_CHROMA_422 = 2;    // U and V at half width, full height

// Results.
inline constexpr int JPEGDEC_OK = 0;
inline constexpr int JPEGDEC_ERROR_ARGUMENT = -1;  // null pointer or empty data
inline constexpr int JPEGDEC_ERROR_STREAM = -2;    // not a JPEG stream, or a damaged or cut one
inline constexpr int JPEGDEC_ERROR_SIZE = -3;      // a side beyond JPEGDEC_MAX_SIDE
inline constexpr int JPEGDEC_ERROR_MEMORY = -4;

inline constexpr DWORD JPEGDEC_MAX_SIDE = 16384;

// What gCreateJpegDecoder reads from the stream's header.
struct JpegDecoderInfo {
  DWORD nWidth;          // the picture
  DWORD nHeight;
  DWORD nDecodedWidth;   // what the planes hold of it: the even part of each side (chroma pairs)
  DWORD nDecodedHeight;
  DWORD nChromaLayout;   // JPEGDEC_CHROMA_*
};

// The decoder object (entry points at 0 and 12 on the device's 32-bit ABI). Owned by the caller of
// gCreateJpegDecoder until pfnRelease; it keeps pointing at the caller's data, which must stay
// until then. One thread at a time.
struct JpegDecoder {
  // Decodes the picture into three planes laid out for the picture padded to whole chroma pairs:
  // Y (nWidth + 1) & ~1 bytes a row and, for 4:2:0, (nHeight + 1) & ~1 rows (4:2:2: nHeight), U
  // and V half of the luma's row and, for 4:2:0, half its rows. JPEGDEC_OK, or
  // JPEGDEC_ERROR_STREAM for a stream that turns out damaged or cut (nothing of it is to be used
  // then). Only layouts 1 and 2 decode.
  int (*pfnDecode)(JpegDecoder* pDecoder, LPBYTE pY, LPBYTE pU, LPBYTE pV);
  void* pContext;  // the library's own
  void* pReserved;
  void (*pfnRelease)(JpegDecoder* pDecoder);
};
static_assert(sizeof(void*) != 4 || offsetof(JpegDecoder, pfnRelease) == 12);

// "gCreateJpegDecoder": reads the header of the nSize bytes at pData and creates a decoder into
// *ppDecoder with *pInfo filled. JPEGDEC_OK, or an error with *ppDecoder null. pReserved1 and
// pReserved2 must be null. Any thread.
int gCreateJpegDecoder(JpegDecoder** ppDecoder, const BYTE* pData, DWORD nSize, JpegDecoderInfo* pInfo,
                       void* pReserved1, void* pReserved2);
