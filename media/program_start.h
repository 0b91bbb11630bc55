// Starting the programs the review hands files to: their command lines, quoted, and the start.
#pragma once

#include "base/wstring.h"
#include "platform/windef.h"

// The programs the review starts.
inline constexpr LPCWSTR PROGRAM_EMAIL = u"\\Windows\\tmail.exe";
inline constexpr LPCWSTR PROGRAM_PICTURE_VIEWER = u"\\Windows\\pimg.exe";
inline constexpr LPCWSTR PROGRAM_MEDIA_PLAYER = u"\\Windows\\wmplayer.exe";
inline constexpr LPCWSTR PROGRAM_VIDEO_SHARE = u"\\Windows\\LaunchContactPicker.exe";

// strText in double quotes, so that the receiving program takes it as one argument whatever
// blanks it holds. False (strOut empty) for a text the quoting cannot carry: one with a double
// quote, which no device path has, or an empty one.
[[nodiscard]] bool QuoteArgument(const CWString& strText, CWString& strOut);

// The command lines the review hands over; false when a path cannot be quoted.
[[nodiscard]] bool EmailCommandLine(const CWString& strPath, CWString& strOut);       // -attach "path"
[[nodiscard]] bool VideoShareCommandLine(const CWString& strPath, CWString& strOut);  // VSE_SHARE_RECORED "path"
[[nodiscard]] bool AgentCommandLine(const CWString& strPath, DWORD dwCaptureType, CWString& strOut);
[[nodiscard]] bool ViewerFolderCommandLine(const CWString& strFolder, CWString& strOut);  // -directory:"folder"

// Starts pszProgram with the command line (null for none) and lets go of its handles: true when it
// started. A failure is traced with the last error, which it keeps.
bool StartProgram(LPCWSTR pszProgram, LPCWSTR pszCommandLine);
