// The basic message box the program runs with until the full manager exists.
#include "app/osd_managers.h"

#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/program_boxes.h"
#include "platform/winuser.h"

namespace {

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
