// The device's graphics interface on the simulated device: objects, DCs, palettes and drawing.
#include "platform/gdi.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/linux/gdi/gdi_objects.h"
#include "platform/linux/gdi/gdi_trace.h"
#include "platform/winuser.h"

using namespace platform;

namespace {

// Largest bitmap the device accepts: a side of 16384 pixels and 128 MiB of pixels.
constexpr int64_t kMaxBitmapSide = 16384;
// Both limits matter: a 16384 x 16384 bitmap passes the side check, yet at 8 bits it needs 256 MiB
// and is refused. 16384 x 8192 at 8 bits comes to exactly 128 MiB and is still accepted.
constexpr int64_t kMaxBitmapBytes = int64_t{128} << 20;

constexpr int kLogPixels = 96;

HGDIOBJ asObject(uintptr_t handle) {
  return toHandle<HGDIOBJ>(handle);
}

// Puts the corners in order so that mirrored coordinates from a caller describe the same area.
// Equal coordinates stay equal, so the result can still be empty.
RECT normalized(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// The far corner is summed in 64 bits and clamped to int, because x + width could overflow in int
// arithmetic. A negative size extends to the left or upwards: x = 10 with width = -4 gives the
// columns 6 to 10, the right one excluded.
RECT rectFromSize(int x, int y, int width, int height) {
  const int64_t r = int64_t{x} + width;
  const int64_t b = int64_t{y} + height;
  const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  return normalized(x, y, clampInt(r), clampInt(b));
}

// Builds a zero-filled bitmap but leaves it out of the object table; a caller that wants a handle
// must add it. Failure is reported here under the caller's function name and gives null. The
// stride handed back through strideOut is the positive row size, also for a bottom-up bitmap whose
// view has a negative one.
std::shared_ptr<BitmapObject> newBitmap(PixelFormat format, int width, int height, bool topDown,
                                        const char* function, ptrdiff_t* strideOut = nullptr) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    gdiFail(ERROR_INVALID_PARAMETER, function, "size %d x %d out of range", width, height);
    return nullptr;
  }
  // Rows are padded to whole 32-bit words, as DIBs require. Three pixels of 24 bits are 72 bits;
  // (72 + 31) / 32 = 3 words, so the row takes 12 bytes instead of 9. The 64-bit arithmetic keeps
  // the size product from overflowing before it is compared with the limit.
  const int64_t stride = (int64_t{width} * bitsPerPixel(format) + 31) / 32 * 4;
  const int64_t bytes = stride * height;
  if (bytes > kMaxBitmapBytes) {
    gdiFail(ERROR_NOT_ENOUGH_MEMORY, function, "%d x %d needs %lld bytes", width, height,
            static_cast<long long>(bytes));
    return nullptr;
  }
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->storage.assign(static_cast<size_t>(bytes), 0);
  bitmap->view.width = width;
  bitmap->view.height = height;
  bitmap->view.format = format;
  if (topDown) {
    bitmap->view.pixels = bitmap->storage.data();
    bitmap->view.stride = static_cast<ptrdiff_t>(stride);
  } else {
    // The view starts at the last stored row and steps backwards, so that drawing code can count
    // rows from the top in either layout. With height 3 and stride 8 the view's rows begin at
    // bytes 16, 8 and 0.
    bitmap->view.pixels = bitmap->storage.data() + (height - 1) * stride;
    bitmap->view.stride = -static_cast<ptrdiff_t>(stride);
  }
  if (strideOut) *strideOut = static_cast<ptrdiff_t>(stride);
  return bitmap;
}

using Surface = DcDrawing;

// The ternary code sits in bits 16 to 23 of the operation: SRCCOPY, 0x00CC0020, gives 0xCC. The
// low word is ignored.
uint8_t rop3Code(DWORD rop) {
  return static_cast<uint8_t>((rop >> 16) & 0xFF);
}

// The brush of the DC as a pattern; false for a null brush.
bool brushPattern(const Surface& surface, uint32_t* pattern) {
  const auto& brush = surface.dc->brush;
  // False means there is nothing to paint with, not an error; the callers report success and leave
  // the surface as it is.
  if (!brush || brush->style == BS_NULL) return false;
  *pattern = surface.pixel(brush->color);
  return true;
}

// Patterned fills of PatBlt and BitBlt without a source; BLACKNESS and WHITENESS take the nearest
// black and white of the surface (index 0 and 255 mean nothing for a colour table).
BOOL patternFill(Surface& surface, const RECT& deviceRect, DWORD rop) {
  const uint8_t code = rop3Code(rop);
  if (code == 0x00 || code == 0xFF) {
    // The colour travels as the pattern with code 0xF0, a plain pattern copy, so the DC's brush
    // plays no part and even a null brush does not stop these two operations.
    rasterFill(surface.s.target, deviceRect, surface.pixel(code ? RGB(255, 255, 255) : RGB(0, 0, 0)), 0xF0);
    return TRUE;
  }
  uint32_t pattern = 0;
  // In a ternary code the high four bits are the results for pattern 1 and the low four those for
  // pattern 0. Equal halves mean that the pattern has no influence. DSTINVERT is 0x55, 5 and 5, so
  // it works without a brush; PATINVERT is 0x5A, 5 and A, so it needs one.
  const bool usesPattern = ((code ^ (code >> 4)) & 0x0F) != 0;
  if (usesPattern && !brushPattern(surface, &pattern)) return TRUE;
  rasterFill(surface.s.target, deviceRect, pattern, code);
  return TRUE;
}

// A binary raster operation as the ternary code that ignores the source.
uint8_t rop2AsRop3(int rop2) {
  // Builds the truth table one bit at a time: in the index i, bit 2 is the pattern, bit 1 the
  // source and bit 0 the destination. The source bit is not looked at, so entries that differ in
  // it come out equal. R2_COPYPEN sets entries 4 to 7 and gives 0xF0; R2_XORPEN sets 1, 3, 4 and 6
  // and gives 0x5A.
  uint8_t code = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t p = (i & 4) ? 0xFFFFFFFF : 0;
    const uint32_t d = (i & 1) ? 0xFFFFFFFF : 0;
    if (applyRop2(rop2, p, d) & 1) code = static_cast<uint8_t>(code | (1 << i));
  }
  return code;
}

// The source of a blit together with what keeps it alive. The view points into a bitmap's or
// window's pixels, so the owner is held here until the blit is done, even if another thread
// deletes the handle meanwhile.
struct BlitSource {
  // Set for a device context source and null for a bitmap source; stretch uses the difference to
  // decide how the transparent colour is resolved.
  std::shared_ptr<DcObject> dc;
  std::shared_ptr<BitmapObject> bitmap;
  // Working storage passed to the colour table lookup. It sits beside source so that it lives as
  // long as the table obtained with it.
  std::vector<RGBQUAD> scratch;
  RasterSource source;
  // Offset from source coordinates to surface coordinates; it stays zero for a bare bitmap, which
  // has no DC to shift it.
  POINT origin{0, 0};
};

// Accepts either a bitmap handle or a device context, which is what lets TransparentImage draw
// from a bitmap that is not selected anywhere. On failure the error has been reported already, so
// the caller just returns.
bool resolveSource(HANDLE handle, BlitSource& out, const char* function) {
  auto object = objectTable().find(handleValue(handle));
  if (object && object->type == OBJ_BITMAP) {
    out.bitmap = std::static_pointer_cast<BitmapObject>(object);
    out.source.view = out.bitmap->view;
    // Without a DC there is no selected palette to consult, hence the null pointer.
    out.source.table = bitmapTable(*out.bitmap, nullptr, out.scratch);
    return true;
  }
  if (object && (object->type == OBJ_DC || object->type == OBJ_MEMDC)) {
    out.dc = std::static_pointer_cast<DcObject>(object);
    DcSurface s;
    if (!resolveDcSurface(*out.dc, out.scratch, s)) {
      gdiFail(ERROR_INVALID_HANDLE, function, "the source has no surface");
      return false;
    }
    out.source.view = s.target.view;
    out.source.table = s.target.table;
    out.origin = s.origin;
    return true;
  }
  gdiFail(ERROR_INVALID_HANDLE, function, "the source is neither a device context nor a bitmap");
  return false;
}

