// COsdMsgBox: the focus list, the answers, the wrap of the body and the frame of the on-screen box.
#include "osd/osd_msg_box.h"

#include <algorithm>
#include <vector>

#include "base/draw.h"
#include "base/rect.h"
#include "base/registry_path.h"
#include "osd/osd_defs.h"
#include "osd/osd_panel.h"
#include "osd/osd_text_item.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/program_boxes.h"

namespace {

// Shows one modal-style box from the panel's fixed items, tracks its focus and answers, and
// mirrors it to the device through the ProgramBox calls. Each show runs BeginShow, fills the body,
// options, buttons and check box, sets the focus, and ends in Opened. Entries enter m_aFocus in
// that filling order, which is also the order the focus walks them. MoveFocus and Activate work on
// that list, and Content gives a snapshot of it for the log and the announcement. Close puts back
// the item flags and positions the show has changed.
constexpr LPCWSTR kBackgroundPath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxBK";
constexpr LPCWSTR kFramePath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxFrame";
constexpr LPCWSTR kFocusPath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxButton";
constexpr LPCWSTR kTitleTextPath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxTxtTile";

// The items whose flags a box changes, saved at each show and put back by Close.
constexpr LONG kSavedItems[] = {19004, 19001, 19002, 19003, 20000, 20001, 20002,
                                20003, 20004, 20008, 19005, 19006, 19007, 19008};
// Everything Close hides.
constexpr LONG kBoxItems[] = {19000, 19004, 19001, 19002, 19003, 19005, 19006, 19007, 19008, 20000, 20001,
                              20002, 20003, 20004, 20005, 20006, 20007, 20008, 20009, 20010, 20011, 20012};
constexpr int kMarkerOn = 1;  // the marker picture's "selected" cell

// Distances from the frame's reading top (its right edge in the normal grip): the title's bottom,
// the body item's top, the two-button row's top and the option lines of the table; and the lines'
// pitch. An option box keeps its lines above the buttons and gives the body what is left above.
constexpr LONG kTitleBottom = 24;
constexpr LONG kBodyTop = 28;
constexpr LONG kButtonRowTop = 121;
constexpr LONG kOptionPitch = 20;
// Three lines of 20 just fit below this top: 121 - 1 - 60 = 60. A fourth needs the table to start
// at 40.
constexpr LONG kOptionTableTop = 60;

// A missing value gives the default without a message. A COLORREF uses its low 24 bits here, so a
// larger number is logged and replaced as well.
COLORREF ReadColor(LPCWSTR pszPath, COLORREF crDefault) {
  DWORD dw = crDefault;
  if (!RegReadDword(pszPath, &dw, HKEY_LOCAL_MACHINE)) return crDefault;
  if (dw > 0xFFFFFF) {
    NKDbgPrintfW(u"[Cam-AP] : %s 0x%x is no colour, 0x%x used", pszPath, dw, crDefault);
    return crDefault;
  }
  return dw;
}

void FillClipped(HDC hdc, const RECT& rc, const RECT& rcClip, COLORREF cr) {
  CRect rcFill;
  if (rcFill.IntersectRect(rc, rcClip)) FillRectColor(hdc, rcFill, cr);
}

// The paint's rectangle in the logical coordinates the composition is drawn in, as the panel maps
// it for its items.
RECT ToLogical(const COsdPanel& panel, const RECT& rc) {
  // The mapping is borrowed from the panel's first item; a panel without items leaves the
  // rectangle as it is.
  RECT out = rc;
  if (const COsdItem* pItem = panel.GetItem(0)) pItem->ToLogicalRect(out);
  return out;
}

// Without pnFit the extent limit is ignored by GDI and cx is the full width of the text. With it,
// the number of characters that fit comes back too. An empty range succeeds with width 0 and skips
// the GDI call.
bool Measure(HDC hdc, const CWString& str, int nStart, int nCount, LONG nMaxExtent, int* pnFit, LONG& cx) {
  SIZE size = {};
  LPCWSTR psz = str;
  if (nCount <= 0) {
    cx = 0;
    if (pnFit) *pnFit = 0;
    return true;
  }
  int nFit = 0;
  if (!GetTextExtentExPointW(hdc, psz + nStart, nCount, static_cast<int>(nMaxExtent), pnFit ? &nFit : nullptr,
                             nullptr, &size))
    return false;
  if (pnFit) *pnFit = nFit;
  cx = size.cx;
  return true;
}

// One paragraph (no line breaks) into lines that fit nWidth.
bool WrapParagraph(HDC hdc, LONG nWidth, const CWString& strPara, std::vector<CWString>& aLines) {
  const int nLength = strPara.GetLength();
  int nPos = 0;
  // An empty paragraph still gives one line, which keeps blank lines of the body.
  if (nLength == 0) {
    aLines.emplace_back();
    return true;
  }
  while (nPos < nLength) {
    int nFit = 0;
    LONG cx = 0;
    if (!Measure(hdc, strPara, nPos, nLength - nPos, nWidth, &nFit, cx)) return false;
    if (nPos + nFit >= nLength) {
      aLines.push_back(strPara.Mid(nPos));
      break;
    }
    // The last break that keeps the line within the width: before a space, or after a backslash.
    int nEnd = -1;
    int nNext = -1;
    // The search runs back from the first character that no longer fits, so a space exactly there
    // lets the line be full. If four characters of "ABCD EFGH" fit, k starts at 4 on the space,
    // the line is "ABCD" and the next starts at 5. The index is valid because a remainder that
    // fits has already left the loop.
    for (int k = nPos + nFit; k > nPos && nEnd < 0; --k) {
      if (strPara[k] == u' ') {
        nEnd = k;
        nNext = k + 1;
      } else if (strPara[k - 1] == u'\\') {
        nEnd = k;
        nNext = k;
      }
    }
    if (nEnd < 0) {
      // A run wider than the line: cut it where the line is full (at least one character).
      nEnd = nPos + std::max(nFit, 1);
      nNext = nEnd;
    }
    CWString strLine = strPara.Mid(nPos, nEnd - nPos);
    strLine.TrimRight(u' ');
    aLines.push_back(strLine);
    // The spaces at the break are dropped as well, so a continued line does not start indented.
    // Since a break lies after the line's start, each pass moves on and the loop ends.
    nPos = nNext;
    while (nPos < nLength && strPara[nPos] == u' ') ++nPos;
  }
  return true;
}

}  // namespace

