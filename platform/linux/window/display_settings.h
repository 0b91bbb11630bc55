// Simulated display and device properties the window service reports: orientation, screen size,
// work area and the OEM text. Device-wide: kept in the device's state folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/windef.h"

namespace platform {

inline constexpr int kScreenWidth = 240;   // at DMDO_0
inline constexpr int kScreenHeight = 320;  // at DMDO_0
inline constexpr int kTopBarHeight = 26;   // the shell's title bar, left out of the work area
inline constexpr std::u16string_view kDefaultOemInfo = u"Tarsk Simulated Handheld";
inline constexpr std::u16string_view kPlatformType = u"PocketPC";

// DMDO_0, DMDO_90, DMDO_180 or DMDO_270 (default DMDO_0).
[[nodiscard]] DWORD displayOrientation();
// Sets the orientation and sends WM_SETTINGCHANGE (SETTINGCHANGE_RESET) to every top-level window
// of the device. False for a value that is not a DMDO_* code or when the state cannot be written.
bool setDisplayOrientation(DWORD orientation);
// The screen in the current orientation (240 x 320 upright, 320 x 240 turned).
[[nodiscard]] SIZE screenSize();
// The screen less the top bar.
[[nodiscard]] RECT workArea();

[[nodiscard]] std::u16string oemInfo();
// An empty text restores the default. False when the state cannot be written.
bool setOemInfo(std::u16string_view text);

}  // namespace platform
