// The settings menu's rows: the built-in row table with each row's value column, and the run-time
// row state (current options, ranges, masks) the shell fills from the settings and reads back.
#pragma once

#include <array>
#include <climits>
#include <cstdint>

#include "platform/windef.h"

// One row of the menu-row table: eight signed 32-bit words, in this order.
struct MenuItemDef {
  int32_t nId;           // the number code recognises special rows by (15502-15568)
  int32_t nType;         // row type in normal use (MIT_*)
  int32_t nIpcType;      // row type while the camera serves a request of another program
  int32_t nLabel;        // label string id
  int32_t nFirstOption;  // first option string id
  int32_t nLastOption;   // last option string id
  int32_t dwMask;        // bit n enables option n, counted from the first option string
  int32_t nCurrent;      // current option index; -1 hides the row
};
static_assert(sizeof(MenuItemDef) == 32);

// Row types.
inline constexpr int32_t MIT_LIST = 1;
inline constexpr int32_t MIT_PAGER = 2;
inline constexpr int32_t MIT_PAGE = 16;
inline constexpr int32_t MIT_INFO = 32;
inline constexpr int32_t MIT_LOCKED = 64;

inline constexpr int MENU_ROW_COUNT = 66;

// Rows by number.
inline constexpr int MENU_ROW_SELF_TIMER = 0;
inline constexpr int MENU_ROW_FLASH = 1;
inline constexpr int MENU_ROW_WHITE_BALANCE = 2;
inline constexpr int MENU_ROW_EFFECT = 3;
inline constexpr int MENU_ROW_PHOTO_SIZE = 4;
inline constexpr int MENU_ROW_JPEG_QUALITY = 5;
inline constexpr int MENU_ROW_DATE_STAMP = 6;
inline constexpr int MENU_ROW_STORAGE = 7;
inline constexpr int MENU_ROW_CAPTURE_MODE = 8;
inline constexpr int MENU_ROW_PHOTO_FORMAT = 9;
inline constexpr int MENU_ROW_SHUTTER_SOUND = 10;
inline constexpr int MENU_ROW_GRID = 11;
inline constexpr int MENU_ROW_BACKLIGHT = 12;
inline constexpr int MENU_ROW_ACTION_SCREEN = 13;
inline constexpr int MENU_ROW_FLICKER = 14;
inline constexpr int MENU_ROW_FILENAME_TYPE = 15;
inline constexpr int MENU_ROW_IMAGE_NUMBER = 16;
inline constexpr int MENU_ROW_ADJUST = 17;
inline constexpr int MENU_ROW_ABOUT = 18;
inline constexpr int MENU_ROW_VIDEO_SIZE = 19;
inline constexpr int MENU_ROW_VIDEO_FORMAT = 20;
inline constexpr int MENU_ROW_RECORD_AUDIO = 21;
inline constexpr int MENU_ROW_VIDEO_FILENAME_TYPE = 22;
inline constexpr int MENU_ROW_VIDEO_NUMBER = 23;
inline constexpr int MENU_ROW_RECORD_LIMIT = 24;
inline constexpr int MENU_ROW_MMS_SIZE = 25;
inline constexpr int MENU_ROW_MMS_FORMAT = 26;
inline constexpr int MENU_ROW_CONTACT_SIZE = 27;
inline constexpr int MENU_ROW_CONTACT_FORMAT = 28;
inline constexpr int MENU_ROW_TEMPLATE = 29;
inline constexpr int MENU_ROW_TEMPLATE_SIZE = 30;
inline constexpr int MENU_ROW_THEME_FORMAT = 31;
inline constexpr int MENU_ROW_THEME_OPTION = 32;
inline constexpr int MENU_ROW_SNAP_DIRECTION = 33;
inline constexpr int MENU_ROW_PANORAMA_SHOTS = 34;
inline constexpr int MENU_ROW_AUTO_STITCH = 35;
inline constexpr int MENU_ROW_PANORAMA_SIZE = 36;
inline constexpr int MENU_ROW_PANORAMA_FORMAT = 37;
inline constexpr int MENU_ROW_PAGER = 38;
inline constexpr int MENU_ROW_SPORTS_SIZE = 39;
inline constexpr int MENU_ROW_SPORTS_FORMAT = 40;
inline constexpr int MENU_ROW_BURST_SIZE = 41;
inline constexpr int MENU_ROW_BURST_FORMAT = 42;
inline constexpr int MENU_ROW_SPORTS_INTERVAL = 43;
inline constexpr int MENU_ROW_BURST_INTERVAL = 44;
inline constexpr int MENU_ROW_SPORTS_COUNT = 45;
inline constexpr int MENU_ROW_VIDEO_LIGHT = 46;
inline constexpr int MENU_ROW_HELP = 47;
inline constexpr int MENU_ROW_CAMERA = 48;
inline constexpr int MENU_ROW_PHOTO_SIZE_2 = 49;
inline constexpr int MENU_ROW_VIDEO_SIZE_2 = 50;
inline constexpr int MENU_ROW_MMS_SIZE_2 = 51;
inline constexpr int MENU_ROW_CONTACT_SIZE_2 = 52;
inline constexpr int MENU_ROW_OSD_SHOW_MODE = 53;
inline constexpr int MENU_ROW_METERING = 54;
inline constexpr int MENU_ROW_POSITION_AGE = 55;
inline constexpr int MENU_ROW_GPS_SIZE = 56;
inline constexpr int MENU_ROW_GPS_FORMAT = 57;
inline constexpr int MENU_ROW_GPS_NUMBER = 58;
inline constexpr int MENU_ROW_59 = 59;
inline constexpr int MENU_ROW_60 = 60;
inline constexpr int MENU_ROW_QUICK_SEND_CONTACT = 61;
inline constexpr int MENU_ROW_SHOOT_OPTION = 62;
inline constexpr int MENU_ROW_SHARE_SIZE = 63;
inline constexpr int MENU_ROW_SHARE_SIZE_2 = 64;
inline constexpr int MENU_ROW_SHARE_FORMAT = 65;

