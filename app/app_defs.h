// Mode bits, capture types, private window messages and class names of the application shell.
#pragma once

#include "platform/windef.h"

// Base modes (exactly one is set) and mode flags of m_dwCurrentMode.
inline constexpr DWORD CM_IDLE = 0x1;
inline constexpr DWORD CM_PREVIEW = 0x2;
inline constexpr DWORD CM_REC_VIDEO = 0x8;
inline constexpr DWORD CM_REC_IMAGE = 0x10;
inline constexpr DWORD CM_BASE_MASK = CM_IDLE | CM_PREVIEW | CM_REC_VIDEO | CM_REC_IMAGE;
inline constexpr DWORD CM_SELFTIMER = 0x20;
inline constexpr DWORD CM_IPC = 0x200;
inline constexpr DWORD CM_REVIEW = 0x400;
inline constexpr DWORD CM_MSGBOX = 0x1000;
inline constexpr DWORD CM_MENU = 0x8000;
inline constexpr DWORD CM_SUSPENDED = 0x10000;
inline constexpr DWORD CM_REVIEW_RETURN = 0x40000;
inline constexpr DWORD CM_TOOLBAR = 0x80000;

// Capture types: the low four bits of a profile's CaptureType.
enum CaptureType : DWORD {
  CAPTURE_TYPE_PHOTO = 0,
  CAPTURE_TYPE_VIDEO = 1,
  CAPTURE_TYPE_PICTURE_THEME = 2,
  CAPTURE_TYPE_CONTACT_PICTURE = 3,
  CAPTURE_TYPE_MMS_VIDEO = 4,
  CAPTURE_TYPE_PANORAMA = 5,
  CAPTURE_TYPE_BURST = 6,
  CAPTURE_TYPE_SPORTS = 7,
  CAPTURE_TYPE_GPS_PHOTO = 8,
  CAPTURE_TYPE_VIDEO_SHARE = 9,
};
inline constexpr int CAPTURE_TYPE_COUNT = 10;
// The mode a second start asks for when it wants a picture taken now.
inline constexpr int CAPTURE_COMMAND_MODE = 255;

inline constexpr bool IsVideoCaptureType(DWORD dwType) {
  return dwType == CAPTURE_TYPE_VIDEO || dwType == CAPTURE_TYPE_MMS_VIDEO || dwType == CAPTURE_TYPE_VIDEO_SHARE;
}

// Private messages of the main window.
inline constexpr UINT WM_PROCESS_REQUEST = 1229;
inline constexpr UINT WM_IPC_CHECK = 1324;
inline constexpr UINT ZOM_RECEIVE_REQUIRE = 1325;
inline constexpr UINT WM_RECORD_FRAME = 1327;
inline constexpr UINT WM_TASK_MANAGER = 1329;
inline constexpr UINT WM_CLAMSHELL_OPEN = 1330;
inline constexpr UINT WM_CLAMSHELL_CLOSE = 1331;
inline constexpr UINT WM_ACTIONSCREEN = 1332;
inline constexpr UINT WM_BURST_FINISHED = 1333;
inline constexpr UINT WM_VPD_DISABLE = 1334;
inline constexpr UINT WM_CHOOSER_FAILED = 1335;
inline constexpr UINT WM_BACKLIGHT = 1336;
inline constexpr UINT WM_SET_FOREGROUND_WINDOW = 1337;
inline constexpr UINT WM_REFRESH_PREVIEW = 1338;
inline constexpr UINT WM_REVIEW_FRAME = 1339;
inline constexpr UINT SLIDE_KEY = 1340;
inline constexpr UINT WM_VIDEOSHARE_STATUS = 1341;
inline constexpr UINT Camera_DISABLE_KEY = 1342;
inline constexpr UINT WM_AV_ENCODER_ERROR = 1524;
inline constexpr UINT WM_AV_ENCODER_DONE = 1525;

// WM_COPYDATA kinds that are not a mode of a second start.
inline constexpr DWORD COPYDATA_COMMAND_LINE = 204;
inline constexpr DWORD COPYDATA_PICTURE_HANDOVER = 205;
inline constexpr DWORD COPYDATA_NOTES = 7;

// Window classes and the single-instance mutex.
inline constexpr const char16_t* kMainWindowClass = u"ZOCSP20_Main";
inline constexpr const char16_t* kAgentWindowClass = u"ZOCW_AGENT";
inline constexpr const char16_t* kInstanceMutexName = u"_ZOCSP_MUTEX_";

// Start-up results.
inline constexpr int START_REGISTER_FAILED = -101;
inline constexpr int START_INIT_FAILED = -102;
inline constexpr int CAMERA_VIEW_NO_WINDOW = -103;
