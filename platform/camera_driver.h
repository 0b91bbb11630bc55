// The camera driver library "TarskCamera1.dll": its exports, their records, property ids and frame formats.
#pragma once

#include <cstddef>

#include "platform/windef.h"

// The library and its export names; the program binds them with LoadLibraryW / GetProcAddressW.
inline constexpr const char16_t* CAMERA_DRIVER_LIBRARY = u"TarskCamera1.dll";

// Camera ids of Camera_Init.
inline constexpr DWORD CAMERA_ID_MAIN = 1;
inline constexpr DWORD CAMERA_ID_SECOND = 2;

// Property ids of Camera_GetProperty / Camera_SetProperty.
inline constexpr DWORD CAMERA_PROPERTY_FLICKER = 1;
inline constexpr DWORD CAMERA_PROPERTY_WHITE_BALANCE = 2;  // 1 auto
inline constexpr DWORD CAMERA_PROPERTY_CONTRAST = 4;       // 0..4
inline constexpr DWORD CAMERA_PROPERTY_BRIGHTNESS = 5;     // 0..8
inline constexpr DWORD CAMERA_PROPERTY_SATURATION = 6;     // 0..4
inline constexpr DWORD CAMERA_PROPERTY_HUE = 7;            // 0..4
inline constexpr DWORD CAMERA_PROPERTY_GAMMA = 8;          // 0..4
inline constexpr DWORD CAMERA_PROPERTY_SHARPNESS = 9;      // 0..4
inline constexpr DWORD CAMERA_PROPERTY_EFFECT = 10;        // 1 none
inline constexpr DWORD CAMERA_PROPERTY_FRAME_COUNT = 11;   // read only: frames since the last read
inline constexpr DWORD CAMERA_PROPERTY_METERING = 12;      // 1, 2
inline constexpr DWORD CAMERA_PROPERTY_BACKLIGHT = 13;     // 1 held, 0 released
inline constexpr DWORD CAMERA_PROPERTY_AUTO_FOCUS = 15;    // 1 start, 0 stop, 2 release
inline constexpr DWORD CAMERA_PROPERTY_MIRROR = 34;

inline constexpr DWORD CAMERA_IMAGE_MIRROR_NORMAL = 1;
inline constexpr DWORD CAMERA_IMAGE_MIRROR_LEFTRIGHT = 4;

inline constexpr DWORD CAMERA_FOCUS_STOP = 0;
inline constexpr DWORD CAMERA_FOCUS_START = 1;
inline constexpr DWORD CAMERA_FOCUS_RELEASE = 2;

// Camera_FlashLight arguments.
inline constexpr DWORD CAMERA_FLASH_ON = 1;
inline constexpr DWORD CAMERA_FLASH_OFF = 2;

// Frame formats carried with every frame.
inline constexpr DWORD CAMERA_FORMAT_YUV420_INTERLEAVED = 0x10001;  // Y plane, then chroma pairs, V first
inline constexpr DWORD CAMERA_FORMAT_YUV420_PLANAR = 0x20001;       // Y, U, V planes
inline constexpr DWORD CAMERA_FORMAT_YUV422_PACKED = 0x40002;       // 2 bytes per pixel
inline constexpr DWORD CAMERA_FORMAT_RGB565 = 0x10008;
inline constexpr DWORD CAMERA_FORMAT_RGB888 = 0x10010;

// Session kinds (CameraBeginParams::bySessionKind).
inline constexpr BYTE CAMERA_SESSION_PREVIEW_LIGHT = 1;
inline constexpr BYTE CAMERA_SESSION_PREVIEW = 2;
inline constexpr BYTE CAMERA_SESSION_STILL_FLASH = 3;
inline constexpr BYTE CAMERA_SESSION_STILL = 4;
inline constexpr BYTE CAMERA_SESSION_RECORD_LIGHT = 5;
inline constexpr BYTE CAMERA_SESSION_RECORD = 6;

// Encode kinds (CameraBeginParams::byEncodeKind).
inline constexpr BYTE CAMERA_ENCODE_PREVIEW = 0;
inline constexpr BYTE CAMERA_ENCODE_STILL = 2;
inline constexpr BYTE CAMERA_ENCODE_RECORD = 3;

// Callbacks, all called on a driver thread. A frame stays valid while its callback runs; the frame
// of a shot's second still callback stays valid until the next Camera_Begin.
using CAMERA_CAPTURE_CALLBACK = void (*)(LPBYTE pFrame, DWORD nLength, DWORD nLength2);
using CAMERA_SPORTS_CALLBACK = void (*)(LPBYTE pFrame, DWORD nLength);
// The driver calls a burst session's callback with (frame, length) like a sports one; the
// program's burst callback takes the frame alone.
using CAMERA_BURST_CALLBACK = void (*)(LPBYTE pFrame);
using CAMERA_RECORD_CALLBACK = void (*)(LPBYTE pData, DWORD nLength, DWORD dwFlags);
// Type 32 with value 34: the size limit was reached.
using CAMERA_RECORD_LIMIT_CALLBACK = void (*)(DWORD dwType, DWORD dwValue);
inline constexpr DWORD CAMERA_LIMIT_TYPE_SIZE = 32;
inline constexpr DWORD CAMERA_LIMIT_VALUE_SIZE_REACHED = 34;

// Generic callback slot; the session kind says which of the types above it holds.
using CAMERA_CALLBACK = void (*)();