// Common body of BitBlt, StretchBlt and TransparentImage. A non-null key makes source pixels of
// that colour transparent. The function name is passed along so that errors carry the name of the
// public call.
BOOL stretch(const char* function, HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HANDLE source,
             int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop, const COLORREF* key) {
  Surface dst(hdcDest, function);
  if (!dst.valid) return FALSE;
  const uint8_t code = rop3Code(rop);
  // Operations that ignore the source are handled before the source handle is looked up, so BitBlt
  // with BLACKNESS and a null source DC works. With a key the source is needed in any case,
  // because its pixels decide what is drawn.
  if (!key && !rop3UsesSource(code)) {
    return patternFill(dst, dst.toDevice(rectFromSize(xDest, yDest, wDest, hDest)), rop);
  }
  BlitSource src;
  if (!resolveSource(source, src, function)) return FALSE;
  BlitParams params{};
  params.dx = toSurface(xDest, dst.s.origin.x);
  params.dy = toSurface(yDest, dst.s.origin.y);
  // Sizes go on with their signs; unlike the fill path above, they are not normalised here.
  // TransparentImage rejects negative sizes beforehand, BitBlt and StretchBlt do not.
  params.dw = wDest;
  params.dh = hDest;
  params.sx = toSurface(xSrc, src.origin.x);
  params.sy = toSurface(ySrc, src.origin.y);
  params.sw = wSrc;
  params.sh = hSrc;
  params.rop3 = code;
  uint32_t pattern = 0;
  // Same test of the two code halves as in patternFill. SRCCOPY, 0xCC, has equal halves, so a null
  // brush does not get in the way of a plain copy; MERGECOPY, 0xC0, with a null brush draws
  // nothing and still succeeds.
  const bool usesPattern = ((code ^ (code >> 4)) & 0x0F) != 0;
  if (usesPattern && !brushPattern(dst, &pattern)) return TRUE;
  params.pattern = pattern;
  // Declared outside the block below because params.key points at it and must stay valid until
  // rasterBlit returns. Comparing in the destination's format also means that source colours which
  // convert to the same destination pixel are transparent together.
  uint32_t keyPixel = 0;
  if (key) {
    // The key is compared in the destination's format, as the converted source pixels are.
    const COLORREF keyColor = src.dc ? resolveColor(*src.dc, *key) : (*key & 0x00FFFFFF);
    keyPixel = colorToPixel(dst.s.target.view.format, keyColor, dst.s.target.table);
    params.key = &keyPixel;
  }
  rasterBlit(dst.s.target, src.source, params);
  return TRUE;
}

// 3-D colours of the edges: the system's colour settings.
COLORREF sysColor(int index) {
  // The top byte of a COLORREF marks palette references rather than colour, so it is cleared to
  // leave a plain RGB value.
  return GetSysColor(index) & 0x00FFFFFF;
}

// Expects surface coordinates: callers convert with toDevice first. Code 0xF0 copies the colour,
// whatever ROP2 mode the DC has.
void fillDeviceRect(Surface& surface, const RECT& deviceRect, COLORREF color) {
  rasterFill(surface.s.target, deviceRect, surface.pixel(color), 0xF0);
}

// One-pixel edge lines of a rectangle in DC coordinates: top-left and bottom-right colours.
void drawBorder(Surface& surface, const RECT& r, UINT sides, COLORREF topLeft, COLORREF bottomRight) {
  // The rectangle is converted once, and the one-pixel strips are cut in surface coordinates.
  // Bottom and right are painted last, so they own the shared corners: in a 4 x 4 rectangle the
  // pixel at column 3, row 0 gets the bottom-right colour.
  const RECT d = surface.toDevice(r);
  if (rectEmpty(d)) return;
  if (sides & BF_TOP) fillDeviceRect(surface, RECT{d.left, d.top, d.right, d.top + 1}, topLeft);
  if (sides & BF_LEFT) fillDeviceRect(surface, RECT{d.left, d.top, d.left + 1, d.bottom}, topLeft);
  if (sides & BF_BOTTOM) fillDeviceRect(surface, RECT{d.left, d.bottom - 1, d.right, d.bottom}, bottomRight);
  if (sides & BF_RIGHT) fillDeviceRect(surface, RECT{d.right - 1, d.top, d.right, d.bottom}, bottomRight);
}

// Moves in just the sides that were drawn, so an edge without BF_LEFT keeps its left limit. A
// one-pixel rectangle turns inside out, with left 1 and right 0, so the result has to be tested
// for emptiness before it is filled.
RECT shrink(const RECT& r, UINT sides) {
  RECT out = r;
  if (sides & BF_LEFT) ++out.left;
  if (sides & BF_TOP) ++out.top;
  if (sides & BF_RIGHT) --out.right;
  if (sides & BF_BOTTOM) --out.bottom;
  return out;
}

}  // namespace

