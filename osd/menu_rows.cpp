// The settings menu's row table and the row state the shell fills and reads back.
#include "osd/menu_rows.h"

#include <initializer_list>

namespace {

constexpr int32_t L = MIT_LIST;
constexpr int32_t K = MIT_LOCKED;
constexpr int32_t P = MIT_PAGE;
constexpr int32_t I = MIT_INFO;
constexpr int32_t G = MIT_PAGER;

using Kind = MenuValueKind;
using Range = MenuProfileRange;

constexpr std::initializer_list<int32_t> kOnOff = {1, 0};
constexpr std::initializer_list<int32_t> kPhotoSizes = {4, 16, 64, 32, 128, 128, 512, 1024};
constexpr std::initializer_list<int32_t> kVideoSizes = {2, 8, 16, 32};
constexpr std::initializer_list<int32_t> kStillFormats = {2, 1};
constexpr std::initializer_list<int32_t> kVideoFormats = {32, 4096, 16, 8};

constexpr MenuRowInfo Row(int32_t nId, int32_t nType, int32_t nIpcType, int32_t nLabel, int32_t nFirst,
                          int32_t nLast, int32_t dwMask, Kind kind,
                          std::initializer_list<int32_t> values = {}, Range range = Range::None,
                          int32_t nIndexBase = 0) {
  MenuRowInfo row{.def = {.nId = nId,
                          .nType = nType,
                          .nIpcType = nIpcType,
                          .nLabel = nLabel,
                          .nFirstOption = nFirst,
                          .nLastOption = nLast,
                          .dwMask = dwMask,
                          .nCurrent = 0},
                  .kind = kind,
                  .nIndexBase = nIndexBase,
                  .nValueCount = static_cast<int32_t>(values.size()),
                  .anValues = {},
                  .range = range};
  size_t i = 0;
  for (const int32_t v : values) row.anValues[i++] = v;
  return row;
}

constexpr MenuRowInfo Index(int32_t nId, int32_t nType, int32_t nIpcType, int32_t nLabel, int32_t nFirst,
                            int32_t nLast, int32_t dwMask, int32_t nBase = 0) {
  return Row(nId, nType, nIpcType, nLabel, nFirst, nLast, dwMask, Kind::Index, {}, Range::None, nBase);
}

constexpr MenuRowInfo Table(int32_t nId, int32_t nType, int32_t nIpcType, int32_t nLabel, int32_t nFirst,
                            int32_t nLast, int32_t dwMask, std::initializer_list<int32_t> values,
                            Range range = Range::None) {
  return Row(nId, nType, nIpcType, nLabel, nFirst, nLast, dwMask, Kind::Table, values, range);
}

}  // namespace

