// CZOCameraApp: the bridge between the settings menu's rows and the settings — filling the rows
// before the menu opens, reading them back when it closes, the settings that take effect at once
// and the menu's answers to commands.
#include <algorithm>
#include <bit>
#include <initializer_list>
#include <optional>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "platform/debug.h"
#include "platform/winuser.h"

namespace {

// The adjust bars 0-3 and the picture levels they change.
constexpr std::array<int, MENU_ADJUST_BARS> kAdjustBarSlot = {CAMERA_LEVEL_CONTRAST, CAMERA_LEVEL_SATURATION,
                                                              CAMERA_LEVEL_HUE, CAMERA_LEVEL_SHARPNESS};
// The preset slots the stored levels are applied from.
constexpr std::array<int, MENU_ADJUST_BARS> kPresetSlot = {CAMERA_PRESET_CONTRAST, CAMERA_PRESET_SATURATION,
                                                           CAMERA_PRESET_HUE, CAMERA_PRESET_SHARPNESS};
constexpr int kLevelMax = 5;  // contrast, saturation, hue and sharpness levels are 1..5

// The position in this list is the option's bit in the video size rows: code 2 is option 0, code
// 32 is option 3.
constexpr std::array<int, 4> kVideoSizeCodes = {2, 8, 16, 32};

// Commands the apply step sends: action screen 0-3, video formats, recording limit.
constexpr std::array<UINT, 4> kActionScreenCommand = {4040, 4041, 4042, 4060};
// Pairs a format code with the command that selects it. The apply step looks the format up here
// instead of writing it to the profile, so a format without an entry sends nothing.
struct VideoFormatCommandOf {
  int nFormat;
  UINT nCommand;
};
constexpr std::array<VideoFormatCommandOf, 4> kVideoFormatCommand = {{
    {.nFormat = 8, .nCommand = 4123},
    {.nFormat = 16, .nCommand = 4124},
    {.nFormat = 32, .nCommand = 4125},
    {.nFormat = 4096, .nCommand = 4126},
}};
constexpr int kRecordLimitOff = 7;  // the last option of the recording-limit row

constexpr UINT_PTR kOsdAutoHideTimer = 136;
constexpr int kMaxTemplatesListed = 26;

bool OneOf(int v, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}
bool InRange(int v, int nMin, int nMax) {
  return v >= nMin && v <= nMax;
}
bool IsFlag(int v) {
  return v == 0 || v == 1;
}

// The menu options a profile offers for its sizes, by the size codes of its support mask.
DWORD PhotoSizeMask(const CaptureProfile& p, int nSlot) {
  // The size codes are single bits of this mask, and the row's options are numbered differently,
  // so each code is mapped by hand. A support mask of 68 (4 and 64) gives options 0 and 2, a menu
  // mask of 5.
  const DWORD s = p.anSupportSizes[static_cast<size_t>(nSlot)];
  const DWORD dwFlashBit = nSlot == CAMERA_SLOT_MAIN ? 0x200 : 0x400;
  DWORD m = 0;
  if (s & 4) m |= 1u << 0;
  if (s & 16) m |= 1u << 1;
  if (s & 64) m |= 1u << 2;
  // The options do not follow the codes' numeric order: 64 is option 2 and 32 is option 3. Sorting
  // these lines by code and renumbering them would mislabel the row.
  if (s & 32) m |= 1u << 3;
  // Size 128 has two names; which one is offered follows the profile.
  if (s & 128) m |= (p.dwProperty & dwFlashBit) ? 1u << 5 : 1u << 4;
  if (s & 512) m |= 1u << 6;
  if (s & 1024) m |= 1u << 7;
  return m;
}

// Builds the option mask from the positions in kVideoSizeCodes. Support for 2 and 16 (mask 18)
// sets bits 0 and 2, so the result is 5. A profile that names no sizes gives 0.
DWORD VideoSizeMask(const CaptureProfile& p, int nSlot) {
  const DWORD s = p.anSupportSizes[static_cast<size_t>(nSlot)];
  DWORD m = 0;
  for (size_t i = 0; i < kVideoSizeCodes.size(); ++i)
    if (s & static_cast<DWORD>(kVideoSizeCodes[i])) m |= 1u << i;
  return m;
}

// The formats a profile offers in the menu: the value of its key itself, since the table keeps
// only the codes of the formats it starts with.
DWORD OfferedFormats(const CaptureProfile& p) {
  // A negative index means the profile has no numbered key, so the table's own codes are all there
  // is.
  if (p.nRegIndex < 0) return p.dwEncodeFormats;
  CWString strPath;
  // The keys count from 1 while nRegIndex counts from 0: index 0 reads P1.
  strPath.Format(u"SOFTWARE\\Tarsk\\Camera\\P%d\\EncodeFormat", p.nRegIndex + 1);
  DWORD dwFormats = 0;
  // The key is read on each call, so the mask shown at the fill and the check at the apply both
  // follow its current value. A failed read falls back to the table's codes.
  return RegReadDword(strPath, &dwFormats, HKEY_LOCAL_MACHINE) ? dwFormats : p.dwEncodeFormats;
}

// Bit 0 is set whatever the profile offers, so the row is never left without an option. With
// formats 4096 and 8 the result is 0x1 | 0x2 | 0x8 = 0xB.
DWORD VideoFormatMask(const CaptureProfile& p) {
  const DWORD e = OfferedFormats(p);
  return 0x1 | ((e & 4096) ? 0x2 : 0) | ((e & 16) ? 0x4 : 0) | ((e & 8) ? 0x8 : 0);
}

// Same pattern as VideoFormatMask: option 0 is unconditional, and option 1 needs bit 1 of the
// offered formats.
DWORD StillFormatMask(const CaptureProfile& p) {
  return 0x1 | ((OfferedFormats(p) & 1) ? 0x2 : 0);
}

// A size code the profile offers for that camera (any code of its kind when it names none).
bool IsOfferedSize(const CaptureProfile& p, int nSlot, int nCode, bool bVideo) {
  // The code must belong to the right kind before the support mask is consulted, because 16 and 32
  // are valid for both kinds. Code 8 is refused for a photo row even when the mask is 0, while 64
  // passes then.
  const bool bKnown = bVideo ? OneOf(nCode, {2, 8, 16, 32}) : OneOf(nCode, {4, 16, 32, 64, 128, 512, 1024});
  if (!bKnown) return false;
  const DWORD s = p.anSupportSizes[static_cast<size_t>(nSlot)];
  return s == 0 || (s & static_cast<DWORD>(nCode)) != 0;
}

// Format 32 needs no support bit. The other three must be in the profile's offered formats, and
// any unlisted code is refused.
bool IsOfferedVideoFormat(const CaptureProfile& p, int nFormat) {
  return nFormat == 32 ||
         (OneOf(nFormat, {8, 16, 4096}) && (OfferedFormats(p) & static_cast<DWORD>(nFormat)));
}

// The index kept in m_prefs.byVideoFormat for a format code. Format 16 has no case of its own: it
// shares 1 with every unlisted code.
int VideoFormatIndex(int nFormat) {
  switch (nFormat) {
    case 8:
      return 0;
    case 32:
      return 2;
    case 4096:
      return 3;
    default:
      return 1;
  }
}

// The still sizes that may not be combined with capture format 1; ApplyMenuSettings moves such a
// profile to format 2.
bool IsLargeStillSize(int nCode) {
  return nCode == 128 || nCode == 512 || nCode == 1024;
}

// The capture types for which turning the date stamp on in the camera view builds the stamp bitmap
// straight away.
bool IsStampType(DWORD dwType) {
  return dwType == CAPTURE_TYPE_PHOTO || dwType == CAPTURE_TYPE_PICTURE_THEME ||
         dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS || dwType == CAPTURE_TYPE_GPS_PHOTO;
}

// The profile the rows of a capture type stand for: the current one when it has the type, else the
// first of that type; null when the table has none.
CaptureProfile* ProfileForType(CZOCameraApp& app, DWORD dwType) {
  // The current profile goes first because a type can have several profiles: the rows then show
  // and change the one in use, not merely the first of its type.
  if (CaptureProfile* pCurrent = app.CurrentCaptureProfile(); pCurrent && pCurrent->dwType == dwType)
    return pCurrent;
  const int nIndex = app.FindProfileByType(dwType);
  // The index is checked against the number of profiles in use, not the array's size, so unfilled
  // entries are not handed out.
  if (nIndex < 0 || nIndex >= app.m_nProfileCount) return nullptr;
  return &app.m_aProfiles[static_cast<size_t>(nIndex)];
}

// Plain pointer arithmetic, so p must point into m_aProfiles. Results of ProfileForType qualify
// once they are checked for null.
int ProfileIndexOf(const CZOCameraApp& app, const CaptureProfile* p) {
  return static_cast<int>(p - app.m_aProfiles.data());
}

// Reads rows back for the apply steps.
class CRowReader {
 public:
  // Dereferences m_pMenu, so a reader may be created only after the menu pointer was checked, as
  // both apply methods do.
  explicit CRowReader(CZOCameraApp& app) : m_app(app), m_menu(*app.m_pMenu) {}