// ---- Bitmaps and DIB sections ----

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT iUsage, void** ppvBits, HANDLE hSection,
                         DWORD dwOffset) {
  static constexpr const char* kFunction = "CreateDIBSection";
  // Cleared before any check, so that a failing call leaves the caller with null and not with a
  // stale pointer.
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "no header");
    return nullptr;
  }
  if (hSection || dwOffset) {
    gdiFail(ERROR_NOT_SUPPORTED, kFunction, "file sections are not supported");
    return nullptr;
  }
  // A local copy, since colour count, header size and image size are adjusted below before it is
  // stored with the bitmap, while the caller's structure is const.
  BITMAPINFOHEADER header;
  std::memcpy(&header, &pbmi->bmiHeader, sizeof header);
  // Accepts the sizes from BITMAPINFOHEADER (40 bytes) up to BITMAPV5HEADER (124). The range
  // matters beyond validation, because biSize is used below as the offset of the colour table.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > 124) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "header size %u", header.biSize);
    return nullptr;
  }
  if (iUsage != DIB_RGB_COLORS && iUsage != DIB_PAL_COLORS) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "usage %u", iUsage);
    return nullptr;
  }
  // INT32_MIN is excluded because a negative height is negated below and that value has no
  // positive counterpart in 32 bits.
  if (header.biPlanes != 1 || header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "planes %u, size %d x %d", header.biPlanes, header.biWidth,
            header.biHeight);
    return nullptr;
  }
  // Masks follow a 40-byte header and sit inside the larger headers at the same offset.
  const auto* afterHeader = reinterpret_cast<const uint8_t*>(pbmi) + sizeof(BITMAPINFOHEADER);
  // The colour table starts behind the whole header, whatever its size, while the masks stay at
  // offset 40. Only the 8-bit formats read from here.
  const auto* colours = reinterpret_cast<const uint8_t*>(pbmi) + header.biSize;
  DWORD masks[3] = {0, 0, 0};
  PixelFormat format;
  switch (header.biBitCount) {
    case 8:
      if (header.biCompression != BI_RGB) {
        gdiFail(ERROR_NOT_SUPPORTED, kFunction, "8-bit compression %u", header.biCompression);
        return nullptr;
      }
      format = PixelFormat::kIndexed8;
      break;
    case 16:
      // Without masks a 16-bit DIB is 5-5-5 by definition; 5-6-5 has to be requested with
      // BI_BITFIELDS and its exact masks. The masks are filled in here as well, because GetObjectW
      // returns them in the DIBSECTION.
      if (header.biCompression == BI_RGB) {
        format = PixelFormat::kRgb555;
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      } else if (header.biCompression == BI_BITFIELDS) {
        std::memcpy(masks, afterHeader, sizeof masks);
        if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
          format = PixelFormat::kRgb555;
        } else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
          format = PixelFormat::kRgb565;
        } else {
          gdiFail(ERROR_NOT_SUPPORTED, kFunction, "16-bit masks %x %x %x", masks[0], masks[1], masks[2]);
          return nullptr;
        }
      } else {
        gdiFail(ERROR_NOT_SUPPORTED, kFunction, "16-bit compression %u", header.biCompression);
        return nullptr;
      }
      break;
    case 24:
      if (header.biCompression != BI_RGB) {
        gdiFail(ERROR_NOT_SUPPORTED, kFunction, "24-bit compression %u", header.biCompression);
        return nullptr;
      }
      format = PixelFormat::kBgr888;
      break;
    case 32:
      // Explicit masks are accepted only if they describe the same byte order that BI_RGB implies,
      // since there is a single 32-bit pixel format to map to.
      if (header.biCompression == BI_BITFIELDS) {
        std::memcpy(masks, afterHeader, sizeof masks);
        if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF) {
          gdiFail(ERROR_NOT_SUPPORTED, kFunction, "32-bit masks %x %x %x", masks[0], masks[1], masks[2]);
          return nullptr;
        }
      } else if (header.biCompression != BI_RGB) {
        gdiFail(ERROR_NOT_SUPPORTED, kFunction, "32-bit compression %u", header.biCompression);
        return nullptr;
      }
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
      format = PixelFormat::kBgrx8888;
      break;
    default:
      gdiFail(ERROR_NOT_SUPPORTED, kFunction, "%u bits per pixel", header.biBitCount);
      return nullptr;
  }
  // A negative height means that the first stored row is the top one: -100 gives a top-down bitmap
  // of 100 rows.
  const bool topDown = header.biHeight < 0;
  const int height = topDown ? -header.biHeight : header.biHeight;
  ptrdiff_t stride = 0;
  auto bitmap = newBitmap(format, header.biWidth, height, topDown, kFunction, &stride);
  if (!bitmap) return nullptr;
  bitmap->dib = true;
  std::memcpy(bitmap->masks, masks, sizeof masks);
  if (format == PixelFormat::kIndexed8) {
    // Zero in biClrUsed stands for the full 256 colours, and larger counts are cut to 256, as a
    // pixel of 8 bits cannot address more. The caller's memory must really hold this many entries,
    // because they are read without a further check.
    const DWORD count = header.biClrUsed == 0 ? 256 : std::min<DWORD>(header.biClrUsed, 256);
    if (iUsage == DIB_RGB_COLORS) {
      bitmap->colorTable.resize(count);
      std::memcpy(bitmap->colorTable.data(), colours, count * sizeof(RGBQUAD));
    } else if (hdc && header.biClrUsed > 0) {
      // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette. They are
      // resolved to colours once, here, so later palette changes do not reach this bitmap. The
      // temporary object exists to make bitmapTable deliver the palette of the DC.
      auto dc = findDc(hdc);
      std::vector<RGBQUAD> palette;
      BitmapObject paletteOnly;
      paletteOnly.view.format = PixelFormat::kIndexed8;
      paletteOnly.paletteRelative = true;
      const auto table = bitmapTable(paletteOnly, dc.get(), palette);
      bitmap->colorTable.resize(count);
      for (DWORD i = 0; i < count; ++i) {
        // Copied bytewise because the table is reached through a byte pointer that promises no
        // alignment for a WORD.
        WORD index;
        std::memcpy(&index, colours + i * sizeof(WORD), sizeof index);
        // An index beyond the palette becomes black instead of reading past its end.
        bitmap->colorTable[i] = index < table.size() ? table[index] : RGBQUAD{0, 0, 0, 0};
      }
    } else {
      // No DC or no explicit count: the bitmap stores no colours and takes them from the palette
      // of the DC it is used with. This lasts until SetDIBColorTable gives it a table of its own.
      bitmap->paletteRelative = true;
    }
    header.biClrUsed = bitmap->paletteRelative ? 0 : count;
  }
  // The stored header is cut down to the basic form, whatever version came in, and gets the padded
  // size. The sign of biHeight is kept, so GetObjectW still tells top-down from bottom-up.
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biSizeImage = static_cast<DWORD>(stride * height);
  bitmap->header = header;
  // The caller gets the start of the storage, which for a bottom-up bitmap is the bottom row and
  // not the view's first row. The pointer stays in the caller's hands for the bitmap's whole life,
  // so the storage must not be resized afterwards.
  void* bits = bitmap->storage.data();
  const uintptr_t handle = objectTable().add(bitmap);
  if (ppvBits) *ppvBits = bits;
  return toHandle<HBITMAP>(handle);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight) {
  static constexpr const char* kFunction = "CreateCompatibleBitmap";
  if (nWidth < 0 || nHeight < 0) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "size %d x %d", nWidth, nHeight);
    return nullptr;
  }
  // The format when hdc is null or its surface cannot be resolved; neither case is an error. A
  // handle that is not a DC is one.
  PixelFormat format = PixelFormat::kRgb565;
  std::vector<RGBQUAD> table;
  if (hdc) {
    auto dc = findDc(hdc);
    if (!dc) {
      gdiFail(ERROR_INVALID_HANDLE, kFunction, "not a device context");
      return nullptr;
    }
    std::vector<RGBQUAD> scratch;
    DcSurface s;
    if (resolveDcSurface(*dc, scratch, s)) {
      format = s.target.view.format;
      // A copy of the colours the DC has now. Later changes to the DC's table or palette leave the
      // new bitmap alone.
      table.assign(s.target.table.begin(), s.target.table.end());
    }
  }
  // A zero size gives the smallest bitmap, as on the device.
  auto bitmap = newBitmap(format, std::max(nWidth, 1), std::max(nHeight, 1), true, kFunction);
  if (!bitmap) return nullptr;
  bitmap->colorTable = std::move(table);
  bitmap->header.biSize = sizeof(BITMAPINFOHEADER);
  bitmap->header.biWidth = bitmap->view.width;
  // Negative to match the top-down layout requested from newBitmap.
  bitmap->header.biHeight = -bitmap->view.height;
  bitmap->header.biPlanes = 1;
  bitmap->header.biBitCount = static_cast<WORD>(bitsPerPixel(format));
  return toHandle<HBITMAP>(objectTable().add(bitmap));
}

namespace {

// Finds the 8-bit DIB section in a memory DC for the two colour table calls. The DC is handed back
// too, because a palette-relative bitmap has colours only in connection with it; dcOut is written
// on success alone. A fresh memory DC fails here, its placeholder being a 16-bit bitmap.
std::shared_ptr<BitmapObject> selectedIndexedDib(HDC hdc, std::shared_ptr<DcObject>* dcOut,
                                                 const char* function) {
  auto dc = findDc(hdc);
  if (!dc || dc->isWindowDc() || !dc->bitmap || !dc->bitmap->dib ||
      dc->bitmap->view.format != PixelFormat::kIndexed8) {
    gdiFail(ERROR_INVALID_PARAMETER, function, "no 8-bit DIB section selected");
    return nullptr;
  }
  *dcOut = dc;
  return dc->bitmap;
}

}  // namespace

UINT SetDIBColorTable(HDC hdc, UINT uStartIndex, UINT cEntries, const RGBQUAD* pColors) {
  std::shared_ptr<DcObject> dc;
  auto bitmap = selectedIndexedDib(hdc, &dc, "SetDIBColorTable");
  if (!bitmap || !pColors) return 0;
  if (bitmap->paletteRelative) {
    // From now on the bitmap has colours of its own, starting from what it showed so far.
    std::vector<RGBQUAD> scratch;
    const auto table = bitmapTable(*bitmap, dc.get(), scratch);
    // Filled with black to the full 256 entries first: if the palette has 16 colours, entries 16
    // to 255 still exist and can be set below.
    bitmap->colorTable.assign(256, RGBQUAD{0, 0, 0, 0});
    std::copy(table.begin(), table.begin() + std::min<size_t>(table.size(), 256), bitmap->colorTable.begin());
    bitmap->paletteRelative = false;
    // Kept in step with the table, as GetObjectW hands this header out.
    bitmap->header.biClrUsed = 256;
  }
  const size_t size = bitmap->colorTable.size();
  // Must come before the subtraction, which would wrap around for a start beyond the end. With 256
  // entries, a start of 250 and 10 colours, 6 are written and 6 is returned.
  if (uStartIndex >= size) return 0;
  const UINT count = static_cast<UINT>(std::min<size_t>(cEntries, size - uStartIndex));
  std::copy(pColors, pColors + count, bitmap->colorTable.begin() + uStartIndex);
  return count;
}

UINT GetDIBColorTable(HDC hdc, UINT uStartIndex, UINT cEntries, RGBQUAD* pColors) {
  std::shared_ptr<DcObject> dc;
  auto bitmap = selectedIndexedDib(hdc, &dc, "GetDIBColorTable");
  if (!bitmap || !pColors) return 0;
  std::vector<RGBQUAD> scratch;
  // Reading through bitmapTable rather than colorTable gives the effective colours of a
  // palette-relative bitmap as well. The scratch vector has to outlive the copy below.
  const auto table = bitmapTable(*bitmap, dc.get(), scratch);
  if (uStartIndex >= table.size()) return 0;
  const UINT count = static_cast<UINT>(std::min<size_t>(cEntries, table.size() - uStartIndex));
  std::copy(table.begin() + uStartIndex, table.begin() + uStartIndex + count, pColors);
  return count;
}

// ---- Device contexts ----

