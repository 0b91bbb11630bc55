// CDibImage: a decoded picture held in a top-down DIB section, with an optional mask and palette block.
#pragma once

#include <memory>

#include "image/image_palette.h"
#include "platform/windef.h"

// Largest picture Create makes: each side and the whole pixel memory are capped, so that a file
// that claims an absurd size is refused with 46040 instead of exhausting the device. The decoders
// also cap the pictures of all frames of one decode together at IMG_MAX_PICTURE_BYTES.
inline constexpr LONG IMG_MAX_PICTURE_SIDE = 16384;
inline constexpr int64_t IMG_MAX_PICTURE_BYTES = 64 << 20;

// The pixel memory Create takes for a picture (0 for an empty one).
int64_t DibImageBytes(LONG nWidth, LONG nHeight, int nBytesPerPixel);

// One owner at a time (move it with TakeFrom); the bitmaps and the palette block are freed by
// Release or the destructor. Pixel rows are top-down, Width() + Padding() pixels apart.
class CDibImage {
 public:
  CDibImage() = default;
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;
  virtual ~CDibImage();

  // Releases what it held and makes a width x height picture of 1 or 3 bytes per pixel (a second
  // 8-bit DIB section as mask when asked). A width or height below 1 leaves an empty picture
  // without error. Failure raises 46040 (0, 0, 0, 0) and leaves the picture empty.
  bool Create(LONG nWidth, LONG nHeight, int nBytesPerPixel, BOOL bWithMask);
  void Release();
  // Takes every field of other (handles, pointers, palette block) and leaves other empty.
  void TakeFrom(CDibImage& other);

  LONG Width() const { return m_nWidth; }
  LONG Height() const { return m_nHeight; }
  // Padding pixels at the end of each row (rows are a multiple of 4 pixels wide).
  LONG Padding() const { return m_nPadding; }
  LONG Stride() const { return (m_nWidth + m_nPadding) * m_nBytesPerPixel; }
  int BytesPerPixel() const { return m_nBytesPerPixel; }
  HBITMAP Bitmap() const { return m_hBitmap; }
  BYTE* Pixels() const { return m_pPixels; }
  HBITMAP MaskBitmap() const { return m_hMask; }
  BYTE* MaskPixels() const { return m_pMaskPixels; }
  LONG TransparentIndex() const { return m_nTransparent; }
  void SetTransparentIndex(LONG nIndex) { m_nTransparent = nIndex; }
  // The colour block of a 1-byte-per-pixel picture (null otherwise), owned by the picture.
  ImagePalette* Palette() const { return m_pPalette.get(); }
  bool IsEmpty() const { return m_pPixels == nullptr; }

 private:
  bool Fail();

  LONG m_nWidth = 0;
  LONG m_nHeight = 0;
  LONG m_nPadding = 0;
  BYTE m_nBytesPerPixel = 0;
  HBITMAP m_hBitmap = nullptr;
  BYTE* m_pPixels = nullptr;
  HBITMAP m_hMask = nullptr;
  BYTE* m_pMaskPixels = nullptr;
  LONG m_nTransparent = -1;
  std::unique_ptr<ImagePalette> m_pPalette;
};