  // The row's value when the user changed it since the fill and the setting can take it. A value
  // outside the setting's range leaves the setting as it was.
  template <typename Valid>
  std::optional<int> Take(int nRow, Valid isValid) {
    const int nValue = m_menu.GetItemValue(nRow);
    // A reference into the record that FillMenuSettings left, so the assignment below updates what
    // later applies compare with. This is what lets the quick apply run many times and the full
    // apply skip the rows it already took.
    int& nFilled = m_app.m_anMenuFillValues[static_cast<size_t>(nRow)];
    if (nValue == nFilled) return std::nullopt;
    // Taken once either way: a refused value is traced once, not at every later apply.
    nFilled = nValue;
    // MENU_NO_VALUE is tested first, so the validators never have to allow for it.
    if (nValue == MENU_NO_VALUE || !isValid(nValue)) {
      NKDbgPrintfW(u"[Cam-AP] : menu row %d: value %d refused, setting kept", nRow, nValue);
      return std::nullopt;
    }
    return nValue;
  }

  // Takes a row that holds 0 or 1 and hands it on as a bool. The callback does not run for an
  // unchanged or refused row, so it may have side effects such as switching the backlight.
  template <typename Apply>
  void Flag(int nRow, Apply apply) {
    if (const auto v = Take(nRow, IsFlag)) apply(*v != 0);
  }

  // Stores a changed size in the given camera's slot of the profile. Without a profile the row is
  // not even read, and its fill record stays as it was.
  void Size(int nRow, CaptureProfile* p, int nSlot, bool bVideo) {
    if (!p) return;
    if (const auto v = Take(nRow, [&](int c) { return IsOfferedSize(*p, nSlot, c, bVideo); }))
      p->anCaptSize[static_cast<size_t>(nSlot)] = *v;
  }

  // Accepts the codes 1 and 2 only; the profile keeps its format for anything else.
  void StillFormat(int nRow, CaptureProfile* p) {
    if (!p) return;
    if (const auto v = Take(nRow, [](int f) { return f == 1 || f == 2; })) p->nCaptureFormat = *v;
  }

 private:
  CZOCameraApp& m_app;
  IOsdMenu& m_menu;
};

}  // namespace

