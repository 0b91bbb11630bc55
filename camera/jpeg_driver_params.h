// The records the camera driver gets for its own JPEG encode: EncodeJpegParams and ExifInfoParams.
#pragma once

#include "camera/camera_host.h"
#include "platform/camera_driver.h"
#include "platform/windef.h"

// dwFlags bits of EncodeJpegParams besides CAMERA_JPEG_FLAG_NORMAL / _ROTATED.
inline constexpr DWORD CAMERA_JPEG_FLAG_KEEP = 0x1000;       // the picture as the sensor sees it
inline constexpr DWORD CAMERA_JPEG_FLAG_TURN = 0x8000;       // turned for the changed OSD orientation
inline constexpr DWORD CAMERA_JPEG_FLAG_UPRIGHT = 0x2000;    // portrait, written upright
inline constexpr DWORD CAMERA_JPEG_FLAG_UPRIGHT_3 = 0x4000;  // the same with the shot's orientation code 3

// What Camera_EncodeJPEG is asked to do with the shot's frame.
struct JpegDriverEncodeInput {
  LPBYTE pSource = nullptr;  // the driver's frame of the shot (m_pSnapFrame)
  DWORD nSourceWidth = 0;
  DWORD nSourceHeight = 0;
  DWORD nPictureWidth = 0;
  DWORD nPictureHeight = 0;
  char chQuality = 'U';                // chJpegQuality, handed over as the letter
  bool bChangeOsdOrientation = false;  // m_bChangeOsdOrientation
  int nShotOrientation = 1;            // m_nShotOrientation
  bool bEncodePortrait = false;        // m_nEncodePortrait
  CameraCaptureType type = CameraCaptureType::PHOTO;
  DWORD* pnOutputSize = nullptr;  // the caller's count, set to 0 here, the driver's byte count on return
};

// Fills the 40-byte record: cbSize, the flags by orientation, the sizes (exchanged when a portrait
// picture is written upright), the quality letter, no output yet.
void FillEncodeJpegParams(EncodeJpegParams& params, const JpegDriverEncodeInput& input);

// What Camera_JPEG_EXIF_INFO is told about the next pictures.
struct JpegDriverExifInput {
  bool bFlashFired = false;  // profile property bit 0x200 and bit 0 of m_dwFlashMode
  // The GPS-photo type's copy of the current position record, else null; borrowed by the driver
  // for the length of its call.
  const GPS_POSITION* pGpsPosition = nullptr;
  int nCaptureSizeCode = 0;
};

// Fills the 536-byte record, with the owner name read from the registry.
void FillExifInfoParams(ExifInfoParams& params, const JpegDriverExifInput& input);
