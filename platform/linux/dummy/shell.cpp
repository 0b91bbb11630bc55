// The shell services of the simulated device: it has no task bar, input panel or shell notices.
#include "platform/shell.h"

#include <array>

#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/wstdio.h"

namespace {

struct SpecialFolder {
  int nFolder;
  const char16_t* path;
};
constexpr std::array<SpecialFolder, 7> kSpecialFolders = {{
    {.nFolder = CSIDL_PERSONAL, .path = u"\\My Documents"},
    {.nFolder = CSIDL_MYPICTURES, .path = u"\\My Documents\\My Pictures"},
    {.nFolder = CSIDL_MYVIDEO, .path = u"\\My Documents\\My Videos"},
    {.nFolder = CSIDL_WINDOWS, .path = u"\\Windows"},
    {.nFolder = CSIDL_PROGRAMS, .path = u"\\Windows\\Start Menu\\Programs"},
    {.nFolder = CSIDL_STARTUP, .path = u"\\Windows\\StartUp"},
    {.nFolder = CSIDL_PROGRAM_FILES, .path = u"\\Program Files"},
}};

}  // namespace

// The simulated screen has no task bar or input-panel button, so there is nothing to hide.
BOOL SHFullScreen(HWND, DWORD) { return TRUE; }
BOOL SHSipPreference(HWND, SIPSTATE) { return TRUE; }

BOOL SHGetSpecialFolderPath(HWND, LPWSTR lpszPath, int nFolder, BOOL fCreate) {
  if (!lpszPath) return FALSE;
  for (const SpecialFolder& folder : kSpecialFolders) {
    if (folder.nFolder != nFolder) continue;
    wcsncpy(lpszPath, folder.path, MAX_PATH - 1);
    lpszPath[MAX_PATH - 1] = 0;
    if (fCreate && GetFileAttributesW(folder.path) == 0xFFFFFFFF) {
      // Create each missing level; the special folders are all at most three deep.
      char16_t prefix[MAX_PATH] = {};
      for (size_t i = 1; folder.path[i - 1] != 0; ++i) {
        if (folder.path[i] == u'\\' || folder.path[i] == 0) {
          wcsncpy(prefix, folder.path, i);
          prefix[i] = 0;
          if (GetFileAttributesW(prefix) == 0xFFFFFFFF) CreateDirectoryW(prefix, nullptr);
        }
        if (folder.path[i] == 0) break;
      }
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL SHChangeNotifyRegister(HWND, SHCHANGENOTIFYENTRY*) {
  NKDbgPrintfW(u"[platform] SHChangeNotifyRegister: file-change notices are not available on this device");
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL SHChangeNotifyDeregister(HWND) { return TRUE; }
