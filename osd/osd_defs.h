// Records, item messages, item flags and colours shared by the OSD panels and their items.
#pragma once

#include <cstddef>

#include "platform/windef.h"

// The OSD's transparent colour: pixels left in it show the live picture underneath. In the 5-5-5
// composition it is 0x0020, in the 5-6-5 display memory 0x0040.
inline constexpr COLORREF OSD_COLOR_KEY = 0x000800;
// "No colour" of the text items' background and frame colours.
inline constexpr COLORREF OSD_NO_COLOR = 0x0FFFFFFF;
// "No replacement" of the picture and glyph colour replacement (-1 in the tables).
inline constexpr COLORREF OSD_NO_REPLACE = 0xFFFFFFFF;

// Item kinds of a table row; any other value makes no item.
inline constexpr LONG OSD_KIND_IMAGE = 1;
inline constexpr LONG OSD_KIND_TEXT = 2;
inline constexpr LONG OSD_KIND_BAR = 3;

// Item messages (SendItemMessage). a and b are the message's two arguments.
inline constexpr UINT OSDM_ACTIVATE = 1;
inline constexpr UINT OSDM_SETTEXT = 2;  // b: LPCWSTR (null: empty; below 0x10000: a string id)
inline constexpr UINT OSDM_ENABLE = 3;
inline constexpr UINT OSDM_ISENABLED = 4;
inline constexpr UINT OSDM_SETCHECK = 5;
inline constexpr UINT OSDM_SETCOLOR = 7;
inline constexpr UINT OSDM_CLICK = 8;
inline constexpr UINT OSDM_SETSTATE = 13;  // b: the cell
inline constexpr UINT OSDM_SHOW = 15;
inline constexpr UINT OSDM_ISVISIBLE = 16;
inline constexpr UINT OSDM_SETIMAGE = 19;  // b: the picture resource id
inline constexpr UINT OSDM_SETBKCOLOR = 20;
inline constexpr UINT OSDM_SETPOS0 = 21;  // (a, b): the position for coordinate type 0
inline constexpr UINT OSDM_SETPOS1 = 22;
inline constexpr UINT OSDM_SETPOS2 = 23;
inline constexpr UINT OSDM_SETFRAMECOLOR = 25;
inline constexpr UINT OSDM_GETIMAGE = 27;
inline constexpr UINT OSDM_SETTEXTCOLOR = 28;
inline constexpr UINT OSDM_STARTSCROLL = 31;  // a: timer id, b: period in ms
inline constexpr UINT OSDM_STOPSCROLL = 32;   // a: timer id
inline constexpr UINT OSDM_SCROLLSTEP = 33;   // a: speed 0-3, b: 1 forward, else backward
inline constexpr UINT OSDM_WRAPTEXT = 34;     // a: width in pixels, b: CWString* changed in place

// Item flags.
inline constexpr DWORD OSD_FLAG_CENTER = 0x00000001;
inline constexpr DWORD OSD_FLAG_RIGHT = 0x00000002;
inline constexpr DWORD OSD_FLAG_HOLD = 0x00000010;   // pen down shows cell 1; command on pen up
inline constexpr DWORD OSD_FLAG_PRESS = 0x00000020;  // command at pen down
inline constexpr DWORD OSD_FLAG_NO_COMMAND = 0x00000040;
inline constexpr DWORD OSD_FLAG_CYCLE = 0x00000080;  // each press advances the cell
inline constexpr DWORD OSD_FLAG_ELLIPSIS = 0x00000200;
inline constexpr DWORD OSD_FLAG_CHECKBOX = 0x00000400;
inline constexpr DWORD OSD_FLAG_SCROLL = 0x00000800;
inline constexpr DWORD OSD_FLAG_MULTILINE = 0x00040000;
inline constexpr DWORD OSD_FLAG_INSET_FRAME = 0x00080000;
inline constexpr DWORD OSD_FLAG_LEAD_SPACE1 = 0x00100000;
inline constexpr DWORD OSD_FLAG_LEAD_SPACE2 = 0x00200000;
inline constexpr DWORD OSD_FLAG_LEAD_SPACE3 = 0x00400000;
inline constexpr DWORD OSD_FLAG_LEAD_SPACE4 = 0x00800000;
inline constexpr DWORD OSD_FLAG_TRAIL_SPACE1 = 0x01000000;
inline constexpr DWORD OSD_FLAG_TRAIL_SPACE2 = 0x02000000;
inline constexpr DWORD OSD_FLAG_TRAIL_SPACE3 = 0x04000000;
inline constexpr DWORD OSD_FLAG_TRAIL_SPACE4 = 0x08000000;
inline constexpr DWORD OSD_FLAG_FRAME = 0x10000000;
inline constexpr DWORD OSD_FLAG_RAISED = 0x20000000;
inline constexpr DWORD OSD_FLAG_SHADOW = 0x40000000;

