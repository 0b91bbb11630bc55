// The persisted 172-byte preferences block with its bit-field words.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/windef.h"

// One named bit field of a 32-bit word: Get/Set keep the other bits.
template <unsigned Shift, unsigned Width, bool Signed = false>
struct BitField {
  // Width 32 has its own branch because shifting a 32-bit 1 by 32 places is undefined in C++. For
  // ProfileIndex (shift 13, width 8) the mask is 0xFF << 13 = 0x1FE000.
  static constexpr DWORD kMask = (Width >= 32 ? 0xFFFFFFFFu : ((1u << Width) - 1u)) << Shift;
  // The field is moved down to bit 0; a signed field then gets its sign from its own top bit, not
  // from bit 31.
  static int Get(DWORD word) {
    DWORD raw = (word & kMask) >> Shift;
    if constexpr (Signed) {
      // Two's complement by hand: in ProfileIndex a raw 0xFF has bit 7 set and gives 255 - 256 =
      // -1, so that field spans -128 to 127.
      if (raw & (1u << (Width - 1))) return static_cast<int>(raw) - static_cast<int>(1u << Width);
    }
    return static_cast<int>(raw);
  }
  // Bits of the value that do not fit are cut silently: 9 put into the three-bit StorageIndex
  // reads back as 1.
  static void Set(DWORD& word, int value) {
    word = (word & ~kMask) | ((static_cast<DWORD>(value) << Shift) & kMask);
  }
};

// Level slots of anDefaultLevel / anLevel, in driver property order.
enum PictureLevel : int {
  // These numbers are array positions and so also positions in the stored block; renumbering them
  // would mix up saved levels. The load accepts 1 to 9 in this slot of anLevel, but 1 to 5 in the
  // others.
  LEVEL_BRIGHTNESS = 0,
  LEVEL_CONTRAST = 1,
  LEVEL_SATURATION = 2,
  LEVEL_HUE = 3,
  LEVEL_GAMMA = 4,
  LEVEL_SHARPNESS = 5,
  // Sizes both level arrays, so one more level lengthens the stored chain by 8 bytes and kSize has
  // to follow.
  LEVEL_COUNT = 6,
};

// In memory the fields keep their system names and types; the stored form is written field by
// field in little-endian order (Serialize/Deserialize), never copied as a struct.
struct PreferenceValues {
  // 43 slots of 4 bytes. Deserialize refuses any other length, so after a size change an old block
  // counts as unreadable and the load starts from first-run values.
  static constexpr size_t kSize = 172;

  int32_t nVideoFrameRate = 0;
  int32_t nBrightnessMain = 0;
  // The load check lets -1 through here besides 1 to 9; nBrightnessMain has no such extra value.
  int32_t nBrightnessSecond = 0;
  std::array<int32_t, LEVEL_COUNT> anDefaultLevel{};
  // -1 is allowed beside the normal levels, and an entry out of range is turned into -1 at the
  // load.
  std::array<int32_t, LEVEL_COUNT> anLevel{};
  int32_t nReserved = 0;
  // Valid from 0 to 5; anything else becomes 0 at the load.
  std::array<int32_t, 5> anPresetLevel{};
  int32_t nSportIntervalMs = 0;
  int32_t nBurstIntervalMs = 0;
  // LoadSettings overwrites this with 8000, so the stored number has no effect; byAudioBits and
  // byZoomIndex are overwritten in the same way.
  int32_t nAudioSampleRate = 0;
  uint8_t byVideoFormat = 0;
  uint8_t byAudioBits = 0;
  uint8_t byZoomIndex = 0;
  // One of 'A', 'K', 'U' or 'Z'; the load turns any other character into 'U'.
  char chJpegQuality = 0;
  uint8_t byFlicker = 0;
  // While the program runs this holds a value derived from byEffect; WritePreferenceBlock puts the
  // loaded one back into the stored copy.
  uint8_t byColorProperty = 0;
  uint8_t byWhiteBalance = 0;
  uint8_t byEffect = 0;
  int32_t nImageFileNumber = 0;
  int32_t nGpsFileNumber = 0;
  int32_t nVideoFileNumber = 0;
  int32_t nImageFolderNumber = 0;
  int32_t nVideoFolderNumber = 0;
  int32_t nFolderDate = 0;
  int16_t nCaptureSizeCode = 0;
  int16_t nVideoSizeCode = 0;
  DWORD dwCaptureFlags = 0;
  DWORD dwModeParams = 0;
  int32_t nOverlayRatio = 0;
  DWORD dwViewFlags = 0;
  int32_t bKeepBacklight = 0;
  DWORD dwMetering = 0;
  int32_t nPositionMaxAgeMs = 0;
  int32_t bQuickSendContact = 0;
  DWORD dwShootOption = 0;
  int32_t bQuickSendVideoShare = 0;

