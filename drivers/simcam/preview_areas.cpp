// The preview's turn and conversion of parts of a frame, through libyuv like the whole frame's.
#include "drivers/simcam/preview_areas.h"

#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>

namespace simcam {

// Both functions hand libyuv one rectangle at a time, moving the plane pointers to its corner
// while keeping the whole picture's strides, so pixels outside the areas stay untouched. The
// rectangles turnAreas appends can go on to convertAreas, in that order.
void turnAreas(const YuvImage& from, YuvImage& turned, const std::vector<PixelRect>& areas,
               std::vector<PixelRect>& turnedAreas) {
  const int fw = from.width();
  const int fh = from.height();
  const int fcw = from.chromaWidth();
  const int tcw = turned.chromaWidth();
  for (const PixelRect& a : areas) {
    if (a.empty()) continue;
    // The source's (x, y) is the turned picture's (fh - 1 - y, x): an area turns with its corners.
    const int tx0 = fh - a.y1;
    // With fh 480, the area x 10..20, y 100..140 lands at x 340..380, y 10..20. Its left edge
    // stays even only when fh is even as well as y1.
    const int ty0 = a.x0;
    const size_t fromLuma = static_cast<size_t>(a.y0) * fw + a.x0;
    const size_t fromChroma = static_cast<size_t>(a.y0 / 2) * fcw + a.x0 / 2;
    const size_t toLuma = static_cast<size_t>(ty0) * fh + tx0;
    const size_t toChroma = static_cast<size_t>(ty0 / 2) * tcw + tx0 / 2;
    // The size is the source's, before the turn; the luma stride of turned is fh because its width
    // is from's height.
    libyuv::I420Rotate(from.y() + fromLuma, fw, from.u() + fromChroma, fcw, from.v() + fromChroma, fcw,
                       turned.y() + toLuma, fh, turned.u() + toChroma, tcw, turned.v() + toChroma, tcw,
                       a.x1 - a.x0, a.y1 - a.y0, libyuv::kRotate90);
    turnedAreas.push_back(PixelRect{tx0, ty0, tx0 + (a.y1 - a.y0), ty0 + (a.x1 - a.x0)});
  }
}

void convertAreas(const YuvImage& picture, const std::vector<PixelRect>& areas, uint8_t* rgb, int strideBytes) {
  const int w = picture.width();
  const int cw = picture.chromaWidth();
  for (const PixelRect& a : areas) {
    if (a.empty()) continue;
    const size_t luma = static_cast<size_t>(a.y0) * w + a.x0;
    const size_t chroma = static_cast<size_t>(a.y0 / 2) * cw + a.x0 / 2;
    // J420 is full-range YUV, and a 5-6-5 pixel takes two bytes, hence x0 * 2.
    libyuv::J420ToRGB565(picture.y() + luma, w, picture.u() + chroma, cw, picture.v() + chroma, cw,
                         rgb + static_cast<size_t>(a.y0) * strideBytes + static_cast<size_t>(a.x0) * 2,
                         strideBytes, a.x1 - a.x0, a.y1 - a.y0);
  }
}

}  // namespace simcam
