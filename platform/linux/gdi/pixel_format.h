// Pixel formats of the device's surfaces and every conversion between them and COLORREF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi.h"

namespace platform {

// Pixel values as stored: 5-5-5 and 5-6-5 in a little-endian 16-bit word (blue in the low bits),
// 8-8-8 as B, G, R bytes (value = R << 16 | G << 8 | B), 8-8-8-X as a 32-bit word with X = 0,
// indexed as the byte itself.
enum class PixelFormat : uint8_t { kIndexed8, kRgb555, kRgb565, kBgr888, kBgrx8888 };

// A rectangle of pixels. pixels points at the top row; stride is the byte distance from one row
// to the row below it (negative when the rows lie bottom-up in memory). The view borrows the
// memory: whoever hands it out says how long it stays valid.
struct SurfaceView {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
  PixelFormat format = PixelFormat::kRgb565;

  uint8_t* row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

int bitsPerPixel(PixelFormat format);
int bytesPerPixel(PixelFormat format);
// The bits of a pixel value that the format stores.
uint32_t pixelMask(PixelFormat format);

// The colour table is used by kIndexed8 only; an index beyond it reads as black. The colour's top
// byte is ignored (resolve palette-relative colours before). Indexed formats take the nearest
// table entry (the first of equals); an empty table gives index 0.
uint32_t colorToPixel(PixelFormat format, COLORREF color, std::span<const RGBQUAD> table = {});
COLORREF pixelToColor(PixelFormat format, uint32_t pixel, std::span<const RGBQUAD> table = {});

// No bounds check: the caller clips.
uint32_t loadPixel(const uint8_t* p, PixelFormat format);
void storePixel(uint8_t* p, PixelFormat format, uint32_t pixel);

// Expands 5 or 6 bits to 8 by repeating the high bits, so that full intensity stays 0xFF.
constexpr uint8_t expand5(uint32_t v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
constexpr uint8_t expand6(uint32_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace platform
