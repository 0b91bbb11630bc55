// The menu state the program runs with until the full menu manager exists.
#include "app/osd_managers.h"

#include <climits>

#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/winuser.h"

namespace {

// Draws a one-button message box with GDI and keeps the settings menu's state without drawing
// pages. Show only stores the box's texts; Paint draws them on each call while the box is shown.
// For the menu, Attach reads the registry and SetStorageNames supplies the storage names, and Open
// uses both to decide whether the file-name row is locked. Open saves that row's option and Close
// puts it back, so each Open needs its Close before the next one.
constexpr LPCWSTR kDcimPath = u"SOFTWARE\\Tarsk\\Camera\\General\\EnableDCIM";
constexpr LPCWSTR kCardFolderPath = u"System\\StorageManager\\Profiles\\SDMemory\\Folder";
constexpr LPCWSTR kDefaultCardFolder = u"Storage Card";
struct SportSpeedValue {
  LPCWSTR pszPath;
  int nDefaultMs;
};
// The order slow, medium, fast must match the arguments of SetSportSpeeds, because Attach passes
// the results by index.
constexpr std::array<SportSpeedValue, 3> kSportSpeeds = {{
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedSlow", .nDefaultMs = 900},
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedMedium", .nDefaultMs = 600},
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedFast", .nDefaultMs = 400},
}};
constexpr int kVideoShareType = 9;
constexpr UINT kCommandBack = 1;
constexpr UINT kCommandCloseButton = 14000;

}  // namespace

void CBasicOsdMenu::Attach(HWND hWnd, int, BOOL, int, int) {
  m_hWnd = hWnd;
  DWORD dwValue = 0;
  m_bDcim = RegReadDword(kDcimPath, &dwValue, HKEY_LOCAL_MACHINE) && dwValue != 0;
  RegReadString(kCardFolderPath, m_strCardFolder, MAX_PATH, kDefaultCardFolder, HKEY_LOCAL_MACHINE);
  int anSpeed[3] = {};
  for (size_t i = 0; i < kSportSpeeds.size(); ++i) {
    DWORD dwMs = 0;
    // A value above INT_MAX would not fit the int, so it counts as unread and the default is used:
    // 0x80000000 for the slow speed gives 900.
    const bool bRead = RegReadDword(kSportSpeeds[i].pszPath, &dwMs, HKEY_LOCAL_MACHINE) && dwMs <= INT_MAX;
    anSpeed[i] = bRead ? static_cast<int>(dwMs) : kSportSpeeds[i].nDefaultMs;
  }
  m_rows.SetSportSpeeds(anSpeed[0], anSpeed[1], anSpeed[2]);
}

void CBasicOsdMenu::Open(DWORD dwVariant) {
  m_dwVariant = dwVariant;
  // The file-name style is fixed in some modes while the menu is open; Close puts the user's back.
  const MenuItemDef& filename = m_rows.Item(MENU_ROW_FILENAME_TYPE);
  // Saved before the row is changed below, since filename refers to the row itself.
  m_nFilenameOption = filename.nCurrent;
  const int nPosition = m_rows.Item(MENU_ROW_CAPTURE_MODE).nCurrent;
  const bool bVideoShare = nPosition >= 0 && nPosition < static_cast<int>(kMenuPositionType.size()) &&
                           kMenuPositionType[static_cast<size_t>(nPosition)] == kVideoShareType;
  const int nStorage = m_rows.Item(MENU_ROW_STORAGE).nCurrent;
  // The storage row's option doubles as the index into m_aStorageNames, so a hidden row (-1) or a
  // missing name must be ruled out before the lookup.
  const bool bDcimCard = m_bDcim && nStorage >= 0 && static_cast<size_t>(nStorage) < m_aStorageNames.size() &&
                         m_aStorageNames[static_cast<size_t>(nStorage)].CompareNoCase(m_strCardFolder) == 0;
  if (bVideoShare || bDcimCard) {
    // Range and mask are handed back as they are; only the current option changes. Video share
    // takes option 1, even when the DCIM card, which alone would give 0, also applies.
    m_rows.SetItemRange(MENU_ROW_FILENAME_TYPE, filename.nFirstOption, filename.nLastOption,
                        bVideoShare ? 1 : 0, static_cast<DWORD>(filename.dwMask));
    m_rows.SetItemType(MENU_ROW_FILENAME_TYPE, MIT_LOCKED);
  } else {
    m_rows.SetItemType(MENU_ROW_FILENAME_TYPE, MIT_LIST);
  }
  m_bOpen = true;
  NKDbgPrintfW(u"[Cam-AP] : settings menu open, variant 0x%x", m_dwVariant);
}

void CBasicOsdMenu::Close() {
  // Without this check, a Close with no Open before it would write an outdated m_nFilenameOption
  // into the row.
  if (!m_bOpen) return;
  const MenuItemDef& filename = m_rows.Item(MENU_ROW_FILENAME_TYPE);
  m_rows.SetItemRange(MENU_ROW_FILENAME_TYPE, filename.nFirstOption, filename.nLastOption, m_nFilenameOption,
                      static_cast<DWORD>(filename.dwMask));
  m_bOpen = false;
}

int CBasicOsdMenu::OnKey(UINT) {
  if (!m_bOpen) return MENU_KEY_NOT_TAKEN;
  // Posting leaves the menu open for now: the command comes back through OnCommand, which answers
  // MENU_ANSWER_CLOSED, and the open mark falls only when Close is called.
  if (m_hWnd) PostMessageW(m_hWnd, WM_COMMAND, kCommandCloseButton, 0);
  return MENU_KEY_TAKEN;
}

int CBasicOsdMenu::OnCommand(UINT nId, UINT) {
  if (!m_bOpen) return MENU_ANSWER_SHELL;
  switch (nId) {
    case kCommandCloseButton:
      return MENU_ANSWER_CLOSED;
    case kCommandBack:
      // No option list can be open without the pages: the back command closes the menu.
      if (m_hWnd) PostMessageW(m_hWnd, WM_COMMAND, kCommandCloseButton, 0);
      return MENU_ANSWER_HANDLED;
    case 4140:
    case 4141:
      return MENU_ANSWER_HANDLED;
    default:
      return MENU_ANSWER_SHELL;
  }
}

BOOL CBasicOsdMenu::ConfirmOption(int nRow, int nOption) {
  const MenuItemDef& item = m_rows.Item(nRow);
  // While another program is served, the row's second type decides whether it is locked.
  const int32_t nType = (m_dwVariant & MENU_VARIANT_IPC) ? item.nIpcType : item.nType;
  if (nType == MIT_LOCKED) return FALSE;
  if (!m_rows.ConfirmOption(nRow, nOption)) return FALSE;
  // Updated only after the row has accepted the option; without this, Close would undo the user's
  // choice.
  if (nRow == MENU_ROW_FILENAME_TYPE) m_nFilenameOption = nOption;
  return TRUE;
}

// The copy serves the card-folder comparison in Open; setting the row's count together with it
// keeps options and names in step.
void CBasicOsdMenu::SetStorageNames(const std::vector<CWString>& aNames) {
  m_aStorageNames = aNames;
  m_rows.SetNameCount(MENU_ROW_STORAGE, static_cast<int>(aNames.size()));
}
