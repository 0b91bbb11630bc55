/*
 * Pure helpers for a still shot, which work only on the buffers and values passed in and keep no
 * state between calls. StillFrameGoesPlanar and StillUsesDriverEncoder settle by format and
 * capture-size code who encodes the frame. FormatStampText builds the date text, and
 * BlendDateStamp writes a drawn bitmap of it straight into the YUV picture. A camera frame in
 * packed 4:2:2 must pass through ReversePackedGroups before the blend, which expects the reversed
 * byte order. PlanarToBgr24 followed by Bgr24ToRgb565 yields a display picture. The pixel routines
 * check sizes before the first write, so a FALSE leaves the output as it was.
 */
#include "camera/still_capture.h"

#include <algorithm>

#include "platform/wstdio.h"

// Code 4 is refused here because StillFrameGoesPlanar turns those frames planar whatever their
// size.
BOOL StillUsesDriverEncoder(DWORD dwFormat, int nCaptureSize) {
  return dwFormat == STILL_FORMAT_INTERLEAVED && nCaptureSize != 4 ? TRUE : FALSE;
}

// A code without a case gets 200 here and 24 from StampFontHeight. The two switches group the
// codes differently: 16 takes the default width but has a font height of its own.
int StampBitmapWidth(int nCaptureSize) {
  switch (nCaptureSize) {
    case 4:
    case 8:
      return 100;
    case 128:
    case 512:
    case 1024:
      return 400;
    default:
      return 200;
  }
}

int StampFontHeight(int nCaptureSize) {
  switch (nCaptureSize) {
    case 4:
    case 8:
      return 12;
    case 16:
      return 20;
    case 128:
    case 512:
    case 1024:
      return 50;
    default:
      return 24;
  }
}

// The 4:2:0 size halves the height before multiplying, so an odd height is rounded down; 640 x 480
// gives 640 x 240 x 3 = 460800 bytes. Sizes of zero or less give 0.
size_t StillFrameBytes(DWORD dwFormat, int nWidth, int nHeight) {
  if (nWidth <= 0 || nHeight <= 0) return 0;
  const auto w = static_cast<size_t>(nWidth);
  const auto h = static_cast<size_t>(nHeight);
  return dwFormat == STILL_FORMAT_PACKED422 ? w * h * 2 : w * (h / 2) * 3;
}

namespace {

// The configured date format is used only when it fills exactly three integer fields (flags and a
// width allowed) and has no other conversion but "%%": the text comes from the registry.
bool IsSafeDateFormat(LPCWSTR psz) {
  if (!psz || !*psz) return false;
  int nFields = 0;
  for (; *psz; ++psz) {
    // Literal characters pass unchecked, since they consume no argument.
    if (*psz != u'%') continue;
    ++psz;
    if (*psz == u'%') continue;
    while (*psz == u'0' || *psz == u'-' || *psz == u'+' || *psz == u' ') ++psz;
    while (*psz >= u'0' && *psz <= u'9') ++psz;
    // Precision, a star or a length modifier ends up here and is refused, because each field must
    // read exactly one int. A lone percent sign at the end also stops here, on the terminator,
    // before the loop could step past it.
    if (*psz != u'd') return false;
    ++nFields;
  }
  // FormatStampText passes year, month and day first, then hour and minute. Fewer or more than
  // three fields would shift the time into the wrong places.
  return nFields == 3;
}

}  // namespace

CWString FormatStampText(LPCWSTR pszDateFormat, const SYSTEMTIME& st) {
  CWString strFormat =
      IsSafeDateFormat(pszDateFormat) ? CWString(pszDateFormat) : CWString(STAMP_DEFAULT_FORMAT);
  // The time is appended after the check, so the full format always takes five ints: 5 March 2024,
  // 14:07 becomes "2024/03/05 14:07" with the default.
  strFormat += u" %02d:%02d";
  WCHAR szText[400] = {};
  // A large field width can fill the buffer, and _snwprintf then writes no terminator. The limit
  // of one less than the size keeps the last zero of szText in place.
  _snwprintf(szText, std::size(szText) - 1, strFormat, static_cast<int>(st.wYear),
             static_cast<int>(st.wMonth), static_cast<int>(st.wDay), static_cast<int>(st.wHour),
             static_cast<int>(st.wMinute));
  return CWString(szText);
}

