// Raster primitives: every write is clipped to the target's clip rectangle before it happens.
#include "platform/linux/gdi/raster.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Nearest-pixel mapping of destination offset i (of size) onto a source of sourceSize, sampling
// at pixel centres. Sizes reach 2^31, so the product needs more than 64 bits.
int64_t mapOffset(int64_t i, int64_t sourceSize, int64_t size) {
  // With equal sizes each offset maps to itself, so the wide division is skipped.
  if (sourceSize == size) return i;
  __extension__ using Wide = __int128;
  // Stretching 2 source pixels over 4 gives 2/8, 6/8, 10/8, 14/8, so offsets 0, 0, 1, 1; shrinking
  // 4 to 2 picks 1 and 3. For 0 <= i < size the result stays below sourceSize. size must not be
  // zero.
  return static_cast<int64_t>((static_cast<Wide>(2 * i + 1) * sourceSize) / (2 * static_cast<Wide>(size)));
}

// Saturates instead of wrapping, so a far-away edge stays on its own side of the surface.
int clampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Takes 64-bit edges so that callers can add position and size first. A left of 2147483000 with
// width 1000 ends at INT_MAX here, where a wrapped right edge would be negative and make the
// rectangle empty.
RECT makeRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return RECT{clampToInt(l), clampToInt(t), clampToInt(r), clampToInt(b)};
}

// Tracking is optional: a null dirty pointer means that nobody collects the touched area. What is
// collected is one bounding rectangle, not a list.
void markDirty(const RasterTarget& target, const RECT& r) {
  if (target.dirty) rectUnionInto(*target.dirty, r);
}

// count pixels of one value from p on: the first is stored, then the filled part is copied onto
// the rest, doubling each time, so any pixel size and alignment takes a few block copies.
void fillSpan(uint8_t* p, PixelFormat format, uint32_t value, int count) {
  // A negative count would turn into a huge size_t below.
  if (count <= 0) return;
  const size_t bpp = static_cast<size_t>(bytesPerPixel(format));
  const size_t total = static_cast<size_t>(count) * bpp;
  if (bpp == 1) {
    std::memset(p, static_cast<int>(value), total);
    return;
  }
  storePixel(p, format, value);
  // The block never exceeds what is already filled, so source and destination of memcpy do not
  // overlap. Five 2-byte pixels grow from 2 to 4 to 8 bytes, and the last copy is cut to 2 to end
  // at 10.
  for (size_t done = bpp; done < total;) {
    const size_t n = std::min(done, total - done);
    std::memcpy(p + done, p, n);
    done += n;
  }
}

}  // namespace

// Inverted rectangles count as empty too, which lets callers test an intersection without checking
// the order of the edges.
bool rectEmpty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

RECT rectIntersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would leave inverted edges; they are replaced by one fixed empty
  // value.
  if (rectEmpty(r)) return RECT{0, 0, 0, 0};
  return r;
}

