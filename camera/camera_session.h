// CCameraSession: the program's side of the camera device — the hardware claim, opening and closing
// the driver, frame delivery with the geometry of the current mode, and every picture property.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "camera/camera_driver_binding.h"
#include "camera/camera_host.h"
#include "camera/zoom_list.h"
#include "platform/camera_driver.h"
#include "platform/windef.h"

class CCameraPreview;
struct HwResourceArbiter;

// Results of the session operations besides 0.
inline constexpr int CAMERA_ERR_HW_RESOURCE = -104;    // hardware held elsewhere, or Camera_Init failed
inline constexpr int CAMERA_ERR_BEGIN_FAILED = 30025;  // Camera_Begin refused (also the text id)
inline constexpr int CAMERA_ERR_PROPERTY = 30030;      // a property the view needs was refused

// String ids of the session's error boxes.
inline constexpr UINT IDS_CAMERA_CAPTION = 35000;
inline constexpr UINT IDS_CAMERA_INIT_FAILED = 30022;
inline constexpr UINT IDS_CAMERA_START_FAILED = 30025;
inline constexpr UINT IDS_CAMERA_PROPERTY_FAILED = 30030;

// m_dwFrameFlags, rebuilt by every FillCameraParameter.
inline constexpr DWORD FRAME_FLAG_INTERLEAVED = 0x20;  // interleaved chroma, made planar by the callbacks
inline constexpr DWORD FRAME_FLAG_ALWAYS = 0x100;
inline constexpr DWORD FRAME_FLAG_OSD_IN_FRAME = 0x1000;          // the OSD is drawn into each preview frame
inline constexpr DWORD FRAME_FLAG_FRAME_RATE_TEXT = 0x2000;       // the frame-rate text is shown
inline constexpr DWORD FRAME_FLAG_FRAME_RATE_BY_DRIVER = 0x4000;  // the driver counts the frames
inline constexpr DWORD FRAME_FLAG_ROTATED = 0x1000000;  // the live picture is turned for the display

// ApplyPictureProperties ways.
inline constexpr int APPLY_DRIVER_DEFAULTS = 2;  // reset the colour profile, take the driver's own levels
inline constexpr int APPLY_STORED = 3;           // send the stored levels and colour profile
inline constexpr int APPLY_COLOUR = 5;           // send the colour profile and the colour levels

// Owned by the application object; lives from OnCreate to the close sequence. Everything runs on
// the UI thread, except the four focus operations, which the events thread may call as well. The
// host, driver and preview are borrowed for the session's lifetime.
class CCameraSession final {
 public:
  // Timers of the main window the session starts and kills.
  static constexpr UINT_PTR IDT_KEEP_ALIVE = 121;     // 5000 ms while a stream runs
  static constexpr UINT_PTR IDT_FRAME_RATE = 140;     // 1300 ms: the driver's frame count
  static constexpr UINT_PTR IDT_FOCUS_BLINK = 209;    // 250 ms
  static constexpr UINT_PTR IDT_FOCUS_TIMEOUT = 211;  // 10000 ms
  // OSD items the property operations update.
  static constexpr UINT OSD_ITEM_WHITE_BALANCE = 7001;
  static constexpr UINT OSD_ITEM_FLASH = 7009;
  static constexpr UINT OSD_ITEM_BRIGHTNESS_1 = 7015;
  static constexpr UINT OSD_ITEM_BRIGHTNESS_2 = 7016;
  static constexpr UINT OSD_ITEM_FOCUS = 7035;
  // The work window the arbiter reaches the program through.
  static constexpr const char16_t* WORK_WINDOW_CLASS = u"tarskCamera";

  CCameraSession(ICameraHost& host, CCameraDriver& driver, CCameraPreview& preview);
  // Closes the driver and releases the claim when still held.
  ~CCameraSession();
  CCameraSession(const CCameraSession&) = delete;
  CCameraSession& operator=(const CCameraSession&) = delete;

  // Claims the hardware and opens the driver for the active camera. 0 when open (also when it was
  // open already); CAMERA_ERR_HW_RESOURCE when a program of higher priority holds the hardware (the
  // main window is sent WM_CLOSE, no box) or Camera_Init failed; the driver's code when Camera_Init
  // reported one. On every failure the error box has been shown (except the priority conflict) and
  // nothing stays claimed or open.
  [[nodiscard]] int InitCameraDevice();
  // Closes the driver (cancelling the focus, putting a flash out) and releases the hardware claim.
  void DeinitCameraDevice();