// Wraps each paragraph on its own and joins the lines with line feeds. A limit of 0 or less keeps
// all lines. The text is replaced at the very end, so a FALSE return leaves it as it was.
BOOL WrapBoxText(HDC hdc, LONG nWidth, int nMaxLines, CWString& strText) {
  if (!hdc || nWidth <= 0) return FALSE;
  std::vector<CWString> aLines;
  int nStart = 0;
  const int nLength = strText.GetLength();
  // Equality is included so that an empty text gives one empty line and a text ending in a line
  // feed keeps its empty last line.
  while (nStart <= nLength) {
    int nBreak = strText.Find(u'\n', nStart);
    if (nBreak < 0) nBreak = nLength;
    CWString strPara = strText.Mid(nStart, nBreak - nStart);
    strPara.TrimRight(u'\r');
    if (!WrapParagraph(hdc, nWidth, strPara, aLines)) return FALSE;
    nStart = nBreak + 1;
  }
  if (nMaxLines > 0 && static_cast<int>(aLines.size()) > nMaxLines) {
    // The last line kept runs on into the next one as far as it fits with the ellipsis.
    CWString strLast = aLines[static_cast<size_t>(nMaxLines - 1)] + u" " + aLines[static_cast<size_t>(nMaxLines)];
    // strLast was put together before this cut, because it needs the first of the lines dropped
    // here.
    aLines.resize(static_cast<size_t>(nMaxLines));
    static constexpr LPCWSTR kEllipsis = u"...";
    for (;;) {
      const CWString strTry = strLast + kEllipsis;
      LONG cx = 0;
      // The limit 0 has no effect without a fit pointer; the whole width is wanted for the
      // comparison below.
      if (!Measure(hdc, strTry, 0, strTry.GetLength(), 0, nullptr, cx)) return FALSE;
      // An empty rest is accepted even if the ellipsis alone is too wide, otherwise the loop could
      // not end.
      if (cx <= nWidth || strLast.IsEmpty()) {
        aLines.back() = strTry;
        break;
      }
      strLast = strLast.Left(strLast.GetLength() - 1);
      strLast.TrimRight(u' ');
    }
  }
  CWString strOut;
  for (size_t i = 0; i < aLines.size(); ++i) {
    if (i) strOut += u'\n';
    strOut += aLines[i];
  }
  strText = strOut;
  return TRUE;
}

// bChoice matters for types 32 and 64 only: 32 gives OK and Cancel with a choice, 64 gives Cancel
// without one. Their other combinations, like unknown types, get the single Close button.
OsdBoxButtons BoxButtonsForType(int nType, bool bChoice) {
  OsdBoxButtons buttons;
  auto set = [&buttons](std::initializer_list<int> ids) {
    for (int nId : ids) buttons.anIds[static_cast<size_t>(buttons.nCount++)] = nId;
  };
  if (nType == 1) {
    set({IDS_BOX_OK});
  } else if (nType == 4) {
    set({IDS_BOX_YES, IDS_BOX_NO});
  } else if (nType == 32 && bChoice) {
    set({IDS_BOX_OK, IDS_BOX_CANCEL});
  } else if (nType == 64 && !bChoice) {
    set({IDS_BOX_CANCEL});
  } else {
    set({IDS_BOX_CLOSE});
  }
  return buttons;
}

COsdMsgBox::COsdMsgBox(COsdPanel& panel) : m_panel(panel) {}

// Takes back the announcement but leaves the panel's items alone; hiding and restoring them is the
// work of Close.
COsdMsgBox::~COsdMsgBox() {
  Withdraw();
}

