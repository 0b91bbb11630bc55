// The hardware-resource arbiter "ConcurrenceMgr.dll": which program may use the camera hardware.
#pragma once

#include "platform/windef.h"

// The library and its export names; the program binds them with LoadLibraryW / GetProcAddressW and
// runs without arbitration when the library or an export is missing.
inline constexpr const char16_t* CONCURRENCE_MANAGER_LIBRARY = u"ConcurrenceMgr.dll";
inline constexpr const char16_t* CONCURRENCE_IS_HIGHER_PRIORITY_EXPORT = u"gCMIsHigherPriorityAPExist";
inline constexpr const char16_t* CONCURRENCE_GET_NOTIFY_MESSAGE_EXPORT = u"gCMGetNotifyMessage";
inline constexpr const char16_t* CONCURRENCE_FINISH_RELEASE_EXPORT = u"gCMFinishRelease";

// The hardware a program asks for (the last argument of gCMIsHigherPriorityAPExist).
inline constexpr DWORD CONCURRENCE_RESOURCE_CAMERA = 1;

// Results of gCMIsHigherPriorityAPExist.
inline constexpr int CONCURRENCE_FREE = 0;      // the caller now holds the resource
inline constexpr int CONCURRENCE_CONFLICT = 1;  // a program of higher priority holds it

extern "C" {
// Asks for the resource on behalf of the window of class pszClassName titled pszWindowTitle.
// CONCURRENCE_FREE makes the caller the holder; when a program of higher priority later claims
// the resource, the arbiter posts the notify message (gCMGetNotifyMessage) to that window, and
// the holder is expected to close and call gCMFinishRelease. CONCURRENCE_CONFLICT: a program of
// higher priority holds the resource now; the caller holds nothing. Any thread.
using PFN_gCMIsHigherPriorityAPExist = int (*)(LPCWSTR pszClassName, LPCWSTR pszWindowTitle,
                                               DWORD dwResource);
// The message id the arbiter posts to a holder that must give the resource up.
using PFN_gCMGetNotifyMessage = UINT (*)();
// The holder of this process gives the resource up. Returns non-zero; calling it without holding
// anything is harmless.
using PFN_gCMFinishRelease = int (*)();
}

int gCMIsHigherPriorityAPExist(LPCWSTR pszClassName, LPCWSTR pszWindowTitle, DWORD dwResource);
UINT gCMGetNotifyMessage();
int gCMFinishRelease();