  // Frames for the current base mode: 0, or CAMERA_ERR_BEGIN_FAILED (also when the mode, the
  // profile or its capture size has no geometry).
  [[nodiscard]] int BeginCameraStream();
  void EndCameraStream();
  // Fills the begin record for the current mode and rebuilds m_sizeSensor and m_dwFrameFlags; the
  // callback kind the record carries goes to pKind. False, with a trace, when the base mode is not
  // a streaming mode, there is no valid profile, its capture size has no zoom list, or a frame
  // callback it needs is missing.
  bool FillCameraParameter(CameraBeginParams& params, CameraCallbackKind* pKind = nullptr);
  // The picture size of the current profile and active camera; false ("[Cam-AP] : Get Image
  // Capture Size Error" for an unknown still code) with size 0 x 0 when it has none.
  bool GetImageCaptureSize(SIZE& size) const;
  // The same for a given profile.
  static bool GetImageCaptureSize(const CameraProfileInfo& profile, SIZE& size);

  // The properties ToCameraView sends once its preview runs: flicker, metering, the mirror of an
  // active second camera, then the picture levels (the driver's own the first time). 0, or
  // CAMERA_ERR_PROPERTY when the flicker was refused.
  [[nodiscard]] int ApplyViewProperties(BOOL bMirrorSecondCamera);
  // nHow: APPLY_DRIVER_DEFAULTS, APPLY_STORED or APPLY_COLOUR. Stops at the first refused call;
  // then with bWarn (and not APPLY_DRIVER_DEFAULTS) the camera is disabled with the error box 30030.
  // FALSE when a call was refused or the driver is closed.
  BOOL ApplyPictureProperties(int nHow, BOOL bWarn);

  // The menu and key operations.
  BOOL StepBrightness(BOOL bChange, BOOL bUp);  // 0 when unchanged, else the driver's result
  void SetWhiteBalance(BOOL bApply, int nValue);
  BOOL SetMeteringArea(BOOL bApply, int nMode);
  void SwitchFlashLight(BOOL bToggle);
  BOOL ApplyPresetLevels();
  BOOL ApplyDefaultLevels();           // resetting the levels: anDefaultLevel to the driver
  BOOL SetColorEffect(BYTE byEffect);  // a new colour effect from the menu
  BOOL SetFlicker(BYTE byFlicker);     // a new flicker choice from the menu
  // A level changed on an adjust bar (slot CAMERA_LEVEL_..., level 1-based): sent only when the
  // driver's value differs, else a beep. FALSE for a slot or level outside its range.
  BOOL AdjustLevel(int nSlot, int nLevel);
  BOOL SetMirror(BOOL bMirror);       // property 34 with its trace
  BOOL SetBacklightHold(BOOL bHold);  // property 13

  // Focus. Any of the UI and events threads.
  void StartAutoFocus();
  void StopAutoFocus();
  void ReleaseAutoFocus();
  void CancelAutoFocus();

  // Zoom control: the steps of the list the current profile captures with (the still list of a
  // still profile, the recording list of a video profile), at least 1; the factor x 10 of the
  // current step; a step up or down (false at either end); a step chosen outright (false when
  // outside the list or unchanged).
  int ZoomStepCount() const;
  int ZoomFactorX10() const;
  bool StepZoom(bool bUp);
  bool SetZoomIndex(int nIndex);

  // Timer 140: while the frame-rate text is on, the driver's frame count to ShowFrameRate; else the
  // timer is killed.
  void OnFrameRateTimer();
  void ShowFrameRate(DWORD nCount);
  // PresentFrame of the preview with this session's m_sizeSensor, rotation flag and orientation.
  BOOL PresentFrame(std::span<BYTE> dst, std::span<const BYTE> src, BOOL bScale, int nWidth, int nHeight,
                    BOOL bRotate, std::span<BYTE> alternate);

  [[nodiscard]] bool IsStreaming() const { return m_bStreaming; }
  [[nodiscard]] bool HoldsHwResource() const { return m_pArbiter != nullptr; }

  // Width and height of the frames the driver delivers to the program, and the value before the
  // last FillCameraParameter. Written on the UI thread before Camera_Begin; the frame callbacks read
  // them while the stream runs.
  SIZE m_sizeSensor{};
  SIZE m_sizePrevSensor{};
  DWORD m_dwFrameFlags = 0;

 private:
  void ReleaseArbiter();
  bool CreateWorkWindow(UINT nNotifyMessage);
  std::optional<ZoomList> SelectZoomList(CameraMode mode, const CameraProfileInfo& profile) const;
  BOOL SendProperty(DWORD dwProperty, DWORD dwValue);
  BOOL SendLevel(DWORD dwProperty, int nLevel);
  BOOL ReadDefaults(CameraPictureSettings& settings);
  void ShowBrightnessIcons(int nLevel);

  ICameraHost& m_host;
  CCameraDriver& m_driver;
  CCameraPreview& m_preview;
  std::unique_ptr<HwResourceArbiter> m_pArbiter;
  bool m_bDriverOpen = false;  // Camera_Init succeeded without an error code
  bool m_bStreaming = false;
  int m_nShownBrightness = 0;  // level whose icons the OSD shows, 0 none yet
};