// What GetItemValue answers for a row that shows no setting value: a hidden row, a current option
// outside its range or value column, or a row without a value.
inline constexpr int MENU_NO_VALUE = INT_MIN;
// SetItemValue: the value that hides the row; the mask that leaves the row's mask.
inline constexpr int MENU_HIDE_ROW = -1;
inline constexpr DWORD MENU_KEEP_MASK = 0xFFFF;
// SetItemRange: the current option and mask that leave it, or enable every option.
inline constexpr int MENU_KEEP_CURRENT = 0xFFFF;
inline constexpr DWORD MENU_ALL_OPTIONS = 0xFFFF;

// How a row's current option turns into a setting value.
enum class MenuValueKind : uint8_t {
  None,         // shows no value (info, page and pager rows)
  Index,        // the option index plus nIndexBase
  Table,        // anValues[option]
  CaptureType,  // the capture-type bit of the list position; filled with the capture type
  Counter,      // the stored number; option 1 sets it to 1
  Stored,       // a number the shell stores for the row to show
  Adjust,       // the focused level of the picture-adjustment page, 0-4
  SportSpeed,   // the slow, medium or fast interval of the device
};

// The option strings that rows marked as following the current profile get when filled.
enum class MenuProfileRange : uint8_t {
  None,
  PhotoSize,    // 13208-13215
  ContactSize,  // 13236-13243
  VideoSize,    // 13302-13305
  StillFormat,  // 13287-13288
  ShownFormat,  // 13287-13287
  VideoFormat,  // 13310-13313
  CaptureMode,  // 13269-13278
};

inline constexpr int MENU_MAX_VALUES = 10;

// One row as built into the program: the row itself and its value column.
struct MenuRowInfo {
  MenuItemDef def;
  MenuValueKind kind;
  int32_t nIndexBase;  // Index rows: the value of option 0
  int32_t nValueCount;
  std::array<int32_t, MENU_MAX_VALUES> anValues;
  MenuProfileRange range;
};

extern const std::array<MenuRowInfo, MENU_ROW_COUNT> kMenuRowTable;

// Menu positions 0-9 of the capture-mode row by capture type, and back.
inline constexpr std::array<int, 10> kMenuPositionType = {0, 1, 4, 3, 2, 5, 7, 6, 8, 9};
// The list position of a capture type, -1 for none.
int MenuPositionOfType(int nType);

// The four levels of the picture-adjustment page: contrast, saturation, hue, sharpness.
inline constexpr int MENU_ADJUST_BARS = 4;
inline constexpr int MENU_ADJUST_MAX_LEVEL = 4;

// The row state of one menu: a copy of the built-in table that the shell and the menu change at
// run time, with the numbers the counter and about rows show and the adjustment page's levels.
// Owned by the menu; UI thread only.
class CMenuRows {
 public:
  CMenuRows();

  [[nodiscard]] static bool IsRow(int nRow) { return nRow >= 0 && nRow < MENU_ROW_COUNT; }
  // The row as it stands; a number outside the table gives an empty hidden row.
  [[nodiscard]] const MenuItemDef& Item(int nRow) const;
  // Options in the row's range (last - first + 1, or the names given for the storage row).
  [[nodiscard]] int OptionCount(int nRow) const;

  // The setting value of the row's current option, MENU_NO_VALUE when it has none.
  [[nodiscard]] int GetItemValue(int nRow) const;
  // Puts a setting value into the row: the mask first (unless MENU_KEEP_MASK), the range of a row
  // that follows the profile, then the option that has the value (an enabled one when two have
  // it). MENU_HIDE_ROW hides the row. FALSE, the option unchanged, when no option has the value.
  BOOL SetItemValue(int nRow, int nValue, DWORD dwMask);
  // FALSE for a row outside the table or last < first.
  BOOL SetItemRange(int nRow, int nFirst, int nLast, int nCurrent, DWORD dwMask);
  // The row side of a confirmed option: the option becomes current (a counter row's second option
  // sets its number to 1 instead). FALSE for an option outside the range or not enabled.
  BOOL ConfirmOption(int nRow, int nOption);
  // The row type in normal use, or while serving another program (bIpc).
  void SetItemType(int nRow, int32_t nType, bool bIpc = false);

  // The number of names the storage row lists.
  void SetNameCount(int nRow, int nCount);

  // Slow, medium and fast intervals of the sports and burst rows, ms.
  void SetSportSpeeds(int nSlow, int nMedium, int nFast);

  // The picture-adjustment page: the focused bar (0-3) and the levels (0-4) shown per bar.
  [[nodiscard]] int AdjustFocus() const { return m_nAdjustFocus; }
  void SetAdjustFocus(int nBar);
  [[nodiscard]] int AdjustLevel(int nBar) const;
  BOOL SetAdjustLevel(int nBar, int nLevel);

 private:
  int OptionForValue(int nRow, int nValue) const;
  int OptionValue(int nRow, int nOption) const;

  std::array<MenuItemDef, MENU_ROW_COUNT> m_aItems{};
  std::array<int, MENU_ROW_COUNT> m_anStored{};     // counter and about rows
  std::array<int, MENU_ROW_COUNT> m_anNameCount{};  // storage and template rows
  std::array<int, 3> m_anSportSpeed{900, 600, 400};
  int m_nAdjustFocus = 0;
  std::array<int, MENU_ADJUST_BARS> m_anAdjustLevel{2, 2, 2, 2};
};
