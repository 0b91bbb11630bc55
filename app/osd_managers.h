// The settings-menu manager and the on-screen message-box manager as the application sees them,
// with the basic implementations the program runs with until the full managers exist.
#pragma once

#include "base/wstring.h"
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

// What the settings menu answers to a key.
inline constexpr int MENU_KEY_NOT_TAKEN = 0;    // the shell handles the key
inline constexpr int MENU_KEY_TAKEN = 1;        // the menu used it
inline constexpr int MENU_KEY_APPLY = 2;        // taken; apply the quick settings
inline constexpr int MENU_KEY_STORE_PRESET = 3; // taken; store the adjusted levels as the preset

// What the settings menu answers to a command it sees first.
inline constexpr int MENU_ANSWER_SHELL = 0;         // not the menu's: the shell runs it
inline constexpr int MENU_ANSWER_QUICK = 2;         // apply the quick settings
inline constexpr int MENU_ANSWER_ADJUST = 4;        // an adjust bar changed
inline constexpr int MENU_ANSWER_RESET_LEVELS = 8;  // the four levels back to the driver's defaults
inline constexpr int MENU_ANSWER_CLOSED = 32;       // the menu closed
inline constexpr int MENU_ANSWER_PRESET = 64;       // apply the stored preset levels

// The settings menu. Owned by the application object; UI thread only.
class IOsdMenu {
 public:
  virtual ~IOsdMenu() = default;
  // What the menu is given at creation: the window, the text animation speed, the reading
  // direction and the two layout values.
  virtual void Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nLayout1, int nLayout2) = 0;
  [[nodiscard]] virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // A key while the menu is open: one of MENU_KEY_*.
  virtual int OnKey(UINT nKey) = 0;
  // A command the menu sees before the shell: one of MENU_ANSWER_*.
  virtual int OnCommand(UINT nId, UINT nCode) = 0;
  // True while an option list (sub-list) is shown over the page.
  [[nodiscard]] virtual bool HasSubList() const = 0;
  virtual void PauseAnimations() = 0;
  virtual void ResumeAnimations() = 0;
  virtual void Paint(HDC hdc) = 0;
  virtual void LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) = 0;
};

// A plain box drawn with the OSD font: a framed panel with the caption, the body and one button
// label. It has one entry, so its result is always its button.
class CBasicOsdMsgBox final : public IOsdMsgBox {
 public:
  // The frame in window coordinates of the portrait screen.
  static constexpr RECT FRAME = {16, 96, 224, 224};
  static constexpr UINT IDS_BUTTON_CLOSE = 35012;

  void Show(const CWString& strCaption, const CWString& strBody, int nStyle) override;
  void Close() override { m_bShown = false; }
  bool IsShown() const override { return m_bShown; }
  int Result() const override { return static_cast<int>(IDS_BUTTON_CLOSE); }
  void Paint(HDC hdc, HFONT hFont) override;
  void LayoutForOrientation(int, int, int, int) override {}
  const CWString& Caption() const override { return m_strCaption; }
  const CWString& Body() const override { return m_strBody; }

 private:
  bool m_bShown = false;
  int m_nStyle = STYLE_MESSAGE;
  CWString m_strCaption;
  CWString m_strBody;
};

// A menu that offers no pages yet: it never opens, so it takes no key and draws nothing.
class CBasicOsdMenu final : public IOsdMenu {
 public:
  void Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nLayout1, int nLayout2) override;
  bool IsOpen() const override { return false; }
  void Close() override {}
  int OnKey(UINT) override { return MENU_KEY_NOT_TAKEN; }
  int OnCommand(UINT, UINT) override { return MENU_ANSWER_SHELL; }
  bool HasSubList() const override { return false; }
  void PauseAnimations() override {}
  void ResumeAnimations() override {}
  void Paint(HDC) override {}
  void LayoutForOrientation(int, int, int, int) override {}

 private:
  HWND m_hWnd = nullptr;
};
