// Numbered file names, dated folders, folder-name checks and picture size estimates.
#include "camera/file_naming.h"

#include <array>

#include "base/error.h"
#include "base/paths.h"
#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/registry.h"

namespace {

struct FormatExtension {
  int nFormat;
  LPCWSTR pszExtension;
};
// Looked up by format code, so row order is free. A clip format also has to be listed in
// IsVideoFormat and, if settings can select it, in kVideoFormatCodes.
constexpr std::array<FormatExtension, 6> kExtensions = {{
    {.nFormat = FILE_FORMAT_BMP, .pszExtension = u".bmp"},
    {.nFormat = FILE_FORMAT_JPG, .pszExtension = u".jpg"},
    {.nFormat = FILE_FORMAT_AVI, .pszExtension = u".avi"},
    {.nFormat = FILE_FORMAT_MP4, .pszExtension = u".mp4"},
    {.nFormat = FILE_FORMAT_3GP, .pszExtension = u".3gp"},
    {.nFormat = FILE_FORMAT_3G2, .pszExtension = u".3g2"},
}};

// The position is the settings' video format index that VideoFormatCode looks up, so reordering
// would change what stored settings mean.
constexpr std::array<int, 4> kVideoFormatCodes = {FILE_FORMAT_AVI, FILE_FORMAT_MP4, FILE_FORMAT_3GP,
                                                  FILE_FORMAT_3G2};

// Characters no folder name may hold.
constexpr LPCWSTR kForbiddenFolderChars = u"\\/:*?\"<>|";

// The estimate table: one row per size name, one column per quality.
inline constexpr int kQualityCount = 4;
// A letter's position is its column in PictureSizeRow::adwBytes and its subkey in kQualityKeys, so
// the three must keep the same order.
constexpr std::array<char, kQualityCount> kQualityLetters = {'A', 'K', 'U', 'Z'};
constexpr std::array<LPCWSTR, kQualityCount> kQualityKeys = {u"\\Basic", u"\\Normal", u"\\Fine",
                                                             u"\\SuperFine"};
constexpr int kDefaultQualityColumn = 2;  // 'U'

struct PictureSizeRow {
  LPCWSTR pszSizeName;
  std::array<DWORD, kQualityCount> adwBytes;
};
// The values index kPictureBytes, so the names must follow its row order. ROW_COUNT stays last
// because it sizes that table.
enum PictureSizeRowIndex { ROW_S, ROW_M, ROW_1M, ROW_2M, ROW_3M, ROW_L, ROW_COUNT };
constexpr std::array<PictureSizeRow, ROW_COUNT> kPictureBytes = {{
    {.pszSizeName = u"\\SSize", .adwBytes = {6758, 8000, 10752, 12800}},
    {.pszSizeName = u"\\MSize", .adwBytes = {17920, 23552, 33792, 40960}},
    {.pszSizeName = u"\\1MSize", .adwBytes = {143360, 184320, 256000, 348160}},
    {.pszSizeName = u"\\2MSize", .adwBytes = {204800, 256000, 327680, 419840}},
    {.pszSizeName = u"\\3MSize", .adwBytes = {266240, 317440, 378880, 440320}},
    {.pszSizeName = u"\\LSize", .adwBytes = {46080, 52224, 79872, 100352}},
}};
constexpr LPCWSTR kPictureBytesKey = u"SOFTWARE\\TARSK\\CAMERA\\Image\\JpegQuality";

// Maps a size code to its table row. Some rows serve two codes: 4 and 8 share ROW_S. A code
// without a case, such as 64 or 256, takes ROW_L.
int PictureSizeRowOf(int nSizeCode) {
  switch (nSizeCode) {
    case 4:
    case 8:
      return ROW_S;
    case 16:
    case 32:
      return ROW_M;
    case 128:
      return ROW_1M;
    case 512:
      return ROW_2M;
    case 1024:
      return ROW_3M;
    default:
      return ROW_L;
  }
}

// Pads on the left up to nDigits and cuts nothing: 7 with three digits gives "007", while 999 with
// two stays "999".
CWString PaddedNumber(int nNumber, int nDigits) {
  CWString strNumber;
  strNumber.Format(u"%d", nNumber);
  while (strNumber.GetLength() < nDigits) strNumber.Insert(0, u'0');
  return strNumber;
}

// The text in front of the number and whether a "_" separates them.
struct NameStem {
  CWString strPrefix;
  bool bSeparator = true;
};

// Builds the part of the name that stays the same for a whole search. With prefix "IMG" on
// 2008-03-28, style 1 gives "IMG20080328"; styles other than 1 and 2 add no date.
NameStem MakeNameStem(LPCWSTR pszPrefix, int nStyle, int nFormat, BOOL bDcim, const SYSTEMTIME& st) {
  NameStem stem;
  // DCIM names ignore the caller's prefix and the style. The prefix already ends in 0, so number 7
  // with three digits becomes "IMAG0007".
  if (bDcim) {
    stem.strPrefix = IsVideoFormat(nFormat) ? DCIM_VIDEO_PREFIX : DCIM_IMAGE_PREFIX;
    stem.bSeparator = false;
    return stem;
  }
  stem.strPrefix = pszPrefix;
  CWString strDate;
  if (nStyle == FILENAME_STYLE_DATE) {
    strDate.Format(u"%4d%02d%02d", st.wYear, st.wMonth, st.wDay);
  } else if (nStyle == FILENAME_STYLE_DATE_TIME) {
    strDate.Format(u"%4d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
  }
  stem.strPrefix += strDate;
  return stem;
}

CWString CandidateName(const NameStem& stem, int nNumber, int nDigits) {
  CWString strNumber = PaddedNumber(nNumber, nDigits);
  // Without this an empty prefix would leave a name that starts with "_".
  if (stem.strPrefix.IsEmpty()) return strNumber;
  return stem.bSeparator ? stem.strPrefix + u'_' + strNumber : stem.strPrefix + strNumber;
}

// Exact lookup: a prefix holding "*" or "?" must not match other files as a search pattern would.
bool FileIsThere(const CWString& strPath) {
  // A folder of the same name has attributes too, so it also counts as taken.
  return GetFileAttributesW(strPath) != INVALID_FILE_ATTRIBUTES;
}

int StartNumber(int nCounter) {
  return nCounter < FILE_NUMBER_FIRST || nCounter > FILE_NUMBER_LAST ? FILE_NUMBER_FIRST : nCounter;
}

// Calls visit(number, name) for each free candidate in search order until it returns false.
template <typename Visit>
void WalkFreeNames(LPCWSTR pszFolder, const NameStem& stem, LPCWSTR pszExtension, int nStart, int nDigits,
                   Visit&& visit) {
  // The joined path needs exactly this separator, as the candidate name is appended directly to
  // the folder.
  CWString strFolder(pszFolder);
  AddTrailingBackslash(strFolder);
  // Returns true to go on. A taken name is skipped without calling visit; for a free one, visit's
  // own answer decides.
  auto tryNumber = [&](int nNumber) {
    CWString strName = CandidateName(stem, nNumber, nDigits) + pszExtension;
    if (FileIsThere(strFolder + strName)) return true;
    return visit(nNumber, strName);
  };
  // The two loops try each number once. From 998 the order is 998, 999, then 1 to 997; from 1 the
  // second loop has nothing to do.
  for (int n = nStart; n <= FILE_NUMBER_LAST; ++n) {
    if (!tryNumber(n)) return;
  }
  for (int n = FILE_NUMBER_FIRST; n < nStart; ++n) {
    if (!tryNumber(n)) return;
  }
}

// Called once per search, so all candidates carry the same date even if the minute changes
// meanwhile.
SYSTEMTIME NowOr(const SYSTEMTIME* pNow) {
  if (pNow) return *pNow;
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return st;
}

}  // namespace

LPCWSTR FileExtension(int nFormat) {
  for (const FormatExtension& row : kExtensions) {
    if (row.nFormat == nFormat) return row.pszExtension;
  }
  return nullptr;
}

bool IsVideoFormat(int nFormat) {
  return nFormat == FILE_FORMAT_AVI || nFormat == FILE_FORMAT_MP4 || nFormat == FILE_FORMAT_3GP ||
         nFormat == FILE_FORMAT_3G2;
}

int VideoFormatCode(int nVideoFormat) {
  // The range check has to come before the cast, which would turn a negative index into a huge
  // one.
  if (nVideoFormat < 0 || nVideoFormat >= static_cast<int>(kVideoFormatCodes.size())) return FILE_FORMAT_MP4;
  return kVideoFormatCodes[static_cast<size_t>(nVideoFormat)];
}

// Picks a name but creates no file, so a repeated call returns the same name until the caller has
// created it. When no name is found, nCounter keeps its value.
CWString MakeFileName(LPCWSTR pszFolder, LPCWSTR pszPrefix, int nStyle, int nFormat, int32_t& nCounter,
                      int nDigits, BOOL bDcim, const SYSTEMTIME* pNow) {
  LPCWSTR pszExtension = FileExtension(nFormat);
  if (!pszExtension) {
    NKDbgPrintfW(u"[Cam-AP] : MakeFileName: unknown format %d", nFormat);
    return CWString();
  }
  const NameStem stem = MakeNameStem(pszPrefix, nStyle, nFormat, bDcim, NowOr(pNow));
  CWString strResult;
  // StartNumber hands the walk a copy of the start, so the visitor can overwrite nCounter.
  // Returning false ends the walk at the first free name.
  WalkFreeNames(pszFolder, stem, pszExtension, StartNumber(nCounter), nDigits,
                [&](int nNumber, const CWString& strName) {
                  strResult = strName;
                  nCounter = nNumber;
                  return false;
                });
  return strResult;
}

int CountFreeFileNames(LPCWSTR pszFolder, LPCWSTR pszPrefix, int nStyle, int nFormat, int nCounter,
                       int nDigits, BOOL bDcim, int nWanted, const SYSTEMTIME* pNow) {
  LPCWSTR pszExtension = FileExtension(nFormat);
  // The visitor counts before it compares, so without this check a wanted count of 0 could still
  // yield 1.
  if (!pszExtension || nWanted <= 0) return 0;
  const NameStem stem = MakeNameStem(pszPrefix, nStyle, nFormat, bDcim, NowOr(pNow));
  int nFound = 0;
  WalkFreeNames(pszFolder, stem, pszExtension, StartNumber(nCounter), nDigits,
                [&](int, const CWString&) { return ++nFound < nWanted; });
  return nFound;
}

// 2008-03-28 becomes 20080328, so later dates compare greater. Even the largest 16-bit year fits
// in int32_t.
int32_t FolderDate(const SYSTEMTIME& st) {
  return static_cast<int32_t>(st.wYear) * 10000 + static_cast<int32_t>(st.wMonth) * 100 + st.wDay;
}

CWString DatedFolderPath(LPCWSTR pszPath, const SYSTEMTIME& st, int nSequence) {
  CWString strYear;
  CWString strMonth;
  CWString strDay;
  CWString strSequence;
  strYear.Format(u"%04lu", static_cast<DWORD>(st.wYear));
  strMonth.Format(u"%02lu", static_cast<DWORD>(st.wMonth));
  strDay.Format(u"%02lu", static_cast<DWORD>(st.wDay));
  // A negative sequence becomes 0, since the cast to DWORD would otherwise print a ten-digit
  // number.
  strSequence.Format(u"%05lu", static_cast<DWORD>(nSequence < 0 ? 0 : nSequence));
  CWString strFolder;
  // The backslash is added here, so pszPath is expected without one at its end.
  strFolder.Format(u"%s\\%s-%s-%s %s", pszPath ? pszPath : u"", static_cast<LPCWSTR>(strYear),
                   static_cast<LPCWSTR>(strMonth), static_cast<LPCWSTR>(strDay),
                   static_cast<LPCWSTR>(strSequence));
  return strFolder;
}

// The checks run in order and the first that fails sets the error. Trimming works on a local copy,
// so the caller must trim the name itself before creating the folder.
BOOL IsValidFolderName(LPCWSTR pszName, LPCWSTR pszParent, LPCWSTR pszExtraForbidden,
                       CErrorObject* pErrorSink) {
  CWString strName(pszName);
  strName.TrimLeft();
  strName.TrimRight();
  // The emptiness test comes first so that strName[0] is read on a non-empty string.
  if (strName.IsEmpty() || strName[0] == u'.') {
    SetError(pErrorSink, IDS_FOLDER_NAME_EMPTY);
    return FALSE;
  }
  const int nParentLength = CWString(pszParent).GetLength();
  // The 1 is the joining backslash: a parent of 250 characters accepts a name of 9 (260 in all)
  // but not one of 10.
  if (strName.GetLength() > MAX_FOLDER_PATH_CHARS ||
      nParentLength + strName.GetLength() + 1 > MAX_FOLDER_PATH_CHARS) {
    SetError(pErrorSink, IDS_FOLDER_NAME_LENGTH);
    return FALSE;
  }
  CWString strForbidden(kForbiddenFolderChars);
  strForbidden += pszExtraForbidden;
  if (strName.FindOneOf(strForbidden) >= 0) {
    SetError(pErrorSink, IDS_FOLDER_NAME_CHARS);
    return FALSE;
  }
  return TRUE;
}

// Finds the built-in figure first, then lets the registry replace it. 'K' with code 512 picks
// column 1 of ROW_2M, 256000 bytes, and reads "Normal\2MSize" below kPictureBytesKey.
DWORD EstimatePictureBytes(char chQuality, int nSizeCode) {
  int nColumn = kDefaultQualityColumn;
  for (int i = 0; i < kQualityCount; ++i) {
    // The match is case-sensitive, so 'k' keeps the default column.
    if (kQualityLetters[static_cast<size_t>(i)] == chQuality) nColumn = i;
  }
  const PictureSizeRow& row = kPictureBytes[static_cast<size_t>(PictureSizeRowOf(nSizeCode))];
  const DWORD dwDefault = row.adwBytes[static_cast<size_t>(nColumn)];
  CWString strPath =
      CWString(kPictureBytesKey) + kQualityKeys[static_cast<size_t>(nColumn)] + row.pszSizeName;
  DWORD dwBytes = 0;
  if (!RegReadDword(strPath, &dwBytes, HKEY_LOCAL_MACHINE)) return dwDefault;
  // The counters divide by it.
  if (dwBytes == 0) {
    NKDbgPrintfW(u"[Cam-AP] : picture size estimate 0 ignored : %s", static_cast<LPCWSTR>(strPath));
    return dwDefault;
  }
  return dwBytes;
}