// The storage row (7) lists the storage names instead of option strings; the template row (29)
// gets a range of one option per template.
constexpr std::array<MenuRowInfo, MENU_ROW_COUNT> kMenuRowTable = {{
    Index(15502, L, L, 13031, 13200, 13202, 0x7),                                  // 0 self-timer
    Table(15503, L, L, 13032, 13204, 13205, 0x3, kOnOff),                          // 1 flash
    Table(15504, L, L, 13033, 13010, 13014, 0x1F, {1, 2, 16, 4, 8}),               // 2 white balance
    Table(15506, L, L, 13034, 13015, 13019, 0x1F, {1, 2, 4, 8, 16}),               // 3 colour effect
    Table(15507, L, K, 13035, 13208, 13214, 0x1F, kPhotoSizes, Range::PhotoSize),  // 4 photo size
    Table(15508, L, L, 13036, 13263, 13266, 0xF, {65, 75, 85, 90}),                // 5 JPEG quality
    Table(15509, L, L, 13037, 13204, 13205, 0x3, kOnOff),                          // 6 date stamp
    Index(15510, L, K, 13038, 0, 0, 0x1),                                          // 7 storage
    Row(15511, L, K, 13040, 13269, 13278, 0x3FF, Kind::CaptureType, {}, Range::CaptureMode),  // 8 mode
    Table(15512, L, K, 13041, 13287, 13288, 0x3, kStillFormats, Range::StillFormat),  // 9 photo format
    Table(15513, L, L, 13042, 13204, 13205, 0x3, kOnOff),                             // 10 shutter sound
    Table(15514, L, L, 13043, 13204, 13205, 0x3, kOnOff),                             // 11 grid
    Table(15515, L, L, 13044, 13204, 13205, 0x3, kOnOff),                             // 12 backlight
    Index(15516, L, K, 13045, 13289, 13292, 0xF),                                     // 13 action screen
    Table(15517, L, L, 13046, 13293, 13295, 0x7, {1, 2, 4}),                          // 14 flicker
    Index(15518, L, K, 13047, 13296, 13298, 0x7),                                     // 15 file names
    Row(15519, L, K, 13048, 13299, 13300, 0x3, Kind::Counter),                        // 16 image number
    Row(15520, P, P, 13049, 13026, 13029, 0xF, Kind::Adjust),                         // 17 adjustment
    Row(15521, P, P, 13050, 0, 0, 0x0, Kind::Stored),                                 // 18 about
    Table(15522, L, K, 13035, 13302, 13305, 0xF, kVideoSizes, Range::VideoSize),      // 19 video size
    Table(15523, L, K, 13041, 13310, 13313, 0x1, kVideoFormats, Range::VideoFormat),  // 20 video format
    Table(15524, L, K, 13301, 13204, 13205, 0x3, kOnOff),                             // 21 record audio
    Index(15525, L, K, 13047, 13296, 13298, 0x3),                                     // 22 in no layout
    Row(15526, L, K, 13048, 13299, 13300, 0x3, Kind::Counter),                        // 23 video number
    Index(15527, L, K, 13051, 13320, 13327, 0xFF),                                    // 24 record limit
    Table(15528, L, K, 13035, 13302, 13303, 0x3, kVideoSizes, Range::VideoSize),      // 25 MMS size
    Table(15529, L, K, 13041, 13310, 13313, 0x3, kVideoFormats, Range::VideoFormat),  // 26 MMS format
    Table(15530, L, K, 13035, 13236, 13238, 0x7, kPhotoSizes, Range::ContactSize),    // 27 contact size
    Table(15531, L, K, 13041, 13287, 13287, 0x1, kStillFormats, Range::ShownFormat),  // 28 contact format
    Index(15532, L, K, 13052, 0, 0, 0x1),                                             // 29 template
    Row(15533, I, K, 13035, 0, 0, 0x0, Kind::None),                                   // 30 template size
    Table(15534, L, K, 13041, 13287, 13288, 0x3, kStillFormats, Range::StillFormat),  // 31 theme format
    Index(15541, L, K, 13057, 13344, 13345, 0x3),                                     // 32 theme option
    Index(15535, L, K, 13053, 13336, 13339, 0xF),                                     // 33 snap direction
    Index(15536, L, K, 13054, 13340, 13343, 0xF, 3),                                  // 34 panorama shots
    Table(15537, L, K, 13055, 13204, 13205, 0x3, kOnOff),                             // 35 auto stitch
    Table(15538, L, K, 13035, 13208, 13210, 0x7, kPhotoSizes, Range::PhotoSize),      // 36 panorama size
    Table(15539, L, K, 13041, 13287, 13287, 0x1, kStillFormats, Range::ShownFormat),  // 37 panorama format
    Row(15540, G, G, 13056, 0, 0, 0x0, Kind::None),                                   // 38 page row
    Table(15542, L, K, 13035, 13209, 13210, 0x3, kPhotoSizes, Range::PhotoSize),      // 39 sports size
    Table(15543, L, K, 13041, 13287, 13287, 0x1, kStillFormats, Range::ShownFormat),  // 40 sports format
    Table(15544, L, K, 13035, 13209, 13212, 0x7, kPhotoSizes, Range::PhotoSize),      // 41 burst size
    Table(15545, L, K, 13041, 13287, 13287, 0x1, kStillFormats, Range::ShownFormat),  // 42 burst format
    Row(15546, L, K, 13058, 13346, 13348, 0x7, Kind::SportSpeed),                     // 43 sports interval
    Row(15547, L, K, 13058, 13346, 13348, 0x7, Kind::SportSpeed),                     // 44 burst interval
    Table(15548, L, K, 13059, 13349, 13352, 0x3, {3, 5, 7, 10}),                      // 45 sports count
    Table(15549, L, K, 13032, 13204, 13205, 0x3, kOnOff),                             // 46 video light
    Row(15550, I, K, 13060, 0, 0, 0x0, Kind::None),                                   // 47 help
    Index(15551, L, K, 13061, 13357, 13359, 0x7, 1),                                  // 48 camera
    Table(15552, L, K, 13035, 13302, 13305, 0xA, kPhotoSizes, Range::PhotoSize),      // 49 photo size 2
    Table(15553, L, K, 13035, 13302, 13305, 0xB, kVideoSizes, Range::VideoSize),      // 50 video size 2
    Table(15554, L, K, 13035, 13302, 13305, 0xA, kVideoSizes, Range::VideoSize),      // 51 MMS size 2
    Table(15555, L, K, 13035, 13302, 13305, 0xA, kPhotoSizes, Range::ContactSize),    // 52 contact size 2
    Index(15557, L, L, 13062, 13204, 13205, 0x3),                                     // 53 OSD show mode
    Table(15556, L, L, 13063, 13362, 13363, 0x3, {0, 1, 2}),                          // 54 metering
    Table(15561, L, L, 13064, 13365, 13368, 0xF, {0, 300000, 600000, 1800000}),       // 55 position age
    Table(15558, L, K, 13035, 13208, 13214, 0x37, kPhotoSizes, Range::PhotoSize),     // 56 GPS size
    Table(15559, L, K, 13041, 13287, 13288, 0x3, kStillFormats, Range::StillFormat),  // 57 GPS format
    Row(15560, L, K, 13048, 13299, 13300, 0x3, Kind::Counter),                        // 58 GPS number
    Table(15562, L, L, 13384, 13385, 13386, 0x3, kOnOff),                             // 59 in no layout
    Index(15564, L, K, 13390, 13391, 13393, 0x7),                                     // 60 in no layout
    Table(15565, L, K, 13394, 13204, 13205, 0x3, kOnOff),                             // 61 quick send
    Index(15563, L, K, 13389, 13387, 13388, 0x3),                                     // 62 shoot option
    Table(15566, L, K, 13035, 13302, 13305, 0xF, kVideoSizes, Range::VideoSize),      // 63 share size
    Table(15567, L, K, 13035, 13302, 13305, 0xB, kVideoSizes, Range::VideoSize),      // 64 share size 2
    Table(15568, L, K, 13041, 13310, 13313, 0x1, kVideoFormats, Range::VideoFormat),  // 65 share format
}};

