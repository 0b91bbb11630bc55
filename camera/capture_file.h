// Capture files written whole or not at all: the bytes go to a temporary name in the same folder,
// reach the storage and only then take the file's name; what a crash left under a temporary name
// is removed at the next start.
#pragma once

#include "base/wstring.h"
#include "platform/windef.h"

// Appended to the file's name while it is written. No name the program gives a capture ends so,
// and the free-name search looks only at the final names, so a leftover takes no number.
inline constexpr LPCWSTR CAPTURE_TEMP_SUFFIX = u".~cam";

// The temporary name of pszPath: the same folder, the name followed by CAPTURE_TEMP_SUFFIX.
[[nodiscard]] CWString CaptureTempPath(LPCWSTR pszPath);

// Writes the nBytes at pData as the file pszPath, replacing a file of that name: written under the
// temporary name, flushed, closed, then renamed. 0, or the error of the step that failed; then no
// temporary file is left and an existing file of that name is kept unless the failure came after
// it was removed for the rename. Any thread.
[[nodiscard]] DWORD WriteCaptureFile(LPCWSTR pszPath, const BYTE* pData, DWORD nBytes);

// Removes the files with a temporary capture name in pszFolder and in its sub-folders down to
// nDepth levels below it (0: the folder alone); returns how many. A missing folder removes none.
int RemoveInterruptedCaptures(LPCWSTR pszFolder, int nDepth);
