// Mode bits, capture types, private window messages and class names of the application shell.
#pragma once

#include "platform/dbt.h"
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

// Button types of the on-screen boxes (ShowMessageBox, ShowChoiceBox; BoxButtonsForType).
inline constexpr int BOX_BUTTONS_OK = 1;
inline constexpr int BOX_BUTTONS_CLOSE = 2;  // any type without its own set shows Close
inline constexpr int BOX_BUTTONS_YES_NO = 4;
inline constexpr int BOX_BUTTONS_OK_CANCEL = 32;  // choice boxes only
inline constexpr int BOX_BUTTONS_CANCEL = 64;     // message boxes only

// Why a box was shown (its result tag, m_nBoxReason), read by its answer.
inline constexpr int BOX_REASON_SEND_RESIZED = 1;
inline constexpr int BOX_REASON_GPS = 2;
inline constexpr int BOX_REASON_GPS_START = 3;
inline constexpr int BOX_REASON_GPS_SEARCH = 4;
inline constexpr int BOX_REASON_STORAGE_HINT = 5;
inline constexpr int BOX_REASON_QUICK_CONTACT = 7;
inline constexpr int BOX_REASON_QUICK_VIDEO_SHARE = 8;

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
  return dwType == CAPTURE_TYPE_VIDEO || dwType == CAPTURE_TYPE_MMS_VIDEO ||
         dwType == CAPTURE_TYPE_VIDEO_SHARE;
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
// The series counter refresh a driver thread hands to the UI thread (WM_APP + 1).
inline constexpr UINT WM_SERIES_COUNTER = 0x8000 + 1;
// The encode thread could not save its shot (WM_APP + 2; wParam the shot's serial).
inline constexpr UINT WM_SNAP_SAVE_FAILED = 0x8000 + 2;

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

// Timers of the main window.
inline constexpr UINT_PTR IDT_SELFTIMER = 120;
inline constexpr UINT_PTR IDT_KEEP_ALIVE = 121;
inline constexpr UINT_PTR IDT_PAINT_RETRY = 125;
inline constexpr UINT_PTR IDT_FOREGROUND = 130;
inline constexpr UINT_PTR IDT_REVIEW_DURATION = 134;
inline constexpr UINT_PTR IDT_OSD_AUTOHIDE = 136;
inline constexpr UINT_PTR IDT_IDLE_STOP = 137;
inline constexpr UINT_PTR IDT_START_MENU = 138;
inline constexpr UINT_PTR IDT_FIRST_START = 139;
inline constexpr UINT_PTR IDT_FRAME_RATE = 140;
inline constexpr UINT_PTR IDT_TOOLBAR = 142;
inline constexpr UINT_PTR IDT_BURST_STOP = 148;
inline constexpr UINT_PTR IDT_SAME_NAME = 204;
inline constexpr UINT_PTR IDT_FOCUS_BLINK = 209;
inline constexpr UINT_PTR IDT_FOCUS_TIMEOUT = 211;
inline constexpr UINT_PTR IDT_MENU_REDRAW = 126;
inline constexpr UINT_PTR IDT_RECORD_TIME = 133;
inline constexpr UINT_PTR IDT_CONTACT_CHOOSER = 143;
inline constexpr UINT_PTR IDT_GPS_INIT = 144;
inline constexpr UINT_PTR IDT_GPS_POSITION = 145;
inline constexpr UINT_PTR IDT_MENU_ANIMATION = 147;
inline constexpr UINT_PTR IDT_BURST_DELAY_STOP = 210;

// Command ids (they double as OSD element ids).
inline constexpr UINT IDC_CMD_HIDE_TOOLBAR = 1;
inline constexpr UINT IDC_CMD_SELECT_TYPE = 4008;  // + capture type
inline constexpr UINT IDC_CMD_CAPTURE = 4022;
inline constexpr UINT IDC_CMD_STOP_RECORD = 4023;
inline constexpr UINT IDC_CMD_LEAVE_REVIEW = 4024;
inline constexpr UINT IDC_CMD_CANCEL_SELFTIMER = 4025;
inline constexpr UINT IDC_CMD_SELECT_PROFILE = 4043;  // + profile index
inline constexpr UINT IDC_CMD_EXIT = 7000;
inline constexpr UINT IDC_CMD_IPC_ACCEPT = 7031;
inline constexpr UINT IDC_CMD_CLOSE_MENU = 14000;
inline constexpr UINT IDC_CMD_MENU_SUBLIST_CLOSE = 14020;
inline constexpr UINT IDC_CMD_HELP = 15550;
inline constexpr UINT IDC_CMD_OPEN_MENU = 7002;
inline constexpr UINT IDC_CMD_STORAGE = 7011;
inline constexpr UINT IDC_CMD_SEND_FILE = 4000;  // the first send target
inline constexpr UINT IDC_CMD_RECORD_LIMIT = 4061;  // off; + 1 + k chooses entry k
inline constexpr UINT IDC_CMD_TEMPLATE = 4070;      // + template index
inline constexpr UINT IDC_CMD_VIDEO_FORMAT = 4123;  // + format index
// Work the events and power threads hand to the UI thread (posted as WM_COMMAND).
inline constexpr UINT IDC_CMD_AF_EVENT = 0xF100;  // + events-thread index of a focus event
inline constexpr UINT IDC_CMD_POWER_SUSPEND = 0xF110;
inline constexpr UINT IDC_CMD_POWER_RESUME = 0xF111;

// OSD elements the shell addresses.
inline constexpr LONG OSD_ITEM_CAPACITY = 6000;
inline constexpr LONG OSD_ITEM_SELFTIMER_COUNT = 6015;
inline constexpr LONG OSD_ITEM_REVIEW_SEND = 7005;
inline constexpr LONG OSD_ITEM_STORAGE = 7011;
inline constexpr LONG OSD_ITEM_FOCUS_FRAME = 7035;
inline constexpr LONG OSD_ITEM_VIDEO_SHARE = 7043;

// The auto-focus state word m_dwAFState.
inline constexpr DWORD AF_ENABLED = 0x1;
inline constexpr DWORD AF_FOCUSING = 0x4;
inline constexpr DWORD AF_DONE = 0x8;
inline constexpr DWORD AF_CAPTURE_PENDING = 0x10;
inline constexpr DWORD AF_HALF_PRESSED = 0x20;

// The hardware camera key, registered as a hot key while the main window is active.
inline constexpr int HOTKEY_CAMERA_ID = 21043;
inline constexpr UINT HOTKEY_CAMERA_VK = 0xC5;

// The screen-rotation change of WM_WININICHANGE.
inline constexpr WPARAM WININI_SCREEN_ROTATION = 0x3002;

// File-system change records of WM_FILECHANGEINFO: the lParam that carries no record.
inline constexpr LPARAM FILECHANGE_NO_RECORD = -4;
