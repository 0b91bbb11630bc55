// DecodeJpegFile: a JPEG file's bytes to planar YUV through the JPEG decoder library, and reading
// a picture file whole.
#pragma once

#include <cstddef>
#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

// Formats of the decoded planes (the frame-format codes of the camera).
inline constexpr DWORD DECODED_YUV420_PLANAR = 0x20001;   // Y w x h, U and V (w/2) x (h/2)
inline constexpr DWORD DECODED_YUV422_PLANAR = 0x1000002;  // Y w x h, U and V (w/2) x h

// A decode never sizes more than this for its planes, whatever the header claims.
inline constexpr size_t JPEG_DECODE_MAX_BYTES = 64u * 1024 * 1024;
// Picture files read for a decode are at most this large.
inline constexpr DWORD JPEG_FILE_MAX_BYTES = 32u * 1024 * 1024;

struct DecodedPicture {
  std::vector<BYTE> planes;  // Y, then U, then V, rows packed
  int nWidth = 0;            // even
  int nHeight = 0;           // even
  DWORD dwFormat = 0;        // DECODED_*
  const BYTE* Y() const { return planes.data(); }
  const BYTE* U() const { return planes.data() + static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight); }
  const BYTE* V() const { return U() + ChromaBytes(); }
  size_t ChromaBytes() const {
    const size_t nRows = dwFormat == DECODED_YUV422_PLANAR ? static_cast<size_t>(nHeight) : static_cast<size_t>(nHeight) / 2;
    return static_cast<size_t>(nWidth) / 2 * nRows;
  }
};

// Decodes the nSize bytes at pData: 4:2:0 pictures to DECODED_YUV420_PLANAR, 4:2:2 to
// DECODED_YUV422_PLANAR, packed to the decoded size (the even part of each side). The sizes the
// header gives are checked before any plane is sized. 1 success, 0 failure (out left empty).
int DecodeJpegFile(const BYTE* pData, size_t nSize, DecodedPicture& out);

// The whole file, at most JPEG_FILE_MAX_BYTES; false when it cannot be read.
bool ReadPictureFile(const CWString& strPath, std::vector<BYTE>& data);
