// Raster primitives on surfaces: fills, blits with raster operations, colour-key blits, lines, glyph masks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/linux/gdi/pixel_format.h"

namespace platform {

// Rectangles are half-open: [left, right) x [top, bottom).
bool rectEmpty(const RECT& r);
RECT rectIntersect(const RECT& a, const RECT& b);
// Grows *into by r (an empty r changes nothing).
void rectUnionInto(RECT& into, const RECT& r);
RECT rectOffset(const RECT& r, int dx, int dy);

// Where drawing goes: every primitive writes only inside clip, which the caller keeps within the
// view's bounds. dirty (optional) grows by what was written.
struct RasterTarget {
  SurfaceView view;
  std::span<const RGBQUAD> table;
  RECT clip = {0, 0, 0, 0};
  RECT* dirty = nullptr;
};

struct RasterSource {
  SurfaceView view;
  std::span<const RGBQUAD> table;
};

// The high byte of a raster-operation code: bit (P << 2 | S << 1 | D) holds the result.
uint32_t applyRop3(uint8_t code, uint32_t pattern, uint32_t source, uint32_t dest);
bool rop3UsesSource(uint8_t code);
bool rop3UsesDest(uint8_t code);
// R2_* mode (1-16) on a pen value and the destination.
uint32_t applyRop2(int mode, uint32_t pen, uint32_t dest);

// Turns source pixels into destination pixels, through a lookup table for indexed sources.
class PixelConverter {
 public:
  PixelConverter(PixelFormat from, std::span<const RGBQUAD> fromTable, PixelFormat to,
                 std::span<const RGBQUAD> toTable);
  uint32_t operator()(uint32_t pixel) const;
  // True when pixel values pass unchanged.
  bool identity() const { return m_identity; }

 private:
  PixelFormat m_from;
  PixelFormat m_to;
  std::span<const RGBQUAD> m_fromTable;
  std::span<const RGBQUAD> m_toTable;
  bool m_identity = false;
  bool m_useLut = false;
  std::array<uint32_t, 256> m_lut{};
  mutable uint32_t m_lastIn = 0xFFFFFFFF;
  mutable uint32_t m_lastOut = 0;
};

// r in surface coordinates; pattern is a destination pixel value.
void rasterFill(const RasterTarget& target, const RECT& r, uint32_t pattern, uint8_t rop3);

// Copies the source rectangle onto the destination rectangle, scaled to the nearest pixel. A
// negative width or height on either side mirrors. Destination pixels whose source pixel lies
// outside the source view stay untouched. With a key, converted source pixels equal to *key are
// skipped.
struct BlitParams {
  int dx, dy, dw, dh;
  int sx, sy, sw, sh;
  uint8_t rop3 = 0xCC;
  uint32_t pattern = 0;
  const uint32_t* key = nullptr;
};
void rasterBlit(const RasterTarget& target, const RasterSource& source, const BlitParams& params);

void rasterPixel(const RasterTarget& target, int x, int y, uint32_t pixel, int rop2);

// A line from (x0, y0) to (x1, y1), the end point excluded; width > 1 stamps a square of that side
// centred on each point. A dashed line draws 18 pixels on, 6 off.
void rasterLine(const RasterTarget& target, int x0, int y0, int x1, int y1, uint32_t pixel, int width,
                int rop2, bool dashed);

// One-bit mask (most significant bit first, rows pitch bytes apart): set bits become pixel.
void rasterMask(const RasterTarget& target, int x, int y, const uint8_t* bits, int width, int height,
                int pitch, uint32_t pixel, const RECT& clip);

}  // namespace platform
