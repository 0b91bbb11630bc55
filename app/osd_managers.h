// The settings-menu manager as the application sees it, with the basic implementation the program
// runs with until the full manager exists. The message-box manager is osd/osd_msg_box.h.
#pragma once

#include <vector>

#include "app/menu_rows.h"
#include "base/wstring.h"
#include "osd/osd_msg_box.h"
#include "platform/windef.h"

// What the settings menu answers to a key.
inline constexpr int MENU_KEY_NOT_TAKEN = 0;     // the shell handles the key
inline constexpr int MENU_KEY_TAKEN = 1;         // the menu used it
inline constexpr int MENU_KEY_APPLY = 2;         // taken; apply the quick settings
inline constexpr int MENU_KEY_STORE_PRESET = 3;  // taken; store the adjusted levels as the preset

// What the settings menu answers to a command it sees first.
inline constexpr int MENU_ANSWER_SHELL = 0;         // not the menu's: the shell runs it
inline constexpr int MENU_ANSWER_HANDLED = 1;       // the menu used it; nothing for the shell
inline constexpr int MENU_ANSWER_QUICK = 2;         // apply the quick settings
inline constexpr int MENU_ANSWER_ADJUST = 4;        // an adjust bar changed
inline constexpr int MENU_ANSWER_RESET_LEVELS = 8;  // the four levels back to the driver's defaults
inline constexpr int MENU_ANSWER_CLOSED = 32;       // the menu closed
inline constexpr int MENU_ANSWER_PRESET = 64;       // apply the stored preset levels

// Variant flags of IOsdMenu::Open.
inline constexpr DWORD MENU_VARIANT_IPC = 0x1;            // serving another program: second row types
inline constexpr DWORD MENU_VARIANT_MAIN_CAMERA = 0x2;    // the main camera is active
inline constexpr DWORD MENU_VARIANT_SECOND_CAMERA = 0x4;  // the second camera is active

// The settings menu. Owned by the application object; UI thread only. Its rows keep their values
// between uses: the shell fills them before Open and reads them back after Close.
class IOsdMenu {
 public:
  virtual ~IOsdMenu() = default;
  // What the menu is given at creation: the window, the text animation speed, the reading
  // direction and the two layout values.
  virtual void Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nLayout1, int nLayout2) = 0;
  // Opens the menu over the preview for the variant (MENU_VARIANT_* flags).
  virtual void Open(DWORD dwVariant) = 0;
  [[nodiscard]] virtual DWORD Variant() const = 0;
  [[nodiscard]] virtual bool IsOpen() const = 0;
  // Closes an open option list without applying it and puts back the file-name style that Open
  // had to lock.
  virtual void Close() = 0;

  // The rows (numbers 0..MENU_ROW_COUNT-1, see menu_rows.h).
  [[nodiscard]] virtual const MenuItemDef& GetItem(int nRow) const = 0;
  // The setting value of the row's current option; MENU_NO_VALUE when it shows none.
  [[nodiscard]] virtual int GetItemValue(int nRow) const = 0;
  // A setting value into the row, with its mask of offered options (or MENU_KEEP_MASK).
  virtual BOOL SetItemValue(int nRow, int nValue, DWORD dwMask) = 0;
  virtual BOOL SetItemRange(int nRow, int nFirst, int nLast, int nCurrent, DWORD dwMask) = 0;
  // The user confirmed an option of the row.
  virtual BOOL ConfirmOption(int nRow, int nOption) = 0;
  // The names the storage row lists (entry 0 main memory).
  virtual void SetStorageNames(const std::vector<CWString>& aNames) = 0;
  // The picture-adjustment page: the bar in focus (0 contrast, 1 saturation, 2 hue, 3 sharpness)
  // and the level (0-4) each bar shows.
  [[nodiscard]] virtual int AdjustFocus() const = 0;
  virtual void SetAdjustFocus(int nBar) = 0;
  virtual BOOL SetAdjustLevel(int nBar, int nLevel) = 0;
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

// The menu's state without its pages: the rows with their values and masks, the variant and the
// open mark, and the file-name style rule of Open. It draws nothing until the full menu manager
// exists; of the commands it answers only those that need no page (the close button and the back
// command), and any key closes it, so an open menu that shows nothing never holds the camera.
class CBasicOsdMenu final : public IOsdMenu {
 public:
  void Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nLayout1, int nLayout2) override;
  void Open(DWORD dwVariant) override;
  DWORD Variant() const override { return m_dwVariant; }
  bool IsOpen() const override { return m_bOpen; }
  void Close() override;
  // Without pages to show, the first key while open closes the menu again.
  int OnKey(UINT nKey) override;
  int OnCommand(UINT nId, UINT nCode) override;
  bool HasSubList() const override { return false; }
  void PauseAnimations() override {}
  void ResumeAnimations() override {}
  void Paint(HDC) override {}
  void LayoutForOrientation(int, int, int, int) override {}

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
  int AdjustFocus() const override { return m_rows.AdjustFocus(); }
  void SetAdjustFocus(int nBar) override { m_rows.SetAdjustFocus(nBar); }
  BOOL SetAdjustLevel(int nBar, int nLevel) override { return m_rows.SetAdjustLevel(nBar, nLevel); }

 private:
  HWND m_hWnd = nullptr;
  CMenuRows m_rows;
  DWORD m_dwVariant = 0;
  bool m_bOpen = false;
  int m_nFilenameOption = 0;  // row 15's option as the user chose it, put back by Close
  bool m_bDcim = false;
  CWString m_strCardFolder;
  std::vector<CWString> m_aStorageNames;
};