// Loads every row from the settings and then records what the rows hold, which is the baseline for
// CRowReader::Take. Rows whose profile is missing are hidden. Nothing is written to the settings
// themselves, apart from the recording-limit choice that is rebuilt on the way.
void CZOCameraApp::FillMenuSettings() {
  if (!m_pMenu) return;
  IOsdMenu& menu = *m_pMenu;
  NKDbgPrintfW(u"  +FillMenuSettings()");

  auto hide = [&](int nRow) { menu.SetItemValue(nRow, MENU_HIDE_ROW, MENU_KEEP_MASK); };
  // A value the menu refuses is only traced. The row then keeps some other value, and the
  // read-back at the end of the fill records that one, so the refusal does not look like a change
  // by the user.
  auto fill = [&](int nRow, int nValue, DWORD dwMask = MENU_KEEP_MASK) {
    if (!menu.SetItemValue(nRow, nValue, dwMask))
      NKDbgPrintfW(u"[Cam-AP] : menu row %d cannot show %d", nRow, nValue);
  };
  // The helpers below take a possibly null profile and hide the row for it, so the calls further
  // down need no checks of their own.
  auto photoSize = [&](int nRow, const CaptureProfile* p, int nSizeSlot) {
    if (!p) return hide(nRow);
    fill(nRow, p->anCaptSize[static_cast<size_t>(nSizeSlot)], PhotoSizeMask(*p, nSizeSlot));
    if (m_nEncodePortrait && p->dwType != CAPTURE_TYPE_CONTACT_PICTURE) {
      // The mask is read back after the fill and passed on again, so that changing the range to
      // the portrait strings does not offer sizes the profile lacks. The strings 13236 to 13243
      // are eight, one for each option bit of PhotoSizeMask.
      const MenuItemDef& item = menu.GetItem(nRow);
      menu.SetItemRange(nRow, 13236, 13243, MENU_KEEP_CURRENT, static_cast<DWORD>(item.dwMask));
    }
  };
  auto videoSize = [&](int nRow, const CaptureProfile* p, int nSizeSlot) {
    if (!p) return hide(nRow);
    fill(nRow, p->anCaptSize[static_cast<size_t>(nSizeSlot)], VideoSizeMask(*p, nSizeSlot));
  };
  auto stillFormat = [&](int nRow, const CaptureProfile* p) {
    if (!p) return hide(nRow);
    fill(nRow, p->nCaptureFormat, StillFormatMask(*p));
  };
  auto videoFormat = [&](int nRow, const CaptureProfile* p) {
    if (!p) return hide(nRow);
    fill(nRow, p->nCaptureFormat, VideoFormatMask(*p));
  };

  const CaptureProfile* pCurrent = CurrentCaptureProfile();
  // Any of these pointers can be null when the table has no profile of the type.
  const CaptureProfile* pPhoto = ProfileForType(*this, CAPTURE_TYPE_PHOTO);
  const CaptureProfile* pVideo = ProfileForType(*this, CAPTURE_TYPE_VIDEO);
  const CaptureProfile* pMms = ProfileForType(*this, CAPTURE_TYPE_MMS_VIDEO);
  const CaptureProfile* pContact = ProfileForType(*this, CAPTURE_TYPE_CONTACT_PICTURE);
  const CaptureProfile* pTheme = ProfileForType(*this, CAPTURE_TYPE_PICTURE_THEME);
  const CaptureProfile* pPanorama = ProfileForType(*this, CAPTURE_TYPE_PANORAMA);
  const CaptureProfile* pSports = ProfileForType(*this, CAPTURE_TYPE_SPORTS);
  const CaptureProfile* pBurst = ProfileForType(*this, CAPTURE_TYPE_BURST);
  const CaptureProfile* pGps = ProfileForType(*this, CAPTURE_TYPE_GPS_PHOTO);
  const CaptureProfile* pShare = ProfileForType(*this, CAPTURE_TYPE_VIDEO_SHARE);

  fill(MENU_ROW_SELF_TIMER, m_nSelfTimer);
  // Two independent bits share m_dwFlashMode: a value of 3 shows both the flash and the video
  // light as on.
  fill(MENU_ROW_FLASH, (m_dwFlashMode & 0x1) ? 1 : 0);
  fill(MENU_ROW_VIDEO_LIGHT, (m_dwFlashMode & 0x2) ? 1 : 0);
  fill(MENU_ROW_WHITE_BALANCE, m_prefs.byWhiteBalance);
  fill(MENU_ROW_EFFECT, m_prefs.byEffect);
  // The cast keeps the character code positive; a plain char may be signed, and codes above 127
  // would turn negative.
  fill(MENU_ROW_JPEG_QUALITY, static_cast<unsigned char>(m_prefs.chJpegQuality));
  if (m_dwRunFlags & RF_SUPPORT_DATE_STAMP)
    fill(MENU_ROW_DATE_STAMP, m_prefs.bDateStamp() ? 1 : 0);
  else
    hide(MENU_ROW_DATE_STAMP);

  std::vector<CWString> aStorageNames;
  for (const StorageEntry& entry : m_storage.Storages()) aStorageNames.push_back(entry.strName);
  // The storage row needs at least one name to show. The apply step matches this by treating an
  // empty storage list as one entry, so index 0 stays acceptable.
  if (aStorageNames.empty()) {
    CWString strMain;
    strMain.LoadString(IDS_MAIN_MEMORY);
    aStorageNames.push_back(strMain);
  }
  menu.SetStorageNames(aStorageNames);
  fill(MENU_ROW_STORAGE, m_prefs.nStorageIndex());

  // Only the modes the active camera can serve are offered as options. Both cameras' masks still
  // go to SetCaptureModes below.
  const DWORD dwModes =
      ActiveCamera() == ACTIVE_CAMERA_SECOND ? m_dwSecondCameraTypeMask : m_dwCaptureTypeMask;
  if (pCurrent)
    fill(MENU_ROW_CAPTURE_MODE, static_cast<int>(pCurrent->dwType), dwModes);
  else
    hide(MENU_ROW_CAPTURE_MODE);
  // The mode list shows each mode by the name of its first profile.
  std::array<CWString, MENU_CAPTURE_MODES> aModeNames;
  for (int i = 0; i < m_nProfileCount; ++i) {
    const CaptureProfile& profile = m_aProfiles[static_cast<size_t>(i)];
    const int nPosition = MenuPositionOfType(static_cast<int>(profile.dwType));
    // A position already named is left alone, which is how the first profile wins. Types without a
    // menu position give a negative value and are skipped.
    if (nPosition >= 0 && aModeNames[static_cast<size_t>(nPosition)].IsEmpty())
      aModeNames[static_cast<size_t>(nPosition)] = CWString(profile.szName.data());
  }
  menu.SetCaptureModes(aModeNames, m_dwCaptureTypeMask, m_dwSecondCameraTypeMask);

  fill(MENU_ROW_SHUTTER_SOUND, m_prefs.bShutterSound() ? 1 : 0);
  fill(MENU_ROW_GRID, m_prefs.bGrid() ? 1 : 0);
  fill(MENU_ROW_BACKLIGHT, m_prefs.bKeepBacklight ? 1 : 0);
  fill(MENU_ROW_ACTION_SCREEN, m_prefs.nActionScreen());
  // Without automatic detection only the two fixed choices are offered.
  fill(MENU_ROW_FLICKER, m_prefs.byFlicker, m_prefs.bAutoFlicker() ? 0x7 : 0x6);
  fill(MENU_ROW_FILENAME_TYPE, m_prefs.nFilenameType());
  fill(MENU_ROW_IMAGE_NUMBER, m_prefs.nImageFileNumber);
  fill(MENU_ROW_GPS_NUMBER, m_prefs.nGpsFileNumber);
  fill(MENU_ROW_VIDEO_NUMBER, m_prefs.nVideoFileNumber);
  fill(MENU_ROW_ABOUT, GetBuildNumber());

  const std::array<int32_t, LEVEL_COUNT>& anLevel = m_prefs.anLevel;
  for (int nBar = 0; nBar < MENU_ADJUST_BARS; ++nBar) {
    // The bars count from 0 and the levels from 1: level 5 is shown as 4, and an unknown level as
    // 2, which stands for level 3.
    const int nLevel = anLevel[static_cast<size_t>(kAdjustBarSlot[static_cast<size_t>(nBar)])];
    // A level the driver has not reported yet shows the middle of the bar.
    menu.SetAdjustLevel(nBar, InRange(nLevel, 1, kLevelMax) ? nLevel - 1 : 2);
  }

  photoSize(MENU_ROW_PHOTO_SIZE, pPhoto, CAMERA_SLOT_MAIN);
  photoSize(MENU_ROW_PHOTO_SIZE_2, pPhoto, CAMERA_SLOT_SECOND);
  stillFormat(MENU_ROW_PHOTO_FORMAT, pPhoto);
  videoSize(MENU_ROW_VIDEO_SIZE, pVideo, CAMERA_SLOT_MAIN);
  videoSize(MENU_ROW_VIDEO_SIZE_2, pVideo, CAMERA_SLOT_SECOND);
  videoFormat(MENU_ROW_VIDEO_FORMAT, pVideo);
  fill(MENU_ROW_RECORD_AUDIO, m_prefs.bRecordAudio() ? 1 : 0);
  if (pVideo) {
    // The rebuild has to come before m_nRecLimitChoice is read, since the choice belongs to the
    // profile it was built for.
    RebuildRecordLimitChoice(ProfileIndexOf(*this, pVideo));
    // The limit counts as on only when the profile's flag is set and a choice was found; a
    // negative choice shows the row's last option.
    const bool bLimit = (pVideo->dwRecLimit & REC_LIMIT_ON) != 0 && m_nRecLimitChoice >= 0;
    fill(MENU_ROW_RECORD_LIMIT, bLimit ? m_nRecLimitChoice : kRecordLimitOff);
  } else {
    hide(MENU_ROW_RECORD_LIMIT);
  }
  videoSize(MENU_ROW_MMS_SIZE, pMms, CAMERA_SLOT_MAIN);
  videoSize(MENU_ROW_MMS_SIZE_2, pMms, CAMERA_SLOT_SECOND);
  videoFormat(MENU_ROW_MMS_FORMAT, pMms);
  photoSize(MENU_ROW_CONTACT_SIZE, pContact, CAMERA_SLOT_MAIN);
  photoSize(MENU_ROW_CONTACT_SIZE_2, pContact, CAMERA_SLOT_SECOND);
  stillFormat(MENU_ROW_CONTACT_FORMAT, pContact);
  // At most 26 templates are listed.
  const std::vector<ThemeTemplate> aTemplates = m_theme.Templates();
  // The same clamp is used when the row is read back, so an index that passed here is judged by
  // the same limit there.
  const int nTemplates = std::clamp(static_cast<int>(aTemplates.size()), 0, kMaxTemplatesListed);
  std::vector<CWString> aTemplateNames;
  for (int i = 0; i < nTemplates; ++i) aTemplateNames.push_back(aTemplates[static_cast<size_t>(i)].strName);
  menu.SetTemplateNames(aTemplateNames);
  CWString strTemplateSize;
  if (nTemplates > 0) {
    // The range follows the number of templates: with three of them the row accepts 0 to 2. It has
    // to be set before the fill, which is checked against it.
    menu.SetItemRange(MENU_ROW_TEMPLATE, 0, nTemplates - 1, MENU_KEEP_CURRENT, MENU_ALL_OPTIONS);
    fill(MENU_ROW_TEMPLATE, m_nTemplateIndex);
    // The template row's neighbour shows the chosen template's picture size.
    if (m_nTemplateIndex >= 0 && m_nTemplateIndex < nTemplates) {
      const int nSizeCode = aTemplates[static_cast<size_t>(m_nTemplateIndex)].nSizeCode;
      const UINT nFirst = m_nEncodePortrait ? 13236 : 13208;
      // Three size codes have a string: 4, 16 and 64 are the first, second and third of the
      // series. In portrait, code 16 loads 13237. Other codes leave the text empty.
      const int nIndex = nSizeCode == 4 ? 0 : nSizeCode == 16 ? 1 : nSizeCode == 64 ? 2 : -1;
      if (nIndex >= 0) strTemplateSize.LoadString(nFirst + static_cast<UINT>(nIndex));
    }
  } else {
    hide(MENU_ROW_TEMPLATE);
  }
  // Set in every case, so the text of an earlier fill does not remain when there is no template or
  // its size has no string.
  menu.SetInfoText(MENU_ROW_TEMPLATE_SIZE, strTemplateSize);
  stillFormat(MENU_ROW_THEME_FORMAT, pTheme);
  fill(MENU_ROW_THEME_OPTION, m_prefs.nThemeOption());
  fill(MENU_ROW_SNAP_DIRECTION, m_prefs.nSnapDirection());
  fill(MENU_ROW_PANORAMA_SHOTS, m_prefs.nPanoramaShots());
  fill(MENU_ROW_AUTO_STITCH, m_prefs.bAutoStitch() ? 1 : 0);
  photoSize(MENU_ROW_PANORAMA_SIZE, pPanorama, CAMERA_SLOT_MAIN);
  stillFormat(MENU_ROW_PANORAMA_FORMAT, pPanorama);
  photoSize(MENU_ROW_SPORTS_SIZE, pSports, CAMERA_SLOT_MAIN);
  stillFormat(MENU_ROW_SPORTS_FORMAT, pSports);
  fill(MENU_ROW_SPORTS_INTERVAL, m_prefs.nSportIntervalMs);
  fill(MENU_ROW_SPORTS_COUNT, m_prefs.nSportCount());
  photoSize(MENU_ROW_BURST_SIZE, pBurst, CAMERA_SLOT_MAIN);
  stillFormat(MENU_ROW_BURST_FORMAT, pBurst);
  fill(MENU_ROW_BURST_INTERVAL, m_prefs.nBurstIntervalMs);
  // One row carries two settings: 1 is the main camera, 2 the second one and 3 the second one
  // mirrored. ApplyMenuQuickSettings splits the value again.
  fill(MENU_ROW_CAMERA, ActiveCamera() == ACTIVE_CAMERA_SECOND ? (m_bMirrorSecondCamera ? 3 : 2) : 1);
  // The reduced display is the setting even while a key shows the full display for a while.
  fill(MENU_ROW_OSD_SHOW_MODE, m_bOsdAutoHide ? 1 : m_prefs.nOsdShowMode());
  fill(MENU_ROW_METERING, static_cast<int>(m_prefs.dwMetering & 0x3));
  fill(MENU_ROW_POSITION_AGE, m_prefs.nPositionMaxAgeMs);
  photoSize(MENU_ROW_GPS_SIZE, pGps, CAMERA_SLOT_MAIN);
  stillFormat(MENU_ROW_GPS_FORMAT, pGps);
  fill(MENU_ROW_QUICK_SEND_CONTACT, m_prefs.bQuickSendContact ? 1 : 0);
  fill(MENU_ROW_SHOOT_OPTION, static_cast<int>(m_prefs.dwShootOption & 0x1));
  videoSize(MENU_ROW_SHARE_SIZE, pShare, CAMERA_SLOT_MAIN);
  videoSize(MENU_ROW_SHARE_SIZE_2, pShare, CAMERA_SLOT_SECOND);
  videoFormat(MENU_ROW_SHARE_FORMAT, pShare);

  // The values are read back from the menu rather than taken from the settings, because a row may
  // have refused or changed what it was given. Rows filled after this loop would look like changes
  // by the user.
  for (int nRow = 0; nRow < MENU_ROW_COUNT; ++nRow)
    m_anMenuFillValues[static_cast<size_t>(nRow)] = menu.GetItemValue(nRow);
  m_bMenuFilled = true;
  NKDbgPrintfW(u"  -FillMenuSettings()");
}

