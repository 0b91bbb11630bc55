// CZOCameraApp: the one application object that holds the whole state of the program.
#pragma once

#include <array>

#include "app/app_defs.h"
#include "app/capture_profile.h"
#include "app/preference_values.h"
#include "base/wstring.h"
#include "platform/registry.h"
#include "platform/windef.h"

// What the command line replaced, so that a capture request can put it back and the stored profile
// keeps the user's own values.
struct CmdLineOverride {
  int nProfileIndex = -1;  // profile index at start under "-tarskipc", else -1
  int nCaptureFormat = 0;  // the capture format the command line replaced
  int nCaptureSize = 0;    // the capture size (active camera) the command line replaced
  int bRecordAudio = 0;    // the record-with-audio bit the command line replaced
  // Which of the three were replaced, and in which profile.
  int nReplacedProfile = -1;
  bool bFormatReplaced = false;
  bool bSizeReplaced = false;
  bool bAudioReplaced = false;
};

// View-state word bits.
inline constexpr DWORD VS_CAMERA_VIEW = 1u << 0;
inline constexpr DWORD VS_DIRECT_DRAW = 1u << 13;
inline constexpr DWORD VS_CAMERA_DISABLED = 1u << 14;
inline constexpr DWORD VS_BIT15 = 1u << 15;
inline constexpr DWORD VS_FIRST_FRAME_READY = 1u << 23;
inline constexpr DWORD VS_FLASH_LIGHT = 1u << 30;
inline constexpr DWORD VS_SAVE_THE_SAME_NAME = 1u << 31;
// Bits that survive LoadSettings' reset of the view state.
inline constexpr DWORD VS_KEEP_ON_LOAD = (0xFu << 1) | (1u << 13) | (1u << 15) | (1u << 24) | (1u << 25) |
                                         (1u << 30) | (1u << 31);

// Run-flags word bits.
inline constexpr DWORD RF_CAP_KEY_DELAY = 1u << 0;
inline constexpr DWORD RF_SUPPORT_DATE_STAMP = 1u << 1;
inline constexpr DWORD RF_DATE_FOLDER = 1u << 8;
inline constexpr DWORD RF_ACTIVATED_ONCE = 1u << 11;
inline constexpr DWORD RF_FRAME_RATE_INFO = 1u << 12;
using RunFlagsActiveCamera = BitField<22, 2>;

inline constexpr int ACTIVE_CAMERA_MAIN = 1;
inline constexpr int ACTIVE_CAMERA_SECOND = 2;
inline constexpr DWORD SENSOR_SECOND_CAMERA = 0x1000;

class CZOCameraApp {
 public:
  // Makes no platform call: real start-up happens in WinMain.
  CZOCameraApp();
  ~CZOCameraApp();
  CZOCameraApp(const CZOCameraApp&) = delete;
  CZOCameraApp& operator=(const CZOCameraApp&) = delete;

  DWORD CurrentMode() const { return m_dwCurrentMode; }
  BOOL IsCameraView() const { return (m_dwViewState & VS_CAMERA_VIEW) != 0; }
  BOOL IsFirstFrameReady() const { return (m_dwViewState & VS_FIRST_FRAME_READY) != 0; }
  bool IsCameraDisabled() const { return (m_dwViewState & VS_CAMERA_DISABLED) != 0; }
  void SetCameraDisabled(bool b) {
    m_dwViewState = b ? (m_dwViewState | VS_CAMERA_DISABLED) : (m_dwViewState & ~VS_CAMERA_DISABLED);
  }
  int ActiveCamera() const { return RunFlagsActiveCamera::Get(m_dwRunFlags); }
  int ActiveCameraSlot() const { return ActiveCamera() == ACTIVE_CAMERA_SECOND ? CAMERA_SLOT_SECOND : CAMERA_SLOT_MAIN; }
  bool HasSecondCamera() const { return (m_nSensorType & SENSOR_SECOND_CAMERA) != 0; }

  // The current profile, or null when the table is empty (LoadCaptureProfiles always makes one).
  CaptureProfile* CurrentProfile();
  int ProfileCount() const { return m_nProfileCount; }

  // Makes the first profile of that capture type current (table order); false when there is none.
  bool SelectFirstProfileOfType(DWORD dwType);

  // Main window creation (WM_CREATE); 0 or -1.
  int OnCreate(HWND hWnd);
  // The close sequence of WM_CLOSE: stops everything the program started and destroys the windows.
  void OnClose();
  // The main window is being destroyed: stop its notifications and end the message loop.
  void OnDestroy();

