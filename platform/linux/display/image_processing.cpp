// The image-processing library on libyuv. YUV is full-range BT.601, as the camera's frames are.
#include "platform/image_processing.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <vector>

namespace {

// Scales, turns and converts camera pictures and RGB 5-6-5 images, mostly by handing checked
// buffers to libyuv. The entry points test pointers and sizes first and return -1 before writing
// output, otherwise 0 on success. Pictures are taken as tightly packed: the stride follows from
// the width, and chroma planes have half the luma width and height, which is why YUV frame sizes
// must be even. The functions keep no state between calls; intermediate pictures live in local
// vectors.
constexpr int kMaxSide = 4096;

// Sides must be even and from 2 to kMaxSide, so the halved chroma sizes are exact and at least 1.
// Only the pointers and the stated size can be tested; the caller answers for the planes really
// being that large.
bool validPlanes(const YUV420Planes* p) {
  return p != nullptr && p->pY != nullptr && p->pU != nullptr && p->pV != nullptr && p->wWidth >= 2 &&
         p->wHeight >= 2 && p->wWidth % 2 == 0 && p->wHeight % 2 == 0 && p->wWidth <= kMaxSide &&
         p->wHeight <= kMaxSide;
}

bool validSize(int w, int h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

// A planar picture held by its owner.
struct Planar {
  std::vector<uint8_t> data;
  int width = 0;
  int height = 0;
  // Holds luma, then U, then V in one block of one and a half bytes per pixel. For 240 x 320 that
  // is 115200 bytes, with U at 76800 and V at 96000. Both sides must be even, and pointers taken
  // earlier are invalid after a resize.
  void resize(int w, int h) {
    width = w;
    height = h;
    data.resize(static_cast<size_t>(w) * h * 3 / 2);
  }
  uint8_t* y() { return data.data(); }
  uint8_t* u() { return data.data() + static_cast<size_t>(width) * height; }
  uint8_t* v() { return u() + static_cast<size_t>(width / 2) * (height / 2); }
};

// Compares half-open byte ranges, so buffers that merely touch do not overlap: 50 bytes at 100 end
// where a buffer at 150 begins.
bool overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  auto pa = reinterpret_cast<uintptr_t>(a);
  auto pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + bBytes && pb < pa + aBytes;
}

}  // namespace

// Works in up to three steps: scale, turn, convert to RGB 5-6-5. A step that would change nothing
// is skipped. The output is packed at two bytes per pixel, so pDst needs nOutWidth * nOutHeight *
// 2 bytes.
int gYUV420toRGB16Rotate(const YUV420Planes* pSrc, LPBYTE pDst, int nOutWidth, int nOutHeight, int nReserved1,
                         int nReserved2, int nReserved3, int nReserved4, int nSrcWidth, int nSrcHeight,
                         int nRotation) {
  if (!validPlanes(pSrc) || pDst == nullptr || nReserved1 != 0 || nReserved2 != 0 || nReserved3 != 0 ||
      nReserved4 != 0 || nRotation < IP_ROTATE_NONE || nRotation > IP_ROTATE_270) {
    return -1;
  }
  // The record's size is the planes' layout; a smaller source size uses their top-left part.
  const int stride = pSrc->wWidth;
  // Zero stands for the record's own size, separately for width and height.
  const int srcW = nSrcWidth == 0 ? pSrc->wWidth : nSrcWidth;
  const int srcH = nSrcHeight == 0 ? pSrc->wHeight : nSrcHeight;
  if (srcW < 2 || srcH < 2 || srcW % 2 || srcH % 2 || srcW > pSrc->wWidth || srcH > pSrc->wHeight ||
      !validSize(nOutWidth, nOutHeight) || nOutWidth % 2 || nOutHeight % 2) {
    return -1;
  }
  // The odd rotation values are the quarter turns, which swap width and height. The values also
  // index kModes below, so their order and that table belong together.
  const bool quarter = nRotation % 2 == 1;
  // Scale in the source's orientation to the size that turning makes the output size.
  const int scaledW = quarter ? nOutHeight : nOutWidth;
  // For a 240 x 320 output turned by 90 degrees, the picture is first scaled to 320 x 240, and
  // turning then gives 240 x 320.
  const int scaledH = quarter ? nOutWidth : nOutHeight;
  // These pointers and strides name the latest picture. Each step that runs moves them to its own
  // result, so the next one needs no knowledge of what ran before. The vectors behind them have to
  // live until the conversion at the end.
  const uint8_t* y = pSrc->pY;
  const uint8_t* u = pSrc->pU;
  const uint8_t* v = pSrc->pV;
  int yStride = stride;
  int cStride = stride / 2;
  Planar scaled;
  if (scaledW != srcW || scaledH != srcH) {
    scaled.resize(scaledW, scaledH);
    libyuv::I420Scale(y, yStride, u, cStride, v, cStride, srcW, srcH, scaled.y(), scaledW, scaled.u(),
                      scaledW / 2, scaled.v(), scaledW / 2, scaledW, scaledH, libyuv::kFilterBilinear);
    y = scaled.y();
    u = scaled.u();
    v = scaled.v();
    yStride = scaledW;
    cStride = scaledW / 2;
  }
  Planar turned;
  if (nRotation != IP_ROTATE_NONE) {
    static constexpr libyuv::RotationMode kModes[4] = {libyuv::kRotate0, libyuv::kRotate90,
                                                       libyuv::kRotate180, libyuv::kRotate270};
    turned.resize(nOutWidth, nOutHeight);
    libyuv::I420Rotate(y, yStride, u, cStride, v, cStride, turned.y(), nOutWidth, turned.u(), nOutWidth / 2,
                       turned.v(), nOutWidth / 2, scaledW, scaledH, kModes[nRotation]);
    y = turned.y();
    u = turned.u();
    v = turned.v();
    yStride = nOutWidth;
    cStride = nOutWidth / 2;
  }
  return libyuv::J420ToRGB565(y, yStride, u, cStride, v, cStride, pDst, nOutWidth * 2, nOutWidth,
                              nOutHeight) == 0
             ? 0
             : -1;
}

