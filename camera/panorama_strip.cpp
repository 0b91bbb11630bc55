// CPanoramaStrip: the strip's geometry, the blend of each overlap, the cut to the shots joined,
// and the guide band.
#include "camera/panorama_strip.h"

#include <algorithm>
#include <cstring>

namespace {

// The rest of the overlap gets weight 0 for the new shot, so the strip's old pixels stay there.
constexpr int kRampPercent = 60;
constexpr int kMaxShots = 31;  // the index has five bits

bool Horizontal(int nDirection) {
  return nDirection == PANORAMA_LEFT_TO_RIGHT || nDirection == PANORAMA_RIGHT_TO_LEFT;
}

// The place of shot k along the strip's long side, in luma pixels.
int ShotPlace(const PanoramaGeometry& g, int k) {
  const int nSide = Horizontal(g.nDirection) ? g.nShotWidth : g.nShotHeight;
  // The overlap is rounded down before it is subtracted, exactly as in PanoramaJoinedSize, so the
  // farthest shot ends flush with the strip: a side of 240 at 40 percent overlaps by 96 and
  // advances by 144.
  const int nAdvance = nSide - nSide * g.nOverlapPercent / 100;
  const bool bForward = g.nDirection == PANORAMA_LEFT_TO_RIGHT || g.nDirection == PANORAMA_TOP_DOWN;
  // Backward directions fill the strip from its far end: with 3 shots and an advance of 144, shot
  // 0 lies at 288 and shot 2 at 0.
  return (bForward ? k : g.nShots - 1 - k) * nAdvance;
}

}  // namespace

SIZE PanoramaStripSize(const PanoramaGeometry& g) {
  return PanoramaJoinedSize(g, g.nShots);
}

// The first shot counts in full and each later one adds only its advance: 3 shots 240 wide at 40
// percent give 240 + 2 * 144 = 528. The other side stays that of one shot.
SIZE PanoramaJoinedSize(const PanoramaGeometry& g, int nJoined) {
  if (nJoined <= 0) return SIZE{0, 0};
  const LONG w = g.nShotWidth, h = g.nShotHeight, r = g.nOverlapPercent, k = nJoined;
  if (Horizontal(g.nDirection)) return SIZE{w + (w - r * w / 100) * (k - 1), h};
  return SIZE{w, h + (h - h * r / 100) * (k - 1)};
}

float PanoramaShotWeight(int nMode, int j, int nOverlap, int nRamp) {
  if (nMode == 2) {
    // A ramp of 0 ends here, before the division. With an overlap of 96 and a ramp of 57, places
    // up to 39 give 0, place 40 gives 2/57 and place 95 gives 1.
    if (j <= nOverlap - nRamp || nRamp <= 0) return 0.0f;
    return static_cast<float>(j + nRamp - nOverlap + 1) / static_cast<float>(nRamp);
  }
  // The + 1 in the divisor keeps both ends of the ramp partial: with a ramp of 57 the weight falls
  // from 57/58 at place 0 to 1/58 at place 56, then stays 0. A ramp of 0 gives 0 throughout.
  const float v = j < nRamp ? static_cast<float>(j + 1) / static_cast<float>(nRamp + 1) : 1.0f;
  return 1.0f - v;
}

bool CPanoramaStrip::Configure(const PanoramaGeometry& g, std::span<BYTE> strip) {
  // Resetting first means that a refused geometry leaves no earlier strip configured.
  Reset();
  if (g.nShotWidth < 2 || g.nShotHeight < 2 || (g.nShotWidth & 1) || (g.nShotHeight & 1) ||
      g.nOverlapPercent < 1 || g.nOverlapPercent > 99 || g.nShots < 1 || g.nShots > kMaxShots ||
      g.nDirection < PANORAMA_LEFT_TO_RIGHT || g.nDirection > PANORAMA_BOTTOM_UP)
    return false;
  const SIZE size = PanoramaStripSize(g);
  // Luma takes one byte a pixel and the two chroma planes a quarter of that each, hence 3 / 2.
  const size_t nBytes = static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) * 3 / 2;
  if (strip.size() < nBytes) return false;
  m_g = g;
  m_size = size;
  m_strip = strip.first(nBytes);
  return true;
}

void CPanoramaStrip::Reset() {
  // Only the view is dropped, not the bytes. An empty m_strip is what IsConfigured, Join and
  // CutToJoined test.
  m_strip = {};
  m_size = SIZE{0, 0};
  m_nIndex = 0;
}

