// Still-capture steps that need nothing of the application object: the encoder choice, the date-stamp geometry and text, and the blend of the stamp into the picture.
#pragma once

#include <cstddef>
#include <span>

#include "base/wstring.h"
#include "platform/windef.h"

// Frame formats a shot passes through.
inline constexpr DWORD STILL_FORMAT_INTERLEAVED = 65537;  // Y plane, then interleaved chroma pairs
inline constexpr DWORD STILL_FORMAT_PLANAR = 0x20001;     // Y, U, V planes (4:2:0)
inline constexpr DWORD STILL_FORMAT_PACKED422 = 0x40002;  // packed 4:2:2

// Capture errors.
inline constexpr int STILL_ERR_NO_FRAME = 30024;   // the first callback never came
inline constexpr int STILL_ERR_CAPTURE = 46003;    // no capture event or save buffer
inline constexpr int STILL_ERR_NO_DATA = 46040;    // the encoder gave no data
inline constexpr int STILL_ERR_BAD_ARGS = 46002;   // bad encoder arguments

// Where the stamp goes (m_nStampLocation).
inline constexpr int STAMP_BOTTOM_RIGHT = 0;
inline constexpr int STAMP_TOP_RIGHT = 1;
inline constexpr int STAMP_BOTTOM_LEFT = 2;
inline constexpr int STAMP_TOP_LEFT = 3;

inline constexpr int STAMP_HEIGHT = 50;
inline constexpr DWORD STAMP_DEFAULT_COLOR = 3333365;
inline constexpr LPCWSTR STAMP_DEFAULT_FORMAT = u"%04d/%02d/%02d";

// TRUE when the driver encodes the frame: format 65537 with any capture-size code but 4.
BOOL StillUsesDriverEncoder(DWORD dwFormat, int nCaptureSize);
// Width of the stamp bitmap and height of its font by capture-size code.
int StampBitmapWidth(int nCaptureSize);
int StampFontHeight(int nCaptureSize);
// Bytes of a frame of the format at the size: width x (height / 2) x 3, or width x height x 2 for
// packed 4:2:2.
size_t StillFrameBytes(DWORD dwFormat, int nWidth, int nHeight);

// The stamp text: the date format (the configured one when it holds exactly three integer fields
// and nothing else to fill, else the default) followed by " %02d:%02d".
CWString FormatStampText(LPCWSTR pszDateFormat, const SYSTEMTIME& st);

// A 24-bit stamp bitmap, blue first, rows top-down nStride bytes apart.
struct StampImage {
  std::span<const BYTE> pixels;
  int nWidth = 0;
  int nHeight = 0;
  int nStride = 0;
};

// Blends the stamp into the corner nLocation of a planar (0x20001) or packed 4:2:2 (0x40002)
// picture: black pixels (first byte 0) leave the picture, others replace its luma and take part in
// the average chroma of their block. The part of the stamp outside the picture is left out. FALSE
// (picture untouched) for another format or a buffer smaller than its sizes say.
BOOL BlendDateStamp(const StampImage& stamp, std::span<BYTE> picture, int nPictureWidth, int nPictureHeight,
                    DWORD dwFormat, int nLocation);
