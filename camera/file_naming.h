// File names of pictures and clips: extensions, numbered names, dated folders, folder-name checks
// and the bytes a picture is expected to take.
#pragma once

#include <cstdint>

#include "base/wstring.h"
#include "platform/windef.h"

class CErrorObject;

// File format codes.
inline constexpr int FILE_FORMAT_BMP = 1;
inline constexpr int FILE_FORMAT_JPG = 2;
inline constexpr int FILE_FORMAT_AVI = 8;
inline constexpr int FILE_FORMAT_MP4 = 16;
inline constexpr int FILE_FORMAT_3GP = 32;
inline constexpr int FILE_FORMAT_3G2 = 4096;

// Name styles (nFilenameType): 0 and 3 prefix and number, 1 the date, 2 date and time.
inline constexpr int FILENAME_STYLE_PREFIX = 0;
inline constexpr int FILENAME_STYLE_DATE = 1;
inline constexpr int FILENAME_STYLE_DATE_TIME = 2;

// File numbers run 1..999 and are written with at least three digits.
inline constexpr int FILE_NUMBER_DIGITS = 3;
inline constexpr int FILE_NUMBER_FIRST = 1;
inline constexpr int FILE_NUMBER_LAST = 999;

// Prefixes of DCIM names; a DCIM name has no separator before its number.
inline constexpr LPCWSTR DCIM_IMAGE_PREFIX = u"IMAG0";
inline constexpr LPCWSTR DCIM_VIDEO_PREFIX = u"VIDEO0";

// The folder-name checks' error ids.
inline constexpr UINT IDS_FOLDER_NAME_CHARS = 46030;
inline constexpr UINT IDS_FOLDER_NAME_LENGTH = 46031;
inline constexpr UINT IDS_FOLDER_NAME_EMPTY = 46032;
// Longest folder name, and longest parent + "\" + name.
inline constexpr int MAX_FOLDER_PATH_CHARS = 260;

// ".bmp", ".jpg", ".avi", ".mp4", ".3gp", ".3g2"; null for any other code.
[[nodiscard]] LPCWSTR FileExtension(int nFormat);
// The clip formats 8, 16, 32 and 4096.
[[nodiscard]] bool IsVideoFormat(int nFormat);
// The format code of byVideoFormat: 0 AVI, 1 MP4, 2 3GP, 3 3G2; any other value MP4 (the index
// the settings store puts in place of one above 3).
[[nodiscard]] int VideoFormatCode(int nVideoFormat);

// The first free numbered name in pszFolder, with its extension ("IMAGE_007.jpg"), or empty when
// all 999 numbers are taken or the format code is unknown. The search runs from nCounter up to 999,
// then from 1 up to the old counter; nCounter becomes the number chosen (a counter outside 1..999
// starts at 1). nDigits is the least number of digits (FILE_NUMBER_DIGITS). With bDcim the prefix
// is "IMAG0" or "VIDEO0" (by the format) without a separator; else styles 1 and 2 put the date
// (and time) after the prefix. pNow is the local time to name by; null takes GetLocalTime.
CWString MakeFileName(LPCWSTR pszFolder, LPCWSTR pszPrefix, int nStyle, int nFormat, int32_t& nCounter,
                      int nDigits, BOOL bDcim, const SYSTEMTIME* pNow = nullptr);
// Walks the same candidates as MakeFileName from nCounter (unchanged) and counts the free ones,
// stopping at nWanted.
[[nodiscard]] int CountFreeFileNames(LPCWSTR pszFolder, LPCWSTR pszPrefix, int nStyle, int nFormat,
                                     int nCounter, int nDigits, BOOL bDcim, int nWanted,
                                     const SYSTEMTIME* pNow = nullptr);

// year x 10000 + month x 100 + day.
[[nodiscard]] int32_t FolderDate(const SYSTEMTIME& st);
// The dated folder below pszPath: "<path>\2008-03-28 00001" (the sequence has at least five digits).
[[nodiscard]] CWString DatedFolderPath(LPCWSTR pszPath, const SYSTEMTIME& st, int nSequence);

// 1 when the trimmed name may be created below pszParent; else 0 with the reason given to
// pErrorSink (when not null): 46032 empty or starting with ".", 46031 longer than 260 characters or
// parent + "\" + name longer than that, 46030 one of \ / : * ? " < > | or of pszExtraForbidden.
BOOL IsValidFolderName(LPCWSTR pszName, LPCWSTR pszParent, LPCWSTR pszExtraForbidden,
                       CErrorObject* pErrorSink);

// The bytes one picture of this size code and JPEG quality letter ('A', 'K', 'U', 'Z'; any other
// counts as 'U') is expected to take: the built-in table, or the DWORD that replaces it under
// HKLM "SOFTWARE\TARSK\CAMERA\Image\JpegQuality\<quality>\<size>" (a stored 0 is ignored).
[[nodiscard]] DWORD EstimatePictureBytes(char chQuality, int nSizeCode);
