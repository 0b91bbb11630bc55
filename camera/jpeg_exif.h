// The program's JPEG files: the EXIF segment from the settings and the picture, and the encode
// of a frame into a complete file image (start-of-image, EXIF segment, the encoder's stream).
#pragma once

#include <cstddef>

#include "base/wstring.h"
#include "camera/exif_writer.h"
#include "platform/windef.h"

// Results of EncodePictureWithExif.
inline constexpr int JPEG_ENCODE_OK = 0;
inline constexpr int JPEG_ENCODE_FAILED = 14;        // the encoder could not be configured or failed
inline constexpr int JPEG_ENCODE_BAD_ARGUMENT = 87;  // missing frame or output

// The owner name has room for 259 characters and the terminator.
inline constexpr int EXIF_OWNER_CHARS = 260;

// What the settings and the device say about every picture.
struct ExifSettings {
  CWString strMake;         // "TARSK" unless configured
  CWString strModel;        // the configured model, else the device's OEM text
  CWString strArtist;       // the owner name
  CWString strExifVersion;  // "0220" or "0210"
  DWORD dwColorSpace = EXIF_COLOR_SPACE_UNCALIBRATED;
};

// Reads the owner name (REG_BINARY "ControlPanel\Owner\Owner" of HKEY_CURRENT_USER, at most 640
// bytes) into szOwner up to its terminating zero; when it fills all 260 characters the last one
// becomes 0. An absent value gives an empty name.
void ReadOwnerName(WCHAR (&szOwner)[EXIF_OWNER_CHARS]);

// Reads ExifSettings from the registry (HKLM below "SOFTWARE\TARSK\CAMERA\Captparam\ExifInfo",
// "Software\Tarsk\Camera\P9\Enable", the owner name); missing values take their defaults.
ExifSettings LoadExifSettings();

// The EXIF segment of one picture: builds ExifData from the settings, the encode time (local) and
// the picture, and writes it at pData. *pnBytes: in, the space; out, the segment's size (even; 0
// when not even its first directories fit). pThumb, nThumbBytes: an encoded JPEG thumbnail or null;
// pGps, pInterop: the optional directories. Pointers are borrowed for the call.
void WriteExifSegment(const ExifSettings& settings, const SYSTEMTIME& stLocalTime, LPBYTE pData,
                      DWORD* pnBytes, int nWidth, int nHeight, BOOL bFlash, const BYTE* pThumb,
                      DWORD nThumbBytes, const ExifGpsPosition* pGps, const ExifInterop* pInterop);

// One picture to encode. The frame (and the thumbnail source, same format) holds the bytes its
// format needs at its size: 0x20001 w x (h / 2) x 3, 65552 w x h x 3, 0x40002 w x h x 2 (the
// camera's groups with their byte order already reversed). Borrowed for the call.
struct JpegPictureInput {
  const BYTE* pFrame = nullptr;
  size_t nFrameBytes = 0;
  int nWidth = 0;
  int nHeight = 0;
  DWORD dwFormat = 0;
  BOOL bFlash = FALSE;
  DWORD dwQualityBit = 0;           // JpegQualityBitFromLetter
  const BYTE* pThumbSrc = nullptr;  // null: no thumbnail
  size_t nThumbSrcBytes = 0;
  int nThumbWidth = 0;
  int nThumbHeight = 0;
  const ExifGpsPosition* pGps = nullptr;
  const ExifInterop* pInterop = nullptr;
};

// Writes a complete JPEG file image into pOut (nOutCapacity bytes): start-of-image, the EXIF
// segment (with IFD1 when the thumbnail could be encoded), then the encoder's stream without its
// own start-of-image. *pnOutBytes gets exactly the bytes written, 0 on failure. A thumbnail that
// cannot be encoded is left out, not an error. Any thread; the encoder objects are its own.
[[nodiscard]] int EncodePictureWithExif(const JpegPictureInput& input, const ExifSettings& settings,
                                        const SYSTEMTIME& stLocalTime, LPBYTE pOut, size_t nOutCapacity,
                                        size_t* pnOutBytes);
