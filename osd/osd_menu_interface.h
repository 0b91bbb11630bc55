// IOsdMenu: the settings menu as the application sees it, with its answer codes and variant flags.
#pragma once

#include <array>
#include <vector>

#include "base/wstring.h"
#include "osd/menu_rows.h"
#include "platform/windef.h"

// What the settings menu answers to a key.
inline constexpr int MENU_KEY_NOT_TAKEN = 0;       // the shell handles the key
inline constexpr int MENU_KEY_TAKEN = 1;           // the menu used it
inline constexpr int MENU_KEY_APPLY = 2;           // an option was confirmed; apply the quick settings
inline constexpr int MENU_KEY_STORE_PRESET = 128;  // Enter on the adjustment page: store its levels

// What the settings menu answers to a command it sees first.
inline constexpr int MENU_ANSWER_SHELL = 0;         // not the menu's: the shell runs it
inline constexpr int MENU_ANSWER_HANDLED = 1;       // the menu used it; nothing for the shell
inline constexpr int MENU_ANSWER_QUICK = 2;         // an option was confirmed: apply the quick settings
inline constexpr int MENU_ANSWER_ADJUST = 4;        // an adjust bar changed
inline constexpr int MENU_ANSWER_RESET_LEVELS = 8;  // the four levels back to the driver's defaults
inline constexpr int MENU_ANSWER_CLOSED = 32;       // the menu closed
inline constexpr int MENU_ANSWER_PRESET = 64;       // the adjustment page was cancelled: the preset levels

// Variant flags of IOsdMenu::Open.
inline constexpr DWORD MENU_VARIANT_IPC = 0x1;            // serving another program: second row types
inline constexpr DWORD MENU_VARIANT_MAIN_CAMERA = 0x2;    // the main camera is active
inline constexpr DWORD MENU_VARIANT_SECOND_CAMERA = 0x4;  // the second camera is active

// The capture-mode row lists ten modes by menu position (see kMenuPositionType).
inline constexpr int MENU_CAPTURE_MODES = 10;

// The settings menu. Owned by the application object; UI thread only. Its rows keep their values
// between uses: the shell fills them before Open and reads them back after Close.
class IOsdMenu {
 public:
  virtual ~IOsdMenu() = default;
  // What the menu is given at creation: the window, the text animation speed, the reading
  // direction, and the timer id and period of the text scrolling.
  virtual void Attach(HWND hWnd, int nTextAnimationSpeed, BOOL bLeftToRight, int nScrollTimer,
                      int nScrollPeriodMs) = 0;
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
  // The user confirmed an option of the row (a locked row refuses).
  virtual BOOL ConfirmOption(int nRow, int nOption) = 0;
  // The names the storage row lists (entry 0 main memory) and the template row lists.
  virtual void SetStorageNames(const std::vector<CWString>& aNames) = 0;
  virtual void SetTemplateNames(const std::vector<CWString>& aNames) = 0;
  // The capture-mode row: the profile name shown for each menu position (empty: the option
  // string), and the modes offered with the main and with the second camera (bit = position).
  virtual void SetCaptureModes(const std::array<CWString, MENU_CAPTURE_MODES>& aNames, DWORD dwMainModes,
                               DWORD dwSecondModes) = 0;
  // The text an info row shows (the template's picture size).
  virtual void SetInfoText(int nRow, const CWString& strText) = 0;
  // The picture-adjustment page: the bar in focus (0 contrast, 1 saturation, 2 hue, 3 sharpness)
  // and the level (0-4) each bar shows.
  [[nodiscard]] virtual int AdjustFocus() const = 0;
  virtual void SetAdjustFocus(int nBar) = 0;
  virtual BOOL SetAdjustLevel(int nBar, int nLevel) = 0;
  // A key while the menu is open (arrows already turned for the grip): one of MENU_KEY_*.
  virtual int OnKey(UINT nKey) = 0;
  // A command the menu sees before the shell: one of MENU_ANSWER_*.
  virtual int OnCommand(UINT nId, UINT nCode) = 0;
  // True while an option list (sub-list) is shown over the page.
  [[nodiscard]] virtual bool HasSubList() const = 0;
  // The scroll timer's step; false when nothing scrolls any more (the timer may stop).
  virtual bool ScrollTick() = 0;
  virtual void PauseAnimations() = 0;
  virtual void ResumeAnimations() = 0;
  // The menu's frames into the window's composition, before the menu panel's items.
  virtual void Paint(HDC hdc) = 0;
  virtual void LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) = 0;
};