// Works on one plane, with all sizes and places in that plane's own pixels. The blend goes into
// the shot's bytes first, because the copy at the end overwrites the strip pixels it reads.
void CPanoramaStrip::JoinPlane(BYTE* pStrip, int nStripStride, BYTE* pShot, int nShotW, int nShotH, int nPos,
                               int nOverlap, int nRamp, bool bVertical) {
  const bool bForward = m_g.nDirection == PANORAMA_LEFT_TO_RIGHT || m_g.nDirection == PANORAMA_TOP_DOWN;
  const int nSide = bVertical ? nShotH : nShotW;
  const int nAdvance = nSide - nOverlap;
  // Strip pixel of shot pixel (x, y).
  auto stripAt = [&](int x, int y) -> BYTE& {
    const int sx = bVertical ? x : nPos + x;
    const int sy = bVertical ? nPos + y : y;
    return pStrip[static_cast<size_t>(sy) * static_cast<size_t>(nStripStride) + static_cast<size_t>(sx)];
  };
  // The first shot has nothing under it, so whatever the strip memory held before is not blended
  // in.
  if (m_nIndex > 0) {
    // Forward the shot's first places lie over the shot before; backward its last ones.
    const int nFirst = bForward ? 0 : nAdvance;
    for (int j = 0; j < nOverlap; ++j) {
      const float v = PanoramaShotWeight(m_nBlendMode, j, nOverlap, nRamp);
      const int p = nFirst + j;
      const int nAcross = bVertical ? nShotW : nShotH;
      for (int a = 0; a < nAcross; ++a) {
        const int x = bVertical ? a : p;
        const int y = bVertical ? p : a;
        BYTE& shot = pShot[static_cast<size_t>(y) * static_cast<size_t>(nShotW) + static_cast<size_t>(x)];
        const float old = static_cast<float>(stripAt(x, y));
        // Each product is cut to an integer before the sum, so the result stays within a byte but
        // can fall one short: 100 over 100 at weight 2/57 gives 96 + 3 = 99.
        shot = static_cast<BYTE>(static_cast<int>(old * (1.0f - v)) + static_cast<int>(static_cast<float>(shot) * v));
      }
    }
  }
  for (int y = 0; y < nShotH; ++y)
    std::memcpy(&stripAt(0, y), pShot + static_cast<size_t>(y) * static_cast<size_t>(nShotW),
                static_cast<size_t>(nShotW));
}

bool CPanoramaStrip::Join(std::span<BYTE> shot) {
  const int w = m_g.nShotWidth, h = m_g.nShotHeight;
  const size_t nLuma = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The index is checked before anything is written into the strip.
  if (m_strip.empty() || m_nIndex < 0 || m_nIndex >= m_g.nShots || shot.size() < nLuma * 3 / 2) return false;
  const bool bVertical = !Horizontal(m_g.nDirection);
  const bool bForward = m_g.nDirection == PANORAMA_LEFT_TO_RIGHT || m_g.nDirection == PANORAMA_TOP_DOWN;
  // JoinPlane reads this mode, so it is set before the planes are joined. Forward, the overlap
  // starts at the shot's outer edge and the shot fades in; backward, it ends there and the shot
  // fades out.
  m_nBlendMode = bForward ? 2 : 0;
  const int nSide = bVertical ? h : w;
  const int nOverlap = nSide * m_g.nOverlapPercent / 100;
  const int nRamp = nOverlap * kRampPercent / 100;
  // Dividing by 200 gives the luma overlap halved and rounded down, in chroma pixels: 240 at 40
  // percent gives 48.
  const int nChromaOverlap = nSide * m_g.nOverlapPercent / 200;
  const int nPos = ShotPlace(m_g, m_nIndex);
  const size_t nStripLuma = static_cast<size_t>(m_size.cx) * static_cast<size_t>(m_size.cy);
  BYTE* pStrip = m_strip.data();
  JoinPlane(pStrip, m_size.cx, shot.data(), w, h, nPos, nOverlap, nRamp, bVertical);
  for (int nPlane = 0; nPlane < 2; ++nPlane) {
    BYTE* pStripPlane = pStrip + nStripLuma + static_cast<size_t>(nPlane) * (nStripLuma / 4);
    BYTE* pShotPlane = shot.data() + nLuma + static_cast<size_t>(nPlane) * (nLuma / 4);
    JoinPlane(pStripPlane, m_size.cx / 2, pShotPlane, w / 2, h / 2, nPos / 2, nChromaOverlap, nRamp / 2, bVertical);
  }
  // Counted only after all three planes, since JoinPlane takes an index above 0 as the sign that
  // there is an overlap to blend.
  ++m_nIndex;
  return true;
}