namespace {

constexpr bool RowIdsUnique() {
  for (size_t i = 0; i < kMenuRowTable.size(); ++i) {
    const int32_t nId = kMenuRowTable[i].def.nId;
    if (nId < 15502 || nId > 15568) return false;
    for (size_t j = i + 1; j < kMenuRowTable.size(); ++j)
      if (kMenuRowTable[j].def.nId == nId) return false;
  }
  return true;
}
static_assert(RowIdsUnique());

constexpr bool RangesHold() {
  for (const MenuRowInfo& row : kMenuRowTable) {
    if (row.def.nLastOption < row.def.nFirstOption) return false;
    if (row.kind == MenuValueKind::Table && row.nValueCount == 0) return false;
  }
  return true;
}
static_assert(RangesHold());

struct RangeStrings {
  int32_t nFirst;
  int32_t nLast;
};

constexpr RangeStrings ProfileRangeStrings(MenuProfileRange range) {
  switch (range) {
    case MenuProfileRange::PhotoSize:
      return {13208, 13215};
    case MenuProfileRange::ContactSize:
      return {13236, 13243};
    case MenuProfileRange::VideoSize:
      return {13302, 13305};
    case MenuProfileRange::StillFormat:
      return {13287, 13288};
    case MenuProfileRange::ShownFormat:
      return {13287, 13287};
    case MenuProfileRange::VideoFormat:
      return {13310, 13313};
    case MenuProfileRange::CaptureMode:
      return {13269, 13278};
    case MenuProfileRange::None:
      break;
  }
  return {0, 0};
}

bool ListsNames(int nRow) {
  return nRow == MENU_ROW_STORAGE;
}

const MenuItemDef kNoRow = {.nId = 0,
                            .nType = 0,
                            .nIpcType = 0,
                            .nLabel = 0,
                            .nFirstOption = 0,
                            .nLastOption = 0,
                            .dwMask = 0,
                            .nCurrent = -1};

}  // namespace

int MenuPositionOfType(int nType) {
  for (size_t i = 0; i < kMenuPositionType.size(); ++i)
    if (kMenuPositionType[i] == nType) return static_cast<int>(i);
  return -1;
}

