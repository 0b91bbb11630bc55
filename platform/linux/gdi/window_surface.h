// The hook through which the display gives window device contexts their frame buffer.
#pragma once

#include <functional>
#include <optional>

#include "platform/linux/gdi/pixel_format.h"
#include "platform/windef.h"

namespace platform {

// What a window DC (GetDC) draws into.
struct WindowSurface {
  // The whole frame buffer. It must stay valid until the DC is released.
  SurfaceView view;
  // Where the window's client area starts on the frame buffer: DC point (0, 0).
  POINT origin = {0, 0};
  // The part of the frame buffer the window may draw into (frame-buffer coordinates).
  RECT clip = {0, 0, 0, 0};
  // Called by ReleaseDC on the releasing thread with the frame-buffer rectangle that drawing
  // touched while the DC was held (empty when nothing was drawn).
  std::function<void(const RECT& dirty)> onRelease;
};

// Called by GetDC on the calling thread; hWnd null asks for the whole screen. Returning nullopt
// makes GetDC fail (for example for a window that does not exist).
using WindowSurfaceProvider = std::function<std::optional<WindowSurface>(HWND hWnd)>;

// Installs the provider (an empty function restores the built-in one). Until one is installed,
// every window DC and the screen DC draw into one off-screen 240 x 320 5-6-5 surface at origin
// (0, 0), kept for the life of the process. DCs already handed out keep their surface.
void setWindowSurface(WindowSurfaceProvider provider);

// The built-in off-screen surface (the screen size of the device), for a provider that wants it.
SurfaceView defaultScreenSurface();

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 320;

}  // namespace platform
