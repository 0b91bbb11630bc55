// The on-screen message-box manager as the application sees it, with the basic box the program
// runs with until the full manager exists; the settings menu's interface (osd/osd_menu_interface.h).
#pragma once

#include <vector>

#include "base/wstring.h"
#include "osd/osd_menu_interface.h"
#include "platform/windef.h"

// The on-screen message box: modal for the camera while shown (the mode word carries CM_MSGBOX).
// Owned by the application object; UI thread only.
class IOsdMsgBox {
 public:
  // Single-button style of the error boxes.
  static constexpr int STYLE_MESSAGE = 2;

  virtual ~IOsdMsgBox() = default;
  // Shows the box with a caption, a body and the style's buttons; an open box is replaced.
  virtual void Show(const CWString& strCaption, const CWString& strBody, int nStyle) = 0;
  virtual void Close() = 0;
  [[nodiscard]] virtual bool IsShown() const = 0;
  // The answer of the focused entry: the button's string id.
  [[nodiscard]] virtual int Result() const = 0;
  // Composes the box into the window's composition (window coordinates, the composition DC).
  virtual void Paint(HDC hdc, HFONT hFont) = 0;
  // The box's frame for the current grip (the OSD layout calls it at each turn).
  virtual void LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) = 0;
  [[nodiscard]] virtual const CWString& Caption() const = 0;
  [[nodiscard]] virtual const CWString& Body() const = 0;
};

// A plain box drawn with the OSD font: a framed panel with the caption, the body and one button
// label. It has one entry, so its result is always its button. While shown it is announced to the
// device (platform/program_boxes.h) with hWnd as the window an answer goes to.
class CBasicOsdMsgBox final : public IOsdMsgBox {
 public:
  // The frame in window coordinates of the portrait screen.
  static constexpr RECT FRAME = {16, 96, 224, 224};
  static constexpr UINT IDS_BUTTON_CLOSE = 35012;
  // The command of the single button (the main panel's item 20002).
  static constexpr UINT IDC_BUTTON_SINGLE = 20002;

  explicit CBasicOsdMsgBox(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  ~CBasicOsdMsgBox() override { Withdraw(); }
  CBasicOsdMsgBox(const CBasicOsdMsgBox&) = delete;
  CBasicOsdMsgBox& operator=(const CBasicOsdMsgBox&) = delete;

  void Show(const CWString& strCaption, const CWString& strBody, int nStyle) override;
  void Close() override;
  bool IsShown() const override { return m_bShown; }
  int Result() const override { return static_cast<int>(IDS_BUTTON_CLOSE); }
  void Paint(HDC hdc, HFONT hFont) override;
  void LayoutForOrientation(int, int, int, int) override {}
  const CWString& Caption() const override { return m_strCaption; }
  const CWString& Body() const override { return m_strBody; }

 private:
  void Announce();
  void Withdraw();

  HWND m_hWnd = nullptr;
  DWORD m_dwAnnouncedId = 0;  // the device's id of the shown box, 0 while none is announced
  bool m_bShown = false;
  int m_nStyle = STYLE_MESSAGE;
  CWString m_strCaption;
  CWString m_strBody;
};
