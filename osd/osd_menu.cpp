// COsdMenu: opening and closing, tabs and pages, keys and commands, the row values shown.
#include "osd/osd_menu.h"

#include <algorithm>
#include <climits>

#include "base/registry_path.h"
#include "osd/osd_display.h"
#include "osd/osd_menu_items.h"
#include "osd/osd_panel.h"
#include "osd/osd_text_item.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/resource.h"
#include "platform/winuser.h"

namespace {

// Runs the on-screen settings menu: it turns keys and item commands into moves of the focus, the
// tab, the page or an open option list, and writes the result into the items of the menu panel.
// Attach reads the settings once. Open picks the layout for the current capture mode and draws the
// first page; OnKey and OnCommand then work on the shared state (tab, page, place, focus flags)
// until Close hides the items. What the menu does not settle itself goes back to the caller as a
// MENU_KEY or MENU_ANSWER code.
constexpr LPCWSTR kDcimPath = u"SOFTWARE\\Tarsk\\Camera\\General\\EnableDCIM";
constexpr LPCWSTR kCardFolderPath = u"System\\StorageManager\\Profiles\\SDMemory\\Folder";
constexpr LPCWSTR kDefaultCardFolder = u"Storage Card";
constexpr LPCWSTR kSmoothEdgePath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\SmoothEdge";
constexpr LPCWSTR kSensorTypePath = u"Drivers\\BuiltIn\\Camera\\SensorType";
// Bit tested in the SensorType value by Attach. When it is clear, or the value cannot be read,
// SelectLayout takes the camera row out of the tabs.
constexpr DWORD kSensorSecondCamera = 0x1000;
constexpr LPCWSTR kFesPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES";
constexpr LPCWSTR kFesMarkerFile = u"\\Windows\\FES.ini";

// A registry value and the milliseconds used in its place when it is missing or does not fit an
// int.
struct SportSpeedValue {
  LPCWSTR pszPath;
  int nDefaultMs;
};
constexpr std::array<SportSpeedValue, 3> kSportSpeeds = {{
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedSlow", .nDefaultMs = 900},
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedMedium", .nDefaultMs = 600},
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedFast", .nDefaultMs = 400},
}};

// A registry value name under the OSDMenu key and the colour used when it is absent. A COLORREF
// holds red in its lowest byte, so 0xAE4F05 is red 0x05, green 0x4F, blue 0xAE: a blue, not a
// brown.
struct ColorValue {
  LPCWSTR pszName;
  COLORREF crDefault;
};
// In MenuColor order.
constexpr std::array<ColorValue, MC_COUNT> kColors = {{
    {u"MenuTxtTile", 0xFFFFFF},
    {u"MenuFrame", 0xAE4F05},
    {u"MenuTxtFocusFrame", 0xAE4F05},
    {u"MenuTxtFocusBK", 0xAE4F05},
    {u"MenuTxtUnfocusFrame", 0x0FFFFFFF},
    {u"MenuTxtUnfocusBK", 0x0FFFFFFF},
    {u"MenuTxtFocus", 0xE4BB9B},
    {u"MenuTxtUnfocus", 0xFFFFFF},
    {u"OptionFrame", 0xAE4F05},
    {u"OptionTxtFocusFrame", 0xAE4F05},
    {u"OptionTxtFocusBK", 0xAE4F05},
    {u"OptionTxtUnfocusFrame", 0x0FFFFFFF},
    {u"OptionTxtUnfocusBK", 0xE4BB9B},
    {u"OptionTxtFocus", 0xFFFFFF},
    {u"OptionTxtUnfocus", 0xAE4F05},
    {u"MenuGropFocus", 0xE4BB9B},
    {u"MenuGropUnfocus", 0xAE4F05},
    {u"SoftKeyTxtColor", 0xFFFFFF},
}};

// User-interface languages read right to left: Hebrew and the Arabic ones.
bool IsRightToLeftLanguage(LANGID wLang) {
  if (wLang == 1037) return true;
  // A LANGID keeps the primary language in its low ten bits and the sublanguage above them, so a
  // step of 1024 keeps the language and changes the country: 1025 is 0x0401, 2049 is 0x0801, up to
  // 16385, which is 0x4001.
  for (LANGID w = 1025; w <= 16385; w += 1024)
    if (wLang == w) return true;
  return false;
}

constexpr UINT kBeepRefused = 0xFFFFFFFF;
constexpr UINT kBeepDisabled = MB_OKCANCEL;
constexpr int kVideoShareType = 9;

CWString LoadText(UINT nId) {
  CWString str;
  str.LoadString(nId);
  return str;
}

bool IsCounterRow(int nRow) {
  return kMenuRowTable[static_cast<size_t>(nRow)].kind == MenuValueKind::Counter;
}

// The options of these two rows are names handed over at run time, not string resources.
// ShownOption therefore skips the option mask for them and OptionText looks in the name vectors.
bool ListsNames(int nRow) {
  return nRow == MENU_ROW_STORAGE || nRow == MENU_ROW_TEMPLATE;
}

}  // namespace

COsdMenu::COsdMenu(COsdDisplay& osd) : m_osd(osd) {
  // Keeps the type each row has in the table, because ApplyFilenameRule overwrites the live type
  // of the file-name row with MIT_LOCKED and needs the original to undo that.
  for (size_t i = 0; i < kMenuRowTable.size(); ++i) m_anBaseType[i] = kMenuRowTable[i].def.nType;
  for (size_t i = 0; i < kColors.size(); ++i) m_acrColor[i] = kColors[i].crDefault;
  m_aInfoText[MENU_ROW_HELP] = u" ";
  LayoutForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, OSD_GRIP_NORMAL, 1);
}

