// Direct access to display memory: the game-display interface ("gx.dll") and the two display escapes.
#pragma once

#include "platform/windef.h"

// Display format flags of GXDisplayProperties::ffFormat and GXDeviceInfo::ffFormat.
inline constexpr DWORD kfLandscape = 0x0008;
inline constexpr DWORD kfPalette = 0x0010;
inline constexpr DWORD kfDirect = 0x0020;
inline constexpr DWORD kfDirect555 = 0x0040;
inline constexpr DWORD kfDirect565 = 0x0080;
inline constexpr DWORD kfDirect888 = 0x0100;
inline constexpr DWORD kfDirect444 = 0x0200;
inline constexpr DWORD kfDirectInverted = 0x0400;

// GXOpenDisplay flags.
inline constexpr DWORD GX_FULLSCREEN = 0x01;
// GXOpenInput / GXGetDefaultKeys options.
inline constexpr int GX_NORMALKEYS = 0x02;
inline constexpr int GX_LANDSCAPEKEYS = 0x03;

struct GXDisplayProperties {
  DWORD cxWidth;   // pixels per row
  DWORD cyHeight;  // rows
  LONG cbxPitch;   // bytes from one pixel to the next in a row
  LONG cbyPitch;   // bytes from one row to the next
  LONG cBPP;       // bits per pixel
  DWORD ffFormat;  // kf... flags
};

struct GXKeyList {
  SHORT vkUp;
  POINT ptUp;
  SHORT vkDown;
  POINT ptDown;
  SHORT vkLeft;
  POINT ptLeft;
  SHORT vkRight;
  POINT ptRight;
  SHORT vkA;
  POINT ptA;
  SHORT vkB;
  POINT ptB;
  SHORT vkC;
  POINT ptC;
  SHORT vkStart;
  POINT ptStart;
};

// Opens the display for direct drawing by the window hWnd; one opener at a time on the device.
// Returns non-zero on success, 0 when the display is open already or hWnd is not a window.
int GXOpenDisplay(HWND hWnd, DWORD dwFlags);
int GXCloseDisplay();
// Locks display memory and returns the address of the first pixel (null when the display is not
// open or is suspended). The pointer stays valid until the matching GXEndDraw; what was written
// becomes visible at the next presentation.
void* GXBeginDraw();
int GXEndDraw();
// Valid before GXOpenDisplay: callers check the format before they open.
GXDisplayProperties GXGetDisplayProperties();
// Suspend: GXBeginDraw fails until GXResume (the program lost the foreground).
int GXSuspend();
int GXResume();
BOOL GXIsDisplayDRAMBuffer();
int GXOpenInput();
int GXCloseInput();
GXKeyList GXGetDefaultKeys(int iOptions);

// Display escapes answered by ExtEscape on a display device context. Both describe the one frame
// buffer that GXBeginDraw returns.
inline constexpr int QUERYESCSUPPORT = 8;  // input: the escape code as an int; 1 when it is answered
inline constexpr int GETGXINFO = 0x00020000;
inline constexpr int GETRAWFRAMEBUFFER = 0x00020001;

// Output of GETRAWFRAMEBUFFER (24 bytes on the device; pass sizeof here).
inline constexpr WORD FORMAT_565 = 1;
inline constexpr WORD FORMAT_555 = 2;
inline constexpr WORD FORMAT_OTHER = 3;
struct RawFrameBufferInfo {
  WORD wFormat;
  WORD wBPP;
  void* pFramePointer;
  int cxStride;
  int cyStride;
  int cxPixels;
  int cyPixels;
};

// Output of GETGXINFO (132 bytes on the device; pass sizeof here, at least the fields before
// abyUnused). idVersion is 100 on the way in.
inline constexpr int kGXDeviceInfoBytes = 132;
struct GXDeviceInfo {
  LONG idVersion;
  void* pvFrameBuffer;
  DWORD cbStride;  // bytes per row
  DWORD cxWidth;
  DWORD cyHeight;
  DWORD cBPP;
  DWORD ffFormat;  // kf... flags
  BYTE abyUnused[kGXDeviceInfoBytes - 7 * 4];
};

// Runs a display escape. Returns a positive value when the escape was answered and its output
// written, 0 when the escape is not supported, -1 for a missing or too small buffer.
int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