// Describes the present box to the device, updating an existing announcement or opening one. The
// info structure points into local strings and vectors, so its pointers hold only for the duration
// of the call.
void COsdMsgBox::Announce() {
  if (!m_bShown) return;
  const OsdMsgBoxContent content = Content();
  // An entry answers as a tap on its item does: the item's command to the panel's window.
  std::vector<PROGRAMBOXENTRY> aButtons;
  for (const OsdBoxButtonInfo& b : content.aButtons)
    aButtons.push_back({b.nStringId, static_cast<UINT>(b.nItemId), b.strLabel});
  std::vector<PROGRAMBOXENTRY> aOptions;
  int nSelected = -1;
  for (const OsdBoxOptionInfo& o : content.aOptions) {
    if (o.bSelected) nSelected = static_cast<int>(aOptions.size());
    aOptions.push_back({o.nValue, static_cast<UINT>(o.nItemId), o.strText});
  }
  // The check box is announced with the result a tap would produce, the opposite of its present
  // state, which matches the answer of Activate.
  const PROGRAMBOXENTRY check{content.bChecked ? OSD_BOX_RESULT_UNCHECKED : OSD_BOX_RESULT_CHECKED,
                              static_cast<UINT>(OSD_BOX_CHECK), content.strCheckBox};
  PROGRAMBOXINFO info{};
  info.cbSize = sizeof info;
  info.hwndOwner = m_panel.GetWindow();
  info.pszCaption = content.strCaption;
  info.pszText = content.strBody;
  info.pButtons = aButtons.empty() ? nullptr : aButtons.data();
  info.cButtons = static_cast<UINT>(aButtons.size());
  info.pOptions = aOptions.empty() ? nullptr : aOptions.data();
  info.cOptions = static_cast<UINT>(aOptions.size());
  // This is an index into the options announced, not a place in the focus list, and it is -1 when
  // no option is selected.
  info.iSelectedOption = nSelected;
  info.pCheckBox = content.bHasCheckBox ? &check : nullptr;
  info.fChecked = content.bChecked ? TRUE : FALSE;
  info.uFocusCommand = static_cast<UINT>(content.nFocusedItem);
  // If the update is refused, a new announcement is opened and its id replaces the old one. Id 0
  // means that nothing is announced.
  if (m_dwAnnouncedId != 0 && ProgramBoxUpdate(m_dwAnnouncedId, &info)) return;
  m_dwAnnouncedId = ProgramBoxOpen(&info);
  if (m_dwAnnouncedId == 0)
    NKDbgPrintfW(u"[Cam-AP] : box \"%s\" not announced to the device", static_cast<LPCWSTR>(content.strCaption));
}

void COsdMsgBox::Withdraw() {
  if (m_dwAnnouncedId == 0) return;
  ProgramBoxClose(m_dwAnnouncedId);
  m_dwAnnouncedId = 0;
}

void COsdMsgBox::Create() {
  m_crBackground = ReadColor(kBackgroundPath, DEFAULT_BACKGROUND);
  m_crFrame = ReadColor(kFramePath, DEFAULT_FRAME);
  m_crFocus = ReadColor(kFocusPath, DEFAULT_FOCUS);
  m_crTitleText = ReadColor(kTitleTextPath, DEFAULT_TITLE_TEXT);
  m_rcFrame = FRAME;
  m_rcReduced = REDUCED_FRAME;
}

CWString COsdMsgBox::LoadText(UINT nId) {
  CWString str;
  if (nId != 0) str.LoadString(nId);
  return str;
}

// Lines and markers run in parallel ranges, so the third choice line has the third choice marker.
// 0 means the item is not an option line.
LONG COsdMsgBox::MarkerOf(LONG nLineId) {
  if (nLineId >= OSD_BOX_CHOICE_LINE && nLineId < OSD_BOX_CHOICE_LINE + OSD_BOX_CHOICE_LINES)
    return OSD_BOX_CHOICE_MARKER + (nLineId - OSD_BOX_CHOICE_LINE);
  if (nLineId >= OSD_BOX_OPTION_LINE && nLineId < OSD_BOX_OPTION_LINE + OSD_BOX_OPTION_LINES)
    return OSD_BOX_OPTION_MARKER + (nLineId - OSD_BOX_OPTION_LINE);
  return 0;
}

void COsdMsgBox::ShowItem(LONG nId, bool bShow) {
  m_panel.SendItemMessage(nId, OSDM_SHOW, bShow ? 1 : 0);
}

void COsdMsgBox::SetShadow(LONG nId, bool bShadow) {
  const DWORD dwFlags = m_panel.GetItemFlags(nId);
  m_panel.SetItemFlags(nId, bShadow ? (dwFlags | OSD_FLAG_SHADOW) : (dwFlags & ~OSD_FLAG_SHADOW));
}

// Shifts the item in both stored positions, with opposite signs, and records the old ones for
// Close. Move an item at most once per show: Close restores in the order recorded, so a second
// record would put back the already shifted place.
void COsdMsgBox::MoveItem(LONG nId, LONG dx, LONG dy) {
  const COsdItem* pItem = m_panel.FindItem(nId);
  if (!pItem) return;
  const POINT pt0 = pItem->GetPosition(0);
  const POINT pt2 = pItem->GetPosition(2);
  m_aMoved.push_back({nId, pt0, pt2});
  // The turned grip mirrors every place through the screen's centre.
  m_panel.SendItemMessage(nId, OSDM_SETPOS0, static_cast<WPARAM>(pt0.x + dx),
                          static_cast<LPARAM>(pt0.y + dy));
  m_panel.SendItemMessage(nId, OSDM_SETPOS2, static_cast<WPARAM>(pt2.x - dx),
                          static_cast<LPARAM>(pt2.y - dy));
}