void COsdMenu::Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nScrollTimer,
                      int nScrollPeriodMs) {
  m_hWnd = hWnd;
  // The arguments are forced into usable ranges: speed 0 to 3, where 0 turns scrolling off, and a
  // period of at least 1 ms. A negative timer id becomes 0, which Close takes to mean that there
  // is no timer to kill.
  m_nScrollSpeed = std::clamp(nTextAnimationSpeed, 0, 3);
  m_nScrollDirection = bLeftToRight ? 1 : 0;
  m_nScrollTimer = static_cast<UINT_PTR>(std::max(nScrollTimer, 0));
  m_nScrollPeriod = static_cast<UINT>(std::max(nScrollPeriodMs, 1));
  m_bRightToLeft = IsRightToLeftLanguage(GetUserDefaultUILanguage());

  for (size_t i = 0; i < kColors.size(); ++i) {
    CWString strPath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\";
    strPath += kColors[i].pszName;
    DWORD dwColor = 0;
    m_acrColor[i] = RegReadDword(strPath, &dwColor, HKEY_LOCAL_MACHINE) ? dwColor : kColors[i].crDefault;
  }
  DWORD dwValue = 0;
  m_bDcim = RegReadDword(kDcimPath, &dwValue, HKEY_LOCAL_MACHINE) && dwValue != 0;
  RegReadString(kCardFolderPath, m_strCardFolder, MAX_PATH, kDefaultCardFolder, HKEY_LOCAL_MACHINE);
  dwValue = 1;
  // The switches differ in what a missing value means: smooth edges stay on unless the registry
  // holds 0, while the DCIM switch above stays off unless it holds something other than 0.
  m_bSmoothEdge = !RegReadDword(kSmoothEdgePath, &dwValue, HKEY_LOCAL_MACHINE) || dwValue != 0;
  dwValue = 0;
  m_bSecondCamera = RegReadDword(kSensorTypePath, &dwValue, HKEY_LOCAL_MACHINE) && (dwValue & kSensorSecondCamera);
  dwValue = 0;
  // Either source is enough: a non-zero registry value or the mere presence of the marker file.
  // The flag makes SelectLayout drop the shutter-sound row.
  m_bSoundScheme = (RegReadDword(kFesPath, &dwValue, HKEY_LOCAL_MACHINE) && dwValue != 0) ||
                   GetFileAttributesW(kFesMarkerFile) != INVALID_FILE_ATTRIBUTES;
  int anSpeed[3] = {};
  for (size_t i = 0; i < kSportSpeeds.size(); ++i) {
    DWORD dwMs = 0;
    // A value above INT_MAX would turn negative in the cast below, so it counts as unreadable and
    // the default is taken. A stored 0 is accepted as it is.
    const bool bRead = RegReadDword(kSportSpeeds[i].pszPath, &dwMs, HKEY_LOCAL_MACHINE) && dwMs <= INT_MAX;
    anSpeed[i] = bRead ? static_cast<int>(dwMs) : kSportSpeeds[i].nDefaultMs;
  }
  m_rows.SetSportSpeeds(anSpeed[0], anSpeed[1], anSpeed[2]);
}

// ---- Small helpers ----

COsdPanel* COsdMenu::Panel() const {
  // Null until the panel has been created. Send and SetText go through here, so before that they
  // do nothing and Send answers 0.
  COsdPanel& panel = m_osd.m_MenuPanel;
  return panel.IsCreated() ? &panel : nullptr;
}

LRESULT COsdMenu::Send(LONG nId, UINT uMsg, WPARAM a, LPARAM b) const {
  COsdPanel* pPanel = Panel();
  return pPanel ? pPanel->SendItemMessage(nId, uMsg, a, b) : 0;
}

void COsdMenu::Show(LONG nId, bool bShow) const {
  Send(nId, OSDM_SHOW, bShow ? 1 : 0);
}

void COsdMenu::SetText(LONG nId, const CWString& str) const {
  if (COsdPanel* pPanel = Panel()) pPanel->SetItemText(nId, str);
}

void COsdMenu::Beep(UINT uType) const {
  MessageBeep(uType);
}

// Posted, not sent: the command arrives as a later WM_COMMAND, after the current handler has
// returned and its update guard has ended. Without a window it is dropped.
void COsdMenu::PostCommand(UINT nId) const {
  if (m_hWnd) PostMessageW(m_hWnd, WM_COMMAND, nId, 0);
}

void COsdMenu::PostEnter() const {
  if (m_hWnd) PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
}

// A row has one type for the IPC variant and one for the others, so code that asks how a row
// behaves must come through here and not read nType directly.
int COsdMenu::RowType(int nRow) const {
  const MenuItemDef& item = m_rows.Item(nRow);
  return (m_dwVariant & MENU_VARIANT_IPC) ? item.nIpcType : item.nType;
}

// Gives the option to display, which can differ from the stored one when the option mask does not
// allow that. The stored value is left alone, so it shows again once its bit is set.
int COsdMenu::ShownOption(int nRow) const {
  const MenuItemDef& item = m_rows.Item(nRow);
  const int nCurrent = item.nCurrent;
  if (nCurrent < 0 || ListsNames(nRow)) return nCurrent;
  const MenuValueKind kind = kMenuRowTable[static_cast<size_t>(nRow)].kind;
  if (kind == MenuValueKind::Counter || kind == MenuValueKind::Stored || kind == MenuValueKind::None ||
      kind == MenuValueKind::Adjust)
    return nCurrent;
  const DWORD dwMask = static_cast<DWORD>(item.dwMask);
  const int nCount = m_rows.OptionCount(nRow);
  // The mask has 32 bits; the test for n below 32 comes before the shift because shifting by 32 or
  // more is undefined.
  auto enabled = [&](int n) { return n >= 0 && n < nCount && n < 32 && (dwMask & (1u << n)); };
  if (enabled(nCurrent)) return nCurrent;
  // Searches outward from the stored option, the lower neighbour first. With option 3 stored and
  // only bits 1 and 4 set, distance 1 tries 2 and then 4, and gives 4; with bits 2 and 4 set it
  // gives 2. The bound is wide enough to reach both ends of the range, and with no bit set the
  // stored option comes back.
  for (int d = 1; d < nCount + nCurrent + 1; ++d) {
    if (enabled(nCurrent - d)) return nCurrent - d;
    if (enabled(nCurrent + d)) return nCurrent + d;
  }
  return nCurrent;
}

CWString COsdMenu::OptionText(int nRow, int nOption) const {
  if (nOption < 0) return CWString();
  const size_t n = static_cast<size_t>(nOption);
  if (nRow == MENU_ROW_STORAGE) return n < m_aStorageNames.size() ? m_aStorageNames[n] : CWString();
  if (nRow == MENU_ROW_TEMPLATE) return n < m_aTemplateNames.size() ? m_aTemplateNames[n] : CWString();
  if (nRow == MENU_ROW_CAPTURE_MODE && n < m_aModeNames.size() && !m_aModeNames[n].IsEmpty())
    return m_aModeNames[n];
  // The option strings of a row have consecutive resource ids, so option 2 of a row is the string
  // nFirstOption + 2. A capture mode without a name of its own also ends up here.
  return LoadText(static_cast<UINT>(m_rows.Item(nRow).nFirstOption + nOption));
}

