// COsdMenu: the settings menu drawn on the menu panel: tabs, pages of rows, option lists, the
// dependency rules between rows, the picture-adjustment and about pages, and text scrolling.
#pragma once

#include <array>
#include <vector>

#include "base/wstring.h"
#include "osd/menu_rows.h"
#include "osd/osd_menu_interface.h"
#include "osd/osd_menu_layouts.h"
#include "platform/windef.h"

class COsdDisplay;
class COsdPanel;

// Focus states.
inline constexpr int MF_ROW = 1;
inline constexpr int MF_TABS = 2;
inline constexpr int MF_PAGER = 4;
inline constexpr int MF_LIST = 0x1000;
inline constexpr int MF_ADJUST = 0x2000;
inline constexpr int MF_ABOUT = 0x4000;

// The place of the tab strip among the six row places.
inline constexpr int MENU_PLACE_TABS = 6;
// An option list: up to four pages of eight entries, at most 26 options.
inline constexpr int MENU_LIST_PLACES = 8;
inline constexpr int MENU_LIST_PAGES = 4;
inline constexpr int MENU_MAX_OPTIONS = 26;

// The menu's colours, in the order of their registry values.
enum MenuColor : uint8_t {
  MC_TITLE_TEXT,
  MC_FRAME,
  MC_ROW_FOCUS_FRAME,
  MC_ROW_FOCUS_BK,
  MC_ROW_UNFOCUS_FRAME,
  MC_ROW_UNFOCUS_BK,
  MC_ROW_FOCUS_TEXT,
  MC_ROW_UNFOCUS_TEXT,
  MC_OPTION_FRAME,
  MC_OPTION_FOCUS_FRAME,
  MC_OPTION_FOCUS_BK,
  MC_OPTION_UNFOCUS_FRAME,
  MC_OPTION_UNFOCUS_BK,
  MC_OPTION_FOCUS_TEXT,
  MC_OPTION_UNFOCUS_TEXT,
  MC_TABS_FOCUS,
  MC_TABS_UNFOCUS,
  MC_SOFTKEY_TEXT,
  MC_COUNT,
};

// One entry of an option list.
struct MenuListEntry {
  enum Kind : uint8_t { kOption, kPreviousPage, kNextPage };
  Kind kind = kOption;
  int nOption = 0;   // index in the row's range (options only)
  int nNumber = 0;   // 1, 2, ... (options only)
  int nString = 0;   // the option string, 0 for named rows
};

// Owned by the application object, created with the main window; every call on the window's
// thread. The OSD display outlives it; its menu panel may be missing (then the operations that
// need it do nothing and answer 0).
class COsdMenu final : public IOsdMenu {
 public:
  explicit COsdMenu(COsdDisplay& osd);