void rectUnionInto(RECT& into, const RECT& r) {
  if (rectEmpty(r)) return;
  // An empty rectangle has no place, so it is replaced, not merged. Merging {10, 10, 20, 20} into
  // {0, 0, 0, 0} by minimum and maximum would wrongly stretch it to the origin.
  if (rectEmpty(into)) {
    into = r;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

// The sums are made in 64 bits and clamped, so a large offset cannot overflow int.
RECT rectOffset(const RECT& r, int dx, int dy) {
  return makeRect(int64_t{r.left} + dx, int64_t{r.top} + dy, int64_t{r.right} + dx, int64_t{r.bottom} + dy);
}

// Works on all 32 bits at once, so results with inverted operands also set bits that the pixel
// format does not store; callers apply pixelMask before they store. The switch only shortcuts
// common codes, and the loop below would give the same values for them.
uint32_t applyRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFFFF;
    case 0xCC:
      return s;
    case 0xF0:
      return p;
    case 0xAA:
      return d;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0x66:
      return s ^ d;
    case 0x33:
      return ~s;
    case 0x5A:
      return p ^ d;
    case 0x55:
      return ~d;
    default:
      break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    // Each set bit i of the code adds the pixel bits where P, S and D equal the three bits of i.
    // For 0xB8 the bits 3, 4, 5 and 7 are set: 3 and 7 together give S & D, 4 and 5 give P & ~S.
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

bool rop3UsesSource(uint8_t code) {
  // Compares the table entries that differ only in S, which lie two bits apart; 0x33 keeps one of
  // each pair. 0xF0 gives 0xCC & 0x33 = 0, so the source does not matter, while 0xCC gives 0xFF &
  // 0x33, so it does.
  return ((code ^ (code >> 2)) & 0x33) != 0;
}
bool rop3UsesDest(uint8_t code) {
  // The same test for D, whose paired entries are neighbours. 0xCC gives 0xAA & 0x55 = 0, 0x66
  // gives 0x55.
  return ((code ^ (code >> 1)) & 0x55) != 0;
}

uint32_t applyRop2(int mode, uint32_t pen, uint32_t d) {
  if (mode == R2_COPYPEN) return pen;
  // Modes outside 1 to 16 draw like R2_COPYPEN.
  if (mode < R2_BLACK || mode > R2_WHITE) return pen;
  // The modes are numbered so that mode - 1 is the truth table, indexed by pen << 1 | d. R2_XORPEN
  // is 7, its table 6 has bits 1 and 2 set, and these are the cases where pen and destination
  // differ.
  const int table = mode - 1;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if ((table >> i) & 1) r |= ((i & 2) ? pen : ~pen) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Decides once how the pixels will be converted, so the call operator has little to test per
// pixel. The tables are kept as spans, not copied, and must outlive the converter.
PixelConverter::PixelConverter(PixelFormat from, std::span<const RGBQUAD> fromTable, PixelFormat to,
                               std::span<const RGBQUAD> toTable)
    : m_from(from), m_to(to), m_fromTable(fromTable), m_toTable(toTable) {
  if (from == PixelFormat::kIndexed8) {
    // Equal tables let indices pass as they are, which also keeps apart duplicate colours that a
    // nearest-colour search would merge into the first one. The reserved byte of the entries is
    // not compared.
    if (to == PixelFormat::kIndexed8 && fromTable.size() == toTable.size() &&
        std::equal(fromTable.begin(), fromTable.end(), toTable.begin(),
                   [](const RGBQUAD& a, const RGBQUAD& b) {
                     return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
                   })) {
      m_identity = true;
      return;
    }
    m_useLut = true;
    // All 256 indices are filled even when the table is shorter, so any byte has an answer; those
    // beyond the table convert as black.
    for (uint32_t i = 0; i < 256; ++i) m_lut[i] = colorToPixel(to, pixelToColor(from, i, fromTable), toTable);
    return;
  }
  // The 24-bit and 32-bit formats hold the same value for a colour, so the value passes unchanged
  // although the byte sizes differ. Whoever copies raw bytes must therefore compare the formats as
  // well.
  m_identity = from == to || (from == PixelFormat::kBgr888 && to == PixelFormat::kBgrx8888) ||
               (from == PixelFormat::kBgrx8888 && to == PixelFormat::kBgr888);
}

uint32_t PixelConverter::operator()(uint32_t pixel) const {
  if (m_identity) return pixel;
  if (m_useLut) return m_lut[pixel & 0xFF];
  if (m_from == PixelFormat::kRgb555 && m_to == PixelFormat::kRgb565) {
    // Red and green move up one bit, and the top green bit is repeated in the new lowest one. Full
    // green 0x03E0 becomes 0x07C0 | 0x0020 = 0x07E0, again full green.
    return ((pixel & 0x7FE0) << 1) | ((pixel & 0x0200) >> 4) | (pixel & 0x1F);
  }
  // Remembers the last conversion, as neighbouring pixels often repeat. The const operator writes
  // these mutable members, so two threads must not share one converter.
  if (pixel == m_lastIn) return m_lastOut;
  m_lastIn = pixel;
  m_lastOut = colorToPixel(m_to, pixelToColor(m_from, pixel, m_fromTable), m_toTable);
  return m_lastOut;
}

void rasterFill(const RasterTarget& target, const RECT& r, uint32_t pattern, uint8_t rop3) {
  const RECT area = rectIntersect(r, target.clip);
  if (rectEmpty(area)) return;
  const PixelFormat format = target.view.format;
  const int bpp = bytesPerPixel(format);
  const uint32_t mask = pixelMask(format);
  const int count = area.right - area.left;
  // When the destination has no influence, every pixel of the area gets the same value and 0 can
  // stand in for it. There is no source in a fill: codes that use one see 0.
  if (!rop3UsesDest(rop3)) {
    // One row is filled, the others are copies of it.
    const uint32_t value = applyRop3(rop3, pattern, 0, 0) & mask;
    const uint8_t* first = nullptr;
    for (int y = area.top; y < area.bottom; ++y) {
      uint8_t* p = target.view.row(y) + static_cast<ptrdiff_t>(area.left) * bpp;
      if (first == nullptr) {
        fillSpan(p, format, value, count);
        first = p;
      } else {
        std::memcpy(p, first, static_cast<size_t>(count) * bpp);
      }
    }
    markDirty(target, area);
    return;
  }
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* p = target.view.row(y) + static_cast<ptrdiff_t>(area.left) * bpp;
    for (int x = area.left; x < area.right; ++x, p += bpp) {
      storePixel(p, format, applyRop3(rop3, pattern, 0, loadPixel(p, format)) & mask);
    }
  }
  markDirty(target, area);
}

// Normalises the rectangles, maps the visible columns once, then handles each row by a block copy
// or pixel by pixel.
void rasterBlit(const RasterTarget& target, const RasterSource& sourceIn, const BlitParams& params) {
  int64_t dx = params.dx, dy = params.dy, dw = params.dw, dh = params.dh;
  int64_t sx = params.sx, sy = params.sy, sw = params.sw, sh = params.sh;
  bool flipX = false;
  bool flipY = false;
  // A negative width means that the rectangle extends to the left: dx 50 with dw -10 becomes dx 40
  // with dw 10, mirrored. Mirroring both sides cancels out. The 64-bit values also allow negating
  // INT_MIN.
  if (dw < 0) dx += dw, dw = -dw, flipX = !flipX;
  if (dh < 0) dy += dh, dh = -dh, flipY = !flipY;
  if (sw < 0) sx += sw, sw = -sw, flipX = !flipX;
  if (sh < 0) sy += sh, sh = -sh, flipY = !flipY;
  // Must come before mapOffset, which divides by the destination size.
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  const RECT area = rectIntersect(makeRect(dx, dy, dx + dw, dy + dh), target.clip);
  if (rectEmpty(area)) return;

  // Column map: source x for each destination column of the area, -1 outside the source.
  const int areaWidth = area.right - area.left;
  std::vector<int> columns(static_cast<size_t>(areaWidth));
  int firstColumn = -1;
  int lastColumn = -1;
  for (int i = 0; i < areaWidth; ++i) {
    // Measured from the unclipped edge, so clipping hides pixels without changing the scale or
    // shifting the picture.
    const int64_t offset = area.left + i - dx;
    int64_t sourceOffset = mapOffset(offset, sw, dw);
    if (flipX) sourceOffset = sw - 1 - sourceOffset;
    const int64_t column = sx + sourceOffset;
    if (column < 0 || column >= sourceIn.view.width) {
      columns[static_cast<size_t>(i)] = -1;
      continue;
    }
    columns[static_cast<size_t>(i)] = static_cast<int>(column);
    // Offsets run in one direction across the area, so the columns inside the source form one
    // unbroken run from firstColumn to lastColumn.
    if (firstColumn < 0) firstColumn = i;
    lastColumn = i;
  }
  if (firstColumn < 0) return;

  // The source may be the destination itself: read from a copy of the rows involved then.
  RasterSource source = sourceIn;
  std::vector<uint8_t> copy;
  // Without the copy, moving a picture down by one row would read rows that this call has just
  // overwritten. The whole source view is copied, so row and column numbers stay valid.
  if (source.view.pixels == target.view.pixels) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(source.view.width) * bytesPerPixel(source.view.format);
    copy.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(source.view.height));
    for (int y = 0; y < source.view.height; ++y) {
      std::memcpy(copy.data() + y * rowBytes, source.view.row(y), static_cast<size_t>(rowBytes));
    }
    // The copy is laid out top row first without gaps, whatever the stride of the original was.
    source.view.pixels = copy.data();
    source.view.stride = rowBytes;
  }

  const PixelFormat srcFormat = source.view.format;
  const PixelFormat dstFormat = target.view.format;
  const int srcBpp = bytesPerPixel(srcFormat);
  const int dstBpp = bytesPerPixel(dstFormat);
  const uint32_t mask = pixelMask(dstFormat);
  const PixelConverter convert(srcFormat, source.table, dstFormat, target.table);
  const bool usesDest = rop3UsesDest(params.rop3);
  const bool plainCopy = params.rop3 == 0xCC && !params.key;
  // Only the horizontal scale counts, because rows are mapped one by one: a picture stretched in
  // height alone can still be copied by rows. The formats are compared because identity() also
  // holds between 24-bit and 32-bit pixels.
  const bool straight = !flipX && sw == dw && srcFormat == dstFormat;
  RECT written{0, 0, 0, 0};

  for (int y = area.top; y < area.bottom; ++y) {
    const int64_t offset = y - dy;
    int64_t sourceOffset = mapOffset(offset, sh, dh);
    if (flipY) sourceOffset = sh - 1 - sourceOffset;
    const int64_t sourceY = sy + sourceOffset;
    if (sourceY < 0 || sourceY >= source.view.height) continue;
    const uint8_t* srcRow = source.view.row(static_cast<int>(sourceY));
    uint8_t* dstRow = target.view.row(y);
    if (plainCopy && straight && convert.identity()) {
      // Columns firstColumn..lastColumn map to consecutive source pixels.
      const int count = lastColumn - firstColumn + 1;
      std::memcpy(dstRow + static_cast<ptrdiff_t>(area.left + firstColumn) * dstBpp,
                  srcRow + static_cast<ptrdiff_t>(columns[static_cast<size_t>(firstColumn)]) * srcBpp,
                  static_cast<size_t>(count) * static_cast<size_t>(dstBpp));
    } else {
      for (int i = firstColumn; i <= lastColumn; ++i) {
        const int column = columns[static_cast<size_t>(i)];
        if (column < 0) continue;
        const uint32_t s = convert(loadPixel(srcRow + static_cast<ptrdiff_t>(column) * srcBpp, srcFormat));
        // The comparison follows the conversion, so the key has to be a pixel value of the
        // destination format.
        if (params.key && s == *params.key) continue;
        uint8_t* p = dstRow + static_cast<ptrdiff_t>(area.left + i) * dstBpp;
        if (plainCopy) {
          storePixel(p, dstFormat, s);
          continue;
        }
        const uint32_t d = usesDest ? loadPixel(p, dstFormat) : 0;
        storePixel(p, dstFormat, applyRop3(params.rop3, params.pattern, s, d) & mask);
      }
    }
    // Covers the whole run of columns, including pixels skipped by the key, so the dirty area may
    // be larger than what changed.
    rectUnionInto(written, RECT{area.left + firstColumn, y, area.left + lastColumn + 1, y + 1});
  }
  markDirty(target, written);
}