namespace {

struct Yuv {
  int y, u, v;
};

// Integer conversion with weights scaled by 256, where the added 128 rounds. White gives (220 x
// 255 + 128) >> 8 = 219, plus 16 = 235 for luma, and 128 for both chroma values.
Yuv ToYuv(const BYTE* pBgr) {
  const int b = pBgr[0], g = pBgr[1], r = pBgr[2];
  return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
          ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

BYTE Clamp(int n) {
  return static_cast<BYTE>(std::clamp(n, 0, 255));
}

}  // namespace

BOOL BlendDateStamp(const StampImage& stamp, std::span<BYTE> picture, int nPictureWidth, int nPictureHeight,
                    DWORD dwFormat, int nLocation) {
  const bool bPacked = dwFormat == STILL_FORMAT_PACKED422;
  if (dwFormat != STILL_FORMAT_PLANAR && dwFormat != STILL_FORMAT_INTERLEAVED && !bPacked) return FALSE;
  if (nPictureWidth < 2 || nPictureHeight < 2 || stamp.nWidth <= 0 || stamp.nHeight <= 0) return FALSE;
  // The stride may exceed the row's pixel bytes, so padded bitmap rows are accepted.
  if (stamp.nStride < stamp.nWidth * 3 ||
      stamp.pixels.size() < static_cast<size_t>(stamp.nStride) * static_cast<size_t>(stamp.nHeight))
    return FALSE;
  const auto w = static_cast<size_t>(nPictureWidth);
  const size_t nLuma = w * static_cast<size_t>(nPictureHeight);
  const int nChromaWidth = nPictureWidth / 2;
  // 4:2:0 blocks are 2 x 2, 4:2:2 blocks are a pixel pair.
  const int nBlockRows = bPacked ? 1 : 2;
  const int nChromaHeight = nPictureHeight / nBlockRows;
  const size_t nChroma = static_cast<size_t>(nChromaWidth) * static_cast<size_t>(nChromaHeight);
  const size_t nNeeded = bPacked ? nLuma * 2 : nLuma + 2 * nChroma;
  if (picture.size() < nNeeded) return FALSE;
  // Stamp origin in the picture; may be negative when the stamp is larger than the picture.
  const bool bRight = nLocation == STAMP_BOTTOM_RIGHT || nLocation == STAMP_TOP_RIGHT;
  const bool bBottom = nLocation == STAMP_BOTTOM_RIGHT || nLocation == STAMP_BOTTOM_LEFT;
  const int x0 = bRight ? nPictureWidth - stamp.nWidth : 0;
  const int y0 = bBottom ? nPictureHeight - stamp.nHeight : 0;
  BYTE* pBase = picture.data();
  // The packed branch finds the pair's 4-byte group from the linear pixel index, which relies on
  // an even picture width. With width 8, pixel 5 of row 0 lies in the group at byte 8, so its luma
  // is byte 9; pixel 4 has byte 11.
  auto lumaAt = [&](int px, int py) -> BYTE& {
    const size_t i = static_cast<size_t>(py) * w + static_cast<size_t>(px);
    // Packed groups are V Y1 U Y0: the even pixel's luma is the group's last byte.
    return bPacked ? pBase[(i & ~size_t{1}) * 2 + ((px & 1) ? 1 : 3)] : pBase[i];
  };
  // Chroma sample addresses: U and V planes, interleaved pairs with V first, or packed groups.
  auto chromaIndex = [&](int cx, int cy) {
    return static_cast<size_t>(cy) * static_cast<size_t>(nChromaWidth) + static_cast<size_t>(cx);
  };
  auto uAt = [&](int cx, int cy) -> BYTE& {
    const size_t i = chromaIndex(cx, cy);
    if (bPacked) return pBase[i * 4 + 2];
    return dwFormat == STILL_FORMAT_PLANAR ? pBase[nLuma + i] : pBase[nLuma + 2 * i + 1];
  };
  auto vAt = [&](int cx, int cy) -> BYTE& {
    const size_t i = chromaIndex(cx, cy);
    if (bPacked) return pBase[i * 4];
    return dwFormat == STILL_FORMAT_PLANAR ? pBase[nLuma + nChroma + i] : pBase[nLuma + 2 * i];
  };
  // Null stands for both "outside the stamp" and "black", so the blend treats the two alike and
  // keeps the picture's pixel.
  auto stampPixel = [&](int px, int py) -> const BYTE* {
    const int sx = px - x0, sy = py - y0;
    if (sx < 0 || sy < 0 || sx >= stamp.nWidth || sy >= stamp.nHeight) return nullptr;
    const BYTE* p = stamp.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(stamp.nStride) +
                    static_cast<size_t>(sx) * 3;
    return (p[0] | p[1] | p[2]) == 0 ? nullptr : p;
  };
  const int xBegin = std::max(x0, 0), xEnd = std::min(x0 + stamp.nWidth, nPictureWidth);
  const int yBegin = std::max(y0, 0), yEnd = std::min(y0 + stamp.nHeight, nPictureHeight);
  const int nBlockPixels = 2 * nBlockRows;
  // The start is rounded down and the end up, so blocks the stamp covers only in part are visited
  // too. The chroma limits keep an odd last row or column from addressing a sample that does not
  // exist.
  for (int cy = yBegin / nBlockRows; cy < std::min((yEnd + nBlockRows - 1) / nBlockRows, nChromaHeight);
       ++cy) {
    for (int cx = xBegin / 2; cx < std::min((xEnd + 1) / 2, nChromaWidth); ++cx) {
      int nU = 0, nV = 0, nStamped = 0;
      // The block's own chroma is read once before any write and stands in for each unstamped
      // pixel. In a 2 x 2 block with U 100 and one stamped pixel of U 128, the result is (128 + 3
      // x 100) / 4 = 107.
      const int nOwnU = uAt(cx, cy), nOwnV = vAt(cx, cy);
      for (int dy = 0; dy < nBlockRows; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int px = 2 * cx + dx, py = nBlockRows * cy + dy;
          if (const BYTE* p = stampPixel(px, py)) {
            const Yuv c = ToYuv(p);
            lumaAt(px, py) = Clamp(c.y);
            nU += c.u;
            nV += c.v;
            ++nStamped;
          } else {
            nU += nOwnU;
            nV += nOwnV;
          }
        }
      }
      if (nStamped == 0) continue;
      uAt(cx, cy) = Clamp(nU / nBlockPixels);
      vAt(cx, cy) = Clamp(nV / nBlockPixels);
    }
  }
  return TRUE;
}

