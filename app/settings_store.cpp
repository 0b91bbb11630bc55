// The settings store: LoadSettings, SaveSettings and the capture-mode profile table.
#include "app/settings_store.h"

#include <algorithm>
#include <climits>

#include "app/app_string_ids.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "base/paths.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/shell.h"
#include "platform/winuser.h"
#include "platform/wstdio.h"

namespace {

// Each profile has its own key below this one, named P1, P2 and so on up to MAX_CAPTURE_PROFILES.
constexpr LPCWSTR kProfileRoot = u"SOFTWARE\\Tarsk\\Camera";
// Only the presence of this file counts; its content is not read here.
constexpr LPCWSTR kFesMarkerFile = u"\\Windows\\FES.ini";
constexpr int kMaxPrefixLength = 260;
constexpr int kMaxProfileFolder = 20;

// HKLM DWORD, or nullopt-like: returns false when the value cannot be read.
bool ReadMachineDword(LPCWSTR pszPath, DWORD* pdwValue) { return RegReadDword(pszPath, pdwValue, HKEY_LOCAL_MACHINE); }

// The default stands in only for a value that cannot be read. A stored 0 comes back as 0, so
// callers that treat 0 as out of range test for it themselves.
DWORD MachineDwordOr(LPCWSTR pszPath, DWORD dwDefault) {
  DWORD dwValue = 0;
  return ReadMachineDword(pszPath, &dwValue) ? dwValue : dwDefault;
}

// A count of seconds turned into milliseconds, saturating instead of wrapping.
int SecondsToMs(DWORD dwSeconds) {
  // The product needs 64 bits: 5,000,000 seconds make 5,000,000,000 ms, which in 32 bits would
  // wrap to 705,032,704. Here the result is INT_MAX.
  const uint64_t ms = static_cast<uint64_t>(dwSeconds) * 1000u;
  return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// A plain cast would turn large registry values negative: 0xFFFFFFFF becomes 2147483647 here
// instead of -1.
int ClampToInt(DWORD dwValue) { return dwValue > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(dwValue); }

CWString MachineString(LPCWSTR pszPath, int nMaxChars, LPCWSTR pszDefault) {
  CWString str;
  RegReadString(pszPath, str, nMaxChars, pszDefault, HKEY_LOCAL_MACHINE);
  return str;
}

// Callers test m_strUserRoot first: with an empty root the path would begin with a backslash and
// name no user key.
CWString UserValuePath(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName) {
  CWString strPath;
  strPath.Format(u"%s\\%s\\%s", static_cast<LPCWSTR>(app.m_strUserRoot), pszSection, pszName);
  return strPath;
}

void SetRunFlag(CZOCameraApp& app, DWORD dwBit, bool bOn) {
  app.m_dwRunFlags = bOn ? (app.m_dwRunFlags | dwBit) : (app.m_dwRunFlags & ~dwBit);
}
// LoadSettings rebuilds m_dwViewState near its start, so flags set through here have to come after
// that step.
void SetViewFlag(CZOCameraApp& app, DWORD dwBit, bool bOn) {
  app.m_dwViewState = bOn ? (app.m_dwViewState | dwBit) : (app.m_dwViewState & ~dwBit);
}

// Exact codes, not a range: 32 and 256 are refused although they lie between accepted ones.
// LoadCaptureProfiles puts 64 in place of a refused code.
bool IsStillSizeCode(int n) { return n == 4 || n == 16 || n == 64 || n == 128 || n == 512 || n == 1024; }
// 8 is not listed, but the caller falls back to 8, so a stored 8 still comes out as 8.
bool IsVideoSizeCode(int n) { return n == 2 || n == 16 || n == 32; }

// Cuts text that is too long and ends it with a zero. cchTo must be at least 1, because the
// terminator is written even when pszFrom is null.
void CopyText(LPCWSTR pszFrom, char16_t* pszTo, size_t cchTo) {
  size_t i = 0;
  // The test on i + 1 keeps the last element free for the terminator: a 20-element buffer takes at
  // most 19 characters.
  for (; pszFrom && pszFrom[i] != 0 && i + 1 < cchTo; ++i) pszTo[i] = pszFrom[i];
  pszTo[i] = 0;
}

// "_%04x" of the language with its path, e.g. "SOFTWARE\...\SaveFolder_0409".
CWString WithLanguage(LPCWSTR pszPath) {
  CWString str(pszPath);
  str += LanguageSuffix();
  return str;
}

// The messaging service's size limit for MMS clips, in bytes; 0 when unavailable.
DWORD QueryMmsVideoSizeLimit(CZOCameraApp& app) {
  using PFN_mmsGetMOVideoSizeLimit = DWORD (*)();
  // The handle stays in the app object, so the library is loaded once. After a failed load it is
  // still null and the next call tries again.
  if (!app.m_hMmsUtility) app.m_hMmsUtility = LoadLibraryW(u"TarskCameraUtility.dll");
  if (!app.m_hMmsUtility) return 0;
  // A library without this export gives 0, just like a missing library; the caller then keeps the
  // limit from the registry.
  auto pfn = reinterpret_cast<PFN_mmsGetMOVideoSizeLimit>(GetProcAddressW(app.m_hMmsUtility, u"mmsGetMOVideoSizeLimit"));
  return pfn ? pfn() : 0;
}

// Repairs a freshly read profile in place. The still bit in dwProperty selects the rules, so that
// field must be filled in first. A still profile with mask 7 and format 1 ends with 2 and 2; a
// video profile with both at 0 ends with mask 56 and format 16.
void NormaliseProfileFormats(CaptureProfile& profile) {
  DWORD m = profile.dwEncodeFormats;
  int f = profile.nCaptureFormat;
  if (profile.dwProperty & PROFILE_PROP_STILL) {
    // A stored 1 (".bmp") fails the mask test and becomes 2: the system offers JPEG only.
    m &= 2;
    if (m == 0) m = 2;
    if ((static_cast<DWORD>(f) & m) == 0) f = 2;
    f = (f & 1) ? 1 : 2;
  } else {
    // Keeps the bits 8, 16 and 32. If none of them is set, all three are offered, since 8 + 16 +
    // 32 = 56.
    m &= 0x38;
    if (m == 0) m = 56;
    // The chosen format is not on offer, so one that is takes its place, 16 before 32. With mask
    // 40 (8 + 32) and format 16 the test gives 0, bit 16 is missing from the mask, and 32 is
    // taken.
    if ((static_cast<DWORD>(f) & m) == 0) {
      if (m & 16) f = 16;
      else if (m & 32) f = 32;
      else if (m & 4096) f = 4096;
      else f = 8;
    }
    // A number with several bits, such as 48, can pass the mask test above; it becomes 16 so that
    // a single format is left.
    if (f != 32 && f != 8 && f != 4096) f = 16;
  }
  profile.dwEncodeFormats = m;
  profile.nCaptureFormat = f;
}

// Reduces any number to one format fit for the key: 2 or 16 when it is not a known one. The
// profile's mask is not consulted here.
int StoredCaptureFormat(const CaptureProfile& profile, int f) {
  if (profile.dwProperty & PROFILE_PROP_STILL) return f == 1 ? 1 : 2;
  return (f == 32 || f == 8 || f == 4096) ? f : 16;
}

// Lays the machine-wide defaults over the block that SetFirstRunValues has just reset.
// LoadSettings calls it only when the user's stored block cannot be read; otherwise these settings
// come from that block, and changes to these keys have no effect on them.
void ReadFirstRunKeys(CZOCameraApp& app) {
  PreferenceValues& p = app.m_prefs;
  DWORD v = 0;

  // The key holds a choice number and the block a letter: 0 gives 'Z', 1 gives 'U', 3 gives 'A',
  // and 2 or anything else gives 'K'. An unreadable key gives 'U'.
  if (!ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\Image\\JPEGQuality", &v)) p.chJpegQuality = 'U';
  else p.chJpegQuality = v == 0 ? 'Z' : v == 1 ? 'U' : v == 3 ? 'A' : 'K';

  p.SetStorageIndex(static_cast<int>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\Storage", 0) & 7));
  // The key is worded the other way round: a missing value or 0 leaves the sound on.
  p.SetShutterSound(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\DisableShutterSound", 0) == 0);
  // The default 2 leads to 10000 ms in LoadSettings.
  p.SetActionScreen(static_cast<int>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableActionScreen", 2) & 3));
  p.SetDateStamp(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Image\\EnableStamp", 0) != 0);
  p.SetRecordAudio(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Video\\RecordWithAudio", 1) != 0);
  p.SetGrid(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableGrid", 0) != 0);
  p.bKeepBacklight = static_cast<int32_t>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\KeepBacklight", 1));
  p.SetFilenameType(static_cast<int>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\FilenameType", 0) & 3));
  p.dwMetering = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\MeteringMode", 0) & 3;
  // Must come before the flicker selection, which reads this bit back through bAutoFlicker.
  p.SetAutoFlicker(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableAutoFlicker", 0) == 1);

  // byFlicker is 0 after the reset, so the OR leaves one bit set. Without the key, auto gives 1
  // and no auto gives 2. A stored 1 gives 2, a stored 0 gives 1 with auto and 4 without, and any
  // other number gives 4.
  if (!ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\General\\FlickerSelection", &v)) {
    p.byFlicker |= p.bAutoFlicker() ? 1 : 2;
  } else if (v == 1) {
    p.byFlicker |= 2;
  } else if (v == 0 && p.bAutoFlicker()) {
    p.byFlicker |= 1;
  } else {
    p.byFlicker |= 4;
  }

  p.SetOsdShowMode(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\DisableOsdShowMode", 0) != 0 ? 1 : 0);

  v = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportCount", 0);
  // The key holds a choice, not the count: 1, 2 and 3 mean 5, 7 and 10 shots, the rest 3.
  // NormalisePreferenceBlock accepts just these four counts, so a new one has to be added there
  // too.
  p.SetSportCount(v == 1 ? 5 : v == 2 ? 7 : v == 3 ? 10 : 3);

  // Milliseconds in the order slow, medium, fast; the interval choices 0, 1 and 2 are indices into
  // this table.
  const int anSpeed[3] = {
      ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedSlow", 900)),
      ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedMedium", 600)),
      ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SportSpeedFast", 400)),
  };
  // The bound check keeps the index inside anSpeed. A missing choice or one above 2 gives a fixed
  // 400, even when SportSpeedFast holds another number.
  auto interval = [&](LPCWSTR pszPath) {
    DWORD dwChoice = 0;
    return (ReadMachineDword(pszPath, &dwChoice) && dwChoice <= 2) ? anSpeed[dwChoice] : 400;
  };
  p.nSportIntervalMs = interval(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\DefSportInterval");
  p.nBurstIntervalMs = interval(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\DefBurstInterval");

  // There is no else branch: without the key the 0 from the reset stays. Choice 1 is 5 minutes, 3
  // is 30 minutes, and 2 or anything higher is 10 minutes, all in milliseconds.
  if (ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\General\\PositionMaximalAge", &v))
    p.nPositionMaxAgeMs = v == 0 ? 0 : v == 1 ? 300000 : v == 3 ? 1800000 : 600000;

  v = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\SnapDirection", 0);
  // The two-bit field holds 0 to 3, so larger numbers are replaced before they could be cut to
  // some other direction.
  p.SetSnapDirection(v <= 3 ? static_cast<int>(v) : 0);
  v = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\PanoramaShoots", 3);
  p.SetPanoramaShots(v >= 3 && v <= 6 ? static_cast<int>(v) : 3);
  p.SetAutoStitch((MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\AutoStitch", 1) & 1) != 0);
  v = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\OverlayRatio", 40);
  p.nOverlayRatio = v >= 1 && v <= 99 ? static_cast<int32_t>(v) : 40;
  p.bQuickSendContact = static_cast<int32_t>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Image\\EnableQuickSendContact", 1));
  if (MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\ShootOption", 0) != 0) p.dwShootOption |= 1;
  else p.dwShootOption &= ~1u;
  p.bQuickSendVideoShare =
      static_cast<int32_t>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Video\\EnableQuickSendVideoShare", 1));
}

// Fills in a block that holds even when no machine key exists; ReadFirstRunKeys runs afterwards
// and replaces part of it.
void SetFirstRunValues(PreferenceValues& p) {
  // Starting from a fresh object clears what an earlier load may have left, including all flag
  // bits.
  p = PreferenceValues{};
  p.nBrightnessMain = 5;
  p.nBrightnessSecond = 5;
  // -1 lies outside the normal levels of 1 and up, and NormalisePreferenceBlock lets it stand in
  // anLevel.
  p.anDefaultLevel.fill(-1);
  p.anLevel.fill(-1);
  p.byVideoFormat = 1;
  p.byWhiteBalance = 1;
  p.byEffect = 1;
  // The file counters start at 1, since 0 counts as unset and is raised to 1 by
  // NormalisePreferenceBlock.
  p.nImageFileNumber = 1;
  p.nGpsFileNumber = 1;
  p.nVideoFileNumber = 1;
  p.nImageFolderNumber = 1;
  p.nVideoFolderNumber = 1;
  p.nFolderDate = 0;
  p.nCaptureSizeCode = 128;
  p.nVideoSizeCode = 1;
  p.nOverlayRatio = 40;
  p.bKeepBacklight = 1;
  p.bQuickSendContact = 1;
  p.bQuickSendVideoShare = 1;
  p.SetProfileIndex(0);
}

// Takes the stored model text if there is one, else the device's OEM text, which is also written
// to the key so that the next start finds it. A stored "MERLOST 1" is replaced on a device named
// "Abc", but kept on one named "Mercury", because that name contains "mer".
void ReadExifModel(CZOCameraApp& app) {
  constexpr LPCWSTR kModelPath = u"SOFTWARE\\Tarsk\\Camera\\Captparam\\ExifInfo\\Model";
  // One element more than the 256 passed to the call, and all zero at first, so the text is
  // terminated even if the call fails or fills its whole range.
  char16_t szOem[257] = {};
  SystemParametersInfoW(SPI_GETOEMINFO, 256, szOem, 0);
  CWString strOem(szOem);
  CWString strModel = MachineString(kModelPath, 0, u"");
  if (strModel.IsEmpty()) {
    RegWriteString(kModelPath, strOem, HKEY_LOCAL_MACHINE);
    strModel = strOem;
  } else {
    // The search runs on lower-case copies, so case does not matter and strModel keeps its own
    // spelling.
    CWString strStoredLower = strModel;
    CWString strOemLower = strOem;
    strStoredLower.MakeLower();
    strOemLower.MakeLower();
    // A model text left from another build of the device is replaced by this device's own.
    if (strStoredLower.Find(u"merlost") >= 0 && strOemLower.Find(u"mer") < 0) {
      RegWriteString(kModelPath, strOem, HKEY_LOCAL_MACHINE);
      strModel = strOem;
    }
  }
  app.m_strExifModel = strModel;
}

// Runs at each load, whether or not the user's block was readable. What it reads goes into the app
// object, not the preferences block, and SaveSettings does not write it back, so the machine keys
// stay the source. It must follow the reset of m_dwViewState, or the view flags set here would be
// lost.
void ReadEveryStartKeys(CZOCameraApp& app) {
  DWORD v = 0;
  // The key counts seconds while the fallback is already in milliseconds: a stored 60 gives 60000,
  // a missing value 120000.
  app.m_nSuspendTimeoutMs =
      ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\General\\TimeToEnterSuspend", &v) ? SecondsToMs(v) : 120000;
  // Two bits are kept, so a stored 5 becomes 1.
  app.m_nSelfTimer = static_cast<int>(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\CountdownTimer", 0) & 3);
  app.m_nGpsInitTimeoutMs =
      ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\General\\MaximalGPSInitialTime", &v) ? SecondsToMs(v) : 1800000;
  // Only the lowest bit counts: a stored 2 means off.
  SetViewFlag(app, VS_FLASH_LIGHT, (MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Common\\FlashLight", 0) & 1) != 0);
  app.m_bImgAvailableCounter = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Common\\ImgAvailableCounter", 1) != 0;
  app.m_bVdoAvailableCounter = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Common\\VdoAvailableCounter", 1) != 0;
  SetRunFlag(app, RF_DATE_FOLDER, MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\EnableDateFolder", 0) != 0);
  SetRunFlag(app, RF_CAP_KEY_DELAY, MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\EnableCapKeyDelay", 0) != 0);
  app.m_nCapKeyDelayMs = ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\CapKeyDelayTime", 3000));
  SetViewFlag(app, VS_SAVE_THE_SAME_NAME,
              (MachineDwordOr(u"Software\\Tarsk\\Camera\\Captparam\\SaveTheSameName", 0) & 1) != 0);
  app.m_nCaptureTimerMs = ClampToInt(MachineDwordOr(u"Software\\Tarsk\\Camera\\Captparam\\CaptureTimer", 5000));
  SetRunFlag(app, RF_FRAME_RATE_INFO,
             MachineDwordOr(u"Software\\Tarsk\\Camera\\Common\\EnableFrameRateInfo", 0) != 0);
  app.m_strSnapSound = MachineString(u"SOFTWARE\\Tarsk\\Camera\\Common\\SourceOfSnapSound", kMaxPrefixLength, u"");
  app.m_nBurstCount = ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\DefBurstCount", 30));

  // The second camera is chosen only if the device has one and the key reads exactly 2; every
  // other case ends at the main camera.
  int nCamera = ACTIVE_CAMERA_MAIN;
  if (app.HasSecondCamera() && ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\Common\\ActiveCameraID", &v) && v == 2)
    nCamera = ACTIVE_CAMERA_SECOND;
  RunFlagsActiveCamera::Set(app.m_dwRunFlags, nCamera);

  SetRunFlag(app, RF_SUPPORT_DATE_STAMP,
             (MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Image\\SupportDataAndTimeStamp", 0) & 1) != 0);
  // Either the marker file or a registry value other than 0 switches m_bFES on.
  const bool bFesFile = FileExists(kFesMarkerFile, nullptr);
  app.m_bFES = (MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES", 0) != 0 || bFesFile) ? 1 : 0;
  // Only the file, not the registry value, empties the snap sound. The line has to follow the read
  // of SourceOfSnapSound above, which would otherwise fill it again.
  if (bFesFile) app.m_strSnapSound.Empty();
  app.m_nContinueKeyInterval =
      ClampToInt(MachineDwordOr(u"Software\\Tarsk\\Camera\\Common\\ContinueKeyInterval", 10));
  app.m_nContinueKeyInterval2 =
      ClampToInt(MachineDwordOr(u"Software\\Tarsk\\Camera\\Common\\ContinueKeyInterval2", 10));
  ReadExifModel(app);
  app.m_nTextAnimationSpeed = ClampToInt(MachineDwordOr(u"Software\\Tarsk\\Camera\\General\\TextAnimationSpeed", 2));
  app.m_nSharpnessDegree = ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Image\\SharpnessDegree", 16));
  app.m_bEnableDCIM = MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableDCIM", 0) != 0;
  app.m_nEncodePortrait = ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Image\\EnableEncodePortrait", 0));
  app.m_bChangeOsdOrientation =
      ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\General\\ChangeOsdOrientation", 0));
}

}  // namespace

// Four hex digits with leading zeros: language id 1033 is 0x0409 and gives "_0409". Value names in
// the registry depend on this exact form.
CWString LanguageSuffix() {
  CWString str;
  str.Format(u"_%04x", static_cast<unsigned>(GetUserDefaultUILanguage()));
  return str;
}

// Without a user root the default comes back at once and the registry is not touched.
CWString ReadUserString(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, LPCWSTR pszDefault) {
  if (app.m_strUserRoot.IsEmpty()) return CWString(pszDefault);
  CWString str;
  RegReadString(UserValuePath(app, pszSection, pszName), str, 0, pszDefault, HKEY_CURRENT_USER);
  return str;
}

// A null text is stored as an empty string. FALSE covers both a missing user root and a failed
// write.
BOOL WriteUserString(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, LPCWSTR pszText) {
  if (app.m_strUserRoot.IsEmpty()) return FALSE;
  return RegWriteString(UserValuePath(app, pszSection, pszName), pszText ? pszText : u"", HKEY_CURRENT_USER) ? TRUE
                                                                                                            : FALSE;
}

// pBuffer must have room for cbSize bytes. FALSE means that there is no user root or that the read
// failed.
BOOL ReadUserBinary(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, void* pBuffer, DWORD cbSize) {
  if (app.m_strUserRoot.IsEmpty()) return FALSE;
  return RegReadBinary(UserValuePath(app, pszSection, pszName), pBuffer, cbSize, HKEY_CURRENT_USER) ? TRUE : FALSE;
}

BOOL WriteUserBinary(const CZOCameraApp& app, LPCWSTR pszSection, LPCWSTR pszName, const void* pBuffer,
                     DWORD cbSize) {
  if (app.m_strUserRoot.IsEmpty()) return FALSE;
  return RegWriteBinary(UserValuePath(app, pszSection, pszName), pBuffer, cbSize, HKEY_CURRENT_USER) ? TRUE : FALSE;
}

// Packs the enabled keys P1, P2 and so on to the front of m_aProfiles, so a table index is not a
// key number. With P1 disabled and P2 and P3 enabled, entries 0 and 1 carry nRegIndex 1 and 2, and
// SaveCaptureProfiles finds the right keys through that field. The table has at least one entry
// afterwards.
void LoadCaptureProfiles(CZOCameraApp& app) {
  // Count and masks start at zero because the loop only adds to them; a second load would
  // otherwise mix with the first.
  app.m_nProfileCount = 0;
  app.m_dwCaptureTypeMask = 0;
  app.m_dwSecondCameraTypeMask = 0;
  for (int n = 1; n <= MAX_CAPTURE_PROFILES; ++n) {
    CWString strKey;
    strKey.Format(u"%s\\P%d", kProfileRoot, n);
    auto value = [&](LPCWSTR pszName) {
      DWORD dw = 0;
      RegReadDword(strKey + u"\\" + pszName, &dw, HKEY_LOCAL_MACHINE);
      return dw;
    };
    DWORD dwEnable = 0;
    // A skipped key does not use up an entry, since the count grows only below this line.
    if (!RegReadDword(strKey + u"\\Enable", &dwEnable, HKEY_LOCAL_MACHINE) || dwEnable == 0) continue;

    CaptureProfile& profile = app.m_aProfiles[static_cast<size_t>(app.m_nProfileCount++)];
    // The entry may hold a profile from an earlier load, and some fields below are set only under
    // a condition.
    profile = CaptureProfile{};
    profile.nRegIndex = n - 1;
    profile.dwType = value(u"CaptureType") & 0xF;
    profile.dwProperty = value(u"Property");
    profile.nCaptureFormat = static_cast<int>(value(u"CaptureFormat"));
    // Two registry values share one word: bit 0 from EnableRecLimit, bit 1 from RecLimitedType, so
    // 1 and 1 give 3. SaveCaptureProfiles splits them again.
    profile.dwRecLimit = (value(u"EnableRecLimit") & 1) | ((value(u"RecLimitedType") & 1) << 1);
    profile.nRecLimitSize = static_cast<int>(value(u"RecLimitSize"));
    profile.dwEncodeFormats = value(u"EncodeFormat");
    profile.anSupportSizes = {value(u"MainCamSupportCaptSize"), value(u"2ndCamSupportCaptSize")};
    const int anStored[2] = {static_cast<int>(value(u"MainCamCaptSize")), static_cast<int>(value(u"2ndCamCaptSize"))};
    for (size_t slot = 0; slot < 2; ++slot) {
      // The still flag wins if both flags are set. A profile with neither keeps the sizes from the
      // reset above.
      if (profile.dwProperty & PROFILE_PROP_STILL) profile.anCaptSize[slot] = IsStillSizeCode(anStored[slot]) ? anStored[slot] : 64;
      else if (profile.dwProperty & PROFILE_PROP_VIDEO) profile.anCaptSize[slot] = IsVideoSizeCode(anStored[slot]) ? anStored[slot] : 8;
    }

    if (profile.dwProperty & PROFILE_PROP_MMS_LIMIT) {
      // The service answers in bytes and the profile counts in units of 1024: 307200 gives 300. An
      // answer of 0 keeps RecLimitSize from the key.
      const DWORD dwBytes = QueryMmsVideoSizeLimit(app);
      if (dwBytes != 0) profile.nRecLimitSize = static_cast<int>(dwBytes / 1024);
      // Catches both an empty key and an answer below 1024 bytes, which the division turns into 0.
      if (profile.nRecLimitSize == 0) profile.nRecLimitSize = 95;
      app.m_nMmsVideoSizeLimitKB = profile.nRecLimitSize;
      // The number is now a size, so the mark for a time limit has to go; otherwise it would be
      // taken for a duration.
      profile.dwRecLimit &= ~REC_LIMIT_IS_TIME;
    }

    // The type is 0..15 from four bits; types past the table keep no name and no mask bit.
    if (profile.dwType < kCaptureTypeInfo.size()) {
      const CaptureTypeInfo& info = kCaptureTypeInfo[profile.dwType];
      CWString strName(MAKEINTRESOURCEW(info.nNameId));
      CopyText(strName, profile.szName.data(), profile.szName.size());
      app.m_dwCaptureTypeMask |= info.dwMaskBit;
      // The second camera's mask holds only types that are in the general mask as well.
      if (profile.dwProperty & PROFILE_PROP_SECOND_CAMERA) app.m_dwSecondCameraTypeMask |= info.dwMaskBit;
    }

    // Needs dwProperty, the format mask and the chosen format, all filled in above.
    NormaliseProfileFormats(profile);

    // The GPS type is tested first, or a GPS profile with the still flag would get the plain image
    // folder.
    LPCWSTR pszFolderPath = profile.dwType == CAPTURE_TYPE_GPS_PHOTO ? u"SOFTWARE\\Tarsk\\Camera\\Image\\GpsSaveFolder"
                            : (profile.dwProperty & PROFILE_PROP_STILL) ? u"SOFTWARE\\Tarsk\\Camera\\Image\\SaveFolder"
                                                                        : u"SOFTWARE\\Tarsk\\Camera\\Video\\SaveFolder";
    CWString strFolder = MachineString(WithLanguage(pszFolderPath), kMaxProfileFolder, u"");
    CopyText(strFolder, profile.szProfileFolder.data(), profile.szProfileFolder.size());
  }

  // Without an enabled key one photo profile is built, so that index 0 is valid;
  // NormalisePreferenceBlock falls back to that index.
  if (app.m_nProfileCount == 0) {
    // Not backed by a key: SaveCaptureProfiles must not write it over a disabled P1.
    CaptureProfile& profile = app.m_aProfiles[0];
    profile = CaptureProfile{};
    profile.nRegIndex = PROFILE_NO_REG_INDEX;
    CopyText(u"1", profile.szName.data(), profile.szName.size());
    profile.dwType = CAPTURE_TYPE_PHOTO;
    profile.dwProperty = PROFILE_PROP_STILL;
    profile.dwEncodeFormats = 2;
    profile.nCaptureFormat = 2;
    profile.anCaptSize = {16, 16};
    app.m_dwCaptureTypeMask |= kCaptureTypeInfo[CAPTURE_TYPE_PHOTO].dwMaskBit;
    app.m_nProfileCount = 1;
  }
  // Counted over the finished table, so the built-in profile is covered too.
  app.m_bHasThemeProfile = 0;
  for (int i = 0; i < app.m_nProfileCount; ++i)
    if (app.m_aProfiles[static_cast<size_t>(i)].dwType == CAPTURE_TYPE_PICTURE_THEME) app.m_bHasThemeProfile = 1;
}

// Writes back type, format, recording limit and sizes of each profile that has a key. Enable,
// Property, EncodeFormat, the supported sizes and the folder are left alone, so those keys are
// input only.
void SaveCaptureProfiles(CZOCameraApp& app) {
  const CmdLineOverride& ovr = app.m_cmdLineOverride;
  for (int i = 0; i < app.m_nProfileCount; ++i) {
    CaptureProfile& profile = app.m_aProfiles[static_cast<size_t>(i)];
    profile.nCaptureFormat = StoredCaptureFormat(profile, profile.nCaptureFormat);
    // Leaves out the built-in profile, whose nRegIndex names no key.
    if (profile.nRegIndex < 0 || profile.nRegIndex >= MAX_CAPTURE_PROFILES) continue;

    // What the command line replaced lasts for this run only: the key keeps the user's values.
    int nFormat = profile.nCaptureFormat;
    // A copy, so that the user's size goes to the key while the profile in memory keeps the one
    // from the command line.
    std::array<int, 2> anSize = profile.anCaptSize;
    if (i == ovr.nReplacedProfile) {
      if (ovr.bFormatReplaced) nFormat = StoredCaptureFormat(profile, ovr.nCaptureFormat);
      // Only the slot of the camera active at the time of the save is put back; the other slot is
      // written as it stands.
      if (ovr.bSizeReplaced) anSize[static_cast<size_t>(app.ActiveCameraSlot())] = ovr.nCaptureSize;
    }

    CWString strKey;
    // nRegIndex counts from 0 and the keys from 1: index 0 is written to P1.
    strKey.Format(u"%s\\P%d", kProfileRoot, profile.nRegIndex + 1);
    auto write = [&](LPCWSTR pszName, DWORD dwValue) {
      RegWriteDword(strKey + u"\\" + pszName, dwValue, HKEY_LOCAL_MACHINE);
    };
    write(u"CaptureType", profile.dwType & 0xF);
    write(u"CaptureFormat", static_cast<DWORD>(nFormat));
    write(u"EnableRecLimit", profile.dwRecLimit & REC_LIMIT_ON);
    write(u"RecLimitSize", static_cast<DWORD>(profile.nRecLimitSize));
    write(u"RecLimitedType", (profile.dwRecLimit & REC_LIMIT_IS_TIME) ? 1 : 0);
    write(u"MainCamCaptSize", static_cast<DWORD>(anSize[0]));
    write(u"2ndCamCaptSize", static_cast<DWORD>(anSize[1]));
  }
}

// Brings each checked field into its valid range, for a block read from the registry as well as
// for first-run values. LoadCaptureProfiles has to run before it, because the profile index is
// checked against m_nProfileCount.
void NormalisePreferenceBlock(CZOCameraApp& app) {
  PreferenceValues& p = app.m_prefs;
  if (p.chJpegQuality != 'A' && p.chJpegQuality != 'K' && p.chJpegQuality != 'U' && p.chJpegQuality != 'Z')
    p.chJpegQuality = 'U';
  // None of the three selection bits is set, so the choice is made anew from the machine key: 1
  // with auto, 2 without.
  if ((p.byFlicker & 7) == 0) {
    DWORD v = 0;
    const bool bAuto = ReadMachineDword(u"SOFTWARE\\Tarsk\\Camera\\General\\EnableAutoFlicker", &v) && v != 0;
    p.SetAutoFlicker(bAuto);
    p.byFlicker = bAuto ? 1 : 2;
  }
  if ((p.byWhiteBalance & 0x1F) == 0) p.byWhiteBalance = 1;
  if (p.byEffect == 0) p.byEffect = 1;
  // Must be saved before the next line replaces it; WritePreferenceBlock stores this value, not
  // the derived one.
  app.m_byStoredColorProperty = p.byColorProperty;
  // Relies on byEffect being repaired already: a stored effect of 0 has become 1 and so gives 2,
  // while any other effect gives 10.
  p.byColorProperty = p.byEffect == 1 ? 2 : 10;
  if (p.nImageFileNumber == 0) p.nImageFileNumber = 1;
  if (p.nGpsFileNumber == 0) p.nGpsFileNumber = 1;
  if (p.nVideoFileNumber == 0) p.nVideoFileNumber = 1;
  // A range check only: a code between the known ones, such as 100, passes.
  if (p.nCaptureSizeCode < 4 || p.nCaptureSizeCode > 1024) p.nCaptureSizeCode = 64;
  if (p.byVideoFormat > 3) p.byVideoFormat = 1;
  // The limits are set here because the next test uses them.
  app.m_nVideoSizeMin = 2;
  app.m_nVideoSizeMax = 32;
  if (p.nVideoSizeCode < app.m_nVideoSizeMin || p.nVideoSizeCode > app.m_nVideoSizeMax) p.nVideoSizeCode = 8;

  // Fields used as indices, counts or ratios: a damaged or foreign block must not reach them.
  if (p.nProfileIndex() < 0 || p.nProfileIndex() >= app.m_nProfileCount) p.SetProfileIndex(0);
  const int nSport = p.nSportCount();
  // The four counts that ReadFirstRunKeys can produce; the six-bit field itself could hold up to
  // 63.
  if (nSport != 3 && nSport != 5 && nSport != 7 && nSport != 10) p.SetSportCount(3);
  if (p.nPanoramaShots() < 3 || p.nPanoramaShots() > 6) p.SetPanoramaShots(3);
  if (p.nOverlayRatio < 1 || p.nOverlayRatio > 99) p.nOverlayRatio = 40;
  if (p.nBrightnessMain < 1 || p.nBrightnessMain > 9) p.nBrightnessMain = 5;
  if (p.nBrightnessSecond != -1 && (p.nBrightnessSecond < 1 || p.nBrightnessSecond > 9)) p.nBrightnessSecond = 5;
  for (int i = 0; i < LEVEL_COUNT; ++i) {
    // Brightness runs to 9, the other levels to 5: a 7 stays in the brightness slot but turns into
    // -1 in the contrast slot.
    const int nMax = i == LEVEL_BRIGHTNESS ? 9 : 5;
    int32_t& level = p.anLevel[static_cast<size_t>(i)];
    if (level != -1 && (level < 1 || level > nMax)) level = -1;
  }
  for (int32_t& level : p.anPresetLevel)
    if (level < 0 || level > 5) level = 0;
  if (p.nSportIntervalMs <= 0) p.nSportIntervalMs = 400;
  if (p.nBurstIntervalMs <= 0) p.nBurstIntervalMs = 400;
  if (p.nPositionMaxAgeMs < 0) p.nPositionMaxAgeMs = 0;
}

// False covers a missing user root, a failed read and a failed parse. m_prefs is untouched in each
// case, and LoadSettings then takes the first-run path.
bool ReadPreferenceBlock(CZOCameraApp& app) {
  PreferenceValues::Bytes bytes{};
  if (!ReadUserBinary(app, u"Preferences", u"Values", bytes.data(), static_cast<DWORD>(bytes.size()))) return false;
  return app.m_prefs.Deserialize(bytes);
}

void WritePreferenceBlock(CZOCameraApp& app) {
  // While a request is served the stored block stays the user's own, whatever the request changed.
  const PreferenceValues* pUser = app.m_serviceHost.UserPreferences();
  PreferenceValues block = pUser ? *pUser : app.m_prefs;
  block.byColorProperty = app.m_byStoredColorProperty;
  const CmdLineOverride& ovr = app.m_cmdLineOverride;
  if (ovr.bAudioReplaced) block.SetRecordAudio(ovr.bRecordAudio != 0);
  const PreferenceValues::Bytes bytes = block.Serialize();
  WriteUserBinary(app, u"Preferences", u"Values", bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Builds the whole settings state; the order of steps matters. The profile table comes first, then
// the user's block or the first-run values, then the machine keys, then the range checks, which
// need the profile count. The fixed recording values and the folders, names and timings that
// depend on the checked block come last.
int LoadSettings(CZOCameraApp& app) {
  app.m_strAppTitle.LoadString(IDS_APP_CAPTION);
  if (app.m_strAppTitle.IsEmpty()) app.m_strAppTitle = u"Camera";

  app.m_dwCurrentMode = CM_IDLE;
  app.m_dwAFState = 0;
  // Keeps only the bits in VS_KEEP_ON_LOAD from before and sets two more; ReadEveryStartKeys adds
  // its own flags later.
  app.m_dwViewState = (app.m_dwViewState & VS_KEEP_ON_LOAD) | VS_DIRECT_DRAW | VS_BIT15;
  const COLORREF crMenu = GetSysColor(COLOR_MENU);
  // The sum is formed as int and capped: 250 + 24 = 274 gives 255, where a bare byte would wrap to
  // 18 and turn dark.
  auto lighten = [](BYTE c) { return static_cast<BYTE>(std::min(255, c + 24)); };
  app.m_crOsdMenu = RGB(lighten(GetRValue(crMenu)), lighten(GetGValue(crMenu)), lighten(GetBValue(crMenu)));
  app.m_hStartMenu = nullptr;
  // Clears earlier overrides, so one from the command line has to be applied after this load.
  app.m_cmdLineOverride = CmdLineOverride{};
  app.m_nDisplayRotation = ReadDisplayOrientation();
  app.m_bTemplateSearchRunning = 0;
  app.m_bFirstRun = 0;

  LoadCaptureProfiles(app);

  if (!ReadPreferenceBlock(app)) {
    app.m_bFirstRun = 1;
    SetFirstRunValues(app.m_prefs);
    ReadFirstRunKeys(app);
  }
  PreferenceValues& p = app.m_prefs;
  // The three lines from here set state that holds for this run, whatever the stored bits say.
  PreferenceValues::StartMarker::Set(p.dwCaptureFlags, 1);
  p.SetThemeOption(0);
  p.SetStorageCardPresent(false);

  ReadEveryStartKeys(app);
  NormalisePreferenceBlock(app);

  // These four values overwrite what the block held, so editing the stored block does not change
  // the audio format or the starting zoom.
  p.nAudioSampleRate = 8000;
  p.byAudioBits = 16;
  p.SetAudioChannels(1);
  p.byZoomIndex = 0;

  // Documents folder first: the templates default hangs below it.
  char16_t szFolder[MAX_PATH] = {};
  SHGetSpecialFolderPath(nullptr, szFolder, CSIDL_PERSONAL, FALSE);
  app.m_strMyDocuments = szFolder;
  // If the system names no folder, the zeroed buffer gives an empty string and this fixed path is
  // used.
  if (app.m_strMyDocuments.IsEmpty()) app.m_strMyDocuments = u"\\My Documents";

  CWString strTemplatesDefault = app.m_strMyDocuments + u"\\Templates";
  CWString strSystemTemplates =
      MachineString(WithLanguage(u"Explorer\\Shell Folders\\Templates"), 0, strTemplatesDefault);
  app.m_strSystemTemplateFolder = strSystemTemplates;
  app.m_strTemplateFolder = ReadUserString(app, u"Strings", u"Template Folder", strSystemTemplates);
  // The user's folder may be gone since it was saved; the system folder then takes its place.
  if (!FileExists(app.m_strTemplateFolder, nullptr)) app.m_strTemplateFolder = strSystemTemplates;

  app.m_strStorageName = ReadUserString(app, u"Strings", u"StorageName", u"");
  // A stored name wins over the stored index; the index is used only when there is no name.
  if (app.m_strStorageName.IsEmpty()) {
    if (p.nStorageIndex() != 0) {
      const StorageList storage = EnumerateStorage();
      // The list can be shorter than when the index was saved: index 2 with two entries is out of
      // range and becomes 0.
      if (p.nStorageIndex() >= static_cast<int>(storage.size())) p.SetStorageIndex(0);
      app.m_strStorageName = storage[static_cast<size_t>(p.nStorageIndex())].strName;
    } else {
      app.m_strStorageName.LoadString(IDS_MAIN_MEMORY);
    }
  }

  CWString strDefaultFrame(MAKEINTRESOURCEW(IDS_DEFAULT_FRAME_FILE));
  app.m_strFrameFile = ReadUserString(app, u"Strings", u"Frame File", strDefaultFrame);
  // The default above stands in for a missing value; this line also covers a value stored as empty
  // text.
  if (app.m_strFrameFile.IsEmpty()) app.m_strFrameFile = strDefaultFrame;

  app.m_nStampLocation = ClampToInt(MachineDwordOr(u"SOFTWARE\\Tarsk\\Camera\\Image\\StampLocation", 0));
  app.m_strImagePrefix = MachineString(u"SOFTWARE\\Tarsk\\Camera\\Image\\PrefixString", kMaxPrefixLength, u"IMAGE");
  app.m_strGpsPrefix = MachineString(u"SOFTWARE\\Tarsk\\Camera\\Image\\GpsPrefixString", kMaxPrefixLength, u"GPS");
  app.m_strVideoPrefix = MachineString(u"SOFTWARE\\Tarsk\\Camera\\Video\\PrefixString", kMaxPrefixLength, u"VIDEO");

  // The choice decides both the on bit and the time: 1 gives 3000 ms, 2 and 3 give 10000 ms, and 0
  // switches the screen off with a time of 0.
  if (p.nActionScreen() != 0) {
    p.SetActionScreenOn(true);
    app.m_nActionScreenMs = p.nActionScreen() == 1 ? 3000 : 10000;
  } else {
    p.SetActionScreenOn(false);
    app.m_nActionScreenMs = 0;
  }
  app.m_nOsdWidth = 240;
  app.m_nOsdHeight = 320;
  // 1025 (0x0401) is the language id for Arabic, written from right to left; every other language
  // counts as left to right.
  app.m_bLeftToRight = GetUserDefaultUILanguage() == 1025 ? 0 : 1;
  // Both conditions are needed. m_bChangeOsdOrientation is read in ReadEveryStartKeys, so this
  // choice cannot move above that call.
  if (app.m_bChangeOsdOrientation && IsSlideKeyPresent()) app.m_anOrientationCode = {3, 2, 3};
  else app.m_anOrientationCode = {1, 0, 1};
  return 1;
}

// Writes the user's block and strings and the machine-wide profiles, each with the lasting values
// instead of the command line's. It expects LoadSettings to have run, since an unloaded state
// would overwrite good keys.
void SaveSettings(CZOCameraApp& app) {
  char16_t szModule[MAX_PATH] = {};
  // If the program's own path cannot be found or its file no longer exists, nothing at all is
  // written, so registry keys are not created again for a program that is gone.
  if (GetModuleFileNameW(nullptr, szModule, MAX_PATH) == 0 || !FileExists(szModule, nullptr)) {
    NKDbgPrintfW(u"[Cam-AP] : SaveSettings skipped, the program file is gone");
    return;
  }
  WritePreferenceBlock(app);
  WriteUserString(app, u"Strings", u"Image Prefix", app.m_strImagePrefix);
  WriteUserString(app, u"Strings", u"Video Prefix", app.m_strVideoPrefix);
  SaveCaptureProfiles(app);
  WriteUserString(app, u"Strings", u"Template Folder", app.m_strTemplateFolder);
  WriteUserString(app, u"Strings", u"Frame File", app.m_strFrameFile);
  WriteUserString(app, u"Strings", u"StorageName", app.m_strStorageName);
}
