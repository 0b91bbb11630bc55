// The messaging-menu library "getMMSCtxMenuInfo.dll": the MMS and album entries other programs
// offer for a file.
#pragma once

#include "platform/windef.h"

inline constexpr const char16_t* MMS_MENU_LIBRARY = u"getMMSCtxMenuInfo.dll";

// Commands of doMMSCtxMenuCommand.
inline constexpr int MMS_MENU_COMMAND_SEND = 1;   // a new MMS with the file attached
inline constexpr int MMS_MENU_COMMAND_ALBUM = 2;  // the file into the media album

// "getMMSCtxMenuInfo": padwFlags[0] and [1] say whether MMS and the album are offered,
// papszTexts[0] and [1] get their menu texts (owned by the library, valid while it is loaded).
// A negative result: the library offers neither.
using PFN_getMMSCtxMenuInfo = int (*)(DWORD* padwFlags, LPCWSTR* papszTexts);
// "doMMSCtxMenuCommand": runs a command on the file pszPath; S_OK, or a failure (negative) when
// the messaging program cannot be started.
using PFN_doMMSCtxMenuCommand = HRESULT (*)(int nCommand, LPCWSTR pszPath);