// A frame left unturned has the picture's size and a code other than 4, which is just what
// StillUsesDriverEncoder accepts for format 65537.
BOOL StillFrameGoesPlanar(SIZE sizeFrame, SIZE sizePicture, int nCaptureSize) {
  const bool bSameSize = sizeFrame.cx == sizePicture.cx && sizeFrame.cy == sizePicture.cy;
  return !bSameSize || nCaptureSize == 4 ? TRUE : FALSE;
}

BOOL FlipPlanarUpsideDown(std::span<BYTE> frame, std::span<BYTE> work, int nWidth, int nHeight) {
  // Even sizes make a quarter of the luma count the exact size of each chroma plane.
  if (nWidth < 2 || nHeight < 2 || (nWidth & 1) || (nHeight & 1)) return FALSE;
  const auto w = static_cast<size_t>(nWidth), h = static_cast<size_t>(nHeight);
  const size_t nLuma = w * h, nChroma = nLuma / 4;
  const size_t nBytes = nLuma + 2 * nChroma;
  if (frame.size() < nBytes || work.size() < nBytes) return FALSE;
  // Read backwards, each plane turns by half a circle: rows and columns both reverse.
  std::reverse_copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(nLuma), work.begin());
  // The chroma planes are reversed one by one; reversing the frame as a whole would put chroma
  // ahead of luma and swap U with V.
  for (size_t nPlane = 0; nPlane < 2; ++nPlane) {
    const auto first = frame.begin() + static_cast<std::ptrdiff_t>(nLuma + nPlane * nChroma);
    std::reverse_copy(first, first + static_cast<std::ptrdiff_t>(nChroma),
                      work.begin() + static_cast<std::ptrdiff_t>(nLuma + nPlane * nChroma));
  }
  std::copy_n(work.begin(), nBytes, frame.begin());
  return TRUE;
}

