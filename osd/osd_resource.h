// OSD pictures: the shared resource module, loading a picture strip, drawing and hit-testing a cell.
#pragma once

#include "osd/osd_defs.h"
#include "platform/windef.h"

class CDibImage;

// The resource type of the OSD pictures.
inline constexpr const char16_t* OSD_PICTURE_TYPE = u"OSDGIFSRC";

// The module LoadOsdSrc reads, shared by all panels (set by COsdPanel::Create). Window thread only.
void SetOsdResourceModule(HINSTANCE hModule);
HINSTANCE GetOsdResourceModule();

// Decodes the GIF resource nId of type "OSDGIFSRC" of the shared module and moves its first
// frame's picture into dib. FALSE (traced) when the resource is missing or empty or does not decode.
BOOL LoadOsdSrc(CDibImage& dib, LONG nId);

// Draws cell nCell of an nCells strip centred in rcTarget; with crReplacement not OSD_NO_REPLACE
// the palette entries equal to crReplace are drawn in crReplacement. Transparent pictures leave
// their transparent pixels untouched (after filling with crBackground when it is not
// OSD_NO_REPLACE). Nothing for a missing DC, an empty picture or a cell outside the strip.
void DrawStripCell(HDC hdc, const RECT* prcTarget, const CDibImage* pDib, LONG nCells, LONG nCell,
                   COLORREF crReplace, COLORREF crReplacement, COLORREF crBackground);

// True when (x, y) lies in rcItem and in the picture's cell centred there (the cell turned when
// nRotation is not 0). The picture is loaded for the test; one that does not load never hits.
BOOL HitTestPicture(LONG nId, LONG nCells, const RECT& rcItem, LONG x, LONG y, LONG nRotation);