CMenuRows::CMenuRows() {
  for (size_t i = 0; i < kMenuRowTable.size(); ++i) m_aItems[i] = kMenuRowTable[i].def;
  m_anNameCount[MENU_ROW_STORAGE] = 1;  // main memory is always there
}

const MenuItemDef& CMenuRows::Item(int nRow) const {
  return IsRow(nRow) ? m_aItems[static_cast<size_t>(nRow)] : kNoRow;
}

int CMenuRows::OptionCount(int nRow) const {
  if (!IsRow(nRow)) return 0;
  if (ListsNames(nRow)) return m_anNameCount[static_cast<size_t>(nRow)];
  const MenuItemDef& item = m_aItems[static_cast<size_t>(nRow)];
  return item.nLastOption - item.nFirstOption + 1;
}

int CMenuRows::OptionValue(int nRow, int nOption) const {
  const MenuRowInfo& info = kMenuRowTable[static_cast<size_t>(nRow)];
  if (nOption < 0 || nOption >= OptionCount(nRow)) return MENU_NO_VALUE;
  switch (info.kind) {
    case MenuValueKind::Index:
      return nOption + info.nIndexBase;
    case MenuValueKind::Table:
      return nOption < info.nValueCount ? info.anValues[static_cast<size_t>(nOption)] : MENU_NO_VALUE;
    case MenuValueKind::CaptureType:
      return nOption < static_cast<int>(kMenuPositionType.size()) ? (1 << nOption) : MENU_NO_VALUE;
    case MenuValueKind::SportSpeed:
      return nOption < static_cast<int>(m_anSportSpeed.size()) ? m_anSportSpeed[static_cast<size_t>(nOption)]
                                                               : MENU_NO_VALUE;
    case MenuValueKind::Counter:
    case MenuValueKind::Stored:
    case MenuValueKind::Adjust:
    case MenuValueKind::None:
      break;
  }
  return MENU_NO_VALUE;
}

int CMenuRows::GetItemValue(int nRow) const {
  if (!IsRow(nRow)) return MENU_NO_VALUE;
  const MenuRowInfo& info = kMenuRowTable[static_cast<size_t>(nRow)];
  switch (info.kind) {
    case MenuValueKind::Counter:
    case MenuValueKind::Stored:
      return m_aItems[static_cast<size_t>(nRow)].nCurrent < 0 ? MENU_NO_VALUE
                                                              : m_anStored[static_cast<size_t>(nRow)];
    case MenuValueKind::Adjust:
      return m_anAdjustLevel[static_cast<size_t>(m_nAdjustFocus)];
    default:
      break;
  }
  const int nCurrent = m_aItems[static_cast<size_t>(nRow)].nCurrent;
  return nCurrent < 0 ? MENU_NO_VALUE : OptionValue(nRow, nCurrent);
}

int CMenuRows::OptionForValue(int nRow, int nValue) const {
  const MenuRowInfo& info = kMenuRowTable[static_cast<size_t>(nRow)];
  if (info.kind == MenuValueKind::CaptureType) {
    // Filled with the capture type; the row lists the types by menu position.
    const int nPosition = MenuPositionOfType(nValue);
    return nPosition < OptionCount(nRow) ? nPosition : -1;
  }
  const DWORD dwMask = static_cast<DWORD>(m_aItems[static_cast<size_t>(nRow)].dwMask);
  int nFound = -1;
  for (int nOption = 0; nOption < OptionCount(nRow); ++nOption) {
    if (OptionValue(nRow, nOption) != nValue) continue;
    // Two options may carry one value (the two names of size 128): the enabled one wins.
    if (nOption < 32 && (dwMask & (1u << nOption))) return nOption;
    if (nFound < 0) nFound = nOption;
  }
  return nFound;
}