// Applying it twice restores the input. One to three bytes left over at the end stay as they are.
void ReversePackedGroups(std::span<BYTE> frame) {
  for (size_t i = 0; i + 4 <= frame.size(); i += 4)
    std::reverse(frame.begin() + static_cast<std::ptrdiff_t>(i),
                 frame.begin() + static_cast<std::ptrdiff_t>(i + 4));
}

// Source samples are read while output is written, so src and dst must not overlap.
BOOL ScalePacked422(std::span<const BYTE> src, int nSrcWidth, int nSrcHeight, std::span<BYTE> dst,
                    int nDstWidth, int nDstHeight, bool bLumaFirst) {
  if (nSrcWidth < 2 || nSrcHeight < 1 || nDstWidth < 2 || nDstHeight < 1 || (nSrcWidth & 1) ||
      (nDstWidth & 1))
    return FALSE;
  const auto sw = static_cast<size_t>(nSrcWidth), sh = static_cast<size_t>(nSrcHeight);
  const auto dw = static_cast<size_t>(nDstWidth), dh = static_cast<size_t>(nDstHeight);
  if (src.size() < sw * sh * 2 || dst.size() < dw * dh * 2) return FALSE;
  // Byte offsets inside a group: luma of the even and the odd pixel, the two chroma samples.
  const size_t kY0 = bLumaFirst ? 0 : 3, kY1 = bLumaFirst ? 2 : 1, kC0 = bLumaFirst ? 1 : 0,
               kC1 = bLumaFirst ? 3 : 2;
  auto lumaAt = [&](size_t x, size_t y) -> int {
    return src[(y * sw + (x & ~size_t{1})) * 2 + ((x & 1) ? kY1 : kY0)];
  };
  auto chromaAt = [&](size_t pair, size_t y, size_t k) -> int { return src[(y * sw + 2 * pair) * 2 + k]; };
  // Centre-aligned sample positions in 16.16 fixed point, clamped to the source.
  auto position = [](size_t d, size_t nDst, size_t nSrc, size_t& i0, size_t& i1, int64_t& frac) {
    // Pixel centres are mapped onto each other, hence the half sample (32768) taken off. Shrinking
    // 4 samples to 2 puts output 0 at 0.5 and output 1 at 2.5, each midway between two sources.
    // When enlarging, the first positions fall below zero and are clamped to sample 0.
    int64_t p = ((2 * static_cast<int64_t>(d) + 1) * static_cast<int64_t>(nSrc) * 65536) /
                    (2 * static_cast<int64_t>(nDst)) -
                32768;
    p = std::clamp<int64_t>(p, 0, (static_cast<int64_t>(nSrc) - 1) * 65536);
    i0 = static_cast<size_t>(p >> 16);
    i1 = std::min(i0 + 1, nSrc - 1);
    frac = p & 0xFFFF;
  };
  // Two 16-bit weights leave 32 fraction bits, so the sums need 64 bits, and the added half rounds
  // to nearest. Values 10 and 20 in both rows with fx 32768 give 15.
  auto mix = [](int a, int b, int c, int d, int64_t fx, int64_t fy) {
    const int64_t top = a * (65536 - fx) + b * fx, bottom = c * (65536 - fx) + d * fx;
    return static_cast<BYTE>(
        std::clamp<int64_t>((top * (65536 - fy) + bottom * fy + (int64_t{1} << 31)) >> 32, 0, 255));
  };
  for (size_t y = 0; y < dh; ++y) {
    size_t y0, y1;
    int64_t fy;
    position(y, dh, sh, y0, y1, fy);
    for (size_t x = 0; x < dw; ++x) {
      size_t x0, x1;
      int64_t fx;
      position(x, dw, sw, x0, x1, fx);
      dst[(y * dw + (x & ~size_t{1})) * 2 + ((x & 1) ? kY1 : kY0)] =
          mix(lumaAt(x0, y0), lumaAt(x1, y0), lumaAt(x0, y1), lumaAt(x1, y1), fx, fy);
    }
    // Chroma is placed in units of pairs and mixed only with samples of the same kind. The row
    // positions from the luma pass serve again, because 4:2:2 has chroma on every row.
    for (size_t pair = 0; pair < dw / 2; ++pair) {
      size_t p0, p1;
      int64_t fx;
      position(pair, dw / 2, sw / 2, p0, p1, fx);
      for (size_t k : {kC0, kC1}) {
        dst[(y * dw + 2 * pair) * 2 + k] =
            mix(chromaAt(p0, y0, k), chromaAt(p1, y0, k), chromaAt(p0, y1, k), chromaAt(p1, y1, k), fx, fy);
      }
    }
  }
  return TRUE;
}