// One row of a panel table. Positions are kept for the three coordinate types: type 0 for the
// normal grip, type 2 for the grip turned by 180 degrees (computed), type 1 unused by the tables.
struct OsdItemDesc {
  LONG nKind;
  LONG nId;
  DWORD dwFlags;
  COLORREF crColorKey;
  LONG nWidth;
  LONG nHeight;
  LONG nX0;
  LONG nY0;
  LONG nX1;
  LONG nY1;
  LONG nX2;
  LONG nY2;
  LONG bVisible;
};
static_assert(sizeof(OsdItemDesc) == 13 * 4);

// The n-th image row of a table uses the n-th image extra.
struct OsdImageExtra {
  LONG nResourceId;
  LONG nRenderMode;  // 1 draws from the picture strip, anything else draws nothing
  LONG nCells;
  LONG nReserved;
  COLORREF crReplace;      // colour to replace; above 0xFFFFFF: none
  COLORREF crReplacement;  // OSD_NO_REPLACE: none
};
static_assert(sizeof(OsdImageExtra) == 6 * 4);

// The n-th text row uses the n-th text extra. The texts are borrowed and must outlive the panel.
struct OsdTextExtra {
  LONG nGlyphResourceId;  // 0: draw with a font
  LONG nGlyphMode;        // 1 draws glyphs, 2 draws nothing
  LONG nReserved;
  COLORREF crGlyphReplace;  // OSD_NO_REPLACE: none
  LONG nGlyphWidth;
  LONG nGlyphHeight;
  LPCWSTR pszGlyphChars;  // the characters of the glyph strip in cell order
  LONG nFontWidth;
  LONG nFontHeight;  // pixels
  LONG nFontWeight;
  LONG nCharSet;
  LPCWSTR pszFaceName;  // null: "System"
  COLORREF crColor;     // font items: the text colour; glyph items: the glyph replacement colour
  LPCWSTR pszText;      // the initial text, may be null
};

// The n-th bar row uses the n-th bar extra.
struct OsdBarExtra {
  LONG nFillValue;  // pixels
  COLORREF crFill;
};
static_assert(sizeof(OsdBarExtra) == 2 * 4);

// The extra of one row, as the panel hands it to the item's Create: only the one of the row's
// kind is set.
struct OsdItemExtra {
  const OsdImageExtra* pImage = nullptr;
  const OsdTextExtra* pText = nullptr;
  const OsdBarExtra* pBar = nullptr;
};

// What every paint draws with. The bitmaps are 16-bit (5-5-5) DIB sections owned by the caller
// for the length of the call; pWorkPixels and pRotationPixels are their pixel memory. The work
// bitmap must hold the largest item (320 x 120), the rotation bitmap its transpose (120 x 320).
struct OsdDrawContext {
  HDC hdcTarget;    // the memory DC of the composition bitmap
  RECT* prcUpdate;  // window coordinates; Paint maps it to logical coordinates in place
  HBITMAP hWorkBitmap;
  void* pWorkPixels;
  void* pExtraPixels;       // kept for callers; not read
  int nDisplayRotation;     // 0, 1 or 3; the window's paint passes 0
  HBITMAP hRotationBitmap;  // null when no item is rotated
  void* pRotationPixels;
};