// Resets the whole state and prepares the title, with lines, markers and check box hidden. The
// show methods call it first because their entries go into the emptied focus list.
void COsdMsgBox::BeginShow(int nMode, UINT nTitleId, bool bTransparent) {
  // A box shown over a shown one takes its place: the first gives its items back first.
  if (m_bShown) Close();
  m_aFocus = {};
  m_astrEntryText = {};
  m_nFocus = -1;
  m_nSelected = 0;
  m_bChecked = false;
  m_strBody.Empty();
  m_strWrapped.Empty();
  m_strCheckBox.Empty();
  m_aSavedFlags.clear();
  // The flags are read before this show changes any, and after Close has restored those of a box
  // it replaces. Taken later, they would make one box's shadows permanent.
  for (LONG nId : kSavedItems) m_aSavedFlags.push_back({nId, m_panel.GetItemFlags(nId)});
  m_nMode = nMode;
  m_bTransparent = bTransparent;
  m_bShown = true;
  m_strCaption = LoadText(nTitleId);
  m_panel.SetItemText(OSD_BOX_TITLE, m_strCaption);
  m_panel.SendItemMessage(OSD_BOX_TITLE, OSDM_SETTEXTCOLOR, m_crTitleText);
  m_panel.SendItemMessage(OSD_BOX_TITLE, OSDM_SETBKCOLOR, m_crFrame);
  ShowItem(OSD_BOX_TITLE, true);
  // Lines and markers the show does not use stay hidden.
  for (LONG nId = OSD_BOX_CHOICE_LINE; nId < OSD_BOX_CHOICE_LINE + OSD_BOX_CHOICE_LINES; ++nId) {
    ShowItem(nId, false);
    ShowItem(MarkerOf(nId), false);
  }
  for (LONG nId = OSD_BOX_OPTION_LINE; nId < OSD_BOX_OPTION_LINE + OSD_BOX_OPTION_LINES; ++nId) {
    ShowItem(nId, false);
    ShowItem(MarkerOf(nId), false);
  }
  ShowItem(OSD_BOX_CHECK, false);
  m_panel.SendItemMessage(OSD_BOX_CHECK, OSDM_SETCHECK, 0);
}

// The last step of each show. Until now no announcement exists, so the focus and selection steps
// before it announce nothing and the device gets the finished box once.
void COsdMsgBox::Opened() {
  const OsdMsgBoxContent content = Content();
  NKDbgPrintfW(
      u"[Cam-AP] : box open, mode %d, caption \"%s\", body \"%s\", %d buttons, %d options, check box %d, "
      u"focus %d",
      content.nMode, static_cast<LPCWSTR>(content.strCaption), static_cast<LPCWSTR>(content.strBody),
      static_cast<int>(content.aButtons.size()), static_cast<int>(content.aOptions.size()),
      content.bHasCheckBox ? 1 : 0, content.nFocusedItem);
  Announce();
}

// Returns 0 when the body item, its font or the device context is missing. SetBody then leaves the
// text unwrapped, and ShowOptionBox does not move the body.
LONG COsdMsgBox::BodyLineHeight() const {
  auto* pBody = dynamic_cast<COsdTextItem*>(m_panel.FindItem(OSD_BOX_BODY));
  HDC hdc = pBody && pBody->GetFont() ? CreateCompatibleDC(nullptr) : nullptr;
  if (!hdc) return 0;
  HGDIOBJ hOld = SelectObject(hdc, pBody->GetFont());
  TEXTMETRICW tm = {};
  const LONG nHeight = GetTextMetricsW(hdc, &tm) ? tm.tmHeight : 0;
  if (hOld) SelectObject(hdc, hOld);
  // The old font goes back in before the context is deleted, as GDI asks for selected objects.
  DeleteDC(hdc);
  return nHeight;
}

// Keeps the text as given in m_strBody for Content and the log, and a wrapped copy for the item.
// nLinesHeight is the room for stacked lines.
void COsdMsgBox::SetBody(const CWString& strText, LONG nLinesHeight) {
  m_strBody = strText;
  m_strWrapped = strText;
  auto* pBody = dynamic_cast<COsdTextItem*>(m_panel.FindItem(OSD_BOX_BODY));
  const LONG nLineHeight = BodyLineHeight();
  HDC hdc = pBody && nLineHeight > 0 ? CreateCompatibleDC(nullptr) : nullptr;
  if (hdc) {
    HGDIOBJ hOld = SelectObject(hdc, pBody->GetFont());
    const RECT rcItem = pBody->GetScreenRect();
    // The item is turned: its reading width is its screen height.
    const LONG nReadingWidth =
        (pBody->GetRotation() == 0) ? rcItem.right - rcItem.left : rcItem.bottom - rcItem.top;
    // Whole lines only: 50 pixels with a line height of 16 allow three. At least one line is kept,
    // however small the room.
    const int nMaxLines = std::max<int>(1, static_cast<int>(nLinesHeight / nLineHeight));
    if (!WrapBoxText(hdc, nReadingWidth, nMaxLines, m_strWrapped))
      NKDbgPrintfW(u"[Cam-AP] : box body not wrapped, %d", GetLastError());
    if (hOld) SelectObject(hdc, hOld);
    DeleteDC(hdc);
  }
  m_panel.SetItemText(OSD_BOX_BODY, m_strWrapped);
  SetShadow(OSD_BOX_BODY, m_bTransparent);
  ShowItem(OSD_BOX_BODY, true);
}

// Takes the first free place and returns it, or -1 when the list is full. The order of calls is
// therefore the order of focus.
int COsdMsgBox::AddEntry(LONG nItemId, int nKind, int nValue) {
  for (int i = 0; i < OSD_BOX_FOCUS_PLACES; ++i) {
    Entry& e = m_aFocus[static_cast<size_t>(i)];
    if (e.bPresent) continue;
    e = Entry{.nItemId = nItemId, .bPresent = true, .nKind = nKind, .nValue = nValue};
    return i;
  }
  return -1;
}

