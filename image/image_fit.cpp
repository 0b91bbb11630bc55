// FitSizeInBox.
#include "image/image_fit.h"

namespace {

// Truncates toward zero and clamps to 1 .. nMax before converting, so no value is out of range.
LONG TruncateClamped(double fValue, LONG nMax) {
  // The negated comparison also sends NaN to 1, as a plain fValue < 1.0 would not.
  if (!(fValue >= 1.0)) return 1;
  if (fValue >= static_cast<double>(nMax)) return nMax;
  return static_cast<LONG>(fValue);
}

}  // namespace

SIZE FitSizeInBox(LONG nBoxWidth, LONG nBoxHeight, LONG nWidth, LONG nHeight, BOOL bAllowEnlarge) {
  if (nBoxWidth < 1 || nBoxHeight < 1 || nWidth < 1 || nHeight < 1) return SIZE{0, 0};
  const double fScaleX = static_cast<double>(nBoxWidth) / nWidth;
  const double fScaleY = static_cast<double>(nBoxHeight) / nHeight;
  if (fScaleX >= 1.0 && fScaleY >= 1.0 && !bAllowEnlarge) return SIZE{nWidth, nHeight};
  // The smaller scale decides, so here the height fills the box. A 300 x 300 picture in a 100 x 50
  // box gives (50 * 300 + 0.5) / 300 = 50.002, cut to 50; the 0.5 keeps rounding error from
  // turning an exact result into 49.
  if (fScaleX > fScaleY) {
    const double fWidth = (static_cast<double>(nBoxHeight) * nWidth + 0.5) / nHeight;
    return SIZE{TruncateClamped(fWidth, nBoxWidth), nBoxHeight};
  }
  const double fHeight = (static_cast<double>(nBoxWidth) * nHeight + 0.5) / nWidth;
  return SIZE{nBoxWidth, TruncateClamped(fHeight, nBoxHeight)};
}