  void Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nScrollTimer,
              int nScrollPeriodMs) override;
  void Open(DWORD dwVariant) override;
  DWORD Variant() const override { return m_dwVariant; }
  bool IsOpen() const override { return m_bOpen; }
  void Close() override;

  const MenuItemDef& GetItem(int nRow) const override { return m_rows.Item(nRow); }
  int GetItemValue(int nRow) const override { return m_rows.GetItemValue(nRow); }
  BOOL SetItemValue(int nRow, int nValue, DWORD dwMask) override {
    return m_rows.SetItemValue(nRow, nValue, dwMask);
  }
  BOOL SetItemRange(int nRow, int nFirst, int nLast, int nCurrent, DWORD dwMask) override {
    return m_rows.SetItemRange(nRow, nFirst, nLast, nCurrent, dwMask);
  }
  BOOL ConfirmOption(int nRow, int nOption) override;
  void SetStorageNames(const std::vector<CWString>& aNames) override;
  void SetTemplateNames(const std::vector<CWString>& aNames) override { m_aTemplateNames = aNames; }
  void SetCaptureModes(const std::array<CWString, MENU_CAPTURE_MODES>& aNames, DWORD dwMainModes,
                       DWORD dwSecondModes) override;
  void SetInfoText(int nRow, const CWString& strText) override;
  int AdjustFocus() const override { return m_rows.AdjustFocus(); }
  void SetAdjustFocus(int nBar) override { m_rows.SetAdjustFocus(nBar); }
  BOOL SetAdjustLevel(int nBar, int nLevel) override;
  int OnKey(UINT nKey) override;
  int OnCommand(UINT nId, UINT nCode) override;
  bool HasSubList() const override { return m_bOpen && (m_nFocusState & MF_LIST) != 0; }
  bool ScrollTick() override;
  void PauseAnimations() override;
  void ResumeAnimations() override;
  void Paint(HDC hdc) override;
  void LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) override;

  // The state the tests and the window look at.
  [[nodiscard]] int FocusState() const { return m_nFocusState; }
  [[nodiscard]] int CurrentTab() const { return m_nTab; }
  [[nodiscard]] int CurrentPage() const { return m_anPage[static_cast<size_t>(m_nTab)]; }
  [[nodiscard]] int FocusPlace() const { return m_nPlace; }
  // The row at a place of the current page (MENU_NO_ROW when empty or hidden).
  [[nodiscard]] int RowAtPlace(int nPlace) const;
  [[nodiscard]] int FocusedRow() const { return RowAtPlace(m_nPlace); }
  [[nodiscard]] int TabRowCount(int nTab) const;
  [[nodiscard]] int TabPageCount(int nTab) const;
  [[nodiscard]] bool IsTabShown(int nTab) const { return TabRowCount(nTab) > 0; }
  [[nodiscard]] const MenuTab& Tab(int nTab) const { return m_layout.aTabs[static_cast<size_t>(nTab)]; }
  // The open list: its row, its entries (all pages), the page shown and the focused place.
  [[nodiscard]] int ListRow() const { return m_nListRow; }
  [[nodiscard]] const std::vector<MenuListEntry>& ListEntries() const { return m_aList; }
  [[nodiscard]] int ListPage() const { return m_nListPage; }
  [[nodiscard]] int ListFocus() const { return m_nListFocus; }
  [[nodiscard]] int ListEntriesOnPage() const { return m_nListCount; }
  // The option a row shows: its current one, or the nearest enabled one when the current option
  // is outside the row's mask (the stored value is left as it is).
  [[nodiscard]] int ShownOption(int nRow) const;
  [[nodiscard]] COLORREF Color(MenuColor c) const { return m_acrColor[c]; }
  [[nodiscard]] int ConfirmedAdjustLevel(int nBar) const { return m_anConfirmedLevel[static_cast<size_t>(nBar)]; }
  [[nodiscard]] bool HasSecondCamera() const { return m_bSecondCamera; }
  [[nodiscard]] bool HasSoundScheme() const { return m_bSoundScheme; }
  // The frame rectangles in window coordinates of the current grip.
  [[nodiscard]] const RECT& MenuRect() const { return m_rcMenu; }
  [[nodiscard]] const RECT& ListRect() const { return m_rcList; }
  [[nodiscard]] const RECT& AboutRect() const { return m_rcAbout; }
  [[nodiscard]] const RECT& AdjustRect() const { return m_rcAdjust; }

 private:
  COsdPanel* Panel() const;
  LRESULT Send(LONG nId, UINT uMsg, WPARAM a = 0, LPARAM b = 0) const;
  void Show(LONG nId, bool bShow) const;
  void SetText(LONG nId, const CWString& str) const;
  void Beep(UINT uType) const;
  void PostCommand(UINT nId) const;
  void PostEnter() const;
  [[nodiscard]] int RowType(int nRow) const;
  [[nodiscard]] bool RightToLeft() const { return m_bRightToLeft; }
  [[nodiscard]] CWString OptionText(int nRow, int nOption) const;
  [[nodiscard]] CWString ValueText(int nRow) const;
  static bool IsCounterRowForList(int nRow);

  // Layout and pages.
  void SelectLayout(int nModePosition, bool bKeepTab, bool bModeChanged);
  void RemoveRowFromTabs(int nRow);
  void ShowPage(int nFocus);
  void MoveFocus(int nDirection, int nPlace);
  void SetPlaceFocus(int nPlace, bool bFocus);
  void TurnPage(int nDirection);
  void SelectTab(int nDirection, int nTab);
  void ApplyFilenameRule();
  [[nodiscard]] int CurrentModePosition() const;

  // Option lists.
  void BuildOptionList(int nRow);
  int OpenOptionList();
  void WriteListPage();
  void MoveOptionFocus(int nDirection, int nPlace);
  void SetEntryFocus(int nPlace, bool bFocus);
  int CloseOptionList(bool bApply);
  void HideListItems();
  void ShowAdjustValue();
  void OpenAdjustPage();
  void OpenAboutPage();
  int StepAdjustLevel(int nStep);
  void CloseAdjustPage(bool bRestore);

  // Dependency rules.
  // nRow: the row just confirmed.
  void ApplyDependencies(int nRow);
  void PrepareDependencies();
  void LockWhiteBalanceRule();
  void VideoSizeRule(int nSizeRow, int nFormatRow);

  // Painting.
  void PaintFrames(HDC hdc) const;
  void PaintListFrame(HDC hdc, bool bFill) const;
  void FrameRect(HDC hdc, const RECT& rc, COLORREF crOuter, COLORREF crInner, bool bTopCorners,
                 bool bBottomCorners) const;
  void InvalidateMenu() const;

  COsdDisplay& m_osd;
  HWND m_hWnd = nullptr;
  CMenuRows m_rows;
  std::array<DWORD, MENU_ROW_COUNT> m_adwOffered{};  // the masks as filled, before the rules narrow them
  std::array<int32_t, MENU_ROW_COUNT> m_anBaseType{};  // the normal row types as built in

  // Text scrolling.
  int m_nScrollSpeed = 2;
  int m_nScrollDirection = 1;
  UINT_PTR m_nScrollTimer = 0;
  UINT m_nScrollPeriod = 0;
  bool m_bScrollPaused = false;
  bool m_bRightToLeft = false;

  DWORD m_dwVariant = 0;
  bool m_bOpen = false;
  MenuLayout m_layout{};
  int m_nLayoutPosition = -1;
  bool m_bLayoutSecond = false;
  int m_nTab = 0;
  std::array<int, MENU_TABS> m_anPage{};
  int m_nPlace = 0;
  int m_nFocusState = 0;
  int m_nFilenameOption = 0;  // row 15's option as the user chose it, put back by Close

  // The open option list.
  int m_nListRow = MENU_NO_ROW;
  std::vector<MenuListEntry> m_aList;
  int m_nListPage = 0;
  int m_nListCount = 0;
  int m_nListFocus = 0;
  int m_nListCurrent = -1;  // entry index of the current option

  std::array<COLORREF, MC_COUNT> m_acrColor{};

  std::array<CWString, MENU_CAPTURE_MODES> m_aModeNames;
  DWORD m_dwMainModes = 0x3FF;
  DWORD m_dwSecondModes = 0x3FF;
  std::vector<CWString> m_aStorageNames;
  std::vector<CWString> m_aTemplateNames;
  std::array<CWString, MENU_ROW_COUNT> m_aInfoText;

  bool m_bSoundScheme = false;
  bool m_bSecondCamera = false;
  bool m_bDcim = false;
  CWString m_strCardFolder;
  bool m_bSmoothEdge = true;

  std::array<int, MENU_ADJUST_BARS> m_anConfirmedLevel{2, 2, 2, 2};
  std::array<int, MENU_ADJUST_BARS> m_anDefaultLevel{2, 2, 2, 2};

  RECT m_rcMenu{};
  RECT m_rcList{};
  RECT m_rcAbout{};
  RECT m_rcSpare{};
  RECT m_rcAdjust{};
};