SIZE CPanoramaStrip::CutToJoined() {
  const int k = m_nIndex;
  // The count starts over even when there is nothing to cut.
  m_nIndex = 0;
  if (m_strip.empty() || k <= 0) return SIZE{0, 0};
  const SIZE cut = PanoramaJoinedSize(m_g, k);
  // The joined part: at the strip's start, or at its end for the backward directions.
  const bool bForward = m_g.nDirection == PANORAMA_LEFT_TO_RIGHT || m_g.nDirection == PANORAMA_TOP_DOWN;
  // For right to left the joined shots lie at the strip's right end: 2 of 3 shots in a strip 528
  // wide cut to 384, so the cut starts at column 144, where shot 1 was placed.
  const LONG x0 = bForward || !Horizontal(m_g.nDirection) ? 0 : m_size.cx - cut.cx;
  const LONG y0 = bForward || Horizontal(m_g.nDirection) ? 0 : m_size.cy - cut.cy;
  BYTE* p = m_strip.data();
  const size_t nStripLuma = static_cast<size_t>(m_size.cx) * static_cast<size_t>(m_size.cy);
  const size_t nCutLuma = static_cast<size_t>(cut.cx) * static_cast<size_t>(cut.cy);
  // Every row moves towards the start, never past a row still to be moved.
  for (LONG y = 0; y < cut.cy; ++y)
    std::memmove(p + static_cast<size_t>(y) * static_cast<size_t>(cut.cx),
                 p + static_cast<size_t>(y0 + y) * static_cast<size_t>(m_size.cx) + static_cast<size_t>(x0),
                 static_cast<size_t>(cut.cx));
  // The planes move in memory order. The cut is never larger than the strip, so no plane is
  // written over the source of one still to be moved.
  for (int nPlane = 0; nPlane < 2; ++nPlane) {
    BYTE* pDst = p + nCutLuma + static_cast<size_t>(nPlane) * (nCutLuma / 4);
    const BYTE* pSrc = p + nStripLuma + static_cast<size_t>(nPlane) * (nStripLuma / 4);
    for (LONG y = 0; y < cut.cy / 2; ++y)
      std::memmove(pDst + static_cast<size_t>(y) * static_cast<size_t>(cut.cx / 2),
                   pSrc + static_cast<size_t>(y0 / 2 + y) * static_cast<size_t>(m_size.cx / 2) +
                       static_cast<size_t>(x0 / 2),
                   static_cast<size_t>(cut.cx / 2));
  }
  // Picture and StripSize describe the cut picture from here on.
  m_strip = m_strip.first(nCutLuma * 3 / 2);
  m_size = cut;
  return cut;
}

void DrawPanoramaGuideBand(std::span<uint16_t> composed, int nStride, const RECT& rcView, const RECT& rcPaint,
                           std::span<const uint16_t> lastShot, int nDirection, int nOverlapPercent, bool bMirrored,
                           uint16_t nColorKey) {
  // One index serves both buffers below, so they must have the same size.
  if (nStride <= 0 || lastShot.size() != composed.size()) return;
  const LONG vw = rcView.right - rcView.left, vh = rcView.bottom - rcView.top;
  if (vw <= 0 || vh <= 0) return;
  // The picture's width runs down the screen, its height across it (right to left).
  RECT band = rcView;
  if (Horizontal(nDirection)) {
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4, so 105 becomes 108; the
    // view's height caps it.
    const LONG n = std::min<LONG>((vh * nOverlapPercent / 100 + 3) & ~3, vh);
    // The inequality works as an exclusive or: mirroring swaps the side for either direction.
    const bool bEnd = (nDirection == PANORAMA_LEFT_TO_RIGHT) != bMirrored;
    if (bEnd)
      band.top = rcView.bottom - n;
    else
      band.bottom = rcView.top + n;
  } else {
    const LONG n = std::min<LONG>((vw * nOverlapPercent / 100 + 3) & ~3, vw);
    // Here the end is the view's left side, because the picture's height runs from right to left.
    const bool bEnd = (nDirection == PANORAMA_TOP_DOWN) != bMirrored;
    if (bEnd)
      band.right = rcView.left + n;
    else
      band.left = rcView.right - n;
  }
  // An incomplete last row is not counted and so is never drawn.
  const LONG nRows = static_cast<LONG>(composed.size() / static_cast<size_t>(nStride));
  // The band is clipped to the paint rectangle and the buffer; if they do not meet, the loops run
  // zero times.
  const LONG top = std::max({band.top, rcPaint.top, LONG{0}});
  const LONG bottom = std::min({band.bottom, rcPaint.bottom, nRows});
  const LONG left = std::max({band.left, rcPaint.left, LONG{0}});
  const LONG right = std::min({band.right, rcPaint.right, static_cast<LONG>(nStride)});
  for (LONG y = top; y < bottom; ++y) {
    // A checkerboard of pixel pairs: odd rows the first pair of every four pixels, even rows the second.
    const LONG nPair = (y & 1) ? 0 : 2;
    for (LONG x = left; x < right; ++x) {
      // The pattern depends on buffer coordinates, not on the clipped corner, so a partial repaint
      // matches what is already drawn.
      if ((x & 3) != nPair && (x & 3) != nPair + 1) continue;
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(nStride) + static_cast<size_t>(x);
      // Pixels that hold anything but the colour key are left as they are, so OSD drawing stays on
      // top of the guide.
      if (composed[at] != nColorKey) continue;
      const uint16_t p = lastShot[at];
      // Turns 5-6-5 into 5-5-5: blue stays, the shift by 6 drops green's lowest bit, and red and
      // green go back just above blue. 0xFFFF becomes 0x7FFF.
      composed[at] = static_cast<uint16_t>((p & 0x1F) | ((p >> 6) << 5));
    }
  }
}
