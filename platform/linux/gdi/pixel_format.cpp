// Pixel-format conversions: the one place where COLORREF meets stored pixel values.
#include "platform/linux/gdi/pixel_format.h"

#include <climits>

namespace platform {

// Translates between COLORREF and the pixel values of five formats, and moves such values to and
// from memory. A colour goes through colorToPixel to a value and through storePixel to bytes;
// loadPixel and pixelToColor lead back. In between, values stay in the format's own layout, so
// pixels of one format can be combined without decoding them. The functions keep no state;
// kIndexed8 needs the surface's colour table passed in.
int bitsPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::kIndexed8:
      return 8;
    case PixelFormat::kRgb555:
    case PixelFormat::kRgb565:
      return 16;
    case PixelFormat::kBgr888:
      return 24;
    case PixelFormat::kBgrx8888:
      return 32;
  }
  return 0;
}

int bytesPerPixel(PixelFormat format) {
  return bitsPerPixel(format) / 8;
}

// Raster operations such as ~d set bits beyond the format, so callers AND the result with this
// before storing. For kRgb555 the unused top bit is left out, for kBgrx8888 the X byte.
uint32_t pixelMask(PixelFormat format) {
  switch (format) {
    case PixelFormat::kIndexed8:
      return 0xFF;
    case PixelFormat::kRgb555:
      return 0x7FFF;
    case PixelFormat::kRgb565:
      return 0xFFFF;
    case PixelFormat::kBgr888:
    case PixelFormat::kBgrx8888:
      return 0xFFFFFF;
  }
  return 0;
}

namespace {

uint32_t nearestIndex(COLORREF color, std::span<const RGBQUAD> table) {
  const int r = GetRValue(color);
  const int g = GetGValue(color);
  const int b = GetBValue(color);
  uint32_t best = 0;
  int bestDistance = INT_MAX;
  // An index must fit the one stored byte, so entries past the first 256 are not considered.
  for (size_t i = 0; i < table.size() && i < 256; ++i) {
    const int dr = table[i].rgbRed - r;
    const int dg = table[i].rgbGreen - g;
    const int db = table[i].rgbBlue - b;
    const int distance = dr * dr + dg * dg + db * db;
    // Strictly less keeps the first of equally near entries.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<uint32_t>(i);
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace

uint32_t colorToPixel(PixelFormat format, COLORREF color, std::span<const RGBQUAD> table) {
  const uint32_t r = GetRValue(color);
  const uint32_t g = GetGValue(color);
  const uint32_t b = GetBValue(color);
  switch (format) {
    case PixelFormat::kIndexed8:
      return nearestIndex(color, table);
    case PixelFormat::kRgb555:
      // Truncates to the top five bits: r 255, g 128, b 8 gives 31 << 10 | 16 << 5 | 1 = 0x7E01.
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFormat::kRgb565:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelFormat::kBgr888:
    case PixelFormat::kBgrx8888:
      return (r << 16) | (g << 8) | b;
  }
  return 0;
}

COLORREF pixelToColor(PixelFormat format, uint32_t pixel, std::span<const RGBQUAD> table) {
  switch (format) {
    case PixelFormat::kIndexed8: {
      const uint32_t index = pixel & 0xFF;
      if (index >= table.size()) return RGB(0, 0, 0);
      return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
    }
    case PixelFormat::kRgb555:
      // expand5 leaves the five bits on top, so colorToPixel gives the same value back: 0x10
      // becomes 0x84, and 0x84 >> 3 is 0x10.
      return RGB(expand5((pixel >> 10) & 0x1F), expand5((pixel >> 5) & 0x1F), expand5(pixel & 0x1F));
    case PixelFormat::kRgb565:
      return RGB(expand5((pixel >> 11) & 0x1F), expand6((pixel >> 5) & 0x3F), expand5(pixel & 0x1F));
    case PixelFormat::kBgr888:
    case PixelFormat::kBgrx8888:
      return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8), static_cast<BYTE>(pixel));
  }
  return 0;
}

// Reads byte by byte, so p needs no alignment and the result does not depend on the host's byte
// order.
uint32_t loadPixel(const uint8_t* p, PixelFormat format) {
  switch (format) {
    case PixelFormat::kIndexed8:
      return p[0];
    case PixelFormat::kRgb555:
      // The unused top bit is dropped so that the value compares equal to one from colorToPixel.
      return static_cast<uint32_t>(p[0] | (p[1] << 8)) & 0x7FFF;
    case PixelFormat::kRgb565:
      return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case PixelFormat::kBgr888:
    case PixelFormat::kBgrx8888:
      return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
             (static_cast<uint32_t>(p[2]) << 16);
  }
  return 0;
}

void storePixel(uint8_t* p, PixelFormat format, uint32_t pixel) {
  switch (format) {
    case PixelFormat::kIndexed8:
      p[0] = static_cast<uint8_t>(pixel);
      return;
    case PixelFormat::kRgb555:
      pixel &= 0x7FFF;
      [[fallthrough]];
    case PixelFormat::kRgb565:
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
      return;
    case PixelFormat::kBgr888:
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
      p[2] = static_cast<uint8_t>(pixel >> 16);
      return;
    case PixelFormat::kBgrx8888:
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
      p[2] = static_cast<uint8_t>(pixel >> 16);
      p[3] = 0;
      return;
  }
}

}  // namespace platform
