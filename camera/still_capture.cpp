#include "camera/still_capture.h"

#include <algorithm>

#include "platform/wstdio.h"

BOOL StillUsesDriverEncoder(DWORD dwFormat, int nCaptureSize) {
  return dwFormat == STILL_FORMAT_INTERLEAVED && nCaptureSize != 4 ? TRUE : FALSE;
}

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
    if (*psz != u'%') continue;
    ++psz;
    if (*psz == u'%') continue;
    while (*psz == u'0' || *psz == u'-' || *psz == u'+' || *psz == u' ') ++psz;
    while (*psz >= u'0' && *psz <= u'9') ++psz;
    if (*psz != u'd') return false;
    ++nFields;
  }
  return nFields == 3;
}

}  // namespace

CWString FormatStampText(LPCWSTR pszDateFormat, const SYSTEMTIME& st) {
  CWString strFormat = IsSafeDateFormat(pszDateFormat) ? CWString(pszDateFormat) : CWString(STAMP_DEFAULT_FORMAT);
  strFormat += u" %02d:%02d";
  WCHAR szText[400] = {};
  _snwprintf(szText, std::size(szText) - 1, strFormat, static_cast<int>(st.wYear), static_cast<int>(st.wMonth),
             static_cast<int>(st.wDay), static_cast<int>(st.wHour), static_cast<int>(st.wMinute));
  return CWString(szText);
}

namespace {

struct Yuv {
  int y, u, v;
};

Yuv ToYuv(const BYTE* pBgr) {
  const int b = pBgr[0], g = pBgr[1], r = pBgr[2];
  return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
          ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

BYTE Clamp(int n) { return static_cast<BYTE>(std::clamp(n, 0, 255)); }

}  // namespace

BOOL BlendDateStamp(const StampImage& stamp, std::span<BYTE> picture, int nPictureWidth, int nPictureHeight,
                    DWORD dwFormat, int nLocation) {
  if (dwFormat != STILL_FORMAT_PLANAR && dwFormat != STILL_FORMAT_INTERLEAVED) return FALSE;
  if (nPictureWidth < 2 || nPictureHeight < 2 || stamp.nWidth <= 0 || stamp.nHeight <= 0) return FALSE;
  if (stamp.nStride < stamp.nWidth * 3 ||
      stamp.pixels.size() < static_cast<size_t>(stamp.nStride) * static_cast<size_t>(stamp.nHeight))
    return FALSE;
  const size_t nLuma = static_cast<size_t>(nPictureWidth) * static_cast<size_t>(nPictureHeight);
  const int nChromaWidth = nPictureWidth / 2;
  const int nChromaHeight = nPictureHeight / 2;
  const size_t nChroma = static_cast<size_t>(nChromaWidth) * static_cast<size_t>(nChromaHeight);
  if (picture.size() < nLuma + 2 * nChroma) return FALSE;
  // Stamp origin in the picture; may be negative when the stamp is larger than the picture.
  const bool bRight = nLocation == STAMP_BOTTOM_RIGHT || nLocation == STAMP_TOP_RIGHT;
  const bool bBottom = nLocation == STAMP_BOTTOM_RIGHT || nLocation == STAMP_BOTTOM_LEFT;
  const int x0 = bRight ? nPictureWidth - stamp.nWidth : 0;
  const int y0 = bBottom ? nPictureHeight - stamp.nHeight : 0;
  BYTE* pY = picture.data();
  BYTE* pC = pY + nLuma;
  // Chroma sample addresses: U and V planes, or interleaved pairs with V first.
  auto uAt = [&](int cx, int cy) -> BYTE& {
    const size_t i = static_cast<size_t>(cy) * static_cast<size_t>(nChromaWidth) + static_cast<size_t>(cx);
    return dwFormat == STILL_FORMAT_PLANAR ? pC[i] : pC[2 * i + 1];
  };
  auto vAt = [&](int cx, int cy) -> BYTE& {
    const size_t i = static_cast<size_t>(cy) * static_cast<size_t>(nChromaWidth) + static_cast<size_t>(cx);
    return dwFormat == STILL_FORMAT_PLANAR ? pC[nChroma + i] : pC[2 * i];
  };
  auto stampPixel = [&](int px, int py) -> const BYTE* {
    const int sx = px - x0, sy = py - y0;
    if (sx < 0 || sy < 0 || sx >= stamp.nWidth || sy >= stamp.nHeight) return nullptr;
    const BYTE* p = stamp.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(stamp.nStride) +
                    static_cast<size_t>(sx) * 3;
    return p[0] == 0 ? nullptr : p;
  };
  const int xBegin = std::max(x0, 0), xEnd = std::min(x0 + stamp.nWidth, nPictureWidth);
  const int yBegin = std::max(y0, 0), yEnd = std::min(y0 + stamp.nHeight, nPictureHeight);
  for (int cy = yBegin / 2; cy < std::min((yEnd + 1) / 2, nChromaHeight); ++cy) {
    for (int cx = xBegin / 2; cx < std::min((xEnd + 1) / 2, nChromaWidth); ++cx) {
      int nU = 0, nV = 0, nStamped = 0;
      const int nOwnU = uAt(cx, cy), nOwnV = vAt(cx, cy);
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int px = 2 * cx + dx, py = 2 * cy + dy;
          if (const BYTE* p = stampPixel(px, py)) {
            const Yuv c = ToYuv(p);
            pY[static_cast<size_t>(py) * static_cast<size_t>(nPictureWidth) + static_cast<size_t>(px)] = Clamp(c.y);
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
      uAt(cx, cy) = Clamp(nU / 4);
      vAt(cx, cy) = Clamp(nV / 4);
    }
  }
  return TRUE;
}