// Builds the text of the value column from the row's type and kind. Rows without a value to show
// get blanks, not an empty string. The padding goes on both sides for right-to-left languages and
// only at the end otherwise.
CWString COsdMenu::ValueText(int nRow) const {
  CWString strValue;
  switch (RowType(nRow)) {
    case MIT_PAGE:
      strValue = u"    ";
      break;
    case MIT_INFO:
      strValue = m_aInfoText[static_cast<size_t>(nRow)];
      break;
    default:
      if (IsCounterRow(nRow)) {
        strValue.Format(u"%d", m_rows.GetItemValue(nRow));
      } else if (kMenuRowTable[static_cast<size_t>(nRow)].kind == MenuValueKind::None ||
                 nRow == MENU_ROW_ABOUT) {
        strValue = u"    ";
      } else {
        strValue = OptionText(nRow, ShownOption(nRow));
      }
      break;
  }
  CWString str;
  str.Format(RightToLeft() ? u"    %s    " : u"%s    ", static_cast<LPCWSTR>(strValue));
  return str;
}

int COsdMenu::CurrentModePosition() const {
  return m_rows.Item(MENU_ROW_CAPTURE_MODE).nCurrent;
}

int COsdMenu::RowAtPlace(int nPlace) const {
  if (nPlace < 0 || nPlace >= MENU_PAGE_PLACES) return MENU_NO_ROW;
  const MenuTab& tab = Tab(m_nTab);
  const int nRow = tab.anRows[static_cast<size_t>(CurrentPage() * MENU_PAGE_PLACES + nPlace)];
  // A row with a negative current option counts as an empty place: ShowPage hides it and the focus
  // passes over it. The rows after it do not move up.
  if (nRow == MENU_NO_ROW || m_rows.Item(nRow).nCurrent < 0) return MENU_NO_ROW;
  return nRow;
}

// Counts the entries of the tab, page rows included. TabPageCount relies on that: 8 settings at 5
// a page need 2 page rows, which makes 10 entries, and (10 + 5) / 6 gives 2 pages. A disabled tab
// has 0 rows but still one page, so page 0 stays a valid index.
int COsdMenu::TabRowCount(int nTab) const {
  if (nTab < 0 || nTab >= MENU_TABS) return 0;
  const MenuTab& tab = Tab(nTab);
  if (!tab.dwEnabled) return 0;
  return static_cast<int>(std::count_if(tab.anRows.begin(), tab.anRows.end(),
                                        [](int nRow) { return nRow != MENU_NO_ROW; }));
}

int COsdMenu::TabPageCount(int nTab) const {
  return std::max(1, (TabRowCount(nTab) + MENU_PAGE_PLACES - 1) / MENU_PAGE_PLACES);
}

// ---- Rows the shell fills ----

BOOL COsdMenu::ConfirmOption(int nRow, int nOption) {
  // A locked row refuses the change here, before the row store is touched. The type is that of the
  // current variant.
  if (!CMenuRows::IsRow(nRow) || RowType(nRow) == MIT_LOCKED) return FALSE;
  if (!m_rows.ConfirmOption(nRow, nOption)) return FALSE;
  // Close writes m_nFilenameOption back into the row, so a choice made while the menu is open must
  // be recorded here or closing would undo it.
  if (nRow == MENU_ROW_FILENAME_TYPE) m_nFilenameOption = nOption;
  return TRUE;
}

void COsdMenu::SetStorageNames(const std::vector<CWString>& aNames) {
  m_aStorageNames = aNames;
  m_rows.SetNameCount(MENU_ROW_STORAGE, static_cast<int>(aNames.size()));
}

void COsdMenu::SetCaptureModes(const std::array<CWString, MENU_CAPTURE_MODES>& aNames, DWORD dwMainModes,
                               DWORD dwSecondModes) {
  m_aModeNames = aNames;
  m_dwMainModes = dwMainModes;
  m_dwSecondModes = dwSecondModes;
}

void COsdMenu::SetInfoText(int nRow, const CWString& strText) {
  if (CMenuRows::IsRow(nRow)) m_aInfoText[static_cast<size_t>(nRow)] = strText;
}

BOOL COsdMenu::SetAdjustLevel(int nBar, int nLevel) {
  if (!m_rows.SetAdjustLevel(nBar, nLevel)) return FALSE;
  // The level is stored in any case; the screen is refreshed only when the adjustment page is open
  // and this bar has its focus.
  if (m_bOpen && (m_nFocusState & MF_ADJUST) && nBar == m_rows.AdjustFocus()) ShowAdjustValue();
  return TRUE;
}

// ---- Open and close ----