namespace {

// Gives a new DC its stock drawing objects. Object and handle are stored as a pair and must change
// together: the pointer is used for drawing and keeps the object alive, the handle is what
// SelectObject returns as the previous one. The bitmap is left to CreateCompatibleDC, since window
// DCs have none.
void selectDefaults(DcObject& dc) {
  uintptr_t handle = 0;
  dc.brush = std::static_pointer_cast<BrushObject>(stockObject(WHITE_BRUSH, &handle));
  dc.hBrush = handle;
  dc.pen = std::static_pointer_cast<PenObject>(stockObject(BLACK_PEN, &handle));
  dc.hPen = handle;
  dc.font = std::static_pointer_cast<FontObject>(stockObject(SYSTEM_FONT, &handle));
  dc.hFont = handle;
  dc.palette = std::static_pointer_cast<PaletteObject>(stockObject(DEFAULT_PALETTE, &handle));
  dc.hPalette = handle;
}

// Takes the DC out of the table and undoes its ties. The caller's shared pointer keeps the object
// alive throughout, so its surface can still be used after the handle has gone.
void releaseDc(const std::shared_ptr<DcObject>& dc) {
  {
    std::lock_guard lock(objectTable().mutex());
    // Unmarks the application's bitmap, which outlives the DC; otherwise DeleteObject and other
    // DCs would go on refusing it. The placeholder carries no mark and is removed with the DC
    // instead.
    if (dc->bitmap && dc->bitmap != dc->defaultBitmap) dc->bitmap->selectedInto = 0;
    if (dc->defaultBitmap) objectTable().removeLocked(dc->defaultBitmap->handle);
    objectTable().removeLocked(dc->handle);
  }
  // Called after the table's lock is dropped, so that the window code behind it may use the object
  // table itself. It receives the DC's dirty state.
  if (dc->surface && dc->surface->onRelease) dc->surface->onRelease(dc->dirty);
}

}  // namespace

// The argument is only validated; its format is not taken over. The new DC holds a 1 x 1 16-bit
// placeholder, so CreateCompatibleBitmap on it yields 5-6-5 until another bitmap is selected. To
// match a window, pass the window's DC to that call.
HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !findDc(hdc)) {
    gdiFail(ERROR_INVALID_HANDLE, "CreateCompatibleDC", "not a device context");
    return nullptr;
  }
  auto dc = std::make_shared<DcObject>(OBJ_MEMDC);
  selectDefaults(*dc);
  auto bitmap = newBitmap(PixelFormat::kRgb565, 1, 1, true, "CreateCompatibleDC");
  if (!bitmap) return nullptr;
  // The placeholder bitmap belongs to the DC: it cannot be deleted and dies with the DC.
  objectTable().add(bitmap, true);
  // Kept apart from the current bitmap so that SelectObject can recognise the placeholder when it
  // comes back, and releaseDc can remove it even while another bitmap is selected.
  dc->defaultBitmap = bitmap;
  dc->bitmap = bitmap;
  dc->hBitmap = bitmap->handle;
  return toHandle<HDC>(objectTable().add(dc));
}

BOOL DeleteDC(HDC hdc) {
  auto dc = findDc(hdc);
  if (!dc) {
    gdiFail(ERROR_INVALID_HANDLE, "DeleteDC", "not a device context");
    return FALSE;
  }
  if (dc->isWindowDc()) {
    // A window DC is given back with ReleaseDC; release it anyway rather than leak it.
    gdiFail(ERROR_INVALID_HANDLE, "DeleteDC", "window device context released");
  }
  releaseDc(dc);
  return TRUE;
}

// Each successful call makes a separate DC with default attributes, so settings do not carry over
// from an earlier one. Pair it with ReleaseDC, which passes the dirty state on to the window
// surface.
HDC GetDC(HWND hWnd) {
  std::optional<WindowSurface> surface = acquireWindowSurface(hWnd);
  if (!surface) {
    gdiFail(ERROR_INVALID_WINDOW_HANDLE, "GetDC", "no surface for window %p", static_cast<void*>(hWnd));
    return nullptr;
  }
  if (!surface->view.pixels || surface->view.width <= 0 || surface->view.height <= 0) {
    gdiFail(ERROR_INVALID_PARAMETER, "GetDC", "the window surface is empty");
    return nullptr;
  }
  auto dc = std::make_shared<DcObject>(OBJ_DC);
  selectDefaults(*dc);
  dc->window = hWnd;
  dc->surface = std::move(surface);
  return toHandle<HDC>(objectTable().add(dc));
}

// The window must be the one given to GetDC. A mismatch, a memory DC or an unknown handle returns
// 0 and leaves the DC usable.
int ReleaseDC(HWND hWnd, HDC hDC) {
  auto dc = findDc(hDC);
  if (!dc || !dc->isWindowDc() || dc->window != hWnd) return 0;
  releaseDc(dc);
  return 1;
}

HWND WindowFromDC(HDC hDC) {
  auto dc = findDc(hDC);
  return dc && dc->isWindowDc() ? dc->window : nullptr;
}

