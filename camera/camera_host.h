// ICameraHost: what the camera session and the preview need from the application object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/camera_driver.h"
#include "platform/windef.h"

// The base mode of the mode word as the camera layer sees it; the values are the mode word's own
// bits (CM_IDLE, CM_PREVIEW, CM_REC_VIDEO, CM_REC_IMAGE).
enum class CameraMode : DWORD {
  IDLE = 0x1,
  PREVIEW = 0x2,
  REC_VIDEO = 0x8,
  REC_IMAGE = 0x10,
};

// The capture types 0..9 of a profile, with the system's numbers (CAPTURE_TYPE_PHOTO ...).
enum class CameraCaptureType : DWORD {
  PHOTO = 0,
  VIDEO = 1,
  PICTURE_THEME = 2,
  CONTACT_PICTURE = 3,
  MMS_VIDEO = 4,
  PANORAMA = 5,
  BURST = 6,
  SPORTS = 7,
  GPS_PHOTO = 8,
  VIDEO_SHARE = 9,
};
inline constexpr DWORD CAMERA_CAPTURE_TYPE_COUNT = 10;

// What the session reads of the current capture-mode profile.
struct CameraProfileInfo {
  // dwProperty bits the session looks at.
  static constexpr DWORD PROP_STILL = 0x1;
  static constexpr DWORD PROP_VIDEO = 0x2;
  static constexpr DWORD PROP_FLASH_MAIN = 0x200;    // a flash for the main camera
  static constexpr DWORD PROP_FLASH_SECOND = 0x400;  // a flash for the second camera

  DWORD dwType = 0;      // capture type 0..9; anything else is refused
  DWORD dwProperty = 0;  // capability bits
  int nCaptureSize = 0;  // the profile's capture-size code (anCaptSize) for the active camera

  bool IsStill() const { return (dwProperty & PROP_STILL) != 0; }
  // A profile that is not a still profile is treated as a video profile.
  bool IsVideo() const { return !IsStill(); }
  CameraCaptureType Type() const { return static_cast<CameraCaptureType>(dwType); }
  bool IsVideoType() const {
    return Type() == CameraCaptureType::VIDEO || Type() == CameraCaptureType::MMS_VIDEO ||
           Type() == CameraCaptureType::VIDEO_SHARE;
  }
};

// The picture settings of the preferences block, lent to the session for the length of one call
// (they are fields of the application object's PreferenceValues). Levels are stored 1-based
// (brightness 1..9, the others 1..5; -1 not set yet) in the slot order brightness, contrast,
// saturation, hue, gamma, sharpness; the preset set's slots are contrast, saturation, hue,
// unused, sharpness.
struct CameraPictureSettings {
  int32_t& nBrightnessMain;
  int32_t& nBrightnessSecond;
  std::array<int32_t, 6>& anDefaultLevel;
  std::array<int32_t, 6>& anLevel;
  std::array<int32_t, 5>& anPresetLevel;
  uint8_t& byFlicker;
  uint8_t& byColorProperty;
  uint8_t& byWhiteBalance;
  uint8_t& byEffect;
  uint8_t& byZoomIndex;
  DWORD& dwMetering;               // bits 0-1: the metering mode
  uint8_t& byStoredColorProperty;  // where taking the driver's levels remembers byColorProperty
};

// Level slots of CameraPictureSettings::anLevel / anDefaultLevel.
inline constexpr int CAMERA_LEVEL_BRIGHTNESS = 0;
inline constexpr int CAMERA_LEVEL_CONTRAST = 1;
inline constexpr int CAMERA_LEVEL_SATURATION = 2;
inline constexpr int CAMERA_LEVEL_HUE = 3;
inline constexpr int CAMERA_LEVEL_GAMMA = 4;
inline constexpr int CAMERA_LEVEL_SHARPNESS = 5;
// Slots of anPresetLevel.
inline constexpr int CAMERA_PRESET_CONTRAST = 0;
inline constexpr int CAMERA_PRESET_SATURATION = 1;
inline constexpr int CAMERA_PRESET_HUE = 2;
inline constexpr int CAMERA_PRESET_SHARPNESS = 4;

// The frame callbacks of the capture Parts that FillCameraParameter puts into the begin record:
// the still capture, the sports and burst series and the recording. Any may be null when that
// capture is not built; a session that needs a missing one is refused. They run on a driver thread.
struct CameraFrameCallbacks {
  CAMERA_CAPTURE_CALLBACK pfnCapture = nullptr;
  CAMERA_SPORTS_CALLBACK pfnSports = nullptr;
  CAMERA_BURST_CALLBACK pfnBurst = nullptr;
  CAMERA_RECORD_CALLBACK pfnRecord = nullptr;
};

// Implemented by the application object; every call comes from the thread that calls the session
// operation (the UI thread, except the focus operations, which the events thread also calls).
class ICameraHost {
 public:
  // Last-error codes of the error boxes.
  static constexpr int LAST_ERROR_CAMERA_START = 2005;  // closing the box closes the program
  static constexpr int LAST_ERROR_CAPTURE = 2006;

  virtual ~ICameraHost() = default;

  virtual HWND MainWindow() const = 0;
  virtual CameraMode BaseMode() const = 0;  // the base mode of m_dwCurrentMode

  // The view-state word m_dwViewState.
  virtual bool IsCameraView() const = 0;       // bCameraView
  virtual void SetCameraView(bool bOpen) = 0;  // sets or clears bCameraView
  virtual void ClearFirstFrameReady() = 0;     // clears bFirstFrameReady
  virtual DWORD ViewCaptureType() const = 0;   // nViewCaptureType
  virtual bool IsFlashLight() const = 0;       // m_bFlashLight

  // Run flags, device and settings.
  virtual bool IsFrameRateInfo() const = 0;      // m_bFrameRateInfo
  virtual int ActiveCamera() const = 0;          // m_nActiveCamera: 1 main, 2 second
  virtual bool HasSecondCamera() const = 0;      // bit 0x1000 of m_nSensorType
  virtual int SensorSourceRotation() const = 0;  // the third OSD orientation code
  // The current profile; nullopt when the profile table has none at the current index.
  virtual std::optional<CameraProfileInfo> CurrentProfile() const = 0;
  virtual DWORD FlashMode() const = 0;  // m_dwFlashMode: bit 0 picture flash, bit 1 video light
  virtual void SetFlashMode(DWORD dwFlashMode) = 0;
  virtual CameraPictureSettings PictureSettings() = 0;
  virtual CameraFrameCallbacks FrameCallbacks() const = 0;

  // Reports. ShowCameraError sets m_bCameraDisabled, stores nLastError as m_nLastError and shows the
  // on-screen message box with caption 35000, the text nTextId followed by nSecondTextId (0: none)
  // and the single-button style (2).
  virtual void ShowCameraError(int nLastError, UINT nTextId, UINT nSecondTextId) = 0;
  // Sets an OSD item's image (nImage -1 keeps it) and visibility.
  virtual void UpdateOsdItem(UINT nItemId, int nImage, bool bVisible) = 0;
  // The backlight hold for a running stream, and its release.
  virtual void KeepBackLight() = 0;
  virtual void ReleaseBacklight() = 0;
  // The focus state word m_dwAFState: focusing started (sets AF_FOCUSING), and cancelled (clears
  // AF_ENABLED, AF_FOCUSING, AF_DONE, 0x10 and AF_HALF_PRESSED).
  virtual void SetAutoFocusRunning() = 0;
  virtual void ClearAutoFocusState() = 0;
  // Plays the focus sound (1026) when the shutter sound (or m_bFES) is on.
  virtual void PlayFocusSound() = 0;
};