// Applies the rows that act while the menu is still open. It can be called repeatedly, since each
// changed value is taken once, and does nothing before the first fill because there is no baseline
// to compare with.
void CZOCameraApp::ApplyMenuQuickSettings() {
  if (!m_pMenu || !m_bMenuFilled) return;
  CRowReader rows(*this);
  NKDbgPrintfW(u"  +ApplyMenuQuickSettings()");
  // The colour effect first: going back to no effect re-applies the white balance.
  if (const auto v = rows.Take(MENU_ROW_EFFECT, [](int e) { return OneOf(e, {1, 2, 4, 8, 16}); }))
    m_session.SetColorEffect(static_cast<BYTE>(*v));
  if (const auto v = rows.Take(MENU_ROW_WHITE_BALANCE, [](int w) { return OneOf(w, {1, 2, 4, 8, 16}); }))
    m_session.SetWhiteBalance(TRUE, *v);
  const bool bAutoFlicker = m_prefs.bAutoFlicker();
  // The automatic choice, 1, is accepted only when detection is available, matching the mask the
  // row was filled with.
  if (const auto v = rows.Take(MENU_ROW_FLICKER, [&](int f) {
        return OneOf(f, {2, 4}) || (f == 1 && bAutoFlicker);
      }))
    m_session.SetFlicker(static_cast<BYTE>(*v));
  if (const auto v = rows.Take(MENU_ROW_METERING, [](int m) { return InRange(m, 0, 2); }))
    m_session.SetMeteringArea(TRUE, *v);
  const bool bSecondCamera = HasSecondCamera();
  // Without a second camera only 1 can be taken, so the camera switch below is never reached for a
  // camera that is not there.
  if (const auto v =
          rows.Take(MENU_ROW_CAMERA, [&](int c) { return c == 1 || (bSecondCamera && InRange(c, 2, 3)); })) {
    const int nCamera = *v == 1 ? ACTIVE_CAMERA_MAIN : ACTIVE_CAMERA_SECOND;
    const bool bMirror = *v == 3;
    NKDbgPrintfW(u"Switch camera %lu", static_cast<DWORD>(*v));
    if (nCamera == ActiveCamera()) {
      // Only the mirror of the second camera changes: no restart.
      m_bMirrorSecondCamera = bMirror ? 1 : 0;
      m_session.SetMirror(m_bMirrorSecondCamera);
    } else {
      // The view is left before the camera changes and entered again only if it was on, so a
      // switch made outside the view does not start it.
      const bool bView = IsCameraView();
      if (bView) ExitCameraView();
      // The active camera must be set before SelectProfile, whose search depends on it.
      RunFlagsActiveCamera::Set(m_dwRunFlags, nCamera);
      m_bMirrorSecondCamera = bMirror ? 1 : 0;
      // The second camera may not serve the current profile: the search finds one that does.
      SelectProfile(m_prefs.nProfileIndex(), 0);
      if (bView) ToCameraView();
      UpdateOsdInfo();
    }
  }
  NKDbgPrintfW(u"  -ApplyMenuQuickSettings()");
}