BOOL CMenuRows::SetItemValue(int nRow, int nValue, DWORD dwMask) {
  if (!IsRow(nRow)) return FALSE;
  MenuItemDef& item = m_aItems[static_cast<size_t>(nRow)];
  const MenuRowInfo& info = kMenuRowTable[static_cast<size_t>(nRow)];
  if (dwMask != MENU_KEEP_MASK) item.dwMask = static_cast<int32_t>(dwMask);
  if (info.range != MenuProfileRange::None) {
    const RangeStrings strings = ProfileRangeStrings(info.range);
    item.nFirstOption = strings.nFirst;
    item.nLastOption = strings.nLast;
  }
  if (nValue == MENU_HIDE_ROW) {
    item.nCurrent = -1;
    return TRUE;
  }
  switch (info.kind) {
    case MenuValueKind::Counter:
      // A file number below 1 is never stored.
      if (nValue < 1) return FALSE;
      m_anStored[static_cast<size_t>(nRow)] = nValue;
      item.nCurrent = 0;
      return TRUE;
    case MenuValueKind::Stored:
      m_anStored[static_cast<size_t>(nRow)] = nValue;
      item.nCurrent = 0;
      return TRUE;
    case MenuValueKind::Adjust:
      return SetAdjustLevel(m_nAdjustFocus, nValue);
    case MenuValueKind::None:
      return FALSE;
    default:
      break;
  }
  const int nOption = OptionForValue(nRow, nValue);
  if (nOption < 0) return FALSE;
  item.nCurrent = nOption;
  return TRUE;
}

BOOL CMenuRows::SetItemRange(int nRow, int nFirst, int nLast, int nCurrent, DWORD dwMask) {
  if (!IsRow(nRow) || nLast < nFirst) return FALSE;
  MenuItemDef& item = m_aItems[static_cast<size_t>(nRow)];
  item.nFirstOption = nFirst;
  item.nLastOption = nLast;
  if (nCurrent != MENU_KEEP_CURRENT) item.nCurrent = nCurrent;
  if (dwMask == MENU_ALL_OPTIONS) {
    const int nCount = nLast - nFirst + 1;
    item.dwMask = nCount >= 31 ? 0x7FFFFFFF : static_cast<int32_t>((1u << nCount) - 1u);
  } else {
    item.dwMask = static_cast<int32_t>(dwMask);
  }
  return TRUE;
}

BOOL CMenuRows::ConfirmOption(int nRow, int nOption) {
  if (!IsRow(nRow) || nOption < 0 || nOption >= OptionCount(nRow) || nOption >= 32) return FALSE;
  MenuItemDef& item = m_aItems[static_cast<size_t>(nRow)];
  if (!(static_cast<DWORD>(item.dwMask) & (1u << nOption))) return FALSE;
  if (kMenuRowTable[static_cast<size_t>(nRow)].kind == MenuValueKind::Counter) {
    // Option 0 shows the stored number and keeps it; option 1 starts the count again.
    if (nOption == 1) m_anStored[static_cast<size_t>(nRow)] = 1;
    item.nCurrent = 0;
    return TRUE;
  }
  item.nCurrent = nOption;
  return TRUE;
}

void CMenuRows::SetItemType(int nRow, int32_t nType, bool bIpc) {
  if (!IsRow(nRow)) return;
  MenuItemDef& item = m_aItems[static_cast<size_t>(nRow)];
  (bIpc ? item.nIpcType : item.nType) = nType;
}

void CMenuRows::SetNameCount(int nRow, int nCount) {
  if (!ListsNames(nRow) || nCount < 0) return;
  m_anNameCount[static_cast<size_t>(nRow)] = nCount;
  MenuItemDef& item = m_aItems[static_cast<size_t>(nRow)];
  item.nFirstOption = 0;
  item.nLastOption = nCount > 0 ? nCount - 1 : 0;
  item.dwMask = nCount >= 31 ? 0x7FFFFFFF : static_cast<int32_t>((1u << nCount) - 1u);
}

void CMenuRows::SetSportSpeeds(int nSlow, int nMedium, int nFast) {
  m_anSportSpeed = {nSlow, nMedium, nFast};
}

void CMenuRows::SetAdjustFocus(int nBar) {
  if (nBar >= 0 && nBar < MENU_ADJUST_BARS) m_nAdjustFocus = nBar;
}

int CMenuRows::AdjustLevel(int nBar) const {
  return (nBar >= 0 && nBar < MENU_ADJUST_BARS) ? m_anAdjustLevel[static_cast<size_t>(nBar)] : MENU_NO_VALUE;
}

BOOL CMenuRows::SetAdjustLevel(int nBar, int nLevel) {
  if (nBar < 0 || nBar >= MENU_ADJUST_BARS || nLevel < 0 || nLevel > MENU_ADJUST_MAX_LEVEL) return FALSE;
  m_anAdjustLevel[static_cast<size_t>(nBar)] = nLevel;
  return TRUE;
}
