// COsdMenu: option lists with their pages and markers, the picture-adjustment and about pages,
// and the rules that tie rows to each other.
#include <algorithm>
#include <initializer_list>

#include "osd/osd_display.h"
#include "osd/osd_menu.h"
#include "osd/osd_menu_items.h"
#include "osd/osd_panel.h"
#include "platform/debug.h"
#include "platform/winuser.h"

namespace {

// Runs a settings row's option list from opening to closing, and keeps rows that depend on each
// other consistent. OpenOptionList refreshes the masks and types, has BuildOptionList flatten the
// offered options and page markers into m_aList, and lets WriteListPage fill the visible places
// with one page of it. MoveOptionFocus moves within that page, and CloseOptionList turns the page
// or confirms the option and then applies the dependencies. The MF_LIST, MF_ADJUST and MF_ABOUT
// bits of m_nFocusState select the behaviour of the shared methods, so they must be set before the
// entries are written.
constexpr UINT kBeepRefused = 0xFFFFFFFF;
constexpr COLORREF kWhite = 0xFFFFFF;

constexpr UINT IDS_ABOUT_TITLE = 35040;
constexpr UINT IDS_APP_TITLE = 35000;
constexpr UINT IDS_ABOUT_TOUCH_SCREEN = 13374;
constexpr UINT IDS_ABOUT_KEYPAD = 13378;
constexpr UINT IDS_ABOUT_VERSION = 13379;
constexpr UINT IDS_ABOUT_BUILD = 13380;
constexpr UINT IDS_ABOUT_COPYRIGHT = 13381;
constexpr UINT IDS_ABOUT_RIGHTS = 13382;
constexpr UINT IDS_ABOUT_NAME = 13383;
constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 8;
constexpr LPCWSTR kBuildYear = u"2008";
constexpr WCHAR kCopyrightSign = 169;

CWString LoadText(UINT nId) {
  CWString str;
  str.LoadString(nId);
  return str;
}

bool OneOf(int v, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// Bit n of the mask stands for option n: 0x5 offers options 0 and 2. The range test comes first
// because a shift by a negative count or by 32 and more is undefined.
bool Offers(DWORD dwMask, int nOption) {
  return nOption >= 0 && nOption < 32 && (dwMask & (1u << nOption));
}

// Video sizes 2, 8, 16, 32 are options 0-3; the ones a 3GP clip can take.
constexpr DWORD kGpVideoSizes = 0x1 | 0x2 | 0x8;

// OpenAboutPage shows this set and HideListItems hides it, so an item added to the page belongs
// here to disappear with it.
constexpr std::initializer_list<LONG> kAboutItems = {
    MENU_ITEM_ABOUT_LOGO,      MENU_ITEM_ABOUT_TITLE, MENU_ITEM_ABOUT_TITLE_BESIDE, MENU_ITEM_ABOUT_PLATFORM,
    MENU_ITEM_ABOUT_VERSION,   MENU_ITEM_ABOUT_EMPTY, MENU_ITEM_ABOUT_COPYRIGHT,    MENU_ITEM_ABOUT_NAME,
    MENU_ITEM_ABOUT_RIGHTS,
};
constexpr std::initializer_list<LONG> kAdjustItems = {
    MENU_ITEM_ADJUST_LEVEL, MENU_ITEM_ADJUST_VALUE, MENU_ITEM_ADJUST_RESET, MENU_ITEM_ADJUST_CONFIRM,
    MENU_ITEM_ADJUST_CANCEL, MENU_ITEM_PLUS, MENU_ITEM_MINUS,
};

}  // namespace

// ---- Option lists ----

void COsdMenu::BuildOptionList(int nRow) {
  // Collects the offered options first and cuts them into pages afterwards, because whether a
  // place becomes a marker depends on how many options are still left.
  m_aList.clear();
  m_nListRow = nRow;
  const MenuItemDef& item = m_rows.Item(nRow);
  std::vector<MenuListEntry> aOptions;
  if (IsCounterRowForList(nRow)) {
    // The stored number (kept) and the reset.
    aOptions.push_back({.kind = MenuListEntry::kOption, .nOption = 0, .nNumber = 1, .nString = 0});
    aOptions.push_back({.kind = MenuListEntry::kOption, .nOption = 1, .nNumber = 2, .nString = item.nLastOption});
  } else if (nRow != MENU_ROW_ABOUT) {
    // These two rows take their texts from names instead of consecutive string resources, so their
    // entries carry string 0. The template count is also held to the number of names loaded.
    const bool bNamed = nRow == MENU_ROW_STORAGE || nRow == MENU_ROW_TEMPLATE;
    const int nCount = nRow == MENU_ROW_TEMPLATE ? std::min<int>(m_rows.OptionCount(nRow),
                                                                 static_cast<int>(m_aTemplateNames.size()))
                                                 : m_rows.OptionCount(nRow);
    const DWORD dwMask = static_cast<DWORD>(item.dwMask);
    for (int nOption = 0; nOption < nCount && static_cast<int>(aOptions.size()) < MENU_MAX_OPTIONS; ++nOption) {
      // A skipped option leaves a gap: nOption keeps the position in the full row while nNumber
      // counts the entries shown. With mask 0x5 the second entry has number 2 but option 2, and
      // its string is nFirstOption + 2.
      if (!Offers(dwMask, nOption)) continue;
      aOptions.push_back({.kind = MenuListEntry::kOption,
                          .nOption = nOption,
                          .nNumber = static_cast<int>(aOptions.size()) + 1,
                          .nString = bNamed ? 0 : item.nFirstOption + nOption});
    }
  }
  // Pages of eight: every page after the first starts with a previous-page marker; the eighth
  // place is the next-page marker when more than one option is left for it.
  size_t nNext = 0;
  // Pages lie back to back in m_aList and each one before the last fills all its places, so index
  // / MENU_LIST_PLACES gives the page. Twenty options make 7 and a next marker, then a previous
  // marker, 6 and a next marker, then a previous marker and 7. Eight options fit on one page
  // without a marker. The last permitted page gets no next marker, and options beyond it are
  // dropped.
  for (int nPage = 0; nPage < MENU_LIST_PAGES && nNext < aOptions.size(); ++nPage) {
    int nPlace = 0;
    if (nPage > 0) {
      m_aList.push_back({.kind = MenuListEntry::kPreviousPage});
      ++nPlace;
    }
    for (; nPlace < MENU_LIST_PLACES && nNext < aOptions.size(); ++nPlace) {
      const size_t nLeft = aOptions.size() - nNext;
      if (nPlace == MENU_LIST_PLACES - 1 && nLeft > 1 && nPage + 1 < MENU_LIST_PAGES) {
        m_aList.push_back({.kind = MenuListEntry::kNextPage});
        break;
      }
      m_aList.push_back(aOptions[nNext++]);
    }
  }
}

// The row indexes the table directly, so callers must rule out MENU_NO_ROW (-1) first; the cast
// would turn it into a huge index.
bool COsdMenu::IsCounterRowForList(int nRow) {
  return kMenuRowTable[static_cast<size_t>(nRow)].kind == MenuValueKind::Counter;
}

// Returns MENU_KEY_TAKEN on each path, also when the row is refused or a list is already open; a
// refusal leaves MF_LIST clear.
int COsdMenu::OpenOptionList() {
  const int nRow = FocusedRow();
  if (nRow == MENU_NO_ROW || (m_nFocusState & MF_LIST)) return MENU_KEY_TAKEN;
  // Must run before the row's type and mask are read below, since the rules can lock the row or
  // narrow its options. It also records the adjustment levels that a cancel goes back to.
  PrepareDependencies();
  Show(MENU_ITEM_LIST_UP, false);
  Show(MENU_ITEM_LIST_DOWN, false);
  // Picture adjustment works on the plain picture only.
  if (nRow == MENU_ROW_ADJUST && m_rows.GetItemValue(MENU_ROW_EFFECT) != 1) {
    Beep(kBeepRefused);
    return MENU_KEY_TAKEN;
  }
  const int nType = RowType(nRow);
  if (nType == MIT_INFO) {
    if (nRow == MENU_ROW_HELP) PostCommand(MENU_COMMAND_HELP);
    return MENU_KEY_TAKEN;
  }
  if (nType == MIT_LOCKED) {
    Beep(kBeepRefused);
    return MENU_KEY_TAKEN;
  }
  if (nType != MIT_LIST && nType != MIT_PAGE) return MENU_KEY_TAKEN;

  // Set before the focus is placed, because MoveOptionFocus does nothing while this bit is clear.
  m_nFocusState |= MF_LIST;
  for (int nPlace = 0; nPlace < MENU_PAGE_PLACES; ++nPlace) Show(MENU_ITEM_VALUE + nPlace, false);
  Show(MENU_ITEM_CLOSE, false);
  Show(MENU_ITEM_PAGE_UP, false);
  Show(MENU_ITEM_PAGE_DOWN, false);
  // The last place on a page has no arrow items, so indexing them with it would address an item
  // outside the arrow range.
  if (m_nPlace < MENU_PAGE_PLACES - 1) {
    Show(MENU_ITEM_RIGHT_ARROW + m_nPlace, false);
    Show(MENU_ITEM_LEFT_ARROW + m_nPlace, true);
  }
  BuildOptionList(nRow);

  // The current option's entry, or the nearest offered one when the stored option is not offered.
  const int nCurrent = IsCounterRowForList(nRow) ? 0 : ShownOption(nRow);
  // Stays -1 when no entry matches, for instance on the about row with its empty list.
  // WriteListPage then marks nothing and the focus falls back to index 0.
  m_nListCurrent = -1;
  for (size_t i = 0; i < m_aList.size(); ++i) {
    if (m_aList[i].kind == MenuListEntry::kOption && m_aList[i].nOption == nCurrent)
      m_nListCurrent = static_cast<int>(i);
  }
  const int nAt = std::max(m_nListCurrent, 0);
  // Index 11 with eight places opens page 1, and the remainder 3 is the place focused below.
  m_nListPage = nAt / MENU_LIST_PLACES;
  m_nListFocus = -1;
  // The special pages set their flag here, ahead of WriteListPage, which hides the entries of an
  // about page instead of filling them.
  if (nRow == MENU_ROW_ADJUST) {
    OpenAdjustPage();
  } else if (nRow == MENU_ROW_ABOUT) {
    OpenAboutPage();
  }
  WriteListPage();
  if (nRow == MENU_ROW_ADJUST)
    MoveOptionFocus(0, std::clamp(m_rows.AdjustFocus(), 0, std::max(m_nListCount - 1, 0)));
  else if (m_nListCount > 0)
    MoveOptionFocus(0, nAt % MENU_LIST_PLACES);
  // MoveOptionFocus has already written the level when there was an entry to focus; with an empty
  // list it returns early and this call does it.
  if (nRow == MENU_ROW_ADJUST) ShowAdjustValue();
  InvalidateMenu();
  return MENU_KEY_TAKEN;
}

// Fills every visible place from page m_nListPage and sets m_nListCount, the limit MoveOptionFocus
// works with. All entries return to the unfocused colours, so the caller has to place the focus
// again afterwards.
void COsdMenu::WriteListPage() {
  const bool bAbout = (m_nFocusState & MF_ABOUT) != 0;
  const int nFirst = m_nListPage * MENU_LIST_PLACES;
  m_nListCount = std::clamp(static_cast<int>(m_aList.size()) - nFirst, 0, MENU_LIST_PLACES);
  Show(MENU_ITEM_LIST_UP, false);
  Show(MENU_ITEM_LIST_DOWN, false);
  for (int nPlace = 0; nPlace < MENU_LIST_PLACES; ++nPlace) {
    const LONG nEntry = MENU_ITEM_ENTRY + nPlace;
    Show(MENU_ITEM_MARKER + nPlace, false);
    Send(nEntry, OSDM_STOPSCROLL, m_nScrollTimer);
    Send(nEntry, OSDM_SETBKCOLOR, bAbout ? kWhite : m_acrColor[MC_OPTION_UNFOCUS_BK]);
    Send(nEntry, OSDM_SETFRAMECOLOR, m_acrColor[MC_OPTION_UNFOCUS_FRAME]);
    Send(nEntry, OSDM_SETTEXTCOLOR, m_acrColor[MC_OPTION_UNFOCUS_TEXT]);
    if (bAbout) {
      Show(nEntry, false);
      continue;
    }
    // Unused places stay visible but blank and disabled, and m_nListCount keeps the focus off
    // them.
    if (nPlace >= m_nListCount) {
      SetText(nEntry, u"    ");
      Send(nEntry, OSDM_ENABLE, 0);
      Show(nEntry, true);
      continue;
    }
    const MenuListEntry& entry = m_aList[static_cast<size_t>(nFirst + nPlace)];
    CWString strText;
    if (entry.kind == MenuListEntry::kPreviousPage) {
      strText = u" ";
      Show(MENU_ITEM_LIST_UP, true);
    } else if (entry.kind == MenuListEntry::kNextPage) {
      strText = u"  ";
      Show(MENU_ITEM_LIST_DOWN, true);
    } else {
      CWString strOption;
      // Option 0 of a counter row means keeping the value, so it shows the stored number instead
      // of an option text.
      if (IsCounterRowForList(m_nListRow) && entry.nOption == 0)
        strOption.Format(u"%d", m_rows.GetItemValue(m_nListRow));
      else
        strOption = OptionText(m_nListRow, entry.nOption);
      // Right-to-left text gets two spaces on both sides. The shorter format does not use the last
      // two arguments, which printf-style formatting permits.
      strText.Format(RightToLeft() ? u"%c%c%s%c%c" : u"%c%c%s", u' ', u' ', static_cast<LPCWSTR>(strOption),
                     u' ', u' ');
    }
    SetText(nEntry, strText);
    Send(nEntry, OSDM_ENABLE, 1);
    Show(nEntry, true);
    if (nFirst + nPlace == m_nListCurrent) {
      Send(MENU_ITEM_MARKER + nPlace, OSDM_SETSTATE, 0, 1);
      Show(MENU_ITEM_MARKER + nPlace, true);
    }
  }
}

void COsdMenu::SetEntryFocus(int nPlace, bool bFocus) {
  if (nPlace < 0 || nPlace >= MENU_LIST_PLACES) return;
  const LONG nEntry = MENU_ITEM_ENTRY + nPlace;
  const bool bAbout = (m_nFocusState & MF_ABOUT) != 0;
  if (!bFocus) {
    Send(nEntry, OSDM_SETFRAMECOLOR, m_acrColor[MC_OPTION_UNFOCUS_FRAME]);
    Send(nEntry, OSDM_SETBKCOLOR, bAbout ? kWhite : m_acrColor[MC_OPTION_UNFOCUS_BK]);
    Send(nEntry, OSDM_SETTEXTCOLOR, m_acrColor[MC_OPTION_UNFOCUS_TEXT]);
    Send(nEntry, OSDM_STOPSCROLL, m_nScrollTimer);
    return;
  }
  Send(nEntry, OSDM_SETFRAMECOLOR, m_acrColor[MC_OPTION_FOCUS_FRAME]);
  Send(nEntry, OSDM_SETBKCOLOR, m_acrColor[MC_OPTION_FOCUS_BK]);
  Send(nEntry, OSDM_SETTEXTCOLOR, m_acrColor[MC_OPTION_FOCUS_TEXT]);
  if (m_nScrollSpeed != 0 && !m_bScrollPaused)
    Send(nEntry, OSDM_STARTSCROLL, m_nScrollTimer, m_nScrollPeriod);
}

// A direction other than 0 steps and wraps within the page, and 0 goes straight to nPlace. With
// four entries, forward from 3 gives 0 and back from 0 gives 3; without a focus, forward starts at
// the first entry and back at the last. Page markers take the focus like options.
void COsdMenu::MoveOptionFocus(int nDirection, int nPlace) {
  if (!(m_nFocusState & MF_LIST) || m_nListCount <= 0) return;
  int nNew = nPlace;
  if (nDirection > 0) nNew = m_nListFocus < 0 ? 0 : (m_nListFocus + 1) % m_nListCount;
  if (nDirection < 0) nNew = m_nListFocus <= 0 ? m_nListCount - 1 : m_nListFocus - 1;
  if (nNew < 0 || nNew >= m_nListCount) return;
  if (m_nListFocus >= 0) SetEntryFocus(m_nListFocus, false);
  m_nListFocus = nNew;
  SetEntryFocus(m_nListFocus, true);
  // On the adjustment page the list place doubles as the bar number, so moving the focus also
  // chooses the bar that StepAdjustLevel changes.
  if (m_nFocusState & MF_ADJUST) {
    m_rows.SetAdjustFocus(m_nListFocus);
    ShowAdjustValue();
  }
}

void COsdMenu::HideListItems() {
  for (int nPlace = 0; nPlace < MENU_LIST_PLACES; ++nPlace) {
    Send(MENU_ITEM_ENTRY + nPlace, OSDM_STOPSCROLL, m_nScrollTimer);
    Show(MENU_ITEM_ENTRY + nPlace, false);
    Show(MENU_ITEM_MARKER + nPlace, false);
  }
  Show(MENU_ITEM_LIST_UP, false);
  Show(MENU_ITEM_LIST_DOWN, false);
  for (const LONG nId : kAboutItems) Show(nId, false);
  for (const LONG nId : kAdjustItems) Show(nId, false);
  for (int nPlace = 0; nPlace < MENU_PAGE_PLACES - 1; ++nPlace) Show(MENU_ITEM_LEFT_ARROW + nPlace, false);
}

// With bApply the focused entry is acted on, otherwise the list just closes. MENU_KEY_APPLY is
// returned when an option was confirmed, and MENU_KEY_TAKEN for a cancel, a refused option or a
// page turn.
int COsdMenu::CloseOptionList(bool bApply) {
  if (!(m_nFocusState & MF_LIST)) return MENU_KEY_TAKEN;
  if (m_nListFocus >= 0) Send(MENU_ITEM_ENTRY + m_nListFocus, OSDM_STOPSCROLL, m_nScrollTimer);
  Show(MENU_ITEM_LIST_UP, false);
  Show(MENU_ITEM_LIST_DOWN, false);
  const int nRow = m_nListRow;
  const int nAt = m_nListPage * MENU_LIST_PLACES + m_nListFocus;
  // The focus is tested on its own because -1 on a later page would still give a valid index,
  // namely the last entry of the page before.
  const bool bEntry = bApply && m_nListFocus >= 0 && nAt >= 0 && nAt < static_cast<int>(m_aList.size());
  if (bEntry && m_aList[static_cast<size_t>(nAt)].kind != MenuListEntry::kOption) {
    // A page marker turns the list page; the focus goes to the first option there.
    const bool bNext = m_aList[static_cast<size_t>(nAt)].kind == MenuListEntry::kNextPage;
    m_nListPage = std::clamp(m_nListPage + (bNext ? 1 : -1), 0, MENU_LIST_PAGES - 1);
    m_nListFocus = -1;
    WriteListPage();
    // Place 0 of a later page holds the previous-page marker, so its first option is at place 1.
    MoveOptionFocus(0, m_nListPage > 0 ? 1 : 0);
    InvalidateMenu();
    return MENU_KEY_TAKEN;
  }
  bool bConfirmed = false;
  if (bEntry && !(m_nFocusState & (MF_ADJUST | MF_ABOUT)))
    bConfirmed = ConfirmOption(nRow, m_aList[static_cast<size_t>(nAt)].nOption) != FALSE;

  // The list state is cleared only after ConfirmOption has used the entry. From here on the local
  // nRow names the row, because m_nListRow is reset.
  HideListItems();
  m_nFocusState &= ~(MF_LIST | MF_ADJUST | MF_ABOUT);
  m_nListFocus = -1;
  m_aList.clear();
  m_nListRow = MENU_NO_ROW;

  if (bConfirmed) ApplyDependencies(nRow);
  if (bConfirmed && nRow == MENU_ROW_CAPTURE_MODE) {
    SelectLayout(CurrentModePosition(), false, true);
    ApplyFilenameRule();
    ShowPage(0);
  } else if (bConfirmed && nRow == MENU_ROW_CAMERA) {
    const int nOption = m_rows.Item(MENU_ROW_CAMERA).nCurrent;
    if (nOption == 0 && (m_dwVariant & MENU_VARIANT_SECOND_CAMERA))
      m_dwVariant = (m_dwVariant & ~MENU_VARIANT_SECOND_CAMERA) | MENU_VARIANT_MAIN_CAMERA;
    else if (nOption != 0 && (m_dwVariant & MENU_VARIANT_MAIN_CAMERA))
      m_dwVariant = (m_dwVariant & ~MENU_VARIANT_MAIN_CAMERA) | MENU_VARIANT_SECOND_CAMERA;
    // Runs a second time because the variant bits may just have changed: they decide which
    // photo-size row is checked and which capture modes are offered.
    ApplyDependencies(nRow);
    SelectLayout(CurrentModePosition(), true, false);
    ShowPage(2);
  } else {
    if (bConfirmed && nRow == MENU_ROW_STORAGE) ApplyFilenameRule();
    ShowPage(2);
  }
  Show(MENU_ITEM_CLOSE, true);
  InvalidateMenu();
  return bConfirmed ? MENU_KEY_APPLY : MENU_KEY_TAKEN;
}

// ---- The picture-adjustment page ----

void COsdMenu::OpenAdjustPage() {
  // OpenOptionList gets here only while the colour effect has value 1. The flag also keeps
  // CloseOptionList from confirming an entry of this page as an option.
  m_nFocusState |= MF_ADJUST;
  // The page's frame opens a window onto the live picture where the rows stand, so that the
  // levels can be judged; the rows come back with the page.
  for (int nPlace = 0; nPlace < MENU_PAGE_PLACES; ++nPlace) Show(MENU_ITEM_LABEL + nPlace, false);
  for (const LONG nId : kAdjustItems) {
    Send(nId, OSDM_SETTEXTCOLOR, m_acrColor[MC_OPTION_UNFOCUS_TEXT]);
    Show(nId, true);
  }
}

void COsdMenu::ShowAdjustValue() {
  const int nLevel = m_rows.AdjustLevel(m_rows.AdjustFocus());
  CWString str;
  // Levels count from 0 but are shown from 1, so level 0 reads +1. The bar picture takes the level
  // itself as its state.
  str.Format(u" +%d", nLevel + 1);
  SetText(MENU_ITEM_ADJUST_VALUE, str);
  Send(MENU_ITEM_ADJUST_LEVEL, OSDM_SETSTATE, 0, nLevel);
}

// The new level goes into the rows at once, so the stored level changes before the user confirms.
// At either end the clamp keeps it in place, and the answer is the same.
int COsdMenu::StepAdjustLevel(int nStep) {
  const int nBar = m_rows.AdjustFocus();
  const int nLevel = std::clamp(m_rows.AdjustLevel(nBar) + nStep, 0, MENU_ADJUST_MAX_LEVEL);
  m_rows.SetAdjustLevel(nBar, nLevel);
  ShowAdjustValue();
  return MENU_ANSWER_ADJUST;
}

// Cancelling writes back the levels recorded when the list was opened, and confirming records the
// present ones. The list is then closed without applying, since the bars are not options.
void COsdMenu::CloseAdjustPage(bool bRestore) {
  if (bRestore) {
    for (int nBar = 0; nBar < MENU_ADJUST_BARS; ++nBar)
      m_rows.SetAdjustLevel(nBar, m_anConfirmedLevel[static_cast<size_t>(nBar)]);
  } else {
    for (int nBar = 0; nBar < MENU_ADJUST_BARS; ++nBar)
      m_anConfirmedLevel[static_cast<size_t>(nBar)] = m_rows.AdjustLevel(nBar);
  }
  CloseOptionList(false);
}

// ---- The about page ----

void COsdMenu::OpenAboutPage() {
  m_nFocusState |= MF_ABOUT;
  CWString strTitle = LoadText(IDS_ABOUT_TITLE);
  if (strTitle.IsEmpty()) strTitle = LoadText(IDS_APP_TITLE);
  SetText(MENU_ITEM_ABOUT_TITLE, strTitle);
  SetText(MENU_ITEM_ABOUT_TITLE_BESIDE, strTitle);
  // When the platform query fails the device is taken to have a touch screen.
  WCHAR szPlatform[32] = {};
  const bool bPocketPc =
      !SystemParametersInfoW(SPI_GETPLATFORMTYPE, 32, szPlatform, 0) || CWString(szPlatform) == CWString(u"PocketPC");
  SetText(MENU_ITEM_ABOUT_PLATFORM, LoadText(bPocketPc ? IDS_ABOUT_TOUCH_SCREEN : IDS_ABOUT_KEYPAD));
  CWString strVersion;
  // The major and minor numbers 4 and 8 print as 4.08. The loaded texts are temporaries that live
  // until the end of this statement, so their pointers stay valid during Format.
  strVersion.Format(u"%s %d.%02d (%s %d)", static_cast<LPCWSTR>(LoadText(IDS_ABOUT_VERSION)), kVersionMajor,
                    kVersionMinor, static_cast<LPCWSTR>(LoadText(IDS_ABOUT_BUILD)),
                    m_rows.GetItemValue(MENU_ROW_ABOUT));
  SetText(MENU_ITEM_ABOUT_VERSION, strVersion);
  SetText(MENU_ITEM_ABOUT_EMPTY, CWString());
  CWString strCopyright;
  // The text resource is itself the format: it must take a character first and then a string.
  strCopyright.Format(LoadText(IDS_ABOUT_COPYRIGHT), kCopyrightSign, kBuildYear);
  SetText(MENU_ITEM_ABOUT_COPYRIGHT, strCopyright);
  SetText(MENU_ITEM_ABOUT_NAME, LoadText(IDS_ABOUT_NAME));
  SetText(MENU_ITEM_ABOUT_RIGHTS, LoadText(IDS_ABOUT_RIGHTS));
  for (const LONG nId : kAboutItems) Show(nId, true);
}

// ---- Dependencies ----

void COsdMenu::LockWhiteBalanceRule() {
  // The white balance only matters without a colour effect.
  const bool bLocked = m_rows.GetItemValue(MENU_ROW_EFFECT) != 1;
  // Unlocking returns to the recorded base type instead of a fixed one, so the rule can run any
  // number of times and in either direction.
  const int32_t nType = bLocked ? MIT_LOCKED : m_anBaseType[MENU_ROW_WHITE_BALANCE];
  m_rows.SetItemType(MENU_ROW_WHITE_BALANCE, nType, (m_dwVariant & MENU_VARIANT_IPC) != 0);
}

// Narrows the sizes offered without choosing a new one; ApplyDependencies does that after a
// change. The mask starts from m_adwOffered each time, so sizes hidden for 3GP return with another
// format.
void COsdMenu::VideoSizeRule(int nSizeRow, int nFormatRow) {
  if (m_rows.Item(nSizeRow).nCurrent < 0 || m_rows.Item(nFormatRow).nCurrent < 0) return;
  const DWORD dwOffered = m_adwOffered[static_cast<size_t>(nSizeRow)];
  const MenuItemDef& size = m_rows.Item(nSizeRow);
  if (m_rows.GetItemValue(nFormatRow) == 32) {
    m_rows.SetItemRange(nSizeRow, size.nFirstOption, size.nLastOption, MENU_KEEP_CURRENT, dwOffered & kGpVideoSizes);
  } else {
    m_rows.SetItemRange(nSizeRow, size.nFirstOption, size.nLastOption, MENU_KEEP_CURRENT, dwOffered);
  }
}

// Called after a confirmed change with the row that changed. The photo and clip rules act only for
// their own rows, while the white balance lock and the capture-mode mask are renewed on each call.
void COsdMenu::ApplyDependencies(int nRow) {
  const bool bSecond = (m_dwVariant & MENU_VARIANT_SECOND_CAMERA) != 0;
  const int nPhotoSize = bSecond ? MENU_ROW_PHOTO_SIZE_2 : MENU_ROW_PHOTO_SIZE;
  // A bitmap is written only in the small sizes; the format follows a size or format change.
  if ((nRow == nPhotoSize || nRow == MENU_ROW_PHOTO_FORMAT) && m_rows.Item(MENU_ROW_PHOTO_FORMAT).nCurrent >= 0 &&
      m_rows.GetItemValue(MENU_ROW_PHOTO_FORMAT) == 1 && !OneOf(m_rows.GetItemValue(nPhotoSize), {4, 16, 64})) {
    m_rows.SetItemValue(MENU_ROW_PHOTO_FORMAT, 2, 0x1);
  }
  // A 3GP clip takes the sizes 2, 8 and 32 only: a format or size change moves the size there.
  auto gpRule = [&](int nSizeRow, int nFormatRow) {
    if (nRow != nSizeRow && nRow != nFormatRow) return;
    if (m_rows.Item(nSizeRow).nCurrent < 0 || m_rows.GetItemValue(nFormatRow) != 32) return;
    if (OneOf(m_rows.GetItemValue(nSizeRow), {2, 8, 32})) return;
    const DWORD dwOffered = m_adwOffered[static_cast<size_t>(nSizeRow)];
    // Of the four sizes just 16 reaches this line. With all four offered (0xF) it becomes 32, with
    // 0x7 it becomes 8, and with 0x5 it becomes 2.
    const int nSize = (Offers(dwOffered, 1) && !Offers(dwOffered, 3)) ? 8 : Offers(dwOffered, 3) ? 32 : 2;
    m_rows.SetItemValue(nSizeRow, nSize, dwOffered & kGpVideoSizes);
  };
  gpRule(MENU_ROW_VIDEO_SIZE, MENU_ROW_VIDEO_FORMAT);
  gpRule(MENU_ROW_SHARE_SIZE, MENU_ROW_SHARE_FORMAT);
  LockWhiteBalanceRule();
  const MenuItemDef& mode = m_rows.Item(MENU_ROW_CAPTURE_MODE);
  if (mode.nCurrent >= 0)
    m_rows.SetItemRange(MENU_ROW_CAPTURE_MODE, 13269, 13278, MENU_KEEP_CURRENT,
                        bSecond ? m_dwSecondModes : m_dwMainModes);
}

// Brings the masks and locks up to date before a list opens, so that the list shows what the other
// rows' present values allow.
void COsdMenu::PrepareDependencies() {
  const bool bSecond = (m_dwVariant & MENU_VARIANT_SECOND_CAMERA) != 0;
  const int nPhotoSize = bSecond ? MENU_ROW_PHOTO_SIZE_2 : MENU_ROW_PHOTO_SIZE;
  const MenuItemDef& format = m_rows.Item(MENU_ROW_PHOTO_FORMAT);
  if (format.nCurrent >= 0) {
    // The large sizes are stored as JPEG only; the stored format is shown as JPEG and left as it
    // is until the user chooses.
    const bool bLarge = OneOf(m_rows.GetItemValue(nPhotoSize), {128, 512, 1024});
    const DWORD dwOffered = m_adwOffered[MENU_ROW_PHOTO_FORMAT];
    m_rows.SetItemRange(MENU_ROW_PHOTO_FORMAT, format.nFirstOption, format.nLastOption, MENU_KEEP_CURRENT,
                        bLarge ? (dwOffered & 0x1) : dwOffered);
  }
  LockWhiteBalanceRule();
  VideoSizeRule(MENU_ROW_VIDEO_SIZE, MENU_ROW_VIDEO_FORMAT);
  VideoSizeRule(MENU_ROW_VIDEO_SIZE_2, MENU_ROW_VIDEO_FORMAT);
  VideoSizeRule(MENU_ROW_SHARE_SIZE, MENU_ROW_SHARE_FORMAT);
  VideoSizeRule(MENU_ROW_SHARE_SIZE_2, MENU_ROW_SHARE_FORMAT);
  for (int nBar = 0; nBar < MENU_ADJUST_BARS; ++nBar)
    m_anConfirmedLevel[static_cast<size_t>(nBar)] = m_rows.AdjustLevel(nBar);
}