int GetDeviceCaps(HDC hdc, int nIndex) {
  auto dc = findDc(hdc);
  if (!dc) {
    gdiFail(ERROR_INVALID_HANDLE, "GetDeviceCaps", "not a device context");
    return 0;
  }
  // Values for a memory DC, which reports the screen's size and 16 bits whatever bitmap it holds.
  // A window DC reports its own surface.
  int width = kScreenWidth;
  int height = kScreenHeight;
  int bits = 16;
  if (dc->surface) {
    width = dc->surface->view.width;
    height = dc->surface->view.height;
    bits = bitsPerPixel(dc->surface->view.format);
  }
  switch (nIndex) {
    case DRIVERVERSION:
      return 0x0400;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Pixels to millimetres at 96 per inch and 25.4 mm per inch, in integers and rounded to
      // nearest. For 240 pixels: 240 * 254 = 60960, plus 480, divided by 960, gives 64.
      return (width * 254 + kLogPixels * 5) / (kLogPixels * 10);
    case VERTSIZE:
      return (height * 254 + kLogPixels * 5) / (kLogPixels * 10);
    case HORZRES:
      return width;
    case VERTRES:
      return height;
    case BITSPIXEL:
      return bits;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      // -1 stands for more colours than a table holds; an 8-bit surface gives 1 << 8 = 256.
      return bits <= 8 ? 1 << bits : -1;
    case NUMFONTS:
      return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV | (bits <= 8 ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kLogPixels;
    case SIZEPALETTE:
      return bits <= 8 ? 256 : 0;
    case NUMRESERVED:
      return bits <= 8 ? 20 : 0;
    case COLORRES:
      return bits <= 8 ? 18 : bits;
    default:
      return 0;
  }
}

// ---- Objects ----

HGDIOBJ GetStockObject(int fnObject) {
  uintptr_t handle = 0;
  if (!stockObject(fnObject, &handle)) {
    gdiFail(ERROR_INVALID_PARAMETER, "GetStockObject", "no stock object %d", fnObject);
    return nullptr;
  }
  return asObject(handle);
}

DWORD GetObjectType(HGDIOBJ h) {
  auto object = objectTable().find(handleValue(h));
  return object ? object->type : 0;
}

// Returns the previously selected handle of the same kind, so that the caller can put it back,
// except for regions. Palettes are not accepted here; they go through SelectPalette.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  static constexpr const char* kFunction = "SelectObject";
  auto dc = findDc(hdc);
  auto object = objectTable().find(handleValue(hgdiobj));
  if (!dc || !object) {
    gdiFail(ERROR_INVALID_HANDLE, kFunction, dc ? "unknown object" : "not a device context");
    return nullptr;
  }
  uintptr_t previous = 0;
  switch (object->type) {
    case OBJ_BITMAP: {
      if (dc->isWindowDc()) {
        gdiFail(ERROR_INVALID_PARAMETER, kFunction, "a bitmap goes into a memory DC only");
        return nullptr;
      }
      auto bitmap = std::static_pointer_cast<BitmapObject>(object);
      // Among bitmaps the stock flag marks the placeholders of memory DCs. A DC takes its own one
      // back, which is how callers free their bitmap before deleting it, but not that of another
      // DC.
      if (bitmap->stock && bitmap != dc->defaultBitmap) {
        gdiFail(ERROR_INVALID_PARAMETER, kFunction, "the bitmap belongs to another DC");
        return nullptr;
      }
      // Check and change of selectedInto must happen under one lock: two threads could otherwise
      // both find the bitmap free and select it into different DCs. releaseDc and DeleteObject use
      // the same mutex for this field.
      std::lock_guard lock(objectTable().mutex());
      if (bitmap != dc->defaultBitmap && bitmap->selectedInto != 0 && bitmap->selectedInto != dc->handle) {
        gdiFail(ERROR_INVALID_PARAMETER, kFunction, "the bitmap is selected into another DC");
        return nullptr;
      }
      // The old mark is cleared before the new one is set. When the bitmap is already the current
      // one both lines touch the same object, and the reverse order would leave it marked as free
      // while still selected.
      if (dc->bitmap && dc->bitmap != dc->defaultBitmap) dc->bitmap->selectedInto = 0;
      if (bitmap != dc->defaultBitmap) bitmap->selectedInto = dc->handle;
      previous = dc->hBitmap;
      dc->bitmap = bitmap;
      dc->hBitmap = bitmap->handle;
      return asObject(previous);
    }
    case OBJ_BRUSH:
      previous = dc->hBrush;
      // The DC shares ownership of brushes, pens and fonts, so DeleteObject on a selected one
      // succeeds and drawing goes on with it. Bitmaps are different: they are tied to one DC and
      // cannot be deleted meanwhile.
      dc->brush = std::static_pointer_cast<BrushObject>(object);
      dc->hBrush = object->handle;
      return asObject(previous);
    case OBJ_PEN:
      previous = dc->hPen;
      dc->pen = std::static_pointer_cast<PenObject>(object);
      dc->hPen = object->handle;
      return asObject(previous);
    case OBJ_FONT:
      previous = dc->hFont;
      dc->font = std::static_pointer_cast<FontObject>(object);
      dc->hFont = object->handle;
      return asObject(previous);
    case OBJ_REGION: {
      // For a region the result is the clip type in the guise of a handle, not a previous object,
      // so it must not be selected back.
      const int type = SelectClipRgn(hdc, toHandle<HRGN>(object->handle));
      return toHandle<HGDIOBJ>(static_cast<uintptr_t>(type));
    }
    default:
      gdiFail(ERROR_INVALID_PARAMETER, kFunction, "object type %u cannot be selected", object->type);
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ hObject) {
  auto& table = objectTable();
  // Declared outside the locked block so that this reference outlives the lock; the object's
  // destructor then runs at the reset below and not while the table is locked.
  std::shared_ptr<GdiObject> removed;
  {
    std::lock_guard lock(table.mutex());
    auto object = table.findLocked(handleValue(hObject));
    if (!object) {
      gdiFail(ERROR_INVALID_HANDLE, "DeleteObject", "unknown object");
      return FALSE;
    }
    // Deleting a stock object counts as success and does nothing. This also protects the
    // placeholder bitmap of a memory DC, which is registered as stock.
    if (object->stock) return TRUE;
    if (object->type == OBJ_DC || object->type == OBJ_MEMDC) {
      gdiFail(ERROR_INVALID_HANDLE, "DeleteObject", "device contexts go with DeleteDC");
      return FALSE;
    }
    // Select another bitmap into the DC, or delete the DC, before deleting this one.
    if (object->type == OBJ_BITMAP && std::static_pointer_cast<BitmapObject>(object)->selectedInto != 0) {
      gdiFail(ERROR_INVALID_PARAMETER, "DeleteObject", "the bitmap is still selected into a DC");
      return FALSE;
    }
    removed = table.removeLocked(handleValue(hObject));
  }
  // Freed outside the lock: a font may release FreeType state.
  removed.reset();
  return TRUE;
}

int GetObjectW(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject) {
  auto object = objectTable().find(handleValue(hgdiobj));
  if (!object) {
    gdiFail(ERROR_INVALID_HANDLE, "GetObjectW", "unknown object");
    return 0;
  }
  // Shared by the simple descriptions: a null buffer asks for the size, and a short one receives
  // the leading part and its length. Bitmaps do not use it, as they refuse a buffer smaller than a
  // BITMAP.
  const auto copyOut = [&](const void* data, int size) {
    if (!lpvObject) return size;
    if (cbBuffer <= 0) return 0;
    const int n = std::min(cbBuffer, size);
    std::memcpy(lpvObject, data, static_cast<size_t>(n));
    return n;
  };
  switch (object->type) {
    case OBJ_BITMAP: {
      const auto& bitmap = static_cast<const BitmapObject&>(*object);
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = bitmap.view.width;
      ds.dsBm.bmHeight = bitmap.view.height;
      // The row size is reported as positive, although the view of a bottom-up bitmap steps with a
      // negative stride.
      ds.dsBm.bmWidthBytes =
          static_cast<LONG>(bitmap.view.stride < 0 ? -bitmap.view.stride : bitmap.view.stride);
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(bitsPerPixel(bitmap.view.format));
      // DIB sections expose their live storage, the same address CreateDIBSection returned; for
      // other bitmaps the pointer stays null.
      ds.dsBm.bmBits = bitmap.dib ? const_cast<uint8_t*>(bitmap.storage.data()) : nullptr;
      // Size queries answer with BITMAP for DIB sections as well. A caller who wants the longer
      // DIBSECTION has to know that and pass a buffer of its size.
      if (!lpvObject) return sizeof(BITMAP);
      if (bitmap.dib && cbBuffer >= static_cast<int>(sizeof(DIBSECTION))) {
        ds.dsBmih = bitmap.header;
        std::memcpy(ds.dsBitfields, bitmap.masks, sizeof ds.dsBitfields);
        std::memcpy(lpvObject, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      if (cbBuffer < static_cast<int>(sizeof(BITMAP))) {
        gdiFail(ERROR_INSUFFICIENT_BUFFER, "GetObjectW", "%d bytes for a BITMAP", cbBuffer);
        return 0;
      }
      std::memcpy(lpvObject, &ds.dsBm, sizeof(BITMAP));
      return sizeof(BITMAP);
    }
    case OBJ_PEN: {
      const auto& pen = static_cast<const PenObject&>(*object);
      const LOGPEN lp{static_cast<UINT>(pen.style), POINT{pen.width, 0}, pen.color};
      return copyOut(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      const auto& brush = static_cast<const BrushObject&>(*object);
      const LOGBRUSH lb{brush.style, brush.color, 0};
      return copyOut(&lb, sizeof lb);
    }
    case OBJ_FONT:
      return copyOut(&static_cast<const FontObject&>(*object).logFont, sizeof(LOGFONTW));
    case OBJ_PAL: {
      const auto& palette = static_cast<const PaletteObject&>(*object);
      // Another thread may be in SetPaletteEntries. The description of a palette is just its entry
      // count as a WORD; the colours come from GetPaletteEntries.
      std::lock_guard lock(palette.mutex);
      const WORD count = static_cast<WORD>(palette.entries.size());
      return copyOut(&count, sizeof count);
    }
    default:
      gdiFail(ERROR_INVALID_PARAMETER, "GetObjectW", "object type %u has no description", object->type);
      return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT uObjectType) {
  auto dc = findDc(hdc);
  if (!dc) return nullptr;
  switch (uObjectType) {
    case OBJ_PEN:
      return asObject(dc->hPen);
    case OBJ_BRUSH:
      return asObject(dc->hBrush);
    case OBJ_PAL:
      return asObject(dc->hPalette);
    case OBJ_FONT:
      return asObject(dc->hFont);
    case OBJ_BITMAP:
      return dc->isWindowDc() ? nullptr : asObject(dc->hBitmap);
    default:
      return nullptr;
  }
}

// ---- Brushes and pens ----

HBRUSH CreateSolidBrush(COLORREF crColor) {
  auto brush = std::make_shared<BrushObject>();
  brush->style = BS_SOLID;
  brush->color = crColor;
  return toHandle<HBRUSH>(objectTable().add(brush));
}

// Widths are forced into 1 to 1024, so the usual width 0 becomes a one-pixel pen. The dash style
// is stored even for wide pens; the drawing code checks for a width of 1 before it dashes.
HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor) {
  if (fnPenStyle != PS_SOLID && fnPenStyle != PS_NULL && fnPenStyle != PS_DASH) {
    gdiFail(ERROR_NOT_SUPPORTED, "CreatePen", "pen style %d", fnPenStyle);
    return nullptr;
  }
  auto pen = std::make_shared<PenObject>();
  pen->style = fnPenStyle;
  // Dashes exist for thin pens only; a wider dashed pen draws solid, as on the device.
  pen->width = std::clamp(nWidth, 1, 1024);
  pen->color = crColor;
  return toHandle<HPEN>(objectTable().add(pen));
}

HPEN CreatePenIndirect(const LOGPEN* lplgpn) {
  if (!lplgpn) {
    gdiFail(ERROR_INVALID_PARAMETER, "CreatePenIndirect", "no pen");
    return nullptr;
  }
  // The width is taken from x alone; y is ignored.
  return CreatePen(static_cast<int>(lplgpn->lopnStyle), lplgpn->lopnWidth.x, lplgpn->lopnColor);
}

// ---- Palettes ----

HPALETTE CreatePalette(const LOGPALETTE* lplgpl) {
  // At least one entry and at most 256, the number an 8-bit pixel can address. The entries are
  // copied, so the caller may free the structure.
  if (!lplgpl || lplgpl->palNumEntries == 0 || lplgpl->palNumEntries > 256) {
    gdiFail(ERROR_INVALID_PARAMETER, "CreatePalette", "%u entries", lplgpl ? lplgpl->palNumEntries : 0u);
    return nullptr;
  }
  auto palette = std::make_shared<PaletteObject>();
  palette->entries.assign(lplgpl->palPalEntry, lplgpl->palPalEntry + lplgpl->palNumEntries);
  return toHandle<HPALETTE>(objectTable().add(palette));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL /*bForceBackground*/) {
  auto dc = findDc(hdc);
  auto palette = findObject<PaletteObject>(hpal, OBJ_PAL);
  if (!dc || !palette) {
    gdiFail(ERROR_INVALID_HANDLE, "SelectPalette", dc ? "not a palette" : "not a device context");
    return nullptr;
  }
  const uintptr_t previous = dc->hPalette;
  dc->palette = palette;
  dc->hPalette = palette->handle;
  return toHandle<HPALETTE>(previous);
}

// Nothing has to be mapped here: SelectPalette already put the palette into effect. The entry
// count is returned without changing any state, and GDI_ERROR, not 0, signals failure.
UINT RealizePalette(HDC hdc) {
  auto dc = findDc(hdc);
  if (!dc || !dc->palette) {
    gdiFail(ERROR_INVALID_HANDLE, "RealizePalette", "not a device context");
    return GDI_ERROR;
  }
  std::lock_guard lock(dc->palette->mutex);
  return static_cast<UINT>(dc->palette->entries.size());
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStartIndex, UINT nEntries, LPPALETTEENTRY lppe) {
  auto palette = findObject<PaletteObject>(hpal, OBJ_PAL);
  if (!palette) {
    gdiFail(ERROR_INVALID_HANDLE, "GetPaletteEntries", "not a palette");
    return 0;
  }
  std::lock_guard lock(palette->mutex);
  const size_t size = palette->entries.size();
  // A null buffer asks for the total, regardless of start and count.
  if (!lppe) return static_cast<UINT>(size);
  if (iStartIndex >= size) return 0;
  const UINT count = static_cast<UINT>(std::min<size_t>(nEntries, size - iStartIndex));
  std::copy(palette->entries.begin() + iStartIndex, palette->entries.begin() + iStartIndex + count, lppe);
  return count;
}

UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* lppe) {
  auto palette = findObject<PaletteObject>(hpal, OBJ_PAL);
  if (!palette || !lppe) {
    gdiFail(ERROR_INVALID_PARAMETER, "SetPaletteEntries", "no palette or entries");
    return 0;
  }
  // Every new DC starts with the default palette, and they share the one object, so a change
  // through one would recolour the others.
  if (palette->stock) {
    gdiFail(ERROR_ACCESS_DENIED, "SetPaletteEntries", "the default palette is fixed");
    return 0;
  }
  std::lock_guard lock(palette->mutex);
  const size_t size = palette->entries.size();
  // Checked before the subtraction so that it cannot wrap. Entries that do not fit are dropped and
  // the return value tells how many were stored; the palette does not grow.
  if (iStart >= size) return 0;
  const UINT count = static_cast<UINT>(std::min<size_t>(cEntries, size - iStart));
  std::copy(lppe, lppe + count, palette->entries.begin() + iStart);
  return count;
}

UINT GetNearestPaletteIndex(HPALETTE hpal, COLORREF crColor) {
  auto palette = findObject<PaletteObject>(hpal, OBJ_PAL);
  if (!palette) {
    gdiFail(ERROR_INVALID_HANDLE, "GetNearestPaletteIndex", "not a palette");
    return CLR_INVALID;
  }
  // Converts the colour as if for an 8-bit surface with this palette as its table, so the index
  // agrees with the matching used for drawing.
  std::vector<RGBQUAD> table;
  palette->copyTable(table);
  return colorToPixel(PixelFormat::kIndexed8, crColor & 0x00FFFFFF, table);
}

COLORREF GetNearestColor(HDC hdc, COLORREF crColor) {
  Surface surface(hdc, "GetNearestColor");
  if (!surface.valid) return CLR_INVALID;
  // Converting to a pixel and back yields the colour as the surface can show it, the same value
  // SetPixel would return for it.
  return pixelToColor(surface.s.target.view.format, surface.pixel(crColor), surface.s.target.table);
}

// ---- DC attributes ----

namespace {

// One attribute of a DC: set returns the previous value, or invalid (the value unchanged) when
// the handle is no DC or the value is out of range.
template <class T, class Valid>
T setAttribute(const char* function, HDC hdc, T DcObject::*field, T value, T invalid, Valid valid) {
  auto dc = findDc(hdc);
  if (!dc || !valid(value)) {
    gdiFail(ERROR_INVALID_PARAMETER, function, dc ? "value out of range" : "not a device context");
    return invalid;
  }
  // The field is chosen by a member pointer, so the public setters below differ only in field,
  // range check and failure value.
  const T previous = (*dc).*field;
  (*dc).*field = value;
  return previous;
}

template <class T>
T getAttribute(HDC hdc, T DcObject::*field, T invalid) {
  // Unlike the setter, a bad handle is not reported here; the caller sees just the failure value.
  auto dc = findDc(hdc);
  return dc ? (*dc).*field : invalid;
}

// For colours, which are stored as given, including the top byte, and are converted to a pixel
// when something is drawn.
constexpr auto kAnyValue = [](auto) { return true; };

}  // namespace

COLORREF SetBkColor(HDC hdc, COLORREF crColor) {
  return setAttribute("SetBkColor", hdc, &DcObject::bkColor, crColor, CLR_INVALID, kAnyValue);
}
COLORREF GetBkColor(HDC hdc) {
  return getAttribute(hdc, &DcObject::bkColor, CLR_INVALID);
}

COLORREF SetTextColor(HDC hdc, COLORREF crColor) {
  return setAttribute("SetTextColor", hdc, &DcObject::textColor, crColor, CLR_INVALID, kAnyValue);
}
COLORREF GetTextColor(HDC hdc) {
  return getAttribute(hdc, &DcObject::textColor, CLR_INVALID);
}

int SetBkMode(HDC hdc, int iBkMode) {
  return setAttribute("SetBkMode", hdc, &DcObject::bkMode, iBkMode, 0,
                      [](int v) { return v == TRANSPARENT || v == OPAQUE; });
}
int GetBkMode(HDC hdc) {
  return getAttribute(hdc, &DcObject::bkMode, 0);
}

int SetStretchBltMode(HDC hdc, int iStretchMode) {
  return setAttribute("SetStretchBltMode", hdc, &DcObject::stretchMode, iStretchMode, 0,
                      [](int v) { return v >= BLACKONWHITE && v <= BILINEAR; });
}
int GetStretchBltMode(HDC hdc) {
  return getAttribute(hdc, &DcObject::stretchMode, 0);
}

int SetROP2(HDC hdc, int fnDrawMode) {
  // The valid modes run from 1 to 16, so 0 is free to signal failure.
  return setAttribute("SetROP2", hdc, &DcObject::rop2, fnDrawMode, 0,
                      [](int v) { return v >= R2_BLACK && v <= R2_WHITE; });
}
int GetROP2(HDC hdc) {
  return getAttribute(hdc, &DcObject::rop2, 0);
}

UINT SetTextAlign(HDC hdc, UINT fMode) {
  // The three constants together cover the valid bits, because TA_CENTER contains the bit of
  // TA_RIGHT and TA_BASELINE that of TA_BOTTOM. Zero, left and top, is valid, which is why failure
  // has to be GDI_ERROR.
  return setAttribute("SetTextAlign", hdc, &DcObject::textAlign, fMode, GDI_ERROR,
                      [](UINT v) { return (v & ~(TA_UPDATECP | TA_CENTER | TA_BASELINE)) == 0; });
}
UINT GetTextAlign(HDC hdc) {
  return getAttribute(hdc, &DcObject::textAlign, GDI_ERROR);
}

// ---- Clipping ----

namespace {

// Regions are single rectangles here, so a complex region cannot occur.
int regionType(const RECT& r) {
  return rectEmpty(r) ? NULLREGION : SIMPLEREGION;
}

// The DC's clip box in DC coordinates (the surface or window area when no clip is set).
bool clipBox(HDC hdc, RECT* box) {
  auto dc = findDc(hdc);
  if (!dc) return false;
  std::vector<RGBQUAD> scratch;
  DcSurface s;
  if (!resolveDcSurface(*dc, scratch, s)) return false;
  // The surface's clip is in surface coordinates; subtracting the origin brings it back to those
  // of the DC. With the origin at 10, 20 a clip starting at 10, 20 is reported as starting at 0,
  // 0.
  const RECT logical = rectOffset(s.target.clip, -s.origin.x, -s.origin.y);
  *box = rectEmpty(logical) ? RECT{0, 0, 0, 0} : logical;
  return true;
}

}  // namespace

HRGN CreateRectRgn(int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
  auto region = std::make_shared<RegionObject>();
  region->rect = normalized(nLeftRect, nTopRect, nRightRect, nBottomRect);
  return toHandle<HRGN>(objectTable().add(region));
}

HRGN CreateRectRgnIndirect(const RECT* lprc) {
  if (!lprc) {
    gdiFail(ERROR_INVALID_PARAMETER, "CreateRectRgnIndirect", "no rectangle");
    return nullptr;
  }
  return CreateRectRgn(lprc->left, lprc->top, lprc->right, lprc->bottom);
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
  auto region = findObject<RegionObject>(hrgn, OBJ_REGION);
  if (!region || !lprc) return ERROR;
  *lprc = region->rect;
  return regionType(region->rect);
}

// A null region removes the clip, while an empty one blocks all drawing. An invalid handle leaves
// the present clip untouched.
int SelectClipRgn(HDC hdc, HRGN hrgn) {
  auto dc = findDc(hdc);
  if (!dc) {
    gdiFail(ERROR_INVALID_HANDLE, "SelectClipRgn", "not a device context");
    return ERROR;
  }
  if (!hrgn) {
    dc->hasClip = false;
  } else {
    auto region = findObject<RegionObject>(hrgn, OBJ_REGION);
    if (!region) {
      gdiFail(ERROR_INVALID_HANDLE, "SelectClipRgn", "not a region");
      return ERROR;
    }
    dc->hasClip = true;
    // The rectangle is copied, so the region may be deleted right after this call without
    // affecting the DC.
    dc->clip = region->rect;
  }
  // The result describes the clip box the DC ends up with, not the region that was passed in.
  RECT box;
  return clipBox(hdc, &box) ? regionType(box) : ERROR;
}

int IntersectClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
  auto dc = findDc(hdc);
  if (!dc) {
    gdiFail(ERROR_INVALID_HANDLE, "IntersectClipRect", "not a device context");
    return ERROR;
  }
  const RECT r = normalized(nLeftRect, nTopRect, nRightRect, nBottomRect);
  // Can only narrow an existing clip: columns 0 to 50 with 20 to 80 leave 20 to 50. Without a clip
  // the rectangle itself becomes one. To widen it again, call SelectClipRgn.
  dc->clip = dc->hasClip ? rectIntersect(dc->clip, r) : r;
  dc->hasClip = true;
  RECT box;
  return clipBox(hdc, &box) ? regionType(box) : ERROR;
}

int GetClipBox(HDC hdc, LPRECT lprc) {
  RECT box;
  if (!lprc || !clipBox(hdc, &box)) return ERROR;
  *lprc = box;
  return regionType(box);
}

// ---- Drawing ----

COLORREF SetPixel(HDC hdc, int X, int Y, COLORREF crColor) {
  Surface surface(hdc, "SetPixel");
  if (!surface.valid) return CLR_INVALID;
  const int x = toSurface(X, surface.s.origin.x);
  const int y = toSurface(Y, surface.s.origin.y);
  const RECT& c = surface.s.target.clip;
  // Tested here because the caller must learn that nothing was drawn. Right and bottom are
  // exclusive.
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return CLR_INVALID;
  const uint32_t value = surface.pixel(crColor);
  rasterPixel(surface.s.target, x, y, value, R2_COPYPEN);
  return pixelToColor(surface.s.target.view.format, value, surface.s.target.table);
}

COLORREF GetPixel(HDC hdc, int nXPos, int nYPos) {
  Surface surface(hdc, "GetPixel");
  if (!surface.valid) return CLR_INVALID;
  const int x = toSurface(nXPos, surface.s.origin.x);
  const int y = toSurface(nYPos, surface.s.origin.y);
  const RECT& c = surface.s.target.clip;
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return CLR_INVALID;
  const SurfaceView& v = surface.s.target.view;
  // Reads memory directly, so it relies on the clip test above for valid coordinates. That test
  // also means that pixels outside the clip cannot be read, even where the surface has them.
  const uint32_t value = loadPixel(v.row(y) + static_cast<ptrdiff_t>(x) * bytesPerPixel(v.format), v.format);
  return pixelToColor(v.format, value, surface.s.target.table);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  Surface surface(hDC, "FillRect");
  if (!surface.valid || !lprc) return 0;
  COLORREF color;
  // The value is examined before any table lookup, since small numbers are not handles at all: 6
  // means the system colour with index 5.
  const uintptr_t value = handleValue(hbr);
  if (value >= 1 && value <= COLOR_GRADIENTINACTIVECAPTION + 1) {
    // A system colour index + 1 stands for that colour's brush.
    color = sysColor(static_cast<int>(value - 1));
  } else {
    auto brush = findObject<BrushObject>(hbr, OBJ_BRUSH);
    if (!brush) {
      gdiFail(ERROR_INVALID_HANDLE, "FillRect", "not a brush");
      return 0;
    }
    if (brush->style == BS_NULL) return 1;
    color = brush->color;
  }
  // An inverted rectangle is not put in order, as Rectangle would do, but counts as empty: nothing
  // is drawn and the call succeeds.
  if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return 1;
  fillDeviceRect(surface, surface.toDevice(*lprc), color);
  return 1;
}

BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
  Surface surface(hdc, "Rectangle");
  if (!surface.valid) return FALSE;
  RECT r = normalized(nLeftRect, nTopRect, nRightRect, nBottomRect);
  const auto& pen = surface.dc->pen;
  const bool hasPen = pen && pen->style != PS_NULL;
  const int rop2 = surface.dc->rop2;
  // Without a pen the figure is one pixel smaller, as the outline would have taken it.
  if (!hasPen) {
    r.right -= 1;
    r.bottom -= 1;
  }
  if (rectEmpty(r)) return TRUE;
  uint32_t pattern = 0;
  if (brushPattern(surface, &pattern)) {
    // The fill leaves out one pixel on each side for the outline, whatever the pen width, and a
    // wider pen then paints over it. For 0, 0, 10, 10 the fill covers pixels 1 to 8 and the
    // outline runs along 0 and 9; without a pen the fill covers 0 to 8.
    const RECT inside = hasPen ? RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r;
    if (!rectEmpty(inside)) rasterFill(surface.s.target, surface.toDevice(inside), pattern, rop2AsRop3(rop2));
  }
  if (hasPen) {
    const uint32_t value = surface.pixel(pen->color);
    const RECT d = surface.toDevice(r);
    const bool dashed = pen->style == PS_DASH && pen->width <= 1;
    const int w = pen->width;
    // The rectangle excludes its right and bottom limits while line coordinates name pixels, hence
    // the -1.
    const int right = d.right - 1;
    const int bottom = d.bottom - 1;
    // The four lines go round the outline, each starting where the one before ended.
    rasterLine(surface.s.target, d.left, d.top, right, d.top, value, w, rop2, dashed);
    rasterLine(surface.s.target, right, d.top, right, bottom, value, w, rop2, dashed);
    rasterLine(surface.s.target, right, bottom, d.left, bottom, value, w, rop2, dashed);
    rasterLine(surface.s.target, d.left, bottom, d.left, d.top, value, w, rop2, dashed);
    // A rectangle one pixel wide or high has no real outline; at 1 x 1 all four lines start and
    // end on the same pixel. The far corner is therefore set separately.
    if (d.left == right || d.top == bottom) rasterPixel(surface.s.target, right, bottom, value, rop2);
  }
  return TRUE;
}

BOOL PatBlt(HDC hdc, int nXLeft, int nYLeft, int nWidth, int nHeight, DWORD dwRop) {
  Surface surface(hdc, "PatBlt");
  if (!surface.valid) return FALSE;
  // There is no source DC to read from, so such operations are refused rather than drawn with an
  // undefined source.
  if (rop3UsesSource(rop3Code(dwRop))) {
    gdiFail(ERROR_INVALID_PARAMETER, "PatBlt", "raster operation %08x needs a source", dwRop);
    return FALSE;
  }
  return patternFill(surface, surface.toDevice(rectFromSize(nXLeft, nYLeft, nWidth, nHeight)), dwRop);
}

BOOL MoveToEx(HDC hdc, int X, int Y, LPPOINT lpPoint) {
  auto dc = findDc(hdc);
  if (!dc) {
    gdiFail(ERROR_INVALID_HANDLE, "MoveToEx", "not a device context");
    return FALSE;
  }
  if (lpPoint) *lpPoint = dc->position;
  dc->position = POINT{X, Y};
  return TRUE;
}

namespace {

// Takes DC coordinates and draws with the DC's pen and ROP2 mode. Dashes apply to pens of width 1
// only.
void penLine(Surface& surface, const POINT& from, const POINT& to) {
  const auto& pen = surface.dc->pen;
  if (!pen || pen->style == PS_NULL) return;
  const POINT& o = surface.s.origin;
  rasterLine(surface.s.target, toSurface(from.x, o.x), toSurface(from.y, o.y), toSurface(to.x, o.x),
             toSurface(to.y, o.y), surface.pixel(pen->color), pen->width, surface.dc->rop2,
             pen->style == PS_DASH && pen->width <= 1);
}

}  // namespace

BOOL LineTo(HDC hdc, int nXEnd, int nYEnd) {
  Surface surface(hdc, "LineTo");
  if (!surface.valid) return FALSE;
  const POINT end{nXEnd, nYEnd};
  penLine(surface, surface.dc->position, end);
  // The position moves even if a null pen drew nothing, so a chain of LineTo calls continues from
  // the right point.
  surface.dc->position = end;
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* lppt, int cPoints) {
  Surface surface(hdc, "Polyline");
  if (!surface.valid) return FALSE;
  if (!lppt || cPoints < 2) {
    gdiFail(ERROR_INVALID_PARAMETER, "Polyline", "%d points", cPoints);
    return FALSE;
  }
  // The segments are drawn from the array alone; the DC's current position is neither used nor
  // changed.
  for (int i = 1; i < cPoints; ++i) penLine(surface, lppt[i - 1], lppt[i]);
  return TRUE;
}

BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
            DWORD dwRop) {
  // Source and destination get the same size, so no scaling takes place.
  return stretch("BitBlt", hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc, nWidth, nHeight,
                 dwRop, nullptr);
}