BOOL PlanarToBgr24(std::span<const BYTE> planar, int nWidth, int nHeight, std::span<BYTE> bgr, int nStride) {
  if (nWidth < 2 || nHeight < 2 || (nWidth & 1) || (nHeight & 1) || nStride < nWidth * 3) return FALSE;
  const auto w = static_cast<size_t>(nWidth), h = static_cast<size_t>(nHeight);
  const size_t nLuma = w * h, nChroma = nLuma / 4;
  if (planar.size() < nLuma + 2 * nChroma || bgr.size() < static_cast<size_t>(nStride) * h) return FALSE;
  for (size_t y = 0; y < h; ++y) {
    BYTE* pRow = bgr.data() + y * static_cast<size_t>(nStride);
    for (size_t x = 0; x < w; ++x) {
      const double dY = planar[y * w + x];
      // The four pixels of a 2 x 2 block share one chroma sample.
      const size_t c = (y / 2) * (w / 2) + x / 2;
      const double dU = planar[nLuma + c] - 128.0, dV = planar[nLuma + nChroma + c] - 128.0;
      // Adding 0.5 before the cut rounds to nearest, and clamping takes care of overshoot: Y 128,
      // U 128, V 255 gives red 306, stored as 255, green 37 and blue 128.
      auto clamp = [](double d) { return static_cast<BYTE>(std::clamp(static_cast<int>(d + 0.5), 0, 255)); };
      pRow[3 * x] = clamp(dY + 1.772 * dU);
      pRow[3 * x + 1] = clamp(dY - 0.344 * dU - 0.714 * dV);
      pRow[3 * x + 2] = clamp(dY + 1.402 * dV);
    }
  }
  return TRUE;
}

BOOL Bgr24ToRgb565(std::span<const BYTE> bgr, int nWidth, int nHeight, int nStride, std::span<uint16_t> rgb) {
  if (nWidth <= 0 || nHeight <= 0 || nStride < nWidth * 3) return FALSE;
  const auto w = static_cast<size_t>(nWidth), h = static_cast<size_t>(nHeight);
  // The last source row needs no padding after its pixels, unlike the output PlanarToBgr24
  // demands.
  if (bgr.size() < static_cast<size_t>(nStride) * (h - 1) + w * 3 || rgb.size() < w * h) return FALSE;
  for (size_t y = 0; y < h; ++y) {
    const BYTE* p = bgr.data() + y * static_cast<size_t>(nStride);
    // Low bits are dropped, not rounded. Blue 200, green 100, red 50 become 25, 25 and 6, packed
    // as 12288 + 800 + 25 = 13113.
    for (size_t x = 0; x < w; ++x, p += 3)
      rgb[y * w + x] = static_cast<uint16_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
  }
  return TRUE;
}