// The number of buttons picks the items: one uses 20002, two use 20003 and 20004, three use 20000
// to 20002. The last button is thus 20002 or 20004, which Activate relies on. Ids beyond
// OSD_BOX_MAX_BUTTONS are logged and left out.
void COsdMsgBox::AddButtons(std::span<const int> anButtons) {
  for (LONG nId = OSD_BOX_BUTTON_OF_3; nId <= OSD_BOX_BUTTON_OF_2 + 1; ++nId) ShowItem(nId, false);
  const size_t nCount = std::min<size_t>(anButtons.size(), OSD_BOX_MAX_BUTTONS);
  static constexpr LONG kOne[] = {20002};
  static constexpr LONG kTwo[] = {20003, 20004};
  static constexpr LONG kThree[] = {20000, 20001, 20002};
  std::span<const LONG> aItems;
  if (nCount == 1) aItems = kOne;
  if (nCount == 2) aItems = kTwo;
  if (nCount == 3) aItems = kThree;
  if (anButtons.size() > nCount)
    NKDbgPrintfW(u"[Cam-AP] : box with %d buttons shows the first %d", static_cast<int>(anButtons.size()),
                 static_cast<int>(nCount));
  for (size_t i = 0; i < aItems.size(); ++i) {
    const LONG nItem = aItems[i];
    const int nPlace = AddEntry(nItem, OSD_BOX_ENTRY_BUTTON, anButtons[i]);
    if (nPlace < 0) break;
    m_astrEntryText[static_cast<size_t>(nPlace)] = LoadText(static_cast<UINT>(anButtons[i]));
    m_panel.SetItemText(nItem, m_astrEntryText[static_cast<size_t>(nPlace)]);
    m_panel.SendItemMessage(nItem, OSDM_SETFRAMECOLOR, m_bTransparent ? 0xFFFFFF : BUTTON_FRAME);
    StyleEntry(nPlace, false);
    ShowItem(nItem, true);
  }
}

// Id 0 or a text that is empty means no check box; the item stays hidden and PaintedRect then
// gives the reduced frame.
void COsdMsgBox::AddCheckBox(UINT nCheckBoxId) {
  m_strCheckBox = LoadText(nCheckBoxId);
  if (m_strCheckBox.IsEmpty()) return;
  const int nPlace = AddEntry(OSD_BOX_CHECK, OSD_BOX_ENTRY_CHECK, 0);
  if (nPlace < 0) return;
  m_astrEntryText[static_cast<size_t>(nPlace)] = m_strCheckBox;
  m_panel.SetItemText(OSD_BOX_CHECK, m_strCheckBox);
  StyleEntry(nPlace, false);
  ShowItem(OSD_BOX_CHECK, true);
}

// Places outside the list and empty places are ignored, so callers may pass m_nFocus while it is
// still -1.
void COsdMsgBox::StyleEntry(int nPlace, bool bFocused) {
  if (nPlace < 0 || nPlace >= OSD_BOX_FOCUS_PLACES) return;
  const Entry& e = m_aFocus[static_cast<size_t>(nPlace)];
  if (!e.bPresent) return;
  if (m_bTransparent) {
    // Over the live picture: no backgrounds; the focused entry is the one drawn without shadow.
    m_panel.SendItemMessage(e.nItemId, OSDM_SETBKCOLOR, OSD_NO_COLOR);
    SetShadow(e.nItemId, !bFocused);
  } else {
    m_panel.SendItemMessage(e.nItemId, OSDM_SETBKCOLOR, bFocused ? m_crFocus : m_crBackground);
  }
}

// The old entry loses its style before the new one gets it. Setting the same place again just
// renews the style and does not announce.
void COsdMsgBox::SetFocus(int nPlace) {
  if (m_nFocus == nPlace) {
    StyleEntry(nPlace, true);
    return;
  }
  StyleEntry(m_nFocus, false);
  m_nFocus = nPlace;
  StyleEntry(m_nFocus, true);
  // The background messages only invalidate: the changed entries are drawn at the next paint.
  if (m_dwAnnouncedId != 0) Announce();
}

// Starts at nPlace and wraps, so the nearest entry from there on gets the focus. With no entries
// at all the focus stays at -1.
void COsdMsgBox::FocusFirst(int nPlace) {
  for (int n = 0; n < OSD_BOX_FOCUS_PLACES; ++n) {
    const int nAt = (nPlace + n) % OSD_BOX_FOCUS_PLACES;
    if (m_aFocus[static_cast<size_t>(nAt)].bPresent) {
      SetFocus(nAt);
      return;
    }
  }
}

// Selection is separate from focus: it is the option that a confirming button answers with. A
// place that holds no option is ignored, so in a box without options m_nSelected keeps its 0.
void COsdMsgBox::SelectOption(int nPlace) {
  if (nPlace < 0 || nPlace >= OSD_BOX_FOCUS_PLACES) return;
  const Entry& chosen = m_aFocus[static_cast<size_t>(nPlace)];
  if (!chosen.bPresent || chosen.nKind != OSD_BOX_ENTRY_OPTION) return;
  m_nSelected = nPlace;
  for (const Entry& e : m_aFocus) {
    if (!e.bPresent || e.nKind != OSD_BOX_ENTRY_OPTION) continue;
    const LONG nMarker = MarkerOf(e.nItemId);
    if (e.nItemId == chosen.nItemId) m_panel.SendItemMessage(nMarker, OSDM_SETSTATE, 0, kMarkerOn);
    ShowItem(nMarker, e.nItemId == chosen.nItemId);
  }
  if (m_dwAnnouncedId != 0) Announce();
}

