// BlendMask: mask-weighted mixing of two 5-6-5 pictures, one byte lookup per pixel.
#include "theme/blend_mask.h"

#include <algorithm>

namespace {

// One channel on its 8-bit scale; the mix is integer only, as the preview runs per frame.
inline unsigned Mix(unsigned nCamera, unsigned nTemplate, unsigned a) {
  // Both weights add up to 255, so a = 255 gives the template value exactly and the result stays
  // between the two inputs. With camera 248, template 0 and a = 128 it is 248 * 127 / 255 = 123.
  return (nCamera * (255 - a) + nTemplate * a) / 255;
}

// The mixed channels cannot exceed their widened inputs, at most 248 or 252, so after the shift
// back they fit their 5 or 6 bits without spilling into a neighbour.
inline WORD BlendPixel(WORD wCamera, WORD wTemplate, unsigned a) {
  const unsigned nBlue = Mix((wCamera & 0x1F) << 3, (wTemplate & 0x1F) << 3, a);
  const unsigned nGreen = Mix(((wCamera >> 5) & 0x3F) << 2, ((wTemplate >> 5) & 0x3F) << 2, a);
  const unsigned nRed = Mix(((wCamera >> 11) & 0x1F) << 3, ((wTemplate >> 11) & 0x1F) << 3, a);
  return static_cast<WORD>(((nRed >> 3) << 11) | ((nGreen >> 2) << 5) | (nBlue >> 3));
}

}  // namespace

BOOL BlendMask(const WORD* pCamera, const WORD* pTemplate, WORD* pOutput, LONG nStride, LONG nHeight,
               const BYTE* pMask, const RECT& rc) {
  if (!pCamera || !pTemplate || !pOutput || !pMask) return FALSE;
  const LONG nMaskWidth = rc.right - rc.left;
  // An empty rectangle or picture counts as success and leaves pOutput untouched.
  if (nMaskWidth <= 0 || rc.bottom <= rc.top || nStride <= 0 || nHeight <= 0) return TRUE;
  const LONG nLeft = std::max<LONG>(rc.left, 0);
  const LONG nRight = std::min<LONG>(rc.right, nStride);
  const LONG nTop = std::max<LONG>(rc.top, 0);
  const LONG nBottom = std::min<LONG>(rc.bottom, nHeight);
  for (LONG y = nTop; y < nBottom; ++y) {
    // Counted from rc.top and rc.left, not from the clipped edges: with rc.left = -2, picture
    // column 0 reads mask byte 2.
    const BYTE* pMaskRow = pMask + static_cast<size_t>(y - rc.top) * static_cast<size_t>(nMaskWidth);
    const size_t nRow = static_cast<size_t>(y) * static_cast<size_t>(nStride);
    for (LONG x = nLeft; x < nRight; ++x) {
      const unsigned a = pMaskRow[x - rc.left];
      const size_t n = nRow + static_cast<size_t>(x);
      pOutput[n] = a == 0 ? pCamera[n] : BlendPixel(pCamera[n], pTemplate[n], a);
    }
  }
  return TRUE;
}