void COsdMenu::Open(DWORD dwVariant) {
  if (!Panel()) {
    NKDbgPrintfW(u"[Cam-AP] : settings menu has no menu panel; not opened");
    return;
  }
  COsdUpdateGuard guard(m_osd, OsdRepaint::kWindow);
  m_dwVariant = dwVariant;
  // Keeps each row's option mask as it stands at opening, before PrepareDependencies runs further
  // down.
  for (size_t i = 0; i < m_adwOffered.size(); ++i)
    m_adwOffered[i] = static_cast<DWORD>(m_rows.Item(static_cast<int>(i)).dwMask);

  Show(MENU_ITEM_CLOSE, true);
  Send(MENU_ITEM_TITLE, OSDM_SETTEXTCOLOR, m_acrColor[MC_TITLE_TEXT]);
  Send(MENU_ITEM_TITLE, OSDM_SETBKCOLOR, m_acrColor[MC_FRAME]);
  Show(MENU_ITEM_TITLE, true);
  for (int nPlace = 0; nPlace < MENU_PAGE_PLACES; ++nPlace) {
    for (const LONG nId : {MENU_ITEM_LABEL + nPlace, MENU_ITEM_VALUE + nPlace}) {
      Send(nId, OSDM_SETTEXTCOLOR, m_acrColor[MC_ROW_UNFOCUS_TEXT]);
      Send(nId, OSDM_SETBKCOLOR, m_acrColor[MC_ROW_UNFOCUS_BK]);
      Send(nId, OSDM_SETFRAMECOLOR, m_acrColor[MC_ROW_UNFOCUS_FRAME]);
    }
  }
  for (int nPlace = 0; nPlace < MENU_LIST_PLACES; ++nPlace)
    Send(MENU_ITEM_ENTRY + nPlace, OSDM_SETTEXTCOLOR, m_acrColor[MC_OPTION_UNFOCUS_TEXT]);
  for (const LONG nId : {MENU_ITEM_SOFTKEY_LEFT, MENU_ITEM_SOFTKEY_RIGHT})
    Send(nId, OSDM_SETTEXTCOLOR, m_acrColor[MC_SOFTKEY_TEXT]);
  Send(MENU_ITEM_TAB_BAR, OSDM_SETCOLOR, m_acrColor[MC_TABS_UNFOCUS]);
  Show(MENU_ITEM_TAB_BAR, true);
  Show(MENU_ITEM_PREVIOUS_TAB, true);
  Show(MENU_ITEM_NEXT_TAB, true);

  // The file-name style is fixed in some modes while the menu is open; Close puts the user's back.
  m_nFilenameOption = m_rows.Item(MENU_ROW_FILENAME_TYPE).nCurrent;
  // Must come after the user's option has been saved above, since it may replace the current
  // option of the row with a fixed one.
  ApplyFilenameRule();

  // Set before SelectLayout and ShowPage because ShowPage reads the list flag to decide whether
  // the values are visible; a flag left over would hide them.
  m_nFocusState = MF_ROW;
  m_bOpen = true;
  SelectLayout(CurrentModePosition(), false, false);
  PrepareDependencies();
  ShowPage(1);
  NKDbgPrintfW(u"[Cam-AP] : settings menu open, variant 0x%x, tab %d", m_dwVariant, m_nTab);
}

// Undoes Open. A list still open is closed without confirming its option, the focus is taken off
// while the tab and page are still valid, and the visible items are hidden. A second call does
// nothing.
void COsdMenu::Close() {
  if (!m_bOpen) return;
  {
    COsdUpdateGuard guard(m_osd, OsdRepaint::kNone);
    if (m_nFocusState & MF_LIST) CloseOptionList(false);
    SetPlaceFocus(m_nPlace, false);
    if (COsdPanel* pPanel = Panel()) {
      for (int i = 0; i < pPanel->GetItemCount(); ++i) {
        if (COsdItem* pItem = pPanel->GetItem(i); pItem && !pItem->IsHidden())
          pPanel->SendItemMessage(pItem->GetId(), OSDM_SHOW, 0);
      }
    }
  }
  // Row 15 leaves the menu with the user's own choice, not the one a mode fixed.
  const MenuItemDef& filename = m_rows.Item(MENU_ROW_FILENAME_TYPE);
  if (m_nFilenameOption >= 0)
    m_rows.SetItemRange(MENU_ROW_FILENAME_TYPE, filename.nFirstOption, filename.nLastOption, m_nFilenameOption,
                        static_cast<DWORD>(filename.dwMask));
  m_rows.SetItemType(MENU_ROW_FILENAME_TYPE, m_anBaseType[MENU_ROW_FILENAME_TYPE]);
  m_nFocusState = 0;
  m_bOpen = false;
  // The scroll timer belongs to the window and would go on firing after the list that needed it is
  // gone.
  if (m_hWnd && m_nScrollTimer) KillTimer(m_hWnd, m_nScrollTimer);
  NKDbgPrintfW(u"[Cam-AP] : settings menu closed");
}

// Fixes the file-name style where the mode or the storage demands one, and otherwise gives the row
// back. m_nFilenameOption is only read here, so the user's choice outlives any number of mode
// changes.
void COsdMenu::ApplyFilenameRule() {
  const MenuItemDef& filename = m_rows.Item(MENU_ROW_FILENAME_TYPE);
  const int nPosition = CurrentModePosition();
  const bool bVideoShare = nPosition >= 0 && nPosition < static_cast<int>(kMenuPositionType.size()) &&
                           kMenuPositionType[static_cast<size_t>(nPosition)] == kVideoShareType;
  const int nStorage = m_rows.Item(MENU_ROW_STORAGE).nCurrent;
  // The storage index can be negative or past the end of the name list, so both limits are tested
  // before the name is read. The comparison with the card folder ignores case.
  const bool bDcimCard = m_bDcim && nStorage >= 0 && static_cast<size_t>(nStorage) < m_aStorageNames.size() &&
                         m_aStorageNames[static_cast<size_t>(nStorage)].CompareNoCase(m_strCardFolder) == 0;
  if (bVideoShare || bDcimCard) {
    // The video-share type fixes option 1, the DCIM card option 0. When both hold, video share
    // wins. The row's own range and mask are passed back unchanged.
    m_rows.SetItemRange(MENU_ROW_FILENAME_TYPE, filename.nFirstOption, filename.nLastOption, bVideoShare ? 1 : 0,
                        static_cast<DWORD>(filename.dwMask));
    m_rows.SetItemType(MENU_ROW_FILENAME_TYPE, MIT_LOCKED);
  } else {
    if (filename.nType == MIT_LOCKED && m_nFilenameOption >= 0)
      m_rows.SetItemRange(MENU_ROW_FILENAME_TYPE, filename.nFirstOption, filename.nLastOption, m_nFilenameOption,
                          static_cast<DWORD>(filename.dwMask));
    m_rows.SetItemType(MENU_ROW_FILENAME_TYPE, m_anBaseType[MENU_ROW_FILENAME_TYPE]);
  }
}

// ---- Layout, tabs and pages ----