void COsdMsgBox::ShowMessage(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                             std::span<const int> anButtons, UINT nCheckBoxId, bool bTransparent) {
  BeginShow(OSD_BOX_MODE_MESSAGE, nTitleId, bTransparent);
  CWString strBody = LoadText(nBodyId);
  // Joins a part with one space, unless the text is still empty or already ends in a space or line
  // feed. Empty parts add nothing.
  auto append = [&strBody](const CWString& strPart) {
    if (strPart.IsEmpty()) return;
    const int nLength = strBody.GetLength();
    if (nLength > 0 && strBody[nLength - 1] != u'\n' && strBody[nLength - 1] != u' ') strBody += u' ';
    strBody += strPart;
  };
  append(LoadText(nSecondBodyId));
  append(strExtra);
  const RECT rcBody =
      m_panel.FindItem(OSD_BOX_BODY) ? m_panel.FindItem(OSD_BOX_BODY)->GetScreenRect() : RECT{};
  // The lines stack along the shorter side of the body item, whichever way it is turned, so that
  // side is the room for them.
  SetBody(strBody, std::min(rcBody.right - rcBody.left, rcBody.bottom - rcBody.top));
  AddButtons(anButtons);
  AddCheckBox(nCheckBoxId);
  FocusFirst(0);
  Opened();
}

// Changes the text of a shown message box and keeps its buttons, focus and check state. Other
// modes and a hidden box are left alone.
void COsdMsgBox::UpdateBody(const CWString& strBody) {
  if (!m_bShown || m_nMode != OSD_BOX_MODE_MESSAGE) return;
  const RECT rcBody =
      m_panel.FindItem(OSD_BOX_BODY) ? m_panel.FindItem(OSD_BOX_BODY)->GetScreenRect() : RECT{};
  SetBody(strBody, std::min(rcBody.right - rcBody.left, rcBody.bottom - rcBody.top));
  Announce();
}

void COsdMsgBox::ShowChoice(UINT nTitleId, std::span<const OsdBoxOption> aOptions,
                            std::span<const int> anButtons, bool bTransparent) {
  BeginShow(OSD_BOX_MODE_CHOICE, nTitleId, bTransparent);
  ShowItem(OSD_BOX_BODY, false);
  const size_t nOptions = std::min<size_t>(aOptions.size(), OSD_BOX_CHOICE_LINES);
  for (size_t i = 0; i < nOptions; ++i) {
    const OsdBoxOption& option = aOptions[i];
    // An empty option leaves its line blank, because the line follows the index i, while the focus
    // list closes the gap.
    if (option.strText.IsEmpty()) continue;
    const LONG nLine = OSD_BOX_CHOICE_LINE + static_cast<LONG>(i);
    const int nPlace = AddEntry(nLine, OSD_BOX_ENTRY_OPTION, option.nValue);
    m_astrEntryText[static_cast<size_t>(nPlace)] = option.strText;
    // The five leading spaces are for the item alone; the entry text without them goes to Content
    // and the announcement.
    m_panel.SetItemText(nLine, u"     " + option.strText);
    m_panel.SetItemFlags(nLine, m_panel.GetItemFlags(nLine) | OSD_FLAG_ELLIPSIS);
    StyleEntry(nPlace, false);
    ShowItem(nLine, true);
  }
  AddButtons(anButtons);
  FocusFirst(0);
  // Options were added before the buttons, so place 0 is the first option if there is one.
  // Otherwise it is a button and the call does nothing.
  SelectOption(0);
  Opened();
}