// Copies a rectangle of one RGB 5-6-5 image into another, turned clockwise, without scaling.
// Destination pixels outside the turned rectangle keep their content.
int gRotateRGB16(LPCVOID pSrc, LPVOID pDst, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                 int nRectWidth, int nRectHeight, int nDstX, int nDstY, int nDstWidth, int nDstHeight,
                 int nRotation) {
  if (pSrc == nullptr || pDst == nullptr || !validSize(nSrcWidth, nSrcHeight) ||
      !validSize(nDstWidth, nDstHeight) || !validSize(nRectWidth, nRectHeight) ||
      nRotation < IP_ROTATE_NONE || nRotation > IP_ROTATE_270) {
    return -1;
  }
  const bool quarter = nRotation % 2 == 1;
  // The destination rectangle has the turned size: a 3 x 2 rectangle covers 2 x 3 pixels after a
  // quarter turn, and that is what must fit at nDstX, nDstY.
  const int outW = quarter ? nRectHeight : nRectWidth;
  const int outH = quarter ? nRectWidth : nRectHeight;
  if (nSrcX < 0 || nSrcY < 0 || nSrcX + nRectWidth > nSrcWidth || nSrcY + nRectHeight > nSrcHeight ||
      nDstX < 0 || nDstY < 0 || nDstX + outW > nDstWidth || nDstY + outH > nDstHeight) {
    return -1;
  }
  const size_t srcBytes = static_cast<size_t>(nSrcWidth) * nSrcHeight * 2;
  const size_t dstBytes = static_cast<size_t>(nDstWidth) * nDstHeight * 2;
  // The test covers both whole images, not just the rectangles, so turning within one image is
  // refused even if the two areas are apart. The loop writes while it still reads, and shared
  // memory would spoil pixels not yet copied.
  if (overlaps(pSrc, srcBytes, pDst, dstBytes)) {
    return -1;
  }
  const auto* src = static_cast<const uint16_t*>(pSrc);
  auto* dst = static_cast<uint16_t*>(pDst);
  const int w = nRectWidth;
  const int h = nRectHeight;
  for (int y = 0; y < h; ++y) {
    const uint16_t* row = src + static_cast<size_t>(nSrcY + y) * nSrcWidth + nSrcX;
    for (int x = 0; x < w; ++x) {
      int ox = x;
      int oy = y;
      // Maps a source position to its place in the turned rectangle. With w 3 and h 2, the
      // top-left pixel goes to 1,0 (top right) at 90 degrees, to 2,1 (bottom right) at 180 and to
      // 0,2 (bottom left) at 270.
      switch (nRotation) {
        case IP_ROTATE_90:
          ox = h - 1 - y;
          oy = x;
          break;
        case IP_ROTATE_180:
          ox = w - 1 - x;
          oy = h - 1 - y;
          break;
        case IP_ROTATE_270:
          ox = y;
          oy = w - 1 - x;
          break;
        default:
          break;
      }
      dst[static_cast<size_t>(nDstY + oy) * nDstWidth + nDstX + ox] = row[x];
    }
  }
  return 0;
}