void COsdMenu::RemoveRowFromTabs(int nRow) {
  // Rebuilds every tab, also those without the row: the real rows are collected, the places
  // cleared, and the rows laid out again without gaps.
  for (MenuTab& tab : m_layout.aTabs) {
    const bool bPaged = std::find(tab.anRows.begin(), tab.anRows.end(), MENU_ROW_PAGER) != tab.anRows.end();
    std::vector<int> aRows;
    for (const int n : tab.anRows)
      if (n != MENU_NO_ROW && n != MENU_ROW_PAGER && n != nRow) aRows.push_back(n);
    tab.anRows.fill(MENU_NO_ROW);
    // The rows move up; a paged tab keeps its page row in the sixth place of every page it still
    // needs, and a page with nothing left disappears with its page row.
    const size_t nPerPage = bPaged ? MENU_PAGE_PLACES - 1 : MENU_PAGE_PLACES;
    // Rounds up: 6 rows at 5 a page give 2 pages and keep the page rows; once one more is removed,
    // 5 rows fit on one page and the page row goes.
    const size_t nPages = (aRows.size() + nPerPage - 1) / nPerPage;
    const bool bPager = bPaged && nPages > 1;
    const size_t nStep = bPager ? nPerPage : MENU_PAGE_PLACES;
    // Turns the running index into a place. With 5 rows a page, row index 7 is on page 1 at place
    // 2, so it goes to 1 * 6 + 2 = 8, while places 5 and 11 are left for the page rows. Rows
    // beyond the last page of a tab are dropped.
    for (size_t i = 0; i < aRows.size() && i / nStep < MENU_TAB_PAGES; ++i)
      tab.anRows[(i / nStep) * MENU_PAGE_PLACES + i % nStep] = aRows[i];
    if (bPager) {
      for (size_t p = 0; p < nPages && p < MENU_TAB_PAGES; ++p)
        tab.anRows[p * MENU_PAGE_PLACES + MENU_PAGE_PLACES - 1] = MENU_ROW_PAGER;
    }
  }
}

// Loads the tabs for a capture mode and chooses the tab to stand on. It sets icons and state only;
// the rows appear with the ShowPage call that has to follow.
void COsdMenu::SelectLayout(int nModePosition, bool bKeepTab, bool bModeChanged) {
  const bool bSecond = !(m_dwVariant & MENU_VARIANT_MAIN_CAMERA);
  // Starts from a new copy of the layout each time, because the removals below change m_layout and
  // must not carry over from one mode to the next.
  m_layout = MenuLayoutFor(nModePosition, bSecond);
  m_nLayoutPosition = nModePosition;
  m_bLayoutSecond = bSecond;
  if (m_bSoundScheme) RemoveRowFromTabs(MENU_ROW_SHUTTER_SOUND);
  if (!m_bSecondCamera) RemoveRowFromTabs(MENU_ROW_CAMERA);

  for (LONG nId = MENU_ITEM_TAB_ICON_FIRST; nId <= MENU_ITEM_TAB_ICON_LAST; ++nId) {
    Send(nId, OSDM_SETSTATE, 0, 0);
    Show(nId, false);
  }
  int nFirst = -1;
  int nModeTab = -1;
  for (int nTab = 0; nTab < MENU_TABS; ++nTab) {
    if (!IsTabShown(nTab)) continue;
    Show(Tab(nTab).nIcon, true);
    if (nFirst < 0) nFirst = nTab;
    if (Tab(nTab).nIcon == MENU_MODE_TAB_ICON) nModeTab = nTab;
  }
  if (nFirst < 0) nFirst = 0;
  // A mode change goes to the tab with the mode icon if there is one. Otherwise the old tab stays
  // if it was to be kept and is still shown, and the first shown tab is the last resort.
  if (bModeChanged && nModeTab >= 0) {
    m_nTab = nModeTab;
  } else if (!bKeepTab || !IsTabShown(m_nTab)) {
    m_nTab = nFirst;
  }
  if (!bKeepTab) m_anPage.fill(0);
  // A kept page number can lie past the end when the new layout has fewer pages; RowAtPlace would
  // then read the wrong places, so such a tab goes back to its first page.
  for (int nTab = 0; nTab < MENU_TABS; ++nTab) {
    int& nPage = m_anPage[static_cast<size_t>(nTab)];
    if (nPage >= TabPageCount(nTab)) nPage = 0;
  }
  Send(Tab(m_nTab).nIcon, OSDM_SETSTATE, 0, 1);
}

// Fills the places with the rows of the current tab and page, then sets the focus: 1 for the first
// row, 0 for the tabs, any other value to keep the place. While an option list is open the values
// and page arrows stay hidden and only the labels show.
void COsdMenu::ShowPage(int nFocus) {
  const MenuTab& tab = Tab(m_nTab);
  SetText(MENU_ITEM_TITLE, LoadText(tab.nTitle));
  const bool bList = (m_nFocusState & MF_LIST) != 0;
  for (int nPlace = 0; nPlace < MENU_PAGE_PLACES; ++nPlace) {
    const LONG nLabel = MENU_ITEM_LABEL + nPlace;
    const LONG nValue = MENU_ITEM_VALUE + nPlace;
    const int nRow = RowAtPlace(nPlace);
    Show(MENU_ITEM_LEFT_ARROW + nPlace, false);
    Show(MENU_ITEM_RIGHT_ARROW + nPlace, false);
    if (nRow == MENU_NO_ROW) {
      SetText(nLabel, CWString());
      SetText(nValue, CWString());
      Show(nLabel, false);
      Show(nValue, false);
      continue;
    }
    if (nRow == MENU_ROW_PAGER) {
      CWString strPages;
      strPages.Format(u"%d/%d", CurrentPage() + 1, TabPageCount(m_nTab));
      Show(nLabel, false);
      SetText(nValue, strPages);
      // A place can hold the page row on one tab and a normal row on another, so both branches set
      // the background again; otherwise the colour of the previous page would remain.
      Send(nValue, OSDM_SETBKCOLOR, m_acrColor[MC_FRAME]);
      Show(nValue, !bList);
      Show(MENU_ITEM_LEFT_ARROW + nPlace, !bList);
      Show(MENU_ITEM_RIGHT_ARROW + nPlace, !bList);
      continue;
    }
    CWString strLabel;
    strLabel.Format(RightToLeft() ? u"  %s  " : u"  %s",
                    static_cast<LPCWSTR>(LoadText(static_cast<UINT>(m_rows.Item(nRow).nLabel))));
    SetText(nLabel, strLabel);
    SetText(nValue, ValueText(nRow));
    Send(nValue, OSDM_SETBKCOLOR, m_acrColor[MC_ROW_UNFOCUS_BK]);
    Show(nLabel, true);
    Show(nValue, !bList);
  }
  if (nFocus == 1) {
    // With -1 MoveFocus has no old place to clear and its first step forward lands on place 0.
    m_nPlace = -1;
    MoveFocus(1, -1);
  } else if (nFocus == 0) {
    MoveFocus(0, MENU_PLACE_TABS);
  } else {
    // The place kept, or the nearest one before it that still holds a row on this page.
    int nPlace = m_nPlace;
    while (nPlace >= 0 && nPlace < MENU_PLACE_TABS && RowAtPlace(nPlace) == MENU_NO_ROW) --nPlace;
    if (nPlace < 0) {
      m_nPlace = -1;
      MoveFocus(1, -1);
    } else {
      MoveFocus(0, nPlace);
    }
  }
}