// Record of Camera_Begin (76 bytes on the device's 32-bit ABI; pointers take their native width
// here). Rectangles are inclusive.
struct CameraBeginParams {
  BYTE bySessionKind;
  DWORD nSourceWidth;  // sensor output size for the current zoom step
  DWORD nSourceHeight;
  LONG nCropLeft;  // crop window in the source
  LONG nCropTop;
  LONG nCropRight;
  LONG nCropBottom;
  BYTE bDriverDraws;  // 1: the driver draws the live picture into display memory
  LONG nScreenLeft;   // screen rectangle of the live picture
  LONG nScreenTop;
  LONG nScreenRight;
  LONG nScreenBottom;
  BYTE abyReserved[3];               // always 0, 8, 0
  CAMERA_CALLBACK pfnFrameCallback;  // null for preview
  BYTE byEncodeKind;
  LONG nEncodeLeft;  // frame rectangle delivered to the program
  LONG nEncodeTop;
  LONG nEncodeRight;
  LONG nEncodeBottom;
};
static_assert(offsetof(CameraBeginParams, nSourceWidth) == 4);
static_assert(offsetof(CameraBeginParams, nCropLeft) == 12);
static_assert(offsetof(CameraBeginParams, bDriverDraws) == 28);
static_assert(offsetof(CameraBeginParams, nScreenLeft) == 32);
static_assert(offsetof(CameraBeginParams, abyReserved) == 48);
static_assert(sizeof(void*) != 4 || sizeof(CameraBeginParams) == 76);

// Record of Camera_EncodeJPEG (40 bytes on the device). cbSize holds sizeof(EncodeJpegParams).
inline constexpr DWORD CAMERA_JPEG_FLAG_NORMAL = 0x1002;
inline constexpr DWORD CAMERA_JPEG_FLAG_ROTATED = 0x8002;
struct EncodeJpegParams {
  DWORD cbSize;
  DWORD dwFlags;
  LPBYTE pSource;  // the frame of the shot (format 65537)
  DWORD nSourceWidth;
  DWORD nSourceHeight;
  DWORD nPictureWidth;
  DWORD nPictureHeight;
  BYTE chQuality;       // the quality letter: 'A', 'K', 'U', 'Z'
  LPBYTE pOutput;       // out: the encoded bytes, driver memory valid until the next encode
  DWORD* pnOutputSize;  // out: their count
};
static_assert(sizeof(void*) != 4 || sizeof(EncodeJpegParams) == 40);

// The system's GPS position record (GPSAPI); only a pointer crosses to the driver.
struct GPS_POSITION;

// Record of Camera_JPEG_EXIF_INFO (536 bytes on the device); the driver copies what it keeps.
struct ExifInfoParams {
  DWORD cbSize;
  DWORD bFlashFired;
  const GPS_POSITION* pGpsPosition;  // GPS-photo type only, else null; valid during the call
  WCHAR szOwner[260];
  DWORD bLargePicture;
};
static_assert(sizeof(void*) != 4 || sizeof(ExifInfoParams) == 536);

// Record of Camera_SetRecordParams (564 bytes on the device).
inline constexpr DWORD CAMERA_RECORD_MP4 = 0x1;
inline constexpr DWORD CAMERA_RECORD_3GP = 0x2;
inline constexpr DWORD CAMERA_RECORD_AVI = 0x4;
inline constexpr DWORD CAMERA_RECORD_AUDIO = 0x10;
inline constexpr DWORD CAMERA_RECORD_NO_AUDIO = 0x80;
inline constexpr DWORD CAMERA_RECORD_LIMIT_TIME = 0x100;
inline constexpr DWORD CAMERA_RECORD_LIMIT_SIZE = 0x200;
inline constexpr DWORD CAMERA_RECORD_ALWAYS = 0x800;
inline constexpr DWORD CAMERA_RECORD_ROTATED = 0x1000;
struct CameraRecordParams {
  DWORD cbSize;
  DWORD dwFlags;
  DWORD nWidth;
  DWORD nHeight;
  DWORD nBitRate;
  DWORD nFrameRate;
  DWORD dwLimitKind;   // 0x200 size, 0x100 time
  DWORD dwLimitValue;  // bytes or ms
  WCHAR szPath[260];
  CAMERA_RECORD_LIMIT_CALLBACK pfnRecordLimit;
  LPBYTE pLastFrame;          // out: the driver's last frame, null when none
  const DWORD* pnFrameBytes;  // YUV 4:2:0 byte size of a preview-rectangle frame
};
static_assert(sizeof(void*) != 4 || sizeof(CameraRecordParams) == 564);

// Exports. Each returns non-zero on success unless said otherwise.
extern "C" {
using PFN_Camera_Init = BOOL (*)(DWORD dwCameraId, DWORD* pdwError);
using PFN_Camera_Deinit = BOOL (*)();
// No callback runs after Camera_End returns.
using PFN_Camera_Begin = BOOL (*)(CameraBeginParams* pParams);
using PFN_Camera_End = BOOL (*)();
using PFN_Camera_GetProperty = BOOL (*)(DWORD dwProperty, DWORD* pdwValue);
using PFN_Camera_SetProperty = BOOL (*)(DWORD dwProperty, DWORD* pdwValue);
using PFN_Camera_SetRecordParams = BOOL (*)(CameraRecordParams* pParams);
using PFN_Camera_SetStillImgParams = BOOL (*)(LPVOID pParams);
using PFN_Camera_EncodeJPEG = BOOL (*)(EncodeJpegParams* pParams);
using PFN_Camera_JPEG_EXIF_INFO = BOOL (*)(ExifInfoParams* pParams);
using PFN_Camera_FlashLight = BOOL (*)(DWORD dwMode);
}