// Width and height are scaled independently, so a different aspect ratio stretches the picture.
// Source and destination sizes both come from their records.
int gScaleFrame(const YUV420Planes* pSrc, const YUV420Planes* pDst) {
  if (!validPlanes(pSrc) || !validPlanes(pDst)) {
    return -1;
  }
  const int sw = pSrc->wWidth;
  const int sh = pSrc->wHeight;
  const int dw = pDst->wWidth;
  const int dh = pDst->wHeight;
  return libyuv::I420Scale(pSrc->pY, sw, pSrc->pU, sw / 2, pSrc->pV, sw / 2, sw, sh, pDst->pY, dw, pDst->pU,
                           dw / 2, pDst->pV, dw / 2, dw, dh, libyuv::kFilterBilinear) == 0
             ? 0
             : -1;
}

// Takes a frame with full luma followed by one plane of interleaved chroma pairs, and writes
// separate planes at the size of pDst.
int gScaleInterleavedFrame(const BYTE* pSrc, int nSrcWidth, int nSrcHeight, const YUV420Planes* pDst) {
  if (pSrc == nullptr || !validPlanes(pDst) || nSrcWidth < 2 || nSrcHeight < 2 || nSrcWidth % 2 != 0 ||
      nSrcHeight % 2 != 0 || nSrcWidth > kMaxSide || nSrcHeight > kMaxSide) {
    return -1;
  }
  const int dw = pDst->wWidth;
  const int dh = pDst->wHeight;
  // Luma needs no rearranging, so it is scaled straight from the source into the destination.
  libyuv::ScalePlane(pSrc, nSrcWidth, nSrcWidth, nSrcHeight, pDst->pY, dw, dw, dh, libyuv::kFilterBilinear);
  // Chroma is split at the frame's chroma size and each plane scaled as a planar frame's would be,
  // so the picture is the one the planar copy gives; only the luma copy is saved.
  const int cw = nSrcWidth / 2;
  const int ch = nSrcHeight / 2;
  std::vector<uint8_t> chroma(static_cast<size_t>(cw) * ch * 2);
  uint8_t* u = chroma.data();
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  // The chroma plane starts right after the luma bytes. SplitUVPlane puts the first byte of each
  // pair into its first output, and v is passed there because V comes first in this frame;
  // swapping the two would exchange the colours.
  libyuv::SplitUVPlane(pSrc + static_cast<size_t>(nSrcWidth) * nSrcHeight, nSrcWidth, v, cw, u, cw, cw, ch);
  libyuv::ScalePlane(u, cw, cw, ch, pDst->pU, dw / 2, dw / 2, dh / 2, libyuv::kFilterBilinear);
  libyuv::ScalePlane(v, cw, cw, ch, pDst->pV, dw / 2, dw / 2, dh / 2, libyuv::kFilterBilinear);
  return 0;
}

int gScaleRGB565Frame(LPCVOID pSrc, LPVOID pDst, int nSrcWidth, int nSrcHeight, int nDstWidth,
                      int nDstHeight) {
  if (pSrc == nullptr || pDst == nullptr || !validSize(nSrcWidth, nSrcHeight) ||
      !validSize(nDstWidth, nDstHeight)) {
    return -1;
  }
  // Scaling goes through 32-bit ARGB, so the filter blends whole 8-bit channels rather than packed
  // 5-6-5 values. Odd sizes are allowed, as there is no chroma to halve. Both temporary images are
  // allocated on every call.
  std::vector<uint8_t> srcArgb(static_cast<size_t>(nSrcWidth) * nSrcHeight * 4);
  std::vector<uint8_t> dstArgb(static_cast<size_t>(nDstWidth) * nDstHeight * 4);
  libyuv::RGB565ToARGB(static_cast<const uint8_t*>(pSrc), nSrcWidth * 2, srcArgb.data(), nSrcWidth * 4,
                       nSrcWidth, nSrcHeight);
  libyuv::ARGBScale(srcArgb.data(), nSrcWidth * 4, nSrcWidth, nSrcHeight, dstArgb.data(), nDstWidth * 4,
                    nDstWidth, nDstHeight, libyuv::kFilterBilinear);
  libyuv::ARGBToRGB565(dstArgb.data(), nDstWidth * 4, static_cast<uint8_t*>(pDst), nDstWidth * 2, nDstWidth,
                       nDstHeight);
  return 0;
}

// Converts a single row: nWidth luma bytes and nWidth / 2 bytes each of U and V become nWidth * 3
// bytes. For a whole picture the caller steps the pointers itself, using each chroma row for two
// luma rows.
int gColorConv_YUVtoRGB(const BYTE* pY, const BYTE* pU, const BYTE* pV, LPBYTE pRgb, int nWidth) {
  if (pY == nullptr || pU == nullptr || pV == nullptr || pRgb == nullptr || nWidth < 2 || nWidth % 2 ||
      nWidth > kMaxSide) {
    return -1;
  }
  // RAW is red, green, blue in memory.
  return libyuv::J420ToRAW(pY, nWidth, pU, nWidth / 2, pV, nWidth / 2, pRgb, nWidth * 3, nWidth, 1) == 0 ? 0
                                                                                                         : -1;
}