  using Bytes = std::array<uint8_t, kSize>;
  Bytes Serialize() const;
  // Reads a block of exactly kSize bytes; false (and the block unchanged) for any other size.
  bool Deserialize(std::span<const uint8_t> bytes);

  // dwCaptureFlags
  using StorageIndex = BitField<0, 3>;
  using AudioChannels = BitField<3, 2>;
  using ShutterSound = BitField<6, 1>;
  using DateStamp = BitField<7, 1>;
  using ActionScreenOn = BitField<8, 1>;
  using RecordAudio = BitField<12, 1>;
  using ProfileIndex = BitField<13, 8, true>;
  using StartMarker = BitField<21, 1>;
  using ThemeOption = BitField<22, 3>;
  // dwModeParams
  using SportCount = BitField<0, 6>;
  using AutoFlicker = BitField<6, 1>;
  using SnapDirection = BitField<7, 2>;
  using PanoramaShots = BitField<9, 5>;
  using AutoStitch = BitField<14, 1>;
  // dwViewFlags
  using StorageCardPresent = BitField<0, 1>;
  using ActionScreen = BitField<1, 2>;
  using FilenameType = BitField<3, 2>;
  using OsdShowMode = BitField<9, 4>;
  using Grid = BitField<13, 1>;

  int nStorageIndex() const { return StorageIndex::Get(dwCaptureFlags); }
  void SetStorageIndex(int v) { StorageIndex::Set(dwCaptureFlags, v); }
  int nAudioChannels() const { return AudioChannels::Get(dwCaptureFlags); }
  void SetAudioChannels(int v) { AudioChannels::Set(dwCaptureFlags, v); }
  bool bShutterSound() const { return ShutterSound::Get(dwCaptureFlags) != 0; }
  void SetShutterSound(bool v) { ShutterSound::Set(dwCaptureFlags, v); }
  bool bDateStamp() const { return DateStamp::Get(dwCaptureFlags) != 0; }
  void SetDateStamp(bool v) { DateStamp::Set(dwCaptureFlags, v); }
  // Separate from nActionScreen in dwViewFlags: LoadSettings sets this bit exactly when that
  // choice is not 0.
  bool bActionScreen() const { return ActionScreenOn::Get(dwCaptureFlags) != 0; }
  void SetActionScreenOn(bool v) { ActionScreenOn::Set(dwCaptureFlags, v); }
  bool bRecordAudio() const { return RecordAudio::Get(dwCaptureFlags) != 0; }
  void SetRecordAudio(bool v) { RecordAudio::Set(dwCaptureFlags, v); }
  int nProfileIndex() const { return ProfileIndex::Get(dwCaptureFlags); }
  void SetProfileIndex(int v) { ProfileIndex::Set(dwCaptureFlags, v); }
  int nThemeOption() const { return ThemeOption::Get(dwCaptureFlags); }
  void SetThemeOption(int v) { ThemeOption::Set(dwCaptureFlags, v); }

  int nSportCount() const { return SportCount::Get(dwModeParams); }
  void SetSportCount(int v) { SportCount::Set(dwModeParams, v); }
  bool bAutoFlicker() const { return AutoFlicker::Get(dwModeParams) != 0; }
  void SetAutoFlicker(bool v) { AutoFlicker::Set(dwModeParams, v); }
  int nSnapDirection() const { return SnapDirection::Get(dwModeParams); }
  void SetSnapDirection(int v) { SnapDirection::Set(dwModeParams, v); }
  // Five bits can hold 0 to 31; the load narrows the value to 3 to 6.
  int nPanoramaShots() const { return PanoramaShots::Get(dwModeParams); }
  void SetPanoramaShots(int v) { PanoramaShots::Set(dwModeParams, v); }
  bool bAutoStitch() const { return AutoStitch::Get(dwModeParams) != 0; }
  void SetAutoStitch(bool v) { AutoStitch::Set(dwModeParams, v); }

  // LoadSettings clears this bit, so a saved 1 says nothing about the present run.
  bool bStorageCardPresent() const { return StorageCardPresent::Get(dwViewFlags) != 0; }
  void SetStorageCardPresent(bool v) { StorageCardPresent::Set(dwViewFlags, v); }
  int nActionScreen() const { return ActionScreen::Get(dwViewFlags); }
  void SetActionScreen(int v) { ActionScreen::Set(dwViewFlags, v); }
  int nFilenameType() const { return FilenameType::Get(dwViewFlags); }
  void SetFilenameType(int v) { FilenameType::Set(dwViewFlags, v); }
  int nOsdShowMode() const { return OsdShowMode::Get(dwViewFlags); }
  void SetOsdShowMode(int v) { OsdShowMode::Set(dwViewFlags, v); }
  bool bGrid() const { return Grid::Get(dwViewFlags) != 0; }
  void SetGrid(bool v) { Grid::Set(dwViewFlags, v); }
};
