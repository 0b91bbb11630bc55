// The settings store: the preferences block, the device configuration and the profile table.
#pragma once

#include "base/wstring.h"
#include "platform/windef.h"

class CZOCameraApp;

// Reads every setting at start (first run and every start). Always returns 1: every missing or
// out-of-range value falls back to its default.
int LoadSettings(CZOCameraApp& app);
// Writes the block, the strings and the profile keys back (only while the program's file exists).
void SaveSettings(CZOCameraApp& app);
void LoadCaptureProfiles(CZOCameraApp& app);
void SaveCaptureProfiles(CZOCameraApp& app);

// Reads the stored block into the application object and normalises it; false (block unchanged)
// when there is none of the right size and type.
bool ReadPreferenceBlock(CZOCameraApp& app);
// Writes the block (with the set-aside colour property and without command-line replacements).
void WritePreferenceBlock(CZOCameraApp& app);
// Clamps every field of the block that later code uses as an index, a count or a ratio.
void NormalisePreferenceBlock(CZOCameraApp& app);

// Per-user values under the user root, as "%s\%s\%s" (root, section, name).
CWString ReadUserString(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, LPCWSTR pszDefault);
BOOL WriteUserString(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, LPCWSTR pszText);
// Succeeds only for a REG_BINARY of exactly cbSize bytes.
BOOL ReadUserBinary(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, void* pBuffer, DWORD cbSize);
BOOL WriteUserBinary(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, const void* pBuffer, DWORD cbSize);

// "_%04x" of the user-interface language, appended to per-language value names.
CWString LanguageSuffix();