void rasterPixel(const RasterTarget& target, int x, int y, uint32_t pixel, int rop2) {
  const RECT& c = target.clip;
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return;
  const PixelFormat format = target.view.format;
  uint8_t* p = target.view.row(y) + static_cast<ptrdiff_t>(x) * bytesPerPixel(format);
  // R2_COPYPEN does not depend on the old pixel, so the read is saved.
  const uint32_t value = rop2 == R2_COPYPEN ? pixel : applyRop2(rop2, pixel, loadPixel(p, format));
  storePixel(p, format, value & pixelMask(format));
  markDirty(target, RECT{x, y, x + 1, y + 1});
}

void rasterLine(const RasterTarget& target, int x0, int y0, int x1, int y1, uint32_t pixel, int width,
                int rop2, bool dashed) {
  // Widened first, since the distance between two int coordinates may not fit in an int.
  const int64_t adx = std::abs(int64_t{x1} - x0);
  const int64_t ady = std::abs(int64_t{y1} - y0);
  const int64_t stepX = x1 >= x0 ? 1 : -1;
  const int64_t stepY = y1 >= y0 ? 1 : -1;
  const bool xMajor = adx >= ady;
  const int64_t steps = xMajor ? adx : ady;  // the end point is not drawn
  // With the end point excluded, a line from a point to itself draws nothing.
  if (steps == 0) return;
  // An even side cannot be centred: width 4 gives half 1 and covers the point, one pixel before it
  // and two after it.
  const int half = width > 1 ? (width - 1) / 2 : 0;
  const int side = width > 1 ? width : 1;

  // Only the steps whose major coordinate can touch the clip are walked, so a line with far-away
  // end points costs no more than one across the surface.
  const RECT& c = target.clip;
  if (rectEmpty(c)) return;
  const int64_t majorStart = xMajor ? x0 : y0;
  const int64_t majorStep = xMajor ? stepX : stepY;
  // Widened by the side of the square, because a point outside the clip can still stamp pixels
  // inside it.
  const int64_t lo = (xMajor ? c.left : c.top) - side;
  const int64_t hi = (xMajor ? c.right : c.bottom) + side;
  int64_t kFirst = 0;
  int64_t kLast = steps - 1;
  if (majorStep > 0) {
    // Solves majorStart + k >= lo for k. Starting at x = -1000 with a clip from 0 to 240 and side
    // 1, k runs from 999 to at most 1241.
    kFirst = std::max<int64_t>(kFirst, lo - majorStart);
    kLast = std::min<int64_t>(kLast, hi - majorStart);
  } else {
    kFirst = std::max<int64_t>(kFirst, majorStart - hi);
    kLast = std::min<int64_t>(kLast, majorStart - lo);
  }
  for (int64_t k = kFirst; k <= kLast; ++k) {
    // The phase counts from the start of the line, not from the first visible step, so clipping
    // does not shift the dashes.
    if (dashed && (k % 24) >= 18) continue;
    // Minor coordinate rounded to the nearest pixel, as the midpoint walk gives it.
    const int64_t minor = (2 * k * (xMajor ? ady : adx) + steps) / (2 * steps);
    const int64_t px = xMajor ? x0 + stepX * k : x0 + stepX * minor;
    const int64_t py = xMajor ? y0 + stepY * minor : y0 + stepY * k;
    if (side == 1) {
      if (px >= INT_MIN && px <= INT_MAX && py >= INT_MIN && py <= INT_MAX) {
        rasterPixel(target, static_cast<int>(px), static_cast<int>(py), pixel, rop2);
      }
      continue;
    }
    const RECT square = rectIntersect(makeRect(px - half, py - half, px - half + side, py - half + side), c);
    for (int y = square.top; y < square.bottom; ++y) {
      for (int x = square.left; x < square.right; ++x) rasterPixel(target, x, y, pixel, rop2);
    }
  }
}

