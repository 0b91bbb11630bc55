// The basic message box and the menu state the program runs with until the full managers exist.
#include "app/osd_managers.h"

#include <climits>

#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/program_boxes.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kDcimPath = u"SOFTWARE\\Tarsk\\Camera\\General\\EnableDCIM";
constexpr LPCWSTR kCardFolderPath = u"System\\StorageManager\\Profiles\\SDMemory\\Folder";
constexpr LPCWSTR kDefaultCardFolder = u"Storage Card";
struct SportSpeedValue {
  LPCWSTR pszPath;
  int nDefaultMs;
};
constexpr std::array<SportSpeedValue, 3> kSportSpeeds = {{
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedSlow", .nDefaultMs = 900},
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedMedium", .nDefaultMs = 600},
    {.pszPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedFast", .nDefaultMs = 400},
}};
constexpr int kVideoShareType = 9;
constexpr UINT kCommandBack = 1;
constexpr UINT kCommandCloseButton = 14000;

constexpr COLORREF kBoxBackground = 0xE4BB9B;
constexpr COLORREF kBoxFrame = 0xAE4F05;
constexpr COLORREF kBoxText = 0xFFFFFF;
constexpr int kTitleHeight = 22;
constexpr int kButtonHeight = 22;
constexpr int kMargin = 6;

void FillSolid(HDC hdc, const RECT& rc, COLORREF cr) {
  HBRUSH hBrush = CreateSolidBrush(cr);
  FillRect(hdc, &rc, hBrush);
  DeleteObject(hBrush);
}

}  // namespace

void CBasicOsdMsgBox::Show(const CWString& strCaption, const CWString& strBody, int nStyle) {
  m_strCaption = strCaption;
  m_strBody = strBody;
  m_nStyle = nStyle;
  m_bShown = true;
  Announce();
}

void CBasicOsdMsgBox::Close() {
  m_bShown = false;
  Withdraw();
}

// The box as the user sees it, for device control: one button, focused.
void CBasicOsdMsgBox::Announce() {
  CWString strButton;
  strButton.LoadString(IDS_BUTTON_CLOSE);
  const PROGRAMBOXENTRY button{static_cast<int>(IDS_BUTTON_CLOSE), IDC_BUTTON_SINGLE, strButton};
  PROGRAMBOXINFO info{};
  info.cbSize = sizeof info;
  info.hwndOwner = m_hWnd;
  info.pszCaption = m_strCaption;
  info.pszText = m_strBody;
  info.pButtons = &button;
  info.cButtons = 1;
  info.iSelectedOption = -1;
  info.uFocusCommand = IDC_BUTTON_SINGLE;
  // A box shown over an open one replaces it.
  if (m_dwAnnouncedId != 0 && ProgramBoxUpdate(m_dwAnnouncedId, &info)) return;
  m_dwAnnouncedId = ProgramBoxOpen(&info);
}

void CBasicOsdMsgBox::Withdraw() {
  if (m_dwAnnouncedId == 0) return;
  ProgramBoxClose(m_dwAnnouncedId);
  m_dwAnnouncedId = 0;
}

