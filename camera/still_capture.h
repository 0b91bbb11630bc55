// Still-capture steps that need nothing of the application object: the encoder choice, the date-stamp
// geometry and text, and the blend of the stamp into the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/wstring.h"
#include "camera/jpeg_driver_params.h"
#include "camera/jpeg_exif.h"
#include "platform/windef.h"

// Frame formats a shot passes through.
inline constexpr DWORD STILL_FORMAT_INTERLEAVED = 65537;  // Y plane, then interleaved chroma pairs
inline constexpr DWORD STILL_FORMAT_PLANAR = 0x20001;     // Y, U, V planes (4:2:0)
inline constexpr DWORD STILL_FORMAT_PACKED422 = 0x40002;  // packed 4:2:2

// Capture errors.
inline constexpr int STILL_ERR_NO_FRAME = 30024;  // the first callback never came
inline constexpr int STILL_ERR_CAPTURE = 46003;   // no capture event or save buffer
inline constexpr int STILL_ERR_NO_DATA = 46040;   // the encoder gave no data
inline constexpr int STILL_ERR_BAD_ARGS = 46002;  // bad encoder arguments
inline constexpr int STILL_ERR_EVENT = 46041;     // a capture event could not be created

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

// Blends the stamp into the corner nLocation of a picture of format 65537, 0x20001 or 0x40002 (packed
// 4:2:2 in the encoder's byte order V Y1 U Y0, as SaveSnapImage holds it): black pixels leave the
// picture, others replace its luma and take part in the average chroma of their block (2 x 2, or
// the pixel pair for 4:2:2). Only a pixel whose three bytes are all 0 counts as black, so a stamp
// colour without blue still shows. The part of the stamp outside the picture is left out. FALSE
// (picture untouched) for another format or a buffer smaller than its sizes say.
BOOL BlendDateStamp(const StampImage& stamp, std::span<BYTE> picture, int nPictureWidth, int nPictureHeight,
                    DWORD dwFormat, int nLocation);

// The frame record handed from the capture steps to EncodeImage.
struct StillFrameRecord {
  int nFrameWidth = 0;
  int nFrameHeight = 0;
  int nPictureWidth = 0;
  int nPictureHeight = 0;
  LPBYTE pFrame = nullptr;  // the shot's frame: driver memory, valid until the next stream begins
  size_t nFrameBytes = 0;   // what pFrame holds
  LPBYTE pWork = nullptr;   // the save buffer
  size_t nWorkBytes = 0;
  BOOL bScaleDone = TRUE;  // the frame has the picture size already
  DWORD dwFrameFormat = STILL_FORMAT_INTERLEAVED;
};

// TRUE when the second frame is turned planar for the program's encoder: its size differs from the
// picture's, or the capture-size code is 4. Otherwise it stays 65537 and the driver encodes it.
BOOL StillFrameGoesPlanar(SIZE sizeFrame, SIZE sizePicture, int nCaptureSize);

// Turns a planar 4:2:0 picture upside down (each plane read backwards) through work, which holds at
// least the picture's bytes. FALSE (nothing changed) when a buffer is too small.
BOOL FlipPlanarUpsideDown(std::span<BYTE> frame, std::span<BYTE> work, int nWidth, int nHeight);

// Reverses the order of the four bytes of every 4-byte group: the camera's packed 4:2:2 (Y0 U Y1 V)
// becomes the encoder's (V Y1 U Y0).
void ReversePackedGroups(std::span<BYTE> frame);

// Scales a packed 4:2:2 picture (either byte order: luma at the same places in src and dst) by
// bilinear interpolation of luma and of each chroma pair. Widths must be even. FALSE (nothing
// written) when a buffer is smaller than its sizes say.
BOOL ScalePacked422(std::span<const BYTE> src, int nSrcWidth, int nSrcHeight, std::span<BYTE> dst,
                    int nDstWidth, int nDstHeight, bool bLumaFirst);

// The review picture: a planar 4:2:0 picture to 24-bit RGB, blue first, rows nStride bytes apart
// (R = Y + 1.402 (V - 128), G = Y - 0.344 (U - 128) - 0.714 (V - 128), B = Y + 1.772 (U - 128)).
BOOL PlanarToBgr24(std::span<const BYTE> planar, int nWidth, int nHeight, std::span<BYTE> bgr, int nStride);
// 24-bit RGB (blue first, rows nStride bytes apart) to RGB 5-6-5, rows nWidth pixels apart.
BOOL Bgr24ToRgb565(std::span<const BYTE> bgr, int nWidth, int nHeight, int nStride, std::span<uint16_t> rgb);

// What the UI thread settles before a picture is encoded, so that the encode (on the UI thread or
// alone on the encode thread) touches no naming state, registry or GDI object.
struct StillSaveJob {
  CWString strPath;                    // the file; empty when the bytes go to the caller
  std::array<int32_t, 4> anNumbers{};  // naming numbers before the name was built, put back on failure
  bool bStamp = false;                 // stamp holds the drawn date stamp for the picture
  StampImage stamp;
  int nStampLocation = STAMP_BOTTOM_RIGHT;
  char chQuality = 'U';
  BOOL bFlash = FALSE;
  int nCaptureSize = 0;
  ExifSettings exif;
  SYSTEMTIME stLocal{};
  bool bGps = false;
  ExifGpsPosition gps{};
  bool bUpsideDown = false;      // the OSD is turned and the frame must be too (not for panorama)
  JpegDriverEncodeInput driver;  // orientation and type for the driver's encode
  SIZE sizeThumb{};              // the screen-size copy for large pictures
};