// Reads the remaining rows back and then decides how to go on: the preview is re-entered when the
// profile, size and type are still the same, otherwise the chosen profile is selected by command.
void CZOCameraApp::ApplyMenuSettings() {
  if (!m_pMenu) return;
  NKDbgPrintfW(u"  +ApplyMenuSettings()");
  // The quick rows normally took effect while the menu was open; what they changed (a camera
  // switch may move the profile) is the state the rest is compared with.
  ApplyMenuQuickSettings();
  // The old state is captured after the quick settings and before any other row, so the comparison
  // at the end sees only what the rows below change.
  const CaptureProfile* pBefore = CurrentCaptureProfile();
  const int nOldProfile = m_prefs.nProfileIndex();
  const int nOldSize = CurrentCaptureSize();
  const DWORD dwOldType = pBefore ? pBefore->dwType : CAPTURE_TYPE_PHOTO;
  const int nOldSportCount = m_prefs.nSportCount();
  const int nOldTemplate = m_nTemplateIndex;
  // Stays at the old profile unless the mode row names a usable one. The choice is only noted here
  // and carried out at the end, when all other settings are in place.
  int nChosenProfile = nOldProfile;

  // Without a fill there is nothing to compare, so the rows are skipped, but the preview is still
  // handled below.
  if (m_bMenuFilled) {
    CRowReader rows(*this);

    if (const auto v = rows.Take(MENU_ROW_SELF_TIMER, [](int n) { return InRange(n, 0, 2); }))
      m_nSelfTimer = *v;
    rows.Flag(MENU_ROW_FLASH,
              [&](bool b) { m_dwFlashMode = b ? (m_dwFlashMode | 0x1) : (m_dwFlashMode & ~DWORD{0x1}); });
    rows.Flag(MENU_ROW_VIDEO_LIGHT,
              [&](bool b) { m_dwFlashMode = b ? (m_dwFlashMode | 0x2) : (m_dwFlashMode & ~DWORD{0x2}); });
    if (const auto v = rows.Take(MENU_ROW_JPEG_QUALITY, [](int q) { return OneOf(q, {'A', 'K', 'U', 'Z'}); }))
      m_prefs.chJpegQuality = static_cast<char>(*v);
    rows.Flag(MENU_ROW_DATE_STAMP, [&](bool b) {
      m_prefs.SetDateStamp(b);
      // The setting is stored first and withdrawn again if the bitmap cannot be made. Outside the
      // camera view, or for other types, nothing is built and the setting simply stays on.
      const CaptureProfile* pProfile = CurrentCaptureProfile();
      if (b && IsCameraView() && pProfile && IsStampType(pProfile->dwType) &&
          (!AllocateBuffer(BUF_STAMP) || !m_hStampBitmap)) {
        NKDbgPrintfW(u"[Cam-AP] : date stamp bitmap cannot be built; date stamp off");
        m_prefs.SetDateStamp(false);
      }
    });
    const int nStorages = static_cast<int>(m_storage.Storages().size());
    if (const auto v =
            rows.Take(MENU_ROW_STORAGE, [&](int n) { return InRange(n, 0, std::max(nStorages, 1) - 1); })) {
      // The index comes first, then the name that belongs to it; the save path and the capacity
      // counter are refreshed last, once both are in place.
      m_prefs.SetStorageIndex(*v);
      m_strStorageName = StorageName(m_storage.Storages(), *v);
      m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
      m_storage.UpdateCapacityCounter();
    }
    const DWORD dwModes =
        ActiveCamera() == ACTIVE_CAMERA_SECOND ? m_dwSecondCameraTypeMask : m_dwCaptureTypeMask;
    // The row's value is a type bit, not an index: 8 is a single bit and becomes menu index 3,
    // while 12 has two bits and is refused. The sign test comes first so that the cast to unsigned
    // is harmless.
    if (const auto v = rows.Take(MENU_ROW_CAPTURE_MODE, [&](int bit) {
          return bit > 0 && std::has_single_bit(static_cast<unsigned>(bit)) &&
                 (static_cast<DWORD>(bit) & dwModes);
        })) {
      const int nIndex = FindProfileByMenuIndex(std::countr_zero(static_cast<unsigned>(*v)));
      // A mode without a profile leaves the old choice in place.
      if (nIndex >= 0 && nIndex < m_nProfileCount) nChosenProfile = nIndex;
    }
    rows.Flag(MENU_ROW_SHUTTER_SOUND, [&](bool b) { m_prefs.SetShutterSound(b); });
    rows.Flag(MENU_ROW_GRID, [&](bool b) { m_prefs.SetGrid(b); });
    rows.Flag(MENU_ROW_BACKLIGHT, [&](bool b) {
      m_prefs.bKeepBacklight = b ? 1 : 0;
      if (b)
        KeepBackLight();
      else
        ReleaseBacklight();
    });
    // The action screen is changed through its command, the same entry point other commands use,
    // rather than by writing the setting here. The validator keeps the index within the four
    // commands.
    if (const auto v = rows.Take(MENU_ROW_ACTION_SCREEN, [](int n) { return InRange(n, 0, 3); }))
      OnCommand(kActionScreenCommand[static_cast<size_t>(*v)], 0, 0);
    if (const auto v = rows.Take(MENU_ROW_FILENAME_TYPE, [](int n) { return InRange(n, 0, 3); }))
      m_prefs.SetFilenameType(*v);
    // File numbers start at 1, so 0 and negative values leave the counter as it was.
    auto counter = [](int n) { return n >= 1; };
    if (const auto v = rows.Take(MENU_ROW_IMAGE_NUMBER, counter)) m_prefs.nImageFileNumber = *v;
    if (const auto v = rows.Take(MENU_ROW_GPS_NUMBER, counter)) m_prefs.nGpsFileNumber = *v;
    if (const auto v = rows.Take(MENU_ROW_VIDEO_NUMBER, counter)) m_prefs.nVideoFileNumber = *v;

    CaptureProfile* pPhoto = ProfileForType(*this, CAPTURE_TYPE_PHOTO);
    rows.Size(MENU_ROW_PHOTO_SIZE, pPhoto, CAMERA_SLOT_MAIN, false);
    rows.Size(MENU_ROW_PHOTO_SIZE_2, pPhoto, CAMERA_SLOT_SECOND, false);
    rows.StillFormat(MENU_ROW_PHOTO_FORMAT, pPhoto);
    // The large sizes are stored only as JPEG.
    if (pPhoto && pPhoto->nCaptureFormat == 1 &&
        IsLargeStillSize(pPhoto->anCaptSize[static_cast<size_t>(ActiveCameraSlot())])) {
      // Runs after both size rows and the format row, and whether or not they changed, so it also
      // catches a size that was chosen first and a format picked later. Only the active camera's
      // size counts.
      pPhoto->nCaptureFormat = 2;
    }

    if (CaptureProfile* pVideo = ProfileForType(*this, CAPTURE_TYPE_VIDEO)) {
      rows.Size(MENU_ROW_VIDEO_SIZE, pVideo, CAMERA_SLOT_MAIN, true);
      rows.Size(MENU_ROW_VIDEO_SIZE_2, pVideo, CAMERA_SLOT_SECOND, true);
      // The two commands below carry the profile's index as their second argument, because the
      // video profile shown in the menu need not be the current one.
      const UINT nCode = static_cast<UINT>(ProfileIndexOf(*this, pVideo));
      if (const auto v =
              rows.Take(MENU_ROW_VIDEO_FORMAT, [&](int f) { return IsOfferedVideoFormat(*pVideo, f); })) {
        for (const VideoFormatCommandOf& c : kVideoFormatCommand)
          if (c.nFormat == *v) OnCommand(c.nCommand, nCode, 0);
      }
      // The last option is accepted on its own, the others only as far as choices exist: with four
      // choices 0 to 3 and 7 pass. With none the range is 0 to -1, so only 7 does.
      const int nChoices = static_cast<int>(RecordLimitChoices().size());
      if (const auto v = rows.Take(MENU_ROW_RECORD_LIMIT, [&](int n) {
            return n == kRecordLimitOff || InRange(n, 0, std::min(nChoices, kRecordLimitOff) - 1);
          })) {
        // The base command turns the limit off and the choices follow it, so choice 0 is the base
        // plus 1 and choice 2 the base plus 3.
        OnCommand(
            *v == kRecordLimitOff ? IDC_CMD_RECORD_LIMIT : IDC_CMD_RECORD_LIMIT + 1 + static_cast<UINT>(*v),
            nCode, 0);
      }
    }
    rows.Flag(MENU_ROW_RECORD_AUDIO, [&](bool b) { m_prefs.SetRecordAudio(b); });

    // Unlike the normal video row, these formats are written straight into the profile. The index
    // in the preferences describes the current profile, so it is changed only when p is that one.
    // With bNoAvi set, format 8 is refused even if the profile offers it.
    auto otherVideoFormat = [&](int nRow, CaptureProfile* p, bool bNoAvi) {
      if (!p) return;
      if (const auto v =
              rows.Take(nRow, [&](int f) { return IsOfferedVideoFormat(*p, f) && !(bNoAvi && f == 8); })) {
        p->nCaptureFormat = *v;
        if (p == CurrentCaptureProfile()) m_prefs.byVideoFormat = static_cast<uint8_t>(VideoFormatIndex(*v));
      }
    };
    CaptureProfile* pMms = ProfileForType(*this, CAPTURE_TYPE_MMS_VIDEO);
    rows.Size(MENU_ROW_MMS_SIZE, pMms, CAMERA_SLOT_MAIN, true);
    rows.Size(MENU_ROW_MMS_SIZE_2, pMms, CAMERA_SLOT_SECOND, true);
    otherVideoFormat(MENU_ROW_MMS_FORMAT, pMms, true);
    CaptureProfile* pShare = ProfileForType(*this, CAPTURE_TYPE_VIDEO_SHARE);
    rows.Size(MENU_ROW_SHARE_SIZE, pShare, CAMERA_SLOT_MAIN, true);
    rows.Size(MENU_ROW_SHARE_SIZE_2, pShare, CAMERA_SLOT_SECOND, true);
    otherVideoFormat(MENU_ROW_SHARE_FORMAT, pShare, false);

    CaptureProfile* pContact = ProfileForType(*this, CAPTURE_TYPE_CONTACT_PICTURE);
    rows.Size(MENU_ROW_CONTACT_SIZE, pContact, CAMERA_SLOT_MAIN, false);
    rows.Size(MENU_ROW_CONTACT_SIZE_2, pContact, CAMERA_SLOT_SECOND, false);
    // With no templates the range below is 0 to -1, which no value satisfies, so the stored index
    // survives.
    const int nTemplates = std::clamp(TemplateCount(), 0, kMaxTemplatesListed);
    if (const auto v = rows.Take(MENU_ROW_TEMPLATE, [&](int n) { return InRange(n, 0, nTemplates - 1); }))
      m_nTemplateIndex = *v;
    rows.StillFormat(MENU_ROW_THEME_FORMAT, ProfileForType(*this, CAPTURE_TYPE_PICTURE_THEME));
    if (const auto v = rows.Take(MENU_ROW_THEME_OPTION, [](int n) { return InRange(n, 0, 1); }))
      m_prefs.SetThemeOption(*v);

    if (const auto v = rows.Take(MENU_ROW_SNAP_DIRECTION, [](int n) { return InRange(n, 0, 3); }))
      m_prefs.SetSnapDirection(*v);
    if (const auto v = rows.Take(MENU_ROW_PANORAMA_SHOTS, [](int n) { return InRange(n, 3, 6); }))
      m_prefs.SetPanoramaShots(*v);
    rows.Flag(MENU_ROW_AUTO_STITCH, [&](bool b) { m_prefs.SetAutoStitch(b); });
    rows.Size(MENU_ROW_PANORAMA_SIZE, ProfileForType(*this, CAPTURE_TYPE_PANORAMA), CAMERA_SLOT_MAIN, false);

    rows.Size(MENU_ROW_SPORTS_SIZE, ProfileForType(*this, CAPTURE_TYPE_SPORTS), CAMERA_SLOT_MAIN, false);
    rows.Size(MENU_ROW_BURST_SIZE, ProfileForType(*this, CAPTURE_TYPE_BURST), CAMERA_SLOT_MAIN, false);
    auto interval = [](int ms) { return ms > 0; };
    if (const auto v = rows.Take(MENU_ROW_SPORTS_INTERVAL, interval)) m_prefs.nSportIntervalMs = *v;
    if (const auto v = rows.Take(MENU_ROW_BURST_INTERVAL, interval)) m_prefs.nBurstIntervalMs = *v;
    // The count is compared with its old value at the end: a new one makes the settings count as
    // changed even when the profile stays the same.
    if (const auto v = rows.Take(MENU_ROW_SPORTS_COUNT, [](int n) { return OneOf(n, {3, 5, 7, 10}); }))
      m_prefs.SetSportCount(*v);

    if (const auto v = rows.Take(MENU_ROW_OSD_SHOW_MODE, IsFlag)) {
      m_prefs.SetOsdShowMode(*v);
      if (m_bOsdAutoHide) {
        // The full display shown for a while ends: the chosen mode is in force at once.
        m_bOsdAutoHide = 0;
        KillTimer(m_hWnd, kOsdAutoHideTimer);
      }
    }
    // Milliseconds: 300000 is 5 minutes, 600000 is 10 and 1800000 is 30; 0 is accepted too.
    if (const auto v = rows.Take(MENU_ROW_POSITION_AGE, [](int ms) {
          return OneOf(ms, {0, 300000, 600000, 1800000});
        }))
      m_prefs.nPositionMaxAgeMs = *v;
    CaptureProfile* pGps = ProfileForType(*this, CAPTURE_TYPE_GPS_PHOTO);
    rows.Size(MENU_ROW_GPS_SIZE, pGps, CAMERA_SLOT_MAIN, false);
    rows.StillFormat(MENU_ROW_GPS_FORMAT, pGps);
    rows.Flag(MENU_ROW_QUICK_SEND_CONTACT, [&](bool b) { m_prefs.bQuickSendContact = b ? 1 : 0; });
    // Only bit 0 belongs to this row; the other bits of dwShootOption are kept.
    rows.Flag(MENU_ROW_SHOOT_OPTION, [&](bool b) {
      m_prefs.dwShootOption = b ? (m_prefs.dwShootOption | 1) : (m_prefs.dwShootOption & ~DWORD{1});
    });
  }

  // Null when the index is outside the table, for example when there are no profiles. Then neither
  // branch at the end runs.
  const CaptureProfile* pChosen = (nChosenProfile >= 0 && nChosenProfile < m_nProfileCount)
                                      ? &m_aProfiles[static_cast<size_t>(nChosenProfile)]
                                      : nullptr;
  // The size is compared besides the profile because a new size on the same profile also needs the
  // full selection. Panorama is never treated as unchanged, so it goes through the selection
  // command after each menu.
  const bool bUnchanged = nChosenProfile == nOldProfile && CurrentCaptureSize() == nOldSize && pChosen &&
                          pChosen->dwType == dwOldType && dwOldType != CAPTURE_TYPE_PANORAMA &&
                          m_prefs.nSportCount() == nOldSportCount;
  NKDbgPrintfW(u"  -ApplyMenuSettings() profile %d -> %d, unchanged %d", nOldProfile, nChosenProfile,
               bUnchanged ? 1 : 0);
  if (bUnchanged) {
    // The frame is loaded again only when the template changed and the theme mode is in use. The
    // lock is taken around the reload only if it was initialised, since entering an uninitialised
    // critical section is not allowed.
    if (m_nTemplateIndex != nOldTemplate && dwOldType == CAPTURE_TYPE_PICTURE_THEME) {
      if (m_bThemeLockInit) EnterCriticalSection(&m_csTheme);
      ReloadThemeFrame();
      if (m_bThemeLockInit) LeaveCriticalSection(&m_csTheme);
    }
    Redraw();
    ReEnterPreview(1, 1);
  } else if (pChosen) {
    // The profile index is encoded in the command number, so profile 2 is the base command plus 2.
    OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nChosenProfile), 0, 0);
  }
}