void CBasicOsdMsgBox::Paint(HDC hdc, HFONT hFont) {
  if (!m_bShown || !hdc) return;
  RECT rcFrame = FRAME;
  FillSolid(hdc, rcFrame, kBoxFrame);
  RECT rcInner = {rcFrame.left + 2, rcFrame.top + kTitleHeight, rcFrame.right - 2, rcFrame.bottom - 2};
  FillSolid(hdc, rcInner, kBoxBackground);

  HGDIOBJ hOldFont = hFont ? SelectObject(hdc, hFont) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, kBoxText);
  RECT rcTitle = {rcFrame.left + kMargin, rcFrame.top, rcFrame.right - kMargin, rcFrame.top + kTitleHeight};
  DrawTextW(hdc, m_strCaption, -1, &rcTitle, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  RECT rcBody = {rcInner.left + kMargin, rcInner.top + kMargin, rcInner.right - kMargin,
                 rcInner.bottom - kButtonHeight - kMargin};
  DrawTextW(hdc, m_strBody, -1, &rcBody, DT_LEFT | DT_WORDBREAK);

  RECT rcButton = {rcInner.left + 48, rcInner.bottom - kButtonHeight - 2, rcInner.right - 48,
                   rcInner.bottom - 2};
  FillSolid(hdc, rcButton, kBoxFrame);
  CWString strButton;
  strButton.LoadString(IDS_BUTTON_CLOSE);
  DrawTextW(hdc, strButton, -1, &rcButton, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (hOldFont) SelectObject(hdc, hOldFont);
}

void CBasicOsdMenu::Attach(HWND hWnd, int, BOOL, int, int) {
  m_hWnd = hWnd;
  DWORD dwValue = 0;
  m_bDcim = RegReadDword(kDcimPath, &dwValue, HKEY_LOCAL_MACHINE) && dwValue != 0;
  RegReadString(kCardFolderPath, m_strCardFolder, MAX_PATH, kDefaultCardFolder, HKEY_LOCAL_MACHINE);
  int anSpeed[3] = {};
  for (size_t i = 0; i < kSportSpeeds.size(); ++i) {
    DWORD dwMs = 0;
    const bool bRead = RegReadDword(kSportSpeeds[i].pszPath, &dwMs, HKEY_LOCAL_MACHINE) && dwMs <= INT_MAX;
    anSpeed[i] = bRead ? static_cast<int>(dwMs) : kSportSpeeds[i].nDefaultMs;
  }
  m_rows.SetSportSpeeds(anSpeed[0], anSpeed[1], anSpeed[2]);
}

void CBasicOsdMenu::Open(DWORD dwVariant) {
  m_dwVariant = dwVariant;
  // The file-name style is fixed in some modes while the menu is open; Close puts the user's back.
  const MenuItemDef& filename = m_rows.Item(MENU_ROW_FILENAME_TYPE);
  m_nFilenameOption = filename.nCurrent;
  const int nPosition = m_rows.Item(MENU_ROW_CAPTURE_MODE).nCurrent;
  const bool bVideoShare = nPosition >= 0 && nPosition < static_cast<int>(kMenuPositionType.size()) &&
                           kMenuPositionType[static_cast<size_t>(nPosition)] == kVideoShareType;
  const int nStorage = m_rows.Item(MENU_ROW_STORAGE).nCurrent;
  const bool bDcimCard = m_bDcim && nStorage >= 0 && static_cast<size_t>(nStorage) < m_aStorageNames.size() &&
                         m_aStorageNames[static_cast<size_t>(nStorage)].CompareNoCase(m_strCardFolder) == 0;
  if (bVideoShare || bDcimCard) {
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
  if (!m_bOpen) return;
  const MenuItemDef& filename = m_rows.Item(MENU_ROW_FILENAME_TYPE);
  m_rows.SetItemRange(MENU_ROW_FILENAME_TYPE, filename.nFirstOption, filename.nLastOption, m_nFilenameOption,
                      static_cast<DWORD>(filename.dwMask));
  m_bOpen = false;
}

int CBasicOsdMenu::OnKey(UINT) {
  if (!m_bOpen) return MENU_KEY_NOT_TAKEN;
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
  const int32_t nType = (m_dwVariant & MENU_VARIANT_IPC) ? item.nIpcType : item.nType;
  if (nType == MIT_LOCKED) return FALSE;
  if (!m_rows.ConfirmOption(nRow, nOption)) return FALSE;
  if (nRow == MENU_ROW_FILENAME_TYPE) m_nFilenameOption = nOption;
  return TRUE;
}

void CBasicOsdMenu::SetStorageNames(const std::vector<CWString>& aNames) {
  m_aStorageNames = aNames;
  m_rows.SetNameCount(MENU_ROW_STORAGE, static_cast<int>(aNames.size()));
}
