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