void rasterMask(const RasterTarget& target, int x, int y, const uint8_t* bits, int width, int height,
                int pitch, uint32_t pixel, const RECT& clip) {
  // Clipping to the mask's own box as well keeps the bit reads below within width and height.
  const RECT area = rectIntersect(
      rectIntersect(makeRect(x, y, int64_t{x} + width, int64_t{y} + height), target.clip), clip);
  if (rectEmpty(area)) return;
  const PixelFormat format = target.view.format;
  const int bpp = bytesPerPixel(format);
  const uint32_t value = pixel & pixelMask(format);
  bool any = false;
  // Runs of set bits are filled as spans: glyphs are mostly runs.
  for (int py = area.top; py < area.bottom; ++py) {
    const uint8_t* maskRow = bits + static_cast<ptrdiff_t>(py - y) * pitch;
    uint8_t* dstRow = target.view.row(py);
    auto set = [&](int px) {
      const int bx = px - x;
      // Column 10 is in byte 1, tested with 0x80 >> 2 = 0x20.
      return (maskRow[bx >> 3] & (0x80 >> (bx & 7))) != 0;
    };
    for (int px = area.left; px < area.right;) {
      if (!set(px)) {
        ++px;
        continue;
      }
      const int start = px;
      while (px < area.right && set(px)) ++px;
      fillSpan(dstRow + static_cast<ptrdiff_t>(start) * bpp, format, value, px - start);
      any = true;
    }
  }
  // Reports the clipped box of the mask rather than the single runs, and nothing if no bit was
  // set.
  if (any) markDirty(target, area);
}

}  // namespace platform
