// CPanoramaStrip: the long picture a panorama joins its shots into, shot by shot with a blended
// overlap, and the guide that shows the last shot over the live picture.
#pragma once

#include <cstdint>
#include <span>

#include "platform/windef.h"

// Where the shots go: 0 left to right, 1 right to left, 2 top down, 3 bottom up.
inline constexpr int PANORAMA_LEFT_TO_RIGHT = 0;
inline constexpr int PANORAMA_RIGHT_TO_LEFT = 1;
inline constexpr int PANORAMA_TOP_DOWN = 2;
inline constexpr int PANORAMA_BOTTOM_UP = 3;
// The strip image lies this far into the panorama buffer.
inline constexpr size_t PANORAMA_STRIP_OFFSET = 102400;

struct PanoramaGeometry {
  int nShotWidth = 0;   // every shot is the picture size
  int nShotHeight = 0;
  int nOverlapPercent = 40;  // 1..99
  int nShots = 3;            // shots of a whole panorama
  int nDirection = PANORAMA_LEFT_TO_RIGHT;
};

// The strip of a whole panorama: shots advance by their size less the overlap (integer percent).
SIZE PanoramaStripSize(const PanoramaGeometry& g);
// The strip cut to the first nJoined shots.
SIZE PanoramaJoinedSize(const PanoramaGeometry& g, int nJoined);

// The new shot's weight at overlap column (or row) j of nOverlap with a ramp of nRamp: blend mode
// 2 fades in over the last nRamp places, mode 0 fades out over the first nRamp (the shot lies on
// the other side).
float PanoramaShotWeight(int nMode, int j, int nOverlap, int nRamp);

// Owned by the application object, used on the UI thread. The strip is planar 4:2:0 in memory the
// caller owns (the panorama buffer), borrowed from Configure until the next Configure or Reset.
class CPanoramaStrip final {
 public:
  // Lays a panorama of g over strip. False (and nothing usable) when the geometry is not one of
  // even shot sides, 1..99 percent and 1..31 shots, or the strip memory is smaller than the strip.
  bool Configure(const PanoramaGeometry& g, std::span<BYTE> strip);
  bool IsConfigured() const { return !m_strip.empty(); }
  const PanoramaGeometry& Geometry() const { return m_g; }
  SIZE StripSize() const { return m_size; }
  // Shots joined so far.
  int Index() const { return m_nIndex; }
  int BlendMode() const { return m_nBlendMode; }
  // Joins a planar shot of the shot size as the next one: its overlap is blended with the strip
  // (the shot's bytes change there), then the whole shot is copied to its place. False, with
  // nothing written, once all shots are joined or when the shot is not the shot size.
  bool Join(std::span<BYTE> shot);
  // Moves the joined part to the start of the strip memory as a picture of its own size and
  // starts over (index 0); that size, or {0, 0} with no shot joined.
  SIZE CutToJoined();
  // Index 0; the strip memory is not touched.
  void Restart() { m_nIndex = 0; }
  // Forgets the strip memory too.
  void Reset();
  // The strip picture (the whole strip, or after CutToJoined the cut picture at its start).
  std::span<BYTE> Picture() { return m_strip; }

 private:
  void JoinPlane(BYTE* pStrip, int nStripStride, BYTE* pShot, int nShotW, int nShotH, int nPos, int nOverlap,
                 int nRamp, bool bVertical);

  PanoramaGeometry m_g;
  std::span<BYTE> m_strip;
  SIZE m_size{};
  int m_nIndex = 0;
  int m_nBlendMode = 2;
};

// The guide over the OSD composition (5-5-5 pixels, OSD width a row): inside the band along the
// side where the next shot must overlap (nOverlapPercent of the view, across for the horizontal
// directions, raised to a multiple of 4), every other pair of pixels that still holds the colour
// key nColorKey shows the last shot's screen pixel (5-6-5, same layout). The screen lies turned a
// quarter: the picture's width runs down the screen. bMirrored puts the band on the other side.
void DrawPanoramaGuideBand(std::span<uint16_t> composed, int nStride, const RECT& rcView, const RECT& rcPaint,
                           std::span<const uint16_t> lastShot, int nDirection, int nOverlapPercent, bool bMirrored,
                           uint16_t nColorKey);