// Only paints the focus; m_nPlace and the focus flags are left to MoveFocus. The row is looked up
// on the current tab and page, so the old focus must be cleared before either of them changes. An
// empty place or -1 is ignored.
void COsdMenu::SetPlaceFocus(int nPlace, bool bFocus) {
  if (nPlace == MENU_PLACE_TABS) {
    for (const LONG nId : {MENU_ITEM_SOFTKEY_LEFT, MENU_ITEM_SOFTKEY_RIGHT})
      Send(nId, OSDM_SETTEXTCOLOR, m_acrColor[bFocus ? MC_ROW_FOCUS_TEXT : MC_SOFTKEY_TEXT]);
    Send(MENU_ITEM_TAB_BAR, OSDM_SETCOLOR, m_acrColor[bFocus ? MC_TABS_FOCUS : MC_TABS_UNFOCUS]);
    return;
  }
  const int nRow = RowAtPlace(nPlace);
  if (nRow == MENU_NO_ROW) return;
  const LONG nLabel = MENU_ITEM_LABEL + nPlace;
  const LONG nValue = MENU_ITEM_VALUE + nPlace;
  const COLORREF crText = m_acrColor[bFocus ? MC_ROW_FOCUS_TEXT : MC_ROW_UNFOCUS_TEXT];
  if (nRow == MENU_ROW_PAGER) {
    Send(nValue, OSDM_SETTEXTCOLOR, crText);
    Send(nValue, OSDM_SETBKCOLOR, m_acrColor[bFocus ? MC_ROW_FOCUS_BK : MC_FRAME]);
    Send(nValue, OSDM_SETFRAMECOLOR, m_acrColor[bFocus ? MC_ROW_FOCUS_FRAME : MC_ROW_UNFOCUS_FRAME]);
    return;
  }
  for (const LONG nId : {nLabel, nValue}) {
    Send(nId, OSDM_SETTEXTCOLOR, crText);
    Send(nId, OSDM_SETBKCOLOR, m_acrColor[bFocus ? MC_ROW_FOCUS_BK : MC_ROW_UNFOCUS_BK]);
    Send(nId, OSDM_SETFRAMECOLOR, m_acrColor[bFocus ? MC_ROW_FOCUS_FRAME : MC_ROW_UNFOCUS_FRAME]);
    if (COsdPanel* pPanel = Panel()) {
      // The shadow bit is changed alone, so the item's other flags are kept: a focused row has no
      // shadow, an unfocused one has it.
      const DWORD dwFlags = pPanel->GetItemFlags(nId);
      pPanel->SetItemFlags(nId, bFocus ? (dwFlags & ~OSD_FLAG_SHADOW) : (dwFlags | OSD_FLAG_SHADOW));
    }
  }
  // The right arrow says the row opens a list; the sixth place has the page arrows instead.
  if (nPlace < MENU_PAGE_PLACES - 1 && !(m_nFocusState & MF_LIST))
    Show(MENU_ITEM_RIGHT_ARROW + nPlace, bFocus && RowType(nRow) == MIT_LIST);
}

// A direction other than 0 moves to the next filled place; with 0 the focus goes to nPlace, or to
// the tabs when that place is empty or out of range.
void COsdMenu::MoveFocus(int nDirection, int nPlace) {
  if (m_nPlace >= 0 && m_nPlace <= MENU_PLACE_TABS) SetPlaceFocus(m_nPlace, false);
  int nNew = nPlace;
  if (nDirection != 0) {
    nNew = m_nPlace;
    for (int i = 0; i <= MENU_PLACE_TABS; ++i) {
      // The places form a ring that ends with the tab place. Stepping back adds MENU_PLACE_TABS
      // and takes the remainder by one more, which is one step less without going negative: from
      // place 0 it gives the tab place. That place always stops the search, so a page without rows
      // puts the focus there.
      nNew = nDirection > 0 ? (nNew + 1) % (MENU_PLACE_TABS + 1) : (nNew + MENU_PLACE_TABS) % (MENU_PLACE_TABS + 1);
      if (nNew == MENU_PLACE_TABS || RowAtPlace(nNew) != MENU_NO_ROW) break;
    }
  } else if (nNew < 0 || nNew > MENU_PLACE_TABS || (nNew != MENU_PLACE_TABS && RowAtPlace(nNew) == MENU_NO_ROW)) {
    nNew = MENU_PLACE_TABS;
  }
  m_nPlace = nNew;
  SetPlaceFocus(m_nPlace, true);
  // Tabs, page row and normal row exclude each other, while an open list, adjustment or about page
  // must survive the move, so only those three flags are carried over.
  const int nKeep = m_nFocusState & (MF_LIST | MF_ADJUST | MF_ABOUT);
  if (m_nPlace == MENU_PLACE_TABS)
    m_nFocusState = MF_TABS | nKeep;
  else if (RowAtPlace(m_nPlace) == MENU_ROW_PAGER)
    m_nFocusState = MF_PAGER | nKeep;
  else
    m_nFocusState = MF_ROW | nKeep;
}

// Moves round the pages in both directions, from the last to the first and back; direction 0 goes
// to the first. A tab whose entries fit on one page is left untouched.
void COsdMenu::TurnPage(int nDirection) {
  if (TabRowCount(m_nTab) < MENU_PAGE_PLACES + 1) return;
  SetPlaceFocus(m_nPlace, false);
  const int nLast = TabPageCount(m_nTab) - 1;
  int& nPage = m_anPage[static_cast<size_t>(m_nTab)];
  if (nDirection < 0)
    nPage = nPage == 0 ? nLast : nPage - 1;
  else if (nDirection > 0)
    nPage = nPage >= nLast ? 0 : nPage + 1;
  else
    nPage = 0;
  // Keeping the place leaves the focus on the page row, so the user can go on turning pages with
  // the same key.
  ShowPage(2);
}

