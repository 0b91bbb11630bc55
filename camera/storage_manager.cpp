// The save folder, capture file names, the free-name check and the capacity counters.
#include "camera/storage_manager.h"

#include <algorithm>

#include "base/paths.h"
#include "base/registry_path.h"
#include "camera/capture_file.h"
#include "camera/file_naming.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace {

// Folder names of the storage kinds, as the storage manager's profiles give them.
constexpr LPCWSTR kSdCardFolderPath = u"System\\StorageManager\\Profiles\\SDMemory\\Folder";
constexpr LPCWSTR kSimCardFolderPath = u"System\\StorageManager\\Profiles\\MegaSim\\Folder";
constexpr LPCWSTR kHardDiskFolderPath = u"System\\StorageManager\\Profiles\\HDProfile\\Folder";

// The DCIM paths and the test file name start with a backslash so they can be appended straight to
// a root or folder path. kVideoShareFolder has none, so the code that uses it adds the separator
// itself.
constexpr LPCWSTR kDcimFolder = u"\\DCIM\\100MEDIA";
constexpr LPCWSTR kDcimRoot = u"\\DCIM";
constexpr LPCWSTR kVideoShareFolder = u"Video Share";
constexpr LPCWSTR kWriteTestFile = u"\\System_Test.ini";
constexpr LPCWSTR kVideoSharePrefix = u"VS_";

enum StorageIconImage { ICON_MAIN_MEMORY = 0, ICON_STORAGE_CARD = 1, ICON_SIM_CARD = 2, ICON_HARD_DISK = 3 };

CWString MachineFolderName(LPCWSTR pszPath, LPCWSTR pszDefault) {
  CWString strValue;
  RegReadString(pszPath, strValue, MAX_PATH, pszDefault, HKEY_LOCAL_MACHINE);
  return strValue;
}

// The buffer starts zeroed and its last element is forced to 0, so a failed call reads as an empty
// string and gets the fallback. The fallback starts with a backslash because StorageBasePath puts
// "\<card>" directly in front of this path.
CWString DocumentsFolder() {
  WCHAR szFolder[MAX_PATH] = {};
  SHGetSpecialFolderPath(nullptr, szFolder, CSIDL_PERSONAL, TRUE);
  szFolder[MAX_PATH - 1] = 0;
  CWString strFolder(szFolder);
  if (strFolder.IsEmpty()) strFolder = u"\\My Documents";
  return strFolder;
}

