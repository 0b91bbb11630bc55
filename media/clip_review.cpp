// The clip's review picture from the driver's last frame.
#include "media/clip_review.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/image_processing.h"

namespace {

// Turns a planar 4:2:0 frame into a review picture of exactly the requested size.
// ClipReviewPicture checks both sizes and the frame's length first, because the plane arithmetic
// relies on them. It then turns the frame upright in a temporary buffer if the review won't do so
// itself, and finally copies or scales the result into view.
size_t PlanarBytes(int nWidth, int nHeight) {
  return static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3 / 2;
}

// Even sides make each chroma plane exactly a quarter of the luma, and the 0xFFFF bound keeps the
// WORD casts in PlanesOf from truncating.
bool UsableSize(int nWidth, int nHeight) {
  return nWidth >= 2 && nHeight >= 2 && nWidth % 2 == 0 && nHeight % 2 == 0 && nWidth <= 0xFFFF && nHeight <= 0xFFFF;
}

YUV420Planes PlanesOf(BYTE* pData, int nWidth, int nHeight) {
  const size_t nLuma = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
  return YUV420Planes{pData, pData + nLuma, pData + nLuma + nLuma / 4, static_cast<WORD>(nWidth),
                      static_cast<WORD>(nHeight), 0};
}

// One plane turned a quarter clockwise: source row y becomes destination column (h - 1 - y).
void TurnPlane(const BYTE* pSrc, int w, int h, BYTE* pDst) {
  // The result is h wide and w tall: in a 4 x 2 plane, source byte 0 lands at index 1, the end of
  // the first row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pDst[static_cast<size_t>(x) * static_cast<size_t>(h) + static_cast<size_t>(h - 1 - y)] =
          pSrc[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

}  // namespace

// The frame must not lie inside view, which is cleared and resized before the pixels are read.
bool ClipReviewPicture(std::span<const BYTE> frame, int nFrameWidth, int nFrameHeight, int rw, int rh,
                       bool bTurnedByReview, std::vector<BYTE>& view) {
  view.clear();
  if (!UsableSize(nFrameWidth, nFrameHeight) || !UsableSize(rw, rh) ||
      frame.size() < PlanarBytes(nFrameWidth, nFrameHeight))
    return false;
  std::vector<BYTE> upright;
  const BYTE* pSource = frame.data();
  int sw = nFrameWidth, sh = nFrameHeight;
  if (!bTurnedByReview) {
    upright.resize(PlanarBytes(sw, sh));
    const size_t nLuma = static_cast<size_t>(sw) * static_cast<size_t>(sh);
    TurnPlane(pSource, sw, sh, upright.data());
    TurnPlane(pSource + nLuma, sw / 2, sh / 2, upright.data() + nLuma);
    TurnPlane(pSource + nLuma + nLuma / 4, sw / 2, sh / 2, upright.data() + nLuma + nLuma / 4);
    pSource = upright.data();
    // The turned picture has its sides exchanged, and the comparison and scaling below need the
    // new ones.
    std::swap(sw, sh);
  }
  view.resize(PlanarBytes(rw, rh));
  if (sw == rw && sh == rh) {
    std::copy_n(pSource, view.size(), view.begin());
    return true;
  }
  // The scaler only reads its source.
  const YUV420Planes src = PlanesOf(const_cast<BYTE*>(pSource), sw, sh);
  const YUV420Planes dst = PlanesOf(view.data(), rw, rh);
  if (gScaleFrame(&src, &dst) != 0) {
    view.clear();
    return false;
  }
  return true;
}