void COsdMsgBox::ShowOptionBox(bool bTransparent, UINT nTitleId, UINT nBodyId, int nFocusedOption,
                               std::span<const OsdBoxOption> aOptions, std::span<const int> anButtons,
                               UINT nCheckBoxId, bool bWithoutOptions) {
  BeginShow(OSD_BOX_MODE_CHOICE, nTitleId, bTransparent);
  int nOptions = 0;
  if (!bWithoutOptions) {
    for (size_t i = 0; i < aOptions.size() && nOptions < OSD_BOX_OPTION_LINES; ++i)
      nOptions += aOptions[i].strText.IsEmpty() ? 0 : 1;
  }
  // The lines end above the two-button row; a fourth line moves them all up, and the body keeps
  // what is left above the first line.
  const LONG nLinesTop =
      nOptions > 0 ? std::min(kOptionTableTop, kButtonRowTop - 1 - kOptionPitch * nOptions) : kButtonRowTop;
  const RECT rcBody =
      m_panel.FindItem(OSD_BOX_BODY) ? m_panel.FindItem(OSD_BOX_BODY)->GetScreenRect() : RECT{};
  // Four lines start at 40 and leave 40 - 28 = 12 for the body. The shift can add up to 28 - 24 =
  // 4: a line height of 15 moves it by 3 and gives 15.
  LONG nBodyRoom =
      nOptions > 0 ? nLinesTop - kBodyTop : std::min(rcBody.right - rcBody.left, rcBody.bottom - rcBody.top);
  // Four lines leave the body less than a line: it moves up to the title for its one line.
  const LONG nBodyShift = std::clamp<LONG>(BodyLineHeight() - nBodyRoom, 0, kBodyTop - kTitleBottom);
  if (nOptions > 0 && nBodyShift > 0) {
    MoveItem(OSD_BOX_BODY, nBodyShift, 0);
    nBodyRoom += nBodyShift;
  }
  // Comes after the move, with the room already enlarged by it.
  SetBody(LoadText(nBodyId), nBodyRoom);
  if (nOptions > 0) {
    // 0 for up to three lines and 60 - 40 = 20 for four. Each line and its marker move by the same
    // amount.
    const LONG nShift = kOptionTableTop - nLinesTop;  // towards the reading top: + x in the normal grip
    int nLine = 0;
    for (size_t i = 0; i < aOptions.size() && nLine < nOptions; ++i) {
      const OsdBoxOption& option = aOptions[i];
      if (option.strText.IsEmpty()) continue;
      // Unlike the line, which counts only options with a text, i also passes the empty ones; the
      // table therefore shows no gaps.
      const LONG nItem = OSD_BOX_OPTION_LINE + nLine++;
      if (nShift != 0) {
        MoveItem(nItem, nShift, 0);
        MoveItem(MarkerOf(nItem), nShift, 0);
      }
      const int nPlace = AddEntry(nItem, OSD_BOX_ENTRY_OPTION, option.nValue);
      m_astrEntryText[static_cast<size_t>(nPlace)] = option.strText;
      m_panel.SetItemText(nItem, u"     " + option.strText);
      // A long storage name ends in an ellipsis instead of at the line's edge.
      m_panel.SetItemFlags(nItem, m_panel.GetItemFlags(nItem) | OSD_FLAG_ELLIPSIS);
      SetShadow(nItem, bTransparent);
      StyleEntry(nPlace, false);
      ShowItem(nItem, true);
    }
  }
  AddButtons(anButtons);
  AddCheckBox(nCheckBoxId);
  // nFocusedOption counts the options shown, not the entries of aOptions. Anything out of range
  // falls back to the first, and the same option is both focused and selected.
  const int nFocus = nFocusedOption >= 0 && nFocusedOption < nOptions ? nFocusedOption : 0;
  FocusFirst(nFocus);
  SelectOption(nFocus);
  Opened();
}

// nHow is a step forward, a step back or the id of an item to focus. False means that no present
// entry was found, and the focus is unchanged.
bool COsdMsgBox::MoveFocus(LONG nHow) {
  if (!m_bShown) return false;
  int nTarget = -1;
  if (nHow == OSD_BOX_FOCUS_NEXT || nHow == OSD_BOX_FOCUS_PREVIOUS) {
    // Adding one less than the number of places steps back under the modulo without a negative
    // value: from place 0 it gives the last place.
    const int nStep = nHow == OSD_BOX_FOCUS_NEXT ? 1 : OSD_BOX_FOCUS_PLACES - 1;
    // Without a focus the start is chosen so that the first step lands on place 0 going forward
    // and on the last place going back.
    int nPlace = m_nFocus < 0 ? (nHow == OSD_BOX_FOCUS_NEXT ? OSD_BOX_FOCUS_PLACES - 1 : 0) : m_nFocus;
    for (int n = 0; n < OSD_BOX_FOCUS_PLACES && nTarget < 0; ++n) {
      nPlace = (nPlace + nStep) % OSD_BOX_FOCUS_PLACES;
      if (m_aFocus[static_cast<size_t>(nPlace)].bPresent) nTarget = nPlace;
    }
  } else {
    for (int i = 0; i < OSD_BOX_FOCUS_PLACES && nTarget < 0; ++i) {
      const Entry& e = m_aFocus[static_cast<size_t>(i)];
      if (e.bPresent && e.nItemId == nHow) nTarget = i;
    }
  }
  if (nTarget < 0) return false;
  SetFocus(nTarget);
  return true;
}

// Turns a press on the focused entry into an answer. The check box toggles, and in a message box a
// button answers with its own id. In a choice box an option needs two presses: the first selects
// it and returns OSD_BOX_RESULT_SELECTED, the next returns its value.
int COsdMsgBox::Activate() {
  if (!m_bShown || m_nFocus < 0) return OSD_BOX_RESULT_NONE;
  const Entry& e = m_aFocus[static_cast<size_t>(m_nFocus)];
  if (e.nKind == OSD_BOX_ENTRY_CHECK) {
    m_bChecked = !m_bChecked;
    m_panel.SendItemMessage(OSD_BOX_CHECK, OSDM_SETCHECK, m_bChecked ? 1 : 0);
    if (m_dwAnnouncedId != 0) Announce();
    return m_bChecked ? OSD_BOX_RESULT_CHECKED : OSD_BOX_RESULT_UNCHECKED;
  }
  if (m_nMode == OSD_BOX_MODE_MESSAGE) return e.nValue;
  if (e.nKind == OSD_BOX_ENTRY_OPTION) {
    if (m_nFocus == m_nSelected) return e.nValue;
    SelectOption(m_nFocus);
    return OSD_BOX_RESULT_SELECTED;
  }
  // These are the last buttons of the sets in AddButtons; they answer with their own id instead of
  // the selected option.
  if (e.nItemId == 20002 || e.nItemId == 20004) return e.nValue;
  // The other buttons confirm the selected option. A box without options has its first button in
  // the selected place, which then answers with its own id.
  return m_aFocus[static_cast<size_t>(m_nSelected)].nValue;
}