// Creates every missing level; a file in the way counts as a failure.
bool MakeFolder(const CWString& strFolder) {
  if (!CreateDirectoryPath(strFolder)) return false;
  const DWORD dwAttributes = GetFileAttributesW(strFolder);
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  // The path exists but is no folder, or its attributes could not be read. UpdateSavePath takes
  // the reason from GetLastError, so a definite error is set here instead of whatever the calls
  // above left behind.
  SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

// The folder below strPath, created when missing; strPath itself when it cannot be made.
CWString SubFolderOrParent(const CWString& strPath, const CWString& strFolder) {
  if (MakeFolder(strFolder)) return strFolder;
  NKDbgPrintfW(u"[Cam-AP] : ASSERT save path : %s", static_cast<LPCWSTR>(strFolder));
  return strPath;
}

// A write to the storage of strPath fails because it is write-protected. dwCreateError is the
// error of creating the folder (0 when it exists): a protected card cannot even get its folders.
bool IsWriteProtected(const CWString& strPath, DWORD dwCreateError) {
  if (dwCreateError == ERROR_WRITE_PROTECT) return true;
  // Any other creation error says nothing about protection, and without the folder the test file
  // below could not be created either.
  if (dwCreateError != 0) return false;
  const CWString strTest = strPath + kWriteTestFile;
  HANDLE hFile =
      CreateFileW(strTest, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only the write-protect error counts. A card that refuses the test file for another reason,
  // such as being full, stays selected.
  if (hFile == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_WRITE_PROTECT;
  CloseHandle(hFile);
  DeleteFileW(strTest);
  return false;
}

// A requester's name must stay a name inside the folder: no separators, no "." or ".." and no
// characters a name may not hold, as for folder names.
bool IsPlainFileName(const CWString& strName, const CWString& strFolder) {
  // Blanks at either end make the name unusable instead of being trimmed away, because PlanNames
  // takes an accepted name exactly as it was requested.
  CWString strTrimmed = strName;
  strTrimmed.TrimLeft();
  strTrimmed.TrimRight();
  return strTrimmed == strName && IsValidFolderName(strName, strFolder, nullptr, nullptr);
}

// The result points into the settings object passed in, so it is valid only as long as that object
// lives. GPS photos count apart from other pictures, but FolderNumberOf has them share the picture
// folder number.
int32_t* CounterOf(StorageSettings& settings, const StorageProfileInfo& profile) {
  if (profile.IsVideo()) return &settings.nVideoFileNumber;
  return profile.dwType == STORAGE_TYPE_GPS_PHOTO ? &settings.nGpsFileNumber : &settings.nImageFileNumber;
}

int32_t* FolderNumberOf(StorageSettings& settings, const StorageProfileInfo& profile) {
  return profile.IsVideo() ? &settings.nVideoFolderNumber : &settings.nImageFolderNumber;
}

}  // namespace

// The naming decisions that CheckFileNamesAvailable and BuildCaptureFileName share, so the check
// looks for the same kind of name the capture will get. The two pointers lead into the settings
// object given to PlanNames, which must outlive the plan.
struct CStorageManager::NamingPlan {
  CWString strFolder;
  CWString strPrefix;
  int nStyle = FILENAME_STYLE_PREFIX;
  BOOL bDcim = FALSE;
  int32_t* pnCounter = nullptr;
  int32_t* pnFolderNumber = nullptr;
  bool bFixedName = false;  // strFixedName is the name, used as it is
  CWString strFixedName;    // empty with bFixedName: a requested name that cannot be used
};

// Works in two stages: the loop settles on a storage and its base folder, then the profile, dated
// and video-share folders are added below it in that order. With all of them a clip lands in
// "<documents>\<profile>\<dated>\Video Share". A level that cannot be made is left out and the
// next one hangs below its parent. RemoveInterruptedCaptures searches only as deep as these levels
// go, so a new level here needs a larger kSaveFolderDepth there.
void CStorageManager::UpdateSavePath(int nStep) {
  RefreshStorageList(m_aStorageList);
  const CWString strDocuments = DocumentsFolder();
  const std::optional<StorageRequest> request = m_host.ServedRequest();
  int nIndex = m_host.StorageIndex();
  // A requester's folder must not move under it, so a plain recompute, including the one
  // BuildCaptureFileName starts, changes only the icon. SAVE_PATH_FOR_REQUEST and the storage key
  // pass this point.
  if (request && nStep == SAVE_PATH_CURRENT) {
    m_host.ShowStorageIcon(StorageIcon(ResolveStorageIndex(m_aStorageList, nIndex)));
    return;
  }

  StorageSettings settings = m_host.Settings();
  const StorageProfileInfo profile = m_host.CurrentStorageProfile();
  if (nStep > 0) {
    nIndex = NextStorageIndex(m_aStorageList, nIndex);
    SelectStorage(nIndex, settings);
  }

  CWString strPath;
  int nChosen = STORAGE_MAIN_MEMORY;
  // The loop ends because main memory is accepted without a protection test. With two protected
  // cards, the storage key pressed on entry 0 tries 1, then 2, then returns to 0; any other step
  // goes from the protected card straight to 0.
  for (;;) {
    // The card behind the stored index may have been taken out since; the index then resolves to
    // main memory for this path, while the host's own index stays as it was.
    nChosen = ResolveStorageIndex(m_aStorageList, nIndex);
    strPath = StorageBasePath(nChosen, settings, profile, strDocuments);
    DWORD dwCreateError = 0;
    if (!MakeFolder(strPath)) {
      dwCreateError = GetLastError();
      // IsWriteProtected reads 0 as "the folder exists" and would go on to write its test file, so
      // a failure has to carry a nonzero code.
      if (dwCreateError == 0) dwCreateError = ERROR_PATH_NOT_FOUND;
      NKDbgPrintfW(u"[Cam-AP] : ASSERT save path : %s", static_cast<LPCWSTR>(strPath));
    }
    m_strSavePath = strPath;
    if (nChosen == STORAGE_MAIN_MEMORY || !IsWriteProtected(strPath, dwCreateError)) break;
    // Files cannot go to a protected card, so it is never kept as the save storage.
    NKDbgPrintfW(u"[Cam-AP] : storage write-protected : %s", static_cast<LPCWSTR>(strPath));
    // The flag is set before the host is called, so a recompute started while the warning is
    // showing cannot open a second one.
    if (!m_bWriteProtectWarned) {
      m_bWriteProtectWarned = TRUE;
      m_host.ShowWriteProtectWarning();
    }
    nIndex = nStep > 0 ? NextStorageIndex(m_aStorageList, nChosen) : STORAGE_MAIN_MEMORY;
    SelectStorage(nIndex, settings);
  }

  // Profile folders are used only below the documents folder; with DCIM in force the files stay
  // under 100MEDIA. A profile folder name that is not valid is ignored, and the files go to the
  // parent.
  if (!m_bDcimActive && !profile.strProfileFolder.IsEmpty() &&
      IsValidFolderName(profile.strProfileFolder, strPath, nullptr, nullptr)) {
    CWString strFolder = profile.strProfileFolder;
    strFolder.TrimLeft();
    strFolder.TrimRight();
    strPath = SubFolderOrParent(strPath, strPath + u'\\' + strFolder);
  }
  if (settings.bDateFolder) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const int32_t nToday = FolderDate(st);
    if (nToday != settings.nFolderDate) {
      settings.nFolderDate = nToday;
      settings.nImageFolderNumber = 1;
      settings.nVideoFolderNumber = 1;
    }
    strPath = SubFolderOrParent(strPath, DatedFolderPath(strPath, st, *FolderNumberOf(settings, profile)));
  }
  if (profile.dwType == STORAGE_TYPE_VIDEO_SHARE) {
    strPath = SubFolderOrParent(strPath, strPath + u'\\' + kVideoShareFolder);
  }
  m_strSavePath = strPath;

  // PlanNames prefers the request's folder to m_strSavePath, so a changed folder reaches the file
  // names only when it is written back here. That needs the requester's permission to change the
  // storage.
  if (request && (request->dwAllowChangeParams & StorageRequest::ALLOW_CHANGE_STORAGE) &&
      request->pRequestFolder) {
    *request->pRequestFolder = m_strSavePath;
  }
  m_host.ShowStorageIcon(StorageIcon(nChosen));
}

// Besides returning the path this sets m_bDcimActive, on every call, so the flag matches the
// storage tried last. Main memory has an empty root because the documents path already starts at
// "\"; a card gives "\<card>" plus either the DCIM or the documents folder.
CWString CStorageManager::StorageBasePath(int nIndex, const StorageSettings& settings,
                                          const StorageProfileInfo& profile, const CWString& strDocuments) {
  CWString strRoot;
  const CWString strName = StorageName(m_aStorageList, nIndex);
  if (nIndex != STORAGE_MAIN_MEMORY) strRoot = u"\\" + strName;
  const CWString strSdFolder = MachineFolderName(kSdCardFolderPath, u"Storage Card");
  // DCIM applies only to the card whose name equals the SD folder name from the registry. Other
  // cards, main memory and GPS photos use the documents folder even with the setting on.
  if (settings.bEnableDCIM && nIndex != STORAGE_MAIN_MEMORY && strName.CompareNoCase(strSdFolder) == 0 &&
      profile.dwType != STORAGE_TYPE_GPS_PHOTO) {
    m_bDcimActive = TRUE;
    return strRoot + kDcimFolder;
  }
  m_bDcimActive = FALSE;
  return strRoot + strDocuments;
}

void CStorageManager::SelectStorage(int nIndex, StorageSettings& settings) {
  m_host.SetStorageIndex(nIndex);
  settings.strStorageName = StorageName(m_aStorageList, nIndex);
}

// Kinds are told apart by comparing the entry's name with the registry's folder names, ignoring
// case; a card that matches none gets the plain card icon. Callers pass an index that
// ResolveStorageIndex has already checked.
int CStorageManager::StorageIcon(int nIndex) const {
  if (nIndex == STORAGE_MAIN_MEMORY) return ICON_MAIN_MEMORY;
  const CWString strName = StorageName(m_aStorageList, nIndex);
  if (strName.CompareNoCase(MachineFolderName(kSdCardFolderPath, u"Storage Card")) == 0)
    return ICON_STORAGE_CARD;
  if (strName.CompareNoCase(MachineFolderName(kSimCardFolderPath, u"SIM Card")) == 0) return ICON_SIM_CARD;
  if (strName.CompareNoCase(MachineFolderName(kHardDiskFolderPath, u"Hard Disk")) == 0) return ICON_HARD_DISK;
  return ICON_STORAGE_CARD;
}

CStorageManager::NamingPlan CStorageManager::PlanNames(StorageSettings& settings,
                                                       const StorageProfileInfo& profile,
                                                       const std::optional<StorageRequest>& request,
                                                       int nStyle) const {
  NamingPlan plan;
  plan.strFolder = m_strSavePath;
  plan.pnCounter = CounterOf(settings, profile);
  plan.pnFolderNumber = FolderNumberOf(settings, profile);
  if (profile.IsVideo()) {
    plan.strPrefix = settings.strVideoPrefix;
  } else {
    plan.strPrefix =
        profile.dwType == STORAGE_TYPE_GPS_PHOTO ? settings.strGpsPrefix : settings.strImagePrefix;
  }
  const bool bVideoShare = profile.dwType == STORAGE_TYPE_VIDEO_SHARE;
  if (bVideoShare) {
    plan.strPrefix = kVideoSharePrefix + settings.strVideoPrefix;
    nStyle = FILENAME_STYLE_DATE;
  }
  // This must come after the video-share style is set and before the prefix is cleared. A
  // video-share clip normally ends up with the date style and the prefix "VS_"; with plain names
  // it keeps "VS_" followed by the video prefix and the prefix style.
  if (profile.dwProperty & StorageProfileInfo::PROP_PLAIN_NAMES) nStyle = FILENAME_STYLE_PREFIX;
  if (nStyle == FILENAME_STYLE_DATE || nStyle == FILENAME_STYLE_DATE_TIME) {
    plan.strPrefix = bVideoShare ? CWString(kVideoSharePrefix) : CWString();
  }
  plan.nStyle = nStyle;

  if (request) {
    if (request->pRequestFolder && !request->pRequestFolder->IsEmpty())
      plan.strFolder = *request->pRequestFolder;
    if (!request->strFilename.IsEmpty()) {
      // Set before the name is checked, so a refused name leaves strFixedName empty and the
      // capture fails with NAMING_ERR_NO_FREE_NAME instead of quietly getting a name the requester
      // does not expect.
      plan.bFixedName = true;
      // A requested name is never another file's: the camera's own file of this request is gone
      // again before a retake (the review deletes it).
      CWString strPath = plan.strFolder;
      AddTrailingBackslash(strPath);
      const bool bTaken = GetFileAttributesW(strPath + request->strFilename) != INVALID_FILE_ATTRIBUTES;
      if (IsPlainFileName(request->strFilename, plan.strFolder) && !bTaken) {
        plan.strFixedName = request->strFilename;
      } else {
        NKDbgPrintfW(u"[Cam-AP] : requested file name refused : %s",
                     static_cast<LPCWSTR>(request->strFilename));
      }
    }
  } else if (settings.bSaveTheSameName) {
    plan.bFixedName = true;
    plan.strFixedName = profile.IsVideo() ? SAME_NAME_VIDEO : SAME_NAME_PICTURE;
  } else {
    // DCIM naming is only for names the camera makes up itself; requested names and the
    // repeated-capture names leave bDcim off.
    plan.bDcim = m_bDcimActive;
  }
  return plan;
}

void CStorageManager::RemoveInterruptedCaptures() {
  // The save folder is the documents or DCIM folder, or up to three levels below it: the profile's
  // folder, the dated folder and the video-share folder.
  constexpr int kSaveFolderDepth = 3;
  RefreshStorageList(m_aStorageList);
  const CWString strDocuments = DocumentsFolder();
  int nRemoved = 0;
  for (size_t i = 0; i < m_aStorageList.size(); ++i) {
    const bool bCard = i != STORAGE_MAIN_MEMORY;
    const CWString strRoot = bCard ? u"\\" + m_aStorageList[i].strName : CWString();
    nRemoved += ::RemoveInterruptedCaptures(strRoot + strDocuments, kSaveFolderDepth);
    // The search starts at "\DCIM", one level above the folder files are saved in, so 100MEDIA,
    // the dated folder and the video-share folder make up the three levels. Main memory is skipped
    // because StorageBasePath never picks DCIM there.
    if (bCard) nRemoved += ::RemoveInterruptedCaptures(strRoot + kDcimRoot, kSaveFolderDepth);
  }
  if (nRemoved > 0) NKDbgPrintfW(u"[Cam-AP] : %d interrupted capture(s) removed", nRemoved);
}

int CStorageManager::CurrentFormatCode() {
  if (m_host.CurrentStorageProfile().IsStill()) return FILE_FORMAT_JPG;
  return VideoFormatCode(m_host.Settings().nVideoFormat);
}

BOOL CStorageManager::CheckFileNamesAvailable() {
  StorageSettings settings = m_host.Settings();
  const StorageProfileInfo profile = m_host.CurrentStorageProfile();
  const std::optional<StorageRequest> request = m_host.ServedRequest();
  const bool bSeries = profile.dwType == STORAGE_TYPE_BURST || profile.dwType == STORAGE_TYPE_SPORTS;
  int nWanted = 1;
  if (profile.dwType == STORAGE_TYPE_BURST) nWanted = settings.nBurstCount;
  if (profile.dwType == STORAGE_TYPE_SPORTS) nWanted = settings.nSportCount;
  nWanted = std::max(nWanted, 1);

  const NamingPlan plan = PlanNames(settings, profile, request, settings.nFilenameType);
  int nFound = 0;
  if (plan.bFixedName) {
    // A fixed name is not numbered, so one usable name serves the whole series and none counts as
    // short.
    nFound = plan.strFixedName.IsEmpty() ? 0 : nWanted;
  } else {
    nFound = CountFreeFileNames(plan.strFolder, plan.strPrefix, plan.nStyle, CurrentFormatCode(),
                                *plan.pnCounter, FILE_NUMBER_DIGITS, plan.bDcim, nWanted);
  }
  // Other capture types leave both members as the last series set them. With 5 shots wanted and 3
  // names free, they become 3 and TRUE, and the method still returns TRUE, so a short series is
  // allowed to start.
  if (bSeries) {
    m_nBurstNamesFound = nFound;
    m_bBurstNamesShort = nFound < nWanted ? TRUE : FALSE;
  }
  return nFound >= 1 ? TRUE : FALSE;
}

int CStorageManager::BuildCaptureFileName(CWString& strPath, CWString& strPrefix, int nStyle, int nFormat,
                                          CWString* pstrFolderMade) {
  StorageSettings settings = m_host.Settings();
  const StorageProfileInfo profile = m_host.CurrentStorageProfile();
  const std::optional<StorageRequest> request = m_host.ServedRequest();
  const NamingPlan plan = PlanNames(settings, profile, request, nStyle);
  strPrefix =
      plan.bDcim ? CWString(IsVideoFormat(nFormat) ? DCIM_VIDEO_PREFIX : DCIM_IMAGE_PREFIX) : plan.strPrefix;

  CWString strName;
  if (plan.bFixedName) {
    strName = plan.strFixedName;
  } else {
    int32_t nNumber = *plan.pnCounter;
    strName = MakeFileName(plan.strFolder, plan.strPrefix, plan.nStyle, nFormat, nNumber, FILE_NUMBER_DIGITS,
                           plan.bDcim);
    if (!strName.IsEmpty()) {
      // Every hundredth file and the wrap after 999 open the next dated folder.
      const bool bFolderStep = nNumber % 100 == 0 || nNumber == FILE_NUMBER_LAST;
      *plan.pnCounter = nNumber == FILE_NUMBER_LAST ? FILE_NUMBER_FIRST : nNumber + 1;
      // The file being named still goes to plan.strFolder, which was copied before this call can
      // change m_strSavePath.
      if (bFolderStep) {
        ++*plan.pnFolderNumber;
        UpdateSavePath(SAVE_PATH_CURRENT);
      }
    }
  }

  // Without pstrFolderMade the folder is checked on every call. The remembered folder is updated
  // only after success, so a failed attempt is repeated for the next name. A missing folder is
  // reported ahead of a missing name.
  if (!pstrFolderMade || pstrFolderMade->IsEmpty() || *pstrFolderMade != plan.strFolder) {
    if (!MakeFolder(plan.strFolder)) return NAMING_ERR_NO_FOLDER;
    if (pstrFolderMade) *pstrFolderMade = plan.strFolder;
  }
  if (strName.IsEmpty()) return NAMING_ERR_NO_FREE_NAME;
  // strPath and m_strCaptureFileName change only on success; after an error they keep their
  // earlier values, though strPrefix has been set already.
  strPath = plan.strFolder;
  AddTrailingBackslash(strPath);
  strPath += strName;
  m_strCaptureFileName = strPath;
  return 0;
}

// Measures the storage of m_strSavePath, so UpdateSavePath has to run first. When the free space
// cannot be read it counts as 0, and the counter shows nothing left rather than a stale figure.
void CStorageManager::UpdateCapacityCounter() {
  const StorageProfileInfo profile = m_host.CurrentStorageProfile();
  if (!(profile.dwProperty & StorageProfileInfo::PROP_CHECK_FREE_SPACE)) {
    m_host.HideCapacityCounter();
    return;
  }
  const StorageSettings settings = m_host.Settings();
  ULARGE_INTEGER free{};
  if (!GetDiskFreeSpaceExW(m_strSavePath, &free, nullptr, nullptr)) {
    NKDbgPrintfW(u"[Cam-AP] : no free space known for %s", static_cast<LPCWSTR>(m_strSavePath));
    free.QuadPart = 0;
  }
  const uint64_t qwFree = free.QuadPart;
  CWString strText;

  if (profile.IsStill()) {
    const uint64_t qwPerPicture = EstimatePictureBytes(settings.chJpegQuality, profile.nCaptureSize);
    // The comparison comes first because the values are unsigned and a plain subtraction would
    // wrap to a huge number. With 2,512,000 bytes free and 500,000 per picture, 2,000,000 remain
    // after the reserve, which gives 4.
    uint64_t qwLeft = qwFree > PICTURE_RESERVE_BYTES ? (qwFree - PICTURE_RESERVE_BYTES) / qwPerPicture : 0;
    if (profile.dwType == STORAGE_TYPE_PANORAMA) {
      // Each shot after the first adds only what the 40 % overlap leaves new.
      const int n = settings.nPanoramaShots;
      // For 6 shots this is 6 - (240 - 40) / 100 = 4 pictures' worth of space, so room for 10
      // pictures means 2 panoramas. The integer division rounds the saving down: 3 shots still
      // count as 3.
      const int nDivisor = n - (n * 40 - 40) / 100;
      qwLeft /= static_cast<uint64_t>(std::max(nDivisor, 1));
    }
    m_nPicturesLeft = static_cast<int>(std::min<uint64_t>(qwLeft, MAX_PICTURES_LEFT));
    // With the counter setting off the member is still updated, but the host gets an empty text.
    if (settings.bImgAvailableCounter) strText.Format(u"%d", m_nPicturesLeft);
    m_host.ShowCapacityCounter(strText);
    return;
  }

  uint64_t qwRate = m_host.VideoByteRate();
  const bool bAvi = VideoFormatCode(settings.nVideoFormat) == FILE_FORMAT_AVI;
  if (bAvi) {
    if (settings.bRecordAudio) {
      // Uncompressed sound: 8000 samples of 16 bits in one channel add 16,000 bytes a second.
      // Negative settings count as 0, and the factors are widened first so the product cannot
      // overflow an int.
      qwRate += static_cast<uint64_t>(std::max(settings.nAudioSampleRate, 0)) *
                static_cast<uint64_t>(std::max(settings.nAudioBits / 8, 0)) *
                static_cast<uint64_t>(std::max(settings.nAudioChannels, 0));
    }
  } else {
    // The flat addition keeps the rate above 0 here, so the zero-rate case below can arise only
    // for AVI.
    qwRate += settings.bRecordAudio ? 2048 : 1024;
  }
  const uint64_t qwUsable = qwFree > RECORD_RESERVE_BYTES ? qwFree - RECORD_RESERVE_BYTES : 0;
  const uint64_t qwLimit = static_cast<uint64_t>(std::max(profile.nRecLimitSize, 0));
  const bool bLimited = (profile.dwRecLimit & StorageProfileInfo::REC_LIMIT_ON) != 0;
  const bool bByTime = (profile.dwRecLimit & StorageProfileInfo::REC_LIMIT_IS_TIME) != 0;
  uint64_t qwSeconds = 0;
  if (qwRate == 0) {
    // An unknown stream rate gives no bound from the space; a time limit still holds.
    qwSeconds = qwUsable == 0 ? 0 : (bLimited && bByTime ? qwLimit : MAX_RECORD_SECONDS_LEFT);
  } else if (bLimited && bByTime) {
    qwSeconds = std::min(qwLimit, qwUsable / qwRate);
  } else if (bLimited) {
    // A limit that is not a time is in units of 1024 bytes. With ample space, a limit of 300 at
    // 10,240 bytes a second gives 307,200 / 10,240 = 30 seconds.
    qwSeconds = std::min(qwLimit * 1024, qwUsable) / qwRate;
  } else {
    qwSeconds = qwUsable / qwRate;
  }
  // Clamped while still 64 bits wide, so the cast cannot overflow and the hours below stay at two
  // digits. As an example, 3725 seconds is shown as 01:02:05.
  m_nRecordSecondsLeft = static_cast<int>(std::min<uint64_t>(qwSeconds, MAX_RECORD_SECONDS_LEFT));
  if (settings.bVdoAvailableCounter) {
    strText.Format(u"%02d:%02d:%02d", m_nRecordSecondsLeft / 3600, m_nRecordSecondsLeft / 60 % 60,
                   m_nRecordSecondsLeft % 60);
  }
  m_host.ShowCapacityCounter(strText);
}
