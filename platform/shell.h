// The handheld shell's services: full-screen control, input panel, special folders, file-change notices.
#pragma once

#include "platform/windef.h"

inline constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
inline constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
inline constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
inline constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
inline constexpr DWORD SHFS_HIDESTARTICON = 0x0020;
BOOL SHFullScreen(HWND hwndRequester, DWORD dwState);

enum SIPSTATE { SIP_UP = 0, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED, SIP_INPUTDIALOG };
BOOL SHSipPreference(HWND hWnd, SIPSTATE st);

inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_MYVIDEO = 0x000E;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
// Fills lpszPath (MAX_PATH characters) with the device path of a special folder, creating it when
// fCreate is set. FALSE for a folder the device does not have.
BOOL SHGetSpecialFolderPath(HWND hwndOwner, LPWSTR lpszPath, int nFolder, BOOL fCreate);

// File-system change notifications (WM_FILECHANGEINFO to the window).
inline constexpr UINT WM_FILECHANGEINFO = 0x8101;
struct SHCHANGENOTIFYENTRY {
  DWORD dwEventMask;
  LPWSTR pszWatchDir;
  BOOL fRecursive;
};
// The record a WM_FILECHANGEINFO message points to (lParam); dwItem1 is the path the event is about.
inline constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
inline constexpr LONG SHCNE_CREATE = 0x00000002;
inline constexpr LONG SHCNE_DELETE = 0x00000004;
inline constexpr LONG SHCNE_UPDATEITEM = 0x00002000;
struct FILECHANGEINFO {
  DWORD cbSize;
  LONG wEventId;
  ULONG uFlags;
  ULONG_PTR dwItem1;  // LPCWSTR
  ULONG_PTR dwItem2;  // LPCWSTR: the new name of a renamed item
  DWORD dwAttributes;
  FILETIME ftModified;
  ULONG nFileSize;
};
struct FILECHANGENOTIFY {
  DWORD dwRefCount;
  FILECHANGEINFO fci;
};
BOOL SHChangeNotifyRegister(HWND hwnd, SHCHANGENOTIFYENTRY* pshcne);
BOOL SHChangeNotifyDeregister(HWND hwnd);