// Carries out what the menu reports: a quick change, a moved adjust bar, a reset or preset of the
// levels, or closing. Answers it does not know are traced and ignored.
void CZOCameraApp::OnMenuAnswer(int nAnswer) {
  NKDbgPrintfW(u"[Cam-AP] : menu answer %d", nAnswer);
  switch (nAnswer) {
    case MENU_ANSWER_QUICK:
      ApplyMenuQuickSettings();
      break;
    case MENU_ANSWER_ADJUST: {
      if (!m_pMenu) break;
      // The adjust row's value belongs to whichever bar has the focus, so both are read together
      // and checked before the bar is used as an array index.
      const int nBar = m_pMenu->AdjustFocus();
      const int nValue = m_pMenu->GetItemValue(MENU_ROW_ADJUST);
      if (!InRange(nBar, 0, MENU_ADJUST_BARS - 1) || !InRange(nValue, 0, MENU_ADJUST_MAX_LEVEL)) {
        NKDbgPrintfW(u"[Cam-AP] : adjust bar %d: value %d refused", nBar, nValue);
        break;
      }
      // The driver is written only when its value differs; the session beeps otherwise.
      m_session.AdjustLevel(kAdjustBarSlot[static_cast<size_t>(nBar)], nValue + 1);
      break;
    }
    case MENU_ANSWER_RESET_LEVELS: {
      const auto& an = m_prefs.anDefaultLevel;
      // All four default levels must be within 1 to 5. A single unknown one refuses the whole
      // reset, so the picture never ends up with a mix of defaults and old levels.
      const bool bKnown = std::all_of(kAdjustBarSlot.begin(), kAdjustBarSlot.end(), [&](int nSlot) {
        return InRange(an[static_cast<size_t>(nSlot)], 1, kLevelMax);
      });
      if (!bKnown) {
        NKDbgPrintfW(u"[Cam-AP] : the driver's own levels are not known yet; levels kept");
        break;
      }
      m_session.ApplyDefaultLevels();
      if (m_pMenu) {
        // The bars are set from the current levels after the defaults were applied, minus 1
        // because the bars start at 0: level 3 is position 2.
        for (int nBar = 0; nBar < MENU_ADJUST_BARS; ++nBar)
          m_pMenu->SetAdjustLevel(
              nBar, m_prefs.anLevel[static_cast<size_t>(kAdjustBarSlot[static_cast<size_t>(nBar)])] - 1);
      }
      break;
    }
    case MENU_ANSWER_CLOSED:
      SetWindowLongW(m_hWnd, GWL_EXSTYLE, 0);
      // The rows are read by ApplyMenuSettings after this call, so Close has to leave their values
      // intact.
      if (m_pMenu) m_pMenu->Close();
      m_osd.ActivateMenuPanel(false);
      SetModeFlags(CM_MENU, false);
      // Outside the camera view the slower settings are not read back; quick settings already
      // applied while the menu was open remain.
      if (IsCameraView()) {
        // The flag is raised for exactly the length of the apply, including the commands it sends,
        // and must be cleared again on every way out.
        m_bApplyingMenu = 1;
        ApplyMenuSettings();
        m_bApplyingMenu = 0;
      }
      break;
    case MENU_ANSWER_PRESET: {
      const auto& an = m_prefs.anPresetLevel;
      // As with the reset, the presets are applied as a set or not at all: levels of 3, 3, 0 and 3
      // count as not stored.
      const bool bStored = std::all_of(kPresetSlot.begin(), kPresetSlot.end(), [&](int nSlot) {
        return InRange(an[static_cast<size_t>(nSlot)], 1, kLevelMax);
      });
      if (!bStored) {
        NKDbgPrintfW(u"[Cam-AP] : no preset levels stored; levels kept");
        break;
      }
      m_session.ApplyPresetLevels();
      break;
    }
    default:
      break;
  }
}