void COsdMenu::SelectTab(int nDirection, int nTab) {
  // The old icon and focus are cleared while m_nTab still names the old tab; after the change they
  // could no longer be found.
  Send(Tab(m_nTab).nIcon, OSDM_SETSTATE, 0, 0);
  SetPlaceFocus(m_nPlace, false);
  if (nDirection != 0) {
    int nNew = m_nTab;
    // Adding MENU_TABS - 1 is one step back in the ring. When no other tab is shown, the walk
    // comes round to the tab it began with.
    for (int i = 0; i < MENU_TABS; ++i) {
      nNew = (nNew + (nDirection > 0 ? 1 : MENU_TABS - 1)) % MENU_TABS;
      if (IsTabShown(nNew)) break;
    }
    m_nTab = nNew;
  } else if (nTab >= 0 && nTab < MENU_TABS && IsTabShown(nTab)) {
    m_nTab = nTab;
  }
  Send(Tab(m_nTab).nIcon, OSDM_SETSTATE, 0, 1);
  m_anPage[static_cast<size_t>(m_nTab)] = 0;
  ShowPage(0);
}

// ---- Keys and commands ----

int COsdMenu::OnKey(UINT nKey) {
  if (!m_bOpen || !Panel()) return MENU_KEY_NOT_TAKEN;
  // Digits are left to the caller even while the menu is open; the other keys count as taken, also
  // when they do nothing.
  if (nKey >= '0' && nKey <= '9') return MENU_KEY_NOT_TAKEN;
  COsdUpdateGuard guard(m_osd, OsdRepaint::kWindow);
  const bool bList = (m_nFocusState & MF_LIST) != 0;
  const bool bAdjust = (m_nFocusState & MF_ADJUST) != 0;
  const bool bTabs = (m_nFocusState & MF_TABS) != 0;
  const bool bPager = (m_nFocusState & MF_PAGER) != 0;
  switch (nKey) {
    case VK_RETURN:
      // The adjustment page is tested before the list, so Enter on it keeps the levels and asks
      // the caller to store them, whatever list flag is set.
      if (bAdjust) {
        CloseAdjustPage(false);
        return MENU_KEY_STORE_PRESET;
      }
      if (bList) return CloseOptionList(true);
      if (bPager) {
        TurnPage(1);
        return MENU_KEY_TAKEN;
      }
      if (bTabs) {
        MoveFocus(1, -1);
        return MENU_KEY_TAKEN;
      }
      return OpenOptionList();
    case VK_LEFT:
      if (bTabs) {
        // The tab arrows and the plus and minus keys go through the same commands as the items, so
        // pen and keys share the code in OnCommand.
        PostCommand(MENU_ITEM_PREVIOUS_TAB);
      } else if (bPager) {
        TurnPage(-1);
      } else if (bAdjust) {
        PostCommand(MENU_ITEM_MINUS);
      } else if (bList) {
        CloseOptionList(false);
      }
      return MENU_KEY_TAKEN;
    case VK_RIGHT:
      if (bTabs) {
        PostCommand(MENU_ITEM_NEXT_TAB);
      } else if (bPager) {
        TurnPage(1);
      } else if (bAdjust) {
        PostCommand(MENU_ITEM_PLUS);
      } else if (bList) {
        // Right confirms the option and opens the list again when it has to be applied, so several
        // options can be tried in a row. The caller gets the result of the confirmation, not that
        // of the reopening.
        const int nResult = CloseOptionList(true);
        if (nResult == MENU_KEY_APPLY) OpenOptionList();
        return nResult;
      } else {
        return OpenOptionList();
      }
      return MENU_KEY_TAKEN;
    case VK_UP:
    case VK_DOWN:
      if (bList)
        MoveOptionFocus(nKey == VK_DOWN ? 1 : -1, -1);
      else
        MoveFocus(nKey == VK_DOWN ? 1 : -1, -1);
      return MENU_KEY_TAKEN;
    default:
      return MENU_KEY_TAKEN;
  }
}

