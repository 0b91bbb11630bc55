// One capture-mode profile of the profile table (registry keys P1..P10).
#pragma once

#include <array>

#include "platform/windef.h"

inline constexpr int MAX_CAPTURE_PROFILES = 10;

// dwProperty capability bits.
inline constexpr DWORD PROFILE_PROP_STILL = 0x1;
inline constexpr DWORD PROFILE_PROP_VIDEO = 0x2;
inline constexpr DWORD PROFILE_PROP_DATE_STAMP = 0x100;
inline constexpr DWORD PROFILE_PROP_FLASH = 0x200;
inline constexpr DWORD PROFILE_PROP_SECOND_CAMERA = 0x800;
inline constexpr DWORD PROFILE_PROP_MMS_LIMIT = 0x20000;

// dwRecLimit bits.
inline constexpr DWORD REC_LIMIT_ON = 0x1;
inline constexpr DWORD REC_LIMIT_IS_TIME = 0x2;

// Camera slots of anCaptSize / anSupportSizes.
inline constexpr int CAMERA_SLOT_MAIN = 0;
inline constexpr int CAMERA_SLOT_SECOND = 1;

// The profile made when no key is enabled is not backed by any key.
inline constexpr int PROFILE_NO_REG_INDEX = -1;

struct CaptureProfile {
  int nRegIndex = PROFILE_NO_REG_INDEX;  // n - 1 of the key Pn it came from
  std::array<char16_t, 64> szName{};     // mode name, from the string of the capture type
  DWORD dwType = 0;                      // capture type 0..9
  DWORD dwProperty = 0;
  int nCaptureFormat = 0;
  DWORD dwRecLimit = 0;
  int nRecLimitSize = 0;
  DWORD dwEncodeFormats = 0;
  std::array<char16_t, 21> szProfileFolder{};  // 20 characters and the terminator
  std::array<int, 2> anCaptSize{};
  std::array<DWORD, 2> anSupportSizes{};

  bool IsStill() const { return (dwProperty & PROFILE_PROP_STILL) != 0; }
  bool IsVideo() const { return !IsStill() && (dwProperty & PROFILE_PROP_VIDEO) != 0; }
};

// Capture-type mask bit and mode-name string id, indexed by capture type.
struct CaptureTypeInfo {
  DWORD dwMaskBit;
  UINT nNameId;
};
inline constexpr std::array<CaptureTypeInfo, 10> kCaptureTypeInfo = {{
    {.dwMaskBit = 0x1, .nNameId = 13269},    // photo
    {.dwMaskBit = 0x2, .nNameId = 13270},    // video
    {.dwMaskBit = 0x10, .nNameId = 13273},   // picture theme
    {.dwMaskBit = 0x8, .nNameId = 13272},    // contact picture
    {.dwMaskBit = 0x4, .nNameId = 13271},    // MMS video
    {.dwMaskBit = 0x20, .nNameId = 13274},   // panorama
    {.dwMaskBit = 0x80, .nNameId = 13276},   // burst
    {.dwMaskBit = 0x40, .nNameId = 13275},   // sports
    {.dwMaskBit = 0x100, .nNameId = 13277},  // GPS photo
    {.dwMaskBit = 0x200, .nNameId = 13278},  // video share
}};
