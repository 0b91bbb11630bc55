// ExifData and the writer of the EXIF application segment (APP1) of the system's JPEG files.
//
// Self-contained on purpose: it needs only the standard library and the header-only types of
// platform/windef.h and base/byte_cursor.h, so the camera driver module, which links no library of
// the program, compiles this file itself to write the same segment into its own JPEG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/windef.h"

// Numbers of ExifData use this for "absent".
inline constexpr int EXIF_ABSENT = -1;

// An APP1 segment holds at most 65535 bytes behind its marker.
inline constexpr size_t EXIF_SEGMENT_MAX_BYTES = 2 + 65535;

// Colour spaces that are written (any other value leaves the tag out).
inline constexpr int EXIF_COLOR_SPACE_SRGB = 1;
inline constexpr int EXIF_COLOR_SPACE_UNCALIBRATED = 0xFFFF;

inline constexpr int EXIF_COMPRESSION_JPEG = 6;

// The part of the system's GPS position record (GPS_POSITION) the GPS directory is made of.
struct ExifGpsPosition {
  SYSTEMTIME stUtc;   // the fix's UTC time
  double dLatitude;   // degrees, north positive
  double dLongitude;  // degrees, east positive
};

// The bytes of a GPS_POSITION record, the part of it read here, and the valid-field bits (UTC time,
// latitude, longitude) a record needs.
inline constexpr size_t EXIF_GPS_RECORD_BYTES = 344;
inline constexpr size_t EXIF_GPS_RECORD_PREFIX = 48;
inline constexpr uint32_t EXIF_GPS_NEEDED_FIELDS = 0x7;

// Reads the UTC time (offset 16), latitude (32) and longitude (40) of a GPS_POSITION record held in
// memory (cbRecord: the bytes readable there, at least EXIF_GPS_RECORD_PREFIX). False (and *pOut
// untouched) when the record is missing or short, its version is not 1, its size word is not
// EXIF_GPS_RECORD_BYTES, a needed valid bit is clear, or a coordinate is not finite or out of range.
bool ExifGpsFromPositionRecord(const void* pRecord, size_t cbRecord, ExifGpsPosition* pOut);

// The interoperability directory: written only with an index text.
struct ExifInterop {
  std::u16string strIndex;  // e.g. u"R98"; at most 3 characters are kept
  int nRelatedWidth = EXIF_ABSENT;
  int nRelatedHeight = EXIF_ABSENT;
};

// Everything the segment can hold. Texts are wide and written in the device's multibyte code
// page (UTF-8); an empty text leaves its tag out. Dates are written only when year, month and day
// are all non-zero. Pointers are borrowed for the length of WriteExifData.
struct ExifData {
  std::u16string strImageDescription;               // 0x010E
  std::u16string strMake;                           // 0x010F
  std::u16string strModel;                          // 0x0110
  int nOrientation = EXIF_ABSENT;                   // 0x0112
  int nXResolution = 72;                            // 0x011A, also in IFD1
  int nYResolution = 72;                            // 0x011B, also in IFD1
  int nResolutionUnit = 2;                          // 0x0128 (inches), also in IFD1
  std::u16string strSoftware;                       // 0x0131
  SYSTEMTIME timeDateTime{};                        // 0x0132
  std::u16string strArtist;                         // 0x013B
  int nYCbCrPositioning = 1;                        // 0x0213 (centred)
  std::u16string strRightsNotice;                   // 0x8298
  std::u16string strExifVersion = u"0210";          // 0x9000, four characters
  SYSTEMTIME timeOriginal{};                        // 0x9003 and 0x9004
  int nFlash = EXIF_ABSENT;                         // 0x9209
  int nPixelXDimension = EXIF_ABSENT;               // 0xA002
  int nPixelYDimension = EXIF_ABSENT;               // 0xA003
  int nExposureTime = EXIF_ABSENT;                  // 0x829A, whole seconds
  int nFNumber = EXIF_ABSENT;                       // 0x829D
  int nColorSpace = EXIF_COLOR_SPACE_UNCALIBRATED;  // 0xA001
  const ExifGpsPosition* pGps = nullptr;            // the GPS directory, when set
  std::u16string strGpsMapDatum;                    // GPS 0x0012
  const ExifInterop* pInterop = nullptr;            // the interoperability directory, when set
  // IFD1: a complete JPEG stream (0xFF 0xD8 ... 0xFF 0xD9; bytes after the last 0xFF 0xD9 are
  // not copied). Anything else, or a compression other than 6, leaves IFD1 out.
  const BYTE* pThumbnail = nullptr;
  DWORD nThumbnailBytes = 0;
  int nThumbCompression = EXIF_COMPRESSION_JPEG;
};

// The thumbnail of a large picture is its screen-size copy: 320 x 240, or 240 x 320 upright.
inline constexpr int EXIF_THUMB_LONG_SIDE = 320;
inline constexpr int EXIF_THUMB_SHORT_SIDE = 240;
struct ExifThumbSize {
  int nWidth;
  int nHeight;
};
inline ExifThumbSize ExifThumbnailSize(int nPictureWidth, int nPictureHeight) {
  return nPictureWidth >= nPictureHeight ? ExifThumbSize{EXIF_THUMB_LONG_SIDE, EXIF_THUMB_SHORT_SIDE}
                                         : ExifThumbSize{EXIF_THUMB_SHORT_SIDE, EXIF_THUMB_LONG_SIDE};
}

// What one picture's segment says, whichever encoder wrote the picture: the device's EXIF
// settings, the owner, the encode time, the flash, the picture's size and the optional parts.
struct ExifPictureFields {
  std::u16string strMake;
  std::u16string strModel;
  std::u16string strArtist;                               // the owner name
  std::u16string strExifVersion = u"0210";                // "0210" or "0220"
  uint32_t dwColorSpace = EXIF_COLOR_SPACE_UNCALIBRATED;  // only 1 and 0xFFFF are written
  SYSTEMTIME stLocalTime{};
  bool bFlash = false;
  int nWidth = 0;
  int nHeight = 0;
  const ExifGpsPosition* pGps = nullptr;
  const ExifInterop* pInterop = nullptr;
  const BYTE* pThumbnail = nullptr;
  DWORD nThumbnailBytes = 0;
};

// The one mapping of those fields to ExifData, so that the program's encoder and the driver's write
// the same segment for the same picture. Pointers stay borrowed.
ExifData PictureExifData(const ExifPictureFields& fields);

// Writes the segment, from its 0xFF 0xE1 marker on, at the start of out and returns its size
// (even). What does not fit into out (or into the segment's 64 KiB) is left out whole, in this
// order: IFD1 with the thumbnail, the interoperability directory, the GPS directory; when IFD0
// and the EXIF directory alone do not fit, nothing is written and the result is 0. No entry ever
// points at a directory that is not written. Any thread.
size_t WriteExifData(const ExifData& data, std::span<uint8_t> out);