void COsdMsgBox::Close() {
  // Done before the shown test, so an announcement is taken back in either case.
  Withdraw();
  if (!m_bShown) return;
  // Needs the entry still in m_aFocus, and has to precede the restoring of flags because in a
  // transparent box it sets a shadow flag.
  StyleEntry(m_nFocus, false);
  for (LONG nId : kBoxItems) ShowItem(nId, false);
  m_panel.SendItemMessage(OSD_BOX_CHECK, OSDM_SETCHECK, 0);
  for (const MovedItem& moved : m_aMoved) {
    m_panel.SendItemMessage(moved.nItemId, OSDM_SETPOS0, static_cast<WPARAM>(moved.pt0.x),
                            static_cast<LPARAM>(moved.pt0.y));
    m_panel.SendItemMessage(moved.nItemId, OSDM_SETPOS2, static_cast<WPARAM>(moved.pt2.x),
                            static_cast<LPARAM>(moved.pt2.y));
  }
  m_aMoved.clear();
  for (const SavedItem& saved : m_aSavedFlags) m_panel.SetItemFlags(saved.nItemId, saved.dwFlags);
  m_aSavedFlags.clear();
  m_aFocus = {};
  m_astrEntryText = {};
  m_nFocus = -1;
  m_nSelected = 0;
  m_bChecked = false;
  m_bShown = false;
  NKDbgPrintfW(u"[Cam-AP] : box closed, caption \"%s\"", static_cast<LPCWSTR>(m_strCaption));
}

// The visibility of the check item decides the size: without it the strip for the check box is cut
// from the frame.
RECT COsdMsgBox::PaintedRect() const {
  if (!m_bShown) return RECT{};
  const bool bCheckBox = m_panel.SendItemMessage(OSD_BOX_CHECK, OSDM_ISVISIBLE) != 0;
  return bCheckBox ? m_rcFrame : m_rcReduced;
}

void COsdMsgBox::Paint(HDC hdc, const RECT& rcPaint) {
  if (!m_bShown || !hdc) return;
  const RECT rcUpdate = ToLogical(m_panel, rcPaint);
  CRect rc(PaintedRect());
  if (!m_bTransparent) FillClipped(hdc, rc, rcUpdate, m_crBackground);
  // The first ring lies on the rectangle's own edge and each further one a pixel outside it, so
  // three rings would reach two pixels beyond PaintedRect.
  for (int i = 0; i < FRAME_LINES; ++i) {
    FillClipped(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, rcUpdate, m_crFrame);
    FillClipped(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, rcUpdate, m_crFrame);
    FillClipped(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, rcUpdate, m_crFrame);
    FillClipped(hdc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, rcUpdate, m_crFrame);
    rc.InflateRect(1, 1);
  }
}

// Turns the present frame, not the default one, so the result depends on the layout before. Other
// grips, and grip 1 without nReset, keep the frame and only renew the reduced one.
void COsdMsgBox::LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) {
  const CRect rc(m_rcFrame);
  const LONG w = rc.Width();
  const LONG h = rc.Height();
  if (nGrip == 1 && nReset) {
    m_rcFrame = FRAME;
  } else if (nGrip == 0) {
    // A quarter turn that swaps the sides: with nWidth 240, the frame 10, 20, 110, 60 becomes 20,
    // 130, 60, 230, so 100 by 40 turns into 40 by 100.
    m_rcFrame = {rc.top, nWidth - rc.left - w, rc.top + h, nWidth - rc.left};
  } else if (nGrip == 3) {
    m_rcFrame = {nWidth - rc.left - w, nHeight - rc.top - h, nWidth - rc.left, nHeight - rc.top};
  }
  m_rcReduced = m_rcFrame;
  // The check strip turns with the frame, so each grip shortens a different side.
  if (nGrip == 0) m_rcReduced.bottom -= CHECK_STRIP;
  if (nGrip == 1) m_rcReduced.left += CHECK_STRIP;
  if (nGrip == 3) m_rcReduced.right -= CHECK_STRIP;
}

// Copies the state in focus order, with the body as given before wrapping. A hidden box returns
// just bShown false and the defaults.
OsdMsgBoxContent COsdMsgBox::Content() const {
  OsdMsgBoxContent content;
  content.bShown = m_bShown;
  if (!m_bShown) return content;
  content.nMode = m_nMode;
  content.strCaption = m_strCaption;
  content.strBody = m_strBody;
  for (size_t i = 0; i < m_aFocus.size(); ++i) {
    const Entry& e = m_aFocus[i];
    if (!e.bPresent) continue;
    if (e.nKind == OSD_BOX_ENTRY_BUTTON)
      content.aButtons.push_back(
          {.nItemId = e.nItemId, .nStringId = e.nValue, .strLabel = m_astrEntryText[i]});
    if (e.nKind == OSD_BOX_ENTRY_OPTION)
      content.aOptions.push_back({.nItemId = e.nItemId,
                                  .nValue = e.nValue,
                                  .strText = m_astrEntryText[i],
                                  .bSelected = static_cast<int>(i) == m_nSelected});
    if (e.nKind == OSD_BOX_ENTRY_CHECK) {
      content.bHasCheckBox = true;
      content.strCheckBox = m_astrEntryText[i];
    }
  }
  content.bChecked = m_bChecked;
  if (m_nFocus >= 0) content.nFocusedItem = m_aFocus[static_cast<size_t>(m_nFocus)].nItemId;
  return content;
}