BOOL StretchBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest, HDC hdcSrc,
                int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc, DWORD dwRop) {
  return stretch("StretchBlt", hdcDest, nXOriginDest, nYOriginDest, nWidthDest, nHeightDest, hdcSrc,
                 nXOriginSrc, nYOriginSrc, nWidthSrc, nHeightSrc, dwRop, nullptr);
}

BOOL TransparentImage(HDC hdcDest, int nXDest, int nYDest, int nWidthDest, int nHeightDest, HANDLE hSrc,
                      int nXSrc, int nYSrc, int nWidthSrc, int nHeightSrc, COLORREF crTransparentColor) {
  // Mirroring is not offered with a transparent colour, whereas StretchBlt lets negative sizes
  // through.
  if (nWidthDest < 0 || nHeightDest < 0 || nWidthSrc < 0 || nHeightSrc < 0) {
    gdiFail(ERROR_INVALID_PARAMETER, "TransparentImage", "negative size");
    return FALSE;
  }
  return stretch("TransparentImage", hdcDest, nXDest, nYDest, nWidthDest, nHeightDest, hSrc, nXSrc, nYSrc,
                 nWidthSrc, nHeightSrc, SRCCOPY, &crTransparentColor);
}

BOOL TransparentBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int hHeightDest,
                    HDC hdcSrc, int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc,
                    UINT crTransparent) {
  return TransparentImage(hdcDest, nXOriginDest, nYOriginDest, nWidthDest, hHeightDest, hdcSrc, nXOriginSrc,
                          nYOriginSrc, nWidthSrc, nHeightSrc, crTransparent);
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
  Surface surface(hdc, "DrawEdge");
  if (!surface.valid || !qrc) return FALSE;
  // Keeps the four side bits and drops the style bits, so that drawBorder and shrink see sides
  // only.
  const UINT sides = grfFlags & BF_RECT;
  RECT r = *qrc;
  const bool mono = grfFlags & BF_MONO;
  const bool flat = grfFlags & BF_FLAT;
  const UINT outer = edge & BDR_OUTER;
  const UINT inner = edge & BDR_INNER;
  // Up to two nested one-pixel rings: after the outer one the rectangle shrinks, and the inner one
  // is drawn in what is left. For EDGE_RAISED on 0 to 20 the rings lie at 0 and 19, then at 1 and
  // 18, and the middle covers 2 to 17.
  if (outer) {
    COLORREF tl, br;
    if (mono) {
      tl = br = sysColor(COLOR_WINDOWFRAME);
    } else if (flat) {
      tl = br = sysColor(COLOR_3DSHADOW);
    } else if (outer & BDR_RAISEDOUTER) {
      // Raised edges are light at the top left and dark at the bottom right; the sunken case below
      // turns this round. If both outer bits are set, raised wins.
      tl = sysColor(COLOR_3DLIGHT), br = sysColor(COLOR_3DDKSHADOW);
    } else {
      tl = sysColor(COLOR_3DSHADOW), br = sysColor(COLOR_3DHIGHLIGHT);
    }
    drawBorder(surface, r, sides, tl, br);
    r = shrink(r, sides);
  }
  if (inner) {
    COLORREF tl, br;
    if (mono || flat) {
      tl = br = sysColor(COLOR_3DFACE);
    } else if (inner & BDR_RAISEDINNER) {
      tl = sysColor(COLOR_3DHIGHLIGHT), br = sysColor(COLOR_3DSHADOW);
    } else {
      tl = sysColor(COLOR_3DDKSHADOW), br = sysColor(COLOR_3DLIGHT);
    }
    drawBorder(surface, r, sides, tl, br);
    r = shrink(r, sides);
  }
  if ((grfFlags & BF_MIDDLE) && !rectEmpty(r))
    fillDeviceRect(surface, surface.toDevice(r), sysColor(COLOR_3DFACE));
  // Hands the area inside the drawn rings back for the content; without the flag the caller's
  // rectangle stays as it was.
  if (grfFlags & BF_ADJUST) *qrc = r;
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
  Surface surface(hdc, "DrawFrameControl");
  if (!surface.valid || !lprc) return FALSE;
  // The low five bits name the kind of button; pushed, checked, flat and the other state flags lie
  // above them.
  const UINT kind = uState & 0x1F;
  if (uType != DFC_BUTTON || (kind != DFCS_BUTTONCHECK && kind != DFCS_BUTTONPUSH)) {
    gdiFail(ERROR_NOT_SUPPORTED, "DrawFrameControl", "type %u, state %x", uType, uState);
    return FALSE;
  }
  // A working copy: DrawEdge may shrink it, but the caller's rectangle is left alone.
  RECT r = *lprc;
  if (kind == DFCS_BUTTONPUSH) {
    const UINT edge = (uState & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED;
    const UINT flags =
        BF_RECT | BF_MIDDLE | ((uState & DFCS_FLAT) ? BF_FLAT : 0) | ((uState & DFCS_MONO) ? BF_MONO : 0);
    return DrawEdge(hdc, &r, edge, flags);
  }
  // Check box: a square of the rectangle's smaller side, sunken, with the mark drawn in lines.
  const int side = std::min(r.right - r.left, r.bottom - r.top);
  // The square stays at the top left of the rectangle and is not centred: in 20 x 13 the box
  // covers the first 13 columns.
  if (side <= 0) return TRUE;
  r.right = r.left + side;
  r.bottom = r.top + side;
  const UINT flags =
      BF_RECT | BF_ADJUST | ((uState & DFCS_FLAT) ? BF_FLAT : 0) | ((uState & DFCS_MONO) ? BF_MONO : 0);
  // BF_ADJUST is essential here: it shrinks r by the two sunken rings, so that the background and
  // the mark stay inside them. A box of 13 pixels leaves 9.
  DrawEdge(hdc, &r, EDGE_SUNKEN, flags);
  const bool grey = uState & (DFCS_INACTIVE | DFCS_PUSHED);
  if (!rectEmpty(r))
    fillDeviceRect(surface, surface.toDevice(r), sysColor(grey ? COLOR_3DFACE : COLOR_WINDOW));
  if (uState & DFCS_CHECKED) {
    const RECT d = surface.toDevice(r);
    const int w = d.right - d.left;
    const int h = d.bottom - d.top;
    // Below three pixels the fractions used next collapse and no tick could be recognised, so the
    // box stays without a mark.
    if (w >= 3 && h >= 3) {
      const uint32_t mark =
          surface.pixel(sysColor((uState & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
      // A tick: down from the left third to the bottom third, then up to the top right.
      const int x0 = d.left + w / 5;
      // The proportions for an inner size of 9: the stroke starts at column 1, turns at column 3
      // and ends at column 8. The rows are 4, 7 and 1, and the first pass draws them one higher,
      // at 3, 6 and 0.
      const int xm = d.left + (2 * w) / 5;
      const int x1 = d.right - w / 5;
      const int ym = d.top + h / 2;
      const int yb = d.bottom - 1 - h / 5;
      const int yt = d.top + h / 5;
      const int thickness = std::max(1, h / 6);
      // Thickness comes from repeating the thin tick one row lower each time, starting one row up
      // so that it stays roughly centred. A height of 18 gives three passes at -1, 0 and +1.
      for (int t = 0; t < thickness; ++t) {
        rasterLine(surface.s.target, x0, ym + t - 1, xm, yb + t - 1, mark, 1, R2_COPYPEN, false);
        rasterLine(surface.s.target, xm, yb + t - 1, x1, yt + t - 1, mark, 1, R2_COPYPEN, false);
      }
    }
  }
  return TRUE;
}
