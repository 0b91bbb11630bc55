// ImagePalette: the LOGPALETTE-shaped colour block with room for 256 entries that decoded pictures carry.
#pragma once

#include "platform/gdi.h"

// The codec's palette blocks carry the version word 0x30 (not the 0x300 of GDI palettes).
inline constexpr WORD IMG_PALETTE_VERSION = 0x30;
inline constexpr int IMG_PALETTE_ENTRIES = 256;

// Starts like LOGPALETTE (version, entry count, entries), with the entries sized for any 8-bit
// picture, so it can be handed to CreatePalette as a LOGPALETTE.
struct ImagePalette {
  WORD palVersion = 0;
  WORD palNumEntries = 0;
  PALETTEENTRY palPalEntry[IMG_PALETTE_ENTRIES] = {};

  const LOGPALETTE* AsLogPalette() const { return reinterpret_cast<const LOGPALETTE*>(this); }
};
static_assert(offsetof(ImagePalette, palPalEntry) == offsetof(LOGPALETTE, palPalEntry));
