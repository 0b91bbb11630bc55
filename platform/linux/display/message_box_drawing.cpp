// Draws the system message boxes on the display: a framed panel with the caption, the text and the
// buttons, centred on the screen. The box's keys come from device control or the keypad.
#include <algorithm>
#include <string>

#include "platform/gdi.h"
#include "platform/linux/window/message_boxes.h"
#include "platform/winuser.h"

namespace platform {

namespace {

// Paints a message box straight onto the screen's device context and has the owner window repaint
// once the box is gone. An observer receives both events: opening measures the text, sizes the
// panel from it and draws caption, text and buttons, while closing only invalidates the owner.
// Nothing here waits for an answer or reads keys.
constexpr COLORREF kPanel = RGB(40, 48, 64);
constexpr COLORREF kCaptionBar = RGB(24, 96, 176);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr COLORREF kButton = RGB(72, 84, 104);
constexpr int kMargin = 8;
constexpr int kCaptionHeight = 20;
constexpr int kButtonHeight = 22;

const char16_t* ButtonLabel(int button) {
  switch (button) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"Abort";
    case IDRETRY: return u"Retry";
    case IDIGNORE: return u"Ignore";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    default: return u"?";
  }
}

HFONT MakeFont(LONG height, LONG weight) {
  LOGFONTW lf{};
  // A negative height asks for the character height; a positive one would mean the cell height,
  // which includes internal leading.
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  const char16_t face[] = u"DejaVu Sans";
  // The array size counts the terminating zero, so it is copied too.
  for (size_t i = 0; i < sizeof(face) / sizeof(face[0]) && i < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

void FillColour(HDC hdc, const RECT& rc, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
}

void DrawBox(const SystemMessageBox& box) {
  HDC hdc = GetDC(nullptr);
  if (!hdc) return;
  const int cx = GetSystemMetrics(SM_CXSCREEN);
  const int cy = GetSystemMetrics(SM_CYSCREEN);
  HFONT textFont = MakeFont(12, FW_NORMAL);
  HFONT captionFont = MakeFont(12, FW_BOLD);
  HGDIOBJ oldFont = SelectObject(hdc, textFont);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, kText);

  const int width = cx - 2 * kMargin;
  // On a 240 pixel wide screen the panel is 224 wide and the text 208. DT_CALCRECT draws nothing
  // and extends the bottom to fit the wrapped lines.
  RECT measure{0, 0, width - 2 * kMargin, 0};
  DrawTextW(hdc, box.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // Long text is cut at half the screen height so that the buttons stay visible. At 320 high the
  // cap is 160, which makes the panel 226 high with its top at 47.
  const int textHeight = std::min<int>(measure.bottom, cy / 2);
  const int height = kCaptionHeight + kMargin + textHeight + kMargin + kButtonHeight + kMargin;
  RECT panel{kMargin, (cy - height) / 2, kMargin + width, (cy - height) / 2 + height};
  FillColour(hdc, panel, kPanel);

  RECT caption{panel.left, panel.top, panel.right, panel.top + kCaptionHeight};
  FillColour(hdc, caption, kCaptionBar);
  SelectObject(hdc, captionFont);
  RECT captionText{caption.left + kMargin, caption.top, caption.right - kMargin, caption.bottom};
  DrawTextW(hdc, box.caption.c_str(), -1, &captionText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);

  SelectObject(hdc, textFont);
  RECT text{panel.left + kMargin, caption.bottom + kMargin, panel.right - kMargin,
            caption.bottom + kMargin + textHeight};
  DrawTextW(hdc, box.text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);

  const int count = static_cast<int>(box.buttons.size());
  // Guards the division by the button count below.
  if (count > 0) {
    // Three buttons in a 224 wide panel get (224 - 32) / 3 = 64 pixels each and fill 208 with
    // their gaps, so the first starts at x = 16. One or two stay at the limit of 70.
    const int buttonWidth = std::min(70, (width - (count + 1) * kMargin) / count);
    const int total = count * buttonWidth + (count - 1) * kMargin;
    int x = panel.left + (width - total) / 2;
    const int y = panel.bottom - kMargin - kButtonHeight;
    for (int button : box.buttons) {
      RECT rc{x, y, x + buttonWidth, y + kButtonHeight};
      FillColour(hdc, rc, button == box.defaultButton ? kCaptionBar : kButton);
      DrawTextW(hdc, ButtonLabel(button), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
      x += buttonWidth + kMargin;
    }
  }
  // The fonts must be out of the DC before they are deleted, so the original one goes back first.
  SelectObject(hdc, oldFont);
  DeleteObject(textFont);
  DeleteObject(captionFont);
  ReleaseDC(nullptr, hdc);
}

}  // namespace

// The owner repaints what the box covered once it is gone.
void installMessageBoxDrawing() {
  setMessageBoxObserver([](const SystemMessageBox& box, bool open) {
    if (open) {
      DrawBox(box);
    } else if (box.owner) {
      InvalidateRect(box.owner, nullptr, FALSE);
    }
  });
}

}  // namespace platform
