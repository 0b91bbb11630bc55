// String ids used by the application shell (texts live in the resource pack's string table).
#pragma once

#include "platform/windef.h"

inline constexpr UINT IDS_MAIN_MEMORY = 13267;
inline constexpr UINT IDS_CAMERA_DISABLED_BY_POLICY = 13395;
inline constexpr UINT IDS_START_FAILED_LINE1 = 30001;
inline constexpr UINT IDS_START_FAILED_LINE2 = 30002;
inline constexpr UINT IDS_APP_CAPTION = 35000;
inline constexpr UINT IDS_DEFAULT_FRAME_FILE = 35002;
inline constexpr UINT IDS_NOT_ENOUGH_MEMORY = 46040;

// Texts of the error and notice boxes.
inline constexpr UINT IDS_PREVIEW_FAILED = 30000;
inline constexpr UINT IDS_TASK_MANAGER_FAILED = 30004;
inline constexpr UINT IDS_NO_FREE_NAME = 30005;
inline constexpr UINT IDS_NO_SPACE_PICTURE = 30020;
inline constexpr UINT IDS_NO_SPACE_VIDEO = 30021;
inline constexpr UINT IDS_STILL_START_FAILED = 30023;
inline constexpr UINT IDS_VIDEO_START_FAILED = 30026;
inline constexpr UINT IDS_DRAW_FAILED = 30031;
inline constexpr UINT IDS_DISPLAY_OPEN_FAILED = 30034;
inline constexpr UINT IDS_NOTE_CAPTION = 35013;
inline constexpr UINT IDS_DELETE_QUESTION = 35003;
inline constexpr UINT IDS_DELETE_SHOT = 35024;
inline constexpr UINT IDS_DELETE_ALL_SHOTS = 35025;
inline constexpr UINT IDS_ASSIGN_TO_CONTACT = 35037;
inline constexpr UINT IDS_CONTACT_PICTURE_CAPTION = 35038;
inline constexpr UINT IDS_VIDEO_SHARE_CAPTION = 13278;
inline constexpr UINT IDS_SHARE_LIVE_VIDEO = 35045;
inline constexpr UINT IDS_CARD_INSERTED = 35015;
inline constexpr UINT IDS_CHOOSER_FAILED = 35026;
inline constexpr UINT IDS_RECORDER_FAILED = 46000;

// Error codes raised inside mode changes and shown in the boxes.
inline constexpr int ERR_WRONG_MODE = 46003;  // also: an event name already exists
inline constexpr int ERR_DISK_FULL = 46022;
inline constexpr int ERR_NOT_ENOUGH_MEMORY = 46040;
inline constexpr int ERR_EVENT_CREATE = 46041;

// Last-error codes of the on-screen boxes (m_nLastError).
inline constexpr int LAST_ERROR_CAMERA_START = 2005;  // closing the box closes the program
inline constexpr int LAST_ERROR_CAPTURE = 2006;
inline constexpr int LAST_ERROR_THEME = 2007;
inline constexpr int LAST_ERROR_CAPTURE_IPC = 2008;
