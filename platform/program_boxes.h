// Boxes a program draws in its own display instead of MessageBoxW, announced to the device so that
// device control lists and answers them like the system's message boxes.
#pragma once

#include "platform/windef.h"

// One entry of a box: a button, an option line or the check box.
struct PROGRAMBOXENTRY {
  int nValue;        // what the box reports for the entry: a button's string id, an option's value
  UINT uCommand;     // the WM_COMMAND id a tap on the entry sends to the box's window
  LPCWSTR pszLabel;  // the text the box shows for it
};

struct PROGRAMBOXINFO {
  DWORD cbSize;    // sizeof(PROGRAMBOXINFO)
  HWND hwndOwner;  // the window whose display shows the box; an answer is posted to it
  LPCWSTR pszCaption;
  LPCWSTR pszText;
  const PROGRAMBOXENTRY* pButtons;  // left to right, at least one
  UINT cButtons;
  const PROGRAMBOXENTRY* pOptions;  // top to bottom; null when the box has none
  UINT cOptions;
  int iSelectedOption;               // index into pOptions, -1 for none
  const PROGRAMBOXENTRY* pCheckBox;  // null when the box has none
  BOOL fChecked;
  UINT uFocusCommand;  // the uCommand of the focused entry
};

// Limits of a box record; a record beyond them is refused.
inline constexpr UINT PROGRAMBOX_MAX_ENTRIES = 16;  // buttons and options each
inline constexpr UINT PROGRAMBOX_MAX_TEXT = 1024;   // characters of a caption, text or label

// The box is now shown. Returns its id (never 0; ids are shared with the system's message boxes,
// so they tell which box opened first), or 0 with ERROR_INVALID_PARAMETER for a malformed record.
// Everything is copied: the record and its texts may go after the call. Called on the owner's
// thread.
DWORD ProgramBoxOpen(const PROGRAMBOXINFO* pInfo);
// The shown box changed (texts, entries, focus, selection, check box). FALSE for an unknown id or
// a malformed record.
BOOL ProgramBoxUpdate(DWORD dwBoxId, const PROGRAMBOXINFO* pInfo);
// The box is no longer shown. FALSE for an unknown id.
BOOL ProgramBoxClose(DWORD dwBoxId);

// An answer from device control arrives as a tap would: WM_COMMAND with the entry's uCommand
// (wParam MAKEWPARAM(uCommand, 0), lParam 0) posted to hwndOwner, so it takes the path of the
// program's own input. The box stays listed until the program closes or updates it.