  // Windows.
  HINSTANCE m_hInstance = nullptr;
  HWND m_hWnd = nullptr;
  RECT m_rcMain{};
  HWND m_hAgentWnd = nullptr;
  RECT m_rcAgent{};
  RECT m_rcScreen{};
  RECT m_rcWorkArea{};
  HWND m_hStartMenu = nullptr;
  int m_bActive = 0;
  int m_nPendingRequest = -1;

  // Start-up values.
  DWORD m_nSensorType = 0;
  DWORD m_dwRecMemLimit = 0;
  CWString m_strUserRoot;  // Software\Tarsk\Camera\4.08

  // Mode, view-state and run-flags words.
  DWORD m_dwCurrentMode = 0;
  DWORD m_dwViewState = 0;
  DWORD m_dwRunFlags = 0;
  DWORD m_dwAFState = 0;

  // The persisted block and what LoadSettings sets aside from it.
  PreferenceValues m_prefs;
  BYTE m_byStoredColorProperty = 0;

  // The profile table.
  std::array<CaptureProfile, MAX_CAPTURE_PROFILES> m_aProfiles{};
  int m_nProfileCount = 0;
  DWORD m_dwCaptureTypeMask = 0;       // one bit per offered capture type
  DWORD m_dwSecondCameraTypeMask = 0;  // the same for profiles with a second-camera choice
  HINSTANCE m_hMmsUtility = nullptr;   // "TarskCameraUtility.dll" once loaded
  int m_nMmsVideoSizeLimitKB = 0;      // size limit of messaging clips, for the recording controller
  CmdLineOverride m_cmdLineOverride;

  // Run-time settings.
  CWString m_strAppTitle;
  int m_nCaptureTimerMs = 0;
  int m_nSuspendTimeoutMs = 0;
  int m_nGpsInitTimeoutMs = 0;
  int m_nDisplayRotation = 0;
  int m_nBurstCount = 0;
  int m_bFES = 0;
  int m_nContinueKeyInterval = 0;
  int m_nContinueKeyInterval2 = 0;
  int m_nTextAnimationSpeed = 0;
  int m_bFirstRun = 0;
  int m_nCapKeyDelayMs = 0;
  int m_bImgAvailableCounter = 1;
  int m_bVdoAvailableCounter = 1;
  int m_bHasThemeProfile = 0;
  DWORD m_dwFlashMode = 0;
  int m_nSelfTimer = 0;
  int m_nSharpnessDegree = 0;
  int m_nEncodePortrait = 0;
  int m_bChangeOsdOrientation = 0;
  std::array<int, 3> m_anOrientationCode{};
  int m_bEnableDCIM = 0;
  int m_nStampLocation = 0;
  int m_nActionScreenMs = 0;
  CWString m_strSnapSound;
  CWString m_strImagePrefix;
  CWString m_strGpsPrefix;
  CWString m_strVideoPrefix;
  CWString m_strTemplateFolder;
  CWString m_strFrameFile;
  CWString m_strStorageName;
  CWString m_strMyDocuments;
  CWString m_strExifModel;
  CWString m_strLastCapture;
  int m_nOsdWidth = 0;
  int m_nOsdHeight = 0;
  int m_bLeftToRight = 1;
  COLORREF m_crOsdMenu = 0;  // system menu colour lightened by 24 per channel
  int m_nVideoSizeMin = 0;   // video size-code limits of the recording controller
  int m_nVideoSizeMax = 0;
  int m_bTemplateSearchRunning = 0;

  // Off-screen display bitmaps and frame buffer made by InitInstance (owned by the OSD later).
  std::array<HBITMAP, 3> m_ahDisplayBitmaps{};
  std::array<void*, 3> m_apDisplayBits{};
  BYTE* m_pFrameBuffer = nullptr;
  size_t m_cbFrameBuffer = 0;

  // Reserved address space from which the large capture buffers are taken.
  void* m_memPool = nullptr;
  HREGNOTIFY m_hSlideKeyNotify = nullptr;
  HREGNOTIFY m_hDisableNotify = nullptr;

 private:
  // What OnCreate started, released in reverse order; safe to call twice.
  void ReleaseCreated();
  void ReleaseDisplayBuffers();
};

// The application object, constructed before WinMain and destroyed after it.
CZOCameraApp& TheApp();