// Handles the commands of the menu's items and posted commands. MENU_ANSWER_SHELL means the id is
// not for the menu or the menu is not open; MENU_ANSWER_CLOSED only reports the close command,
// without calling Close here.
int COsdMenu::OnCommand(UINT nId, UINT) {
  if (!m_bOpen || !Panel()) return MENU_ANSWER_SHELL;
  COsdUpdateGuard guard(m_osd, OsdRepaint::kWindow);
  const bool bList = (m_nFocusState & MF_LIST) != 0;
  const bool bAdjust = (m_nFocusState & MF_ADJUST) != 0;
  auto cancelList = [&] {
    if (m_nFocusState & MF_LIST) CloseOptionList(false);
  };
  const LONG n = static_cast<LONG>(nId);
  if (nId == MENU_COMMAND_BACK) {
    // With a list or the adjustment page open, Enter ends that first. Otherwise the close command
    // is posted and comes back through this method.
    if (bList)
      PostEnter();
    else
      PostCommand(MENU_ITEM_CLOSE);
    return MENU_ANSWER_HANDLED;
  }
  if (nId == 4140 || nId == 4141) return MENU_ANSWER_HANDLED;
  if (n == MENU_ITEM_CLOSE) return MENU_ANSWER_CLOSED;
  if (n == MENU_ITEM_PREVIOUS_TAB || n == MENU_ITEM_NEXT_TAB) {
    cancelList();
    MoveFocus(0, MENU_PLACE_TABS);
    SelectTab(n == MENU_ITEM_PREVIOUS_TAB ? -1 : 1, -1);
    return MENU_ANSWER_HANDLED;
  }
  if (n == MENU_ITEM_LIST_UP || n == MENU_ITEM_LIST_DOWN ||
      (n >= MENU_ITEM_ENTRY && n < MENU_ITEM_ENTRY + MENU_LIST_PLACES)) {
    if (!bList) return MENU_ANSWER_HANDLED;
    // The list arrows act as taps on the first and last entry: with 4 entries the down arrow means
    // place 3. An empty list gives -1, which is refused with a beep just like an entry past the
    // end.
    const int nPlace = n == MENU_ITEM_LIST_UP     ? 0
                       : n == MENU_ITEM_LIST_DOWN ? m_nListCount - 1
                                                  : static_cast<int>(n - MENU_ITEM_ENTRY);
    if (nPlace < 0 || nPlace >= m_nListCount) {
      Beep(kBeepDisabled);
      return MENU_ANSWER_HANDLED;
    }
    MoveOptionFocus(0, nPlace);
    // On the adjustment page a tap only moves the focus to another bar; in an option list it also
    // confirms the entry.
    if (bAdjust) return MENU_ANSWER_HANDLED;
    return CloseOptionList(true);
  }
  if (n == MENU_ITEM_ADJUST_RESET) return bAdjust ? MENU_ANSWER_RESET_LEVELS : MENU_ANSWER_HANDLED;
  if (n == MENU_ITEM_ADJUST_CONFIRM) {
    // Also the tap beside an open list: the adjustment page keeps its levels, a list closes.
    if (bAdjust)
      CloseAdjustPage(false);
    else
      cancelList();
    return MENU_ANSWER_HANDLED;
  }
  if (n == MENU_ITEM_ADJUST_CANCEL) {
    if (!bAdjust) return MENU_ANSWER_HANDLED;
    CloseAdjustPage(true);
    return MENU_ANSWER_PRESET;
  }
  if ((n >= MENU_ITEM_LEFT_ARROW && n < MENU_ITEM_LEFT_ARROW + MENU_PAGE_PLACES - 1) || n == MENU_ITEM_TITLE) {
    cancelList();
    return MENU_ANSWER_HANDLED;
  }
  if (n == MENU_ITEM_PAGE_UP || n == MENU_ITEM_PAGE_DOWN) {
    if (!bList && TabRowCount(m_nTab) > MENU_PAGE_PLACES) {
      SetPlaceFocus(m_nPlace, false);
      // The focus is put on the page row before turning, because TurnPage keeps the place; a tap
      // on a page arrow thus ends there whichever row had the focus.
      m_nPlace = MENU_PAGE_PLACES - 1;
      TurnPage(n == MENU_ITEM_PAGE_UP ? -1 : 1);
      MoveFocus(0, MENU_PAGE_PLACES - 1);
    }
    return MENU_ANSWER_HANDLED;
  }
  if (n >= MENU_ITEM_RIGHT_ARROW && n < MENU_ITEM_RIGHT_ARROW + MENU_PAGE_PLACES - 1) {
    // Turns an arrow into the label of the same place: arrow 2 becomes label 2. The posted command
    // then takes the way of a tap on the row.
    if (!bList) PostCommand(nId + (MENU_ITEM_LABEL - MENU_ITEM_RIGHT_ARROW));
    return MENU_ANSWER_HANDLED;
  }
  if (n >= MENU_ITEM_TAB_ICON_FIRST && n <= MENU_ITEM_TAB_ICON_LAST) {
    cancelList();
    int nTab = static_cast<int>(n - MENU_ITEM_TAB_ICON_FIRST);
    // Some icons share a tab, so for these four ids the distance from the first icon is not the
    // tab number.
    if (n == 14051 || n == 14052) nTab = 0;
    if (n == 14053 || n == 14054) nTab = 1;
    SelectTab(0, nTab);
    return MENU_ANSWER_HANDLED;
  }
  if (n == MENU_ITEM_TAB_NEXT_COMMAND) {
    cancelList();
    SelectTab(1, -1);
    return MENU_ANSWER_HANDLED;
  }
  if (n >= MENU_ITEM_LABEL && n < MENU_ITEM_VALUE + MENU_PAGE_PLACES) {
    const bool bLabel = n < MENU_ITEM_VALUE;
    if (bList) {
      if (bLabel) cancelList();
      return MENU_ANSWER_HANDLED;
    }
    // Labels and values map to the same place through the remainder, which holds only while
    // MENU_ITEM_VALUE lies a multiple of MENU_PAGE_PLACES above MENU_ITEM_LABEL. The posted Enter
    // then opens the row's list, or turns the page on the page row.
    MoveFocus(0, static_cast<int>((n - MENU_ITEM_LABEL) % MENU_PAGE_PLACES));
    PostEnter();
    return MENU_ANSWER_HANDLED;
  }
  if (n == MENU_ITEM_PLUS || n == MENU_ITEM_MINUS) {
    if (!bAdjust) return MENU_ANSWER_HANDLED;
    return StepAdjustLevel(n == MENU_ITEM_PLUS ? 1 : -1);
  }
  return MENU_ANSWER_SHELL;
}

// ---- Text scrolling ----

bool COsdMenu::ScrollTick() {
  // Moves the text of the focused list entry by one step and tells whether it did. Speed 0, a
  // pause, a closed list or an entry that is not scrolling text all end it before an update guard
  // is made.
  if (!m_bOpen || !(m_nFocusState & MF_LIST) || m_bScrollPaused || m_nScrollSpeed == 0) return false;
  COsdPanel* pPanel = Panel();
  COsdItem* pItem = pPanel ? pPanel->FindItem(MENU_ITEM_ENTRY + m_nListFocus) : nullptr;
  // The cast gives null for a missing item as well as for one of another kind, so a valid pText
  // also proves that pPanel is not null.
  auto* pText = dynamic_cast<COsdTextItem*>(pItem);
  if (!pText || !pText->IsScrolling()) return false;
  COsdUpdateGuard guard(m_osd, OsdRepaint::kDirty);
  return pPanel->SendItemMessage(MENU_ITEM_ENTRY + m_nListFocus, OSDM_SCROLLSTEP,
                                 static_cast<WPARAM>(m_nScrollSpeed), m_nScrollDirection) != 0;
}

void COsdMenu::PauseAnimations() {
  // The pause flag is set only with a list open, so a resume without a matching pause has no
  // effect.
  if (!m_bOpen || !(m_nFocusState & MF_LIST)) return;
  m_bScrollPaused = true;
  Send(MENU_ITEM_ENTRY + m_nListFocus, OSDM_STOPSCROLL, m_nScrollTimer);
}

void COsdMenu::ResumeAnimations() {
  if (!m_bScrollPaused) return;
  // Cleared even if the list was closed during the pause; otherwise the next list would never
  // scroll. The timer starts again only when a list is still open and the speed is not 0.
  m_bScrollPaused = false;
  if (m_bOpen && (m_nFocusState & MF_LIST) && m_nScrollSpeed != 0)
    Send(MENU_ITEM_ENTRY + m_nListFocus, OSDM_STARTSCROLL, m_nScrollTimer, m_nScrollPeriod);
}
