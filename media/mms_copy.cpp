// The reduced MMS copy: size rule, name and the scaled planes.
#include "media/mms_copy.h"

#include <algorithm>

#include "platform/image_processing.h"

namespace {

// Prepares a smaller copy of a decoded picture in three independent steps. ReducedCopySize chooses
// even sides, either half a panorama or a fit within the box below; ReducedCopyName derives the
// file name; and ScaleToYuv420 produces packed 4:2:0 planes of the chosen size, averaging 4:2:2
// chroma rows beforehand because the scaler is given 4:2:0 planes.
constexpr int kMmsLongSide = 640;
constexpr int kMmsShortSide = 480;

// Clearing the lowest bit rounds down, so 427 becomes 426, while 1 would become 0 and is raised to
// 2.
int EvenAtLeastTwo(int n) { return std::max(2, n & ~1); }

}  // namespace

ReducedSize ReducedCopySize(int nWidth, int nHeight, bool bPanorama) {
  if (nWidth < 2 || nHeight < 2) return {};
  if (bPanorama) return {EvenAtLeastTwo(nWidth / 2), EvenAtLeastTwo(nHeight / 2)};
  // The box is compared by long and short side, so one calculation serves both orientations; a
  // square counts as lying.
  const bool bUpright = nHeight > nWidth;
  int nLong = kMmsLongSide;
  int nShort = kMmsShortSide;
  const int nPictureLong = bUpright ? nHeight : nWidth;
  const int nPictureShort = bUpright ? nWidth : nHeight;
  // A picture already at the usual MMS size still is too large in bytes: it goes down a step.
  if (nPictureLong == kMmsLongSide && nPictureShort == kMmsShortSide) {
    // Only the exact size is halved, 640 x 480 to 320 x 240; a 640 x 360 picture keeps its size.
    nLong /= 2;
    nShort /= 2;
  }
  if (nPictureLong <= nLong && nPictureShort <= nShort) {
    nLong = nPictureLong;
    nShort = nPictureShort;
  } else {
    // Fit inside the box, keeping the picture's proportions (64-bit: sides up to 16384).
    const int64_t nByLong = static_cast<int64_t>(nPictureShort) * nLong / nPictureLong;
    // The long side is tried first: 1600 x 900 gives 900 * 640 / 1600 = 360, which fits. For 1000
    // x 1000 it gives 640, over 480, so the short side decides and the result is 480 x 480.
    if (nByLong <= nShort) {
      nShort = static_cast<int>(nByLong);
    } else {
      nLong = static_cast<int>(static_cast<int64_t>(nPictureLong) * nShort / nPictureShort);
    }
  }
  nLong = EvenAtLeastTwo(nLong);
  nShort = EvenAtLeastTwo(nShort);
  return bUpright ? ReducedSize{nShort, nLong} : ReducedSize{nLong, nShort};
}

// The dot is sought only after the last backslash, so dots in folder names don't count. A name
// such as a.b.png becomes a.b_Resize.jpg, and one with nothing before its only dot gives an empty
// result.
CWString ReducedCopyName(const CWString& strPath) {
  const int nSlash = strPath.ReverseFind(u'\\');
  const CWString strFolder = strPath.Left(nSlash + 1);
  CWString strBase = strPath.Mid(nSlash + 1);
  const int nDot = strBase.ReverseFind(u'.');
  if (nDot >= 0) strBase = strBase.Left(nDot);
  if (strBase.IsEmpty()) return CWString();
  CWString strName;
  strName.Format(u"%s%s_Resize.jpg", static_cast<LPCWSTR>(strFolder), static_cast<LPCWSTR>(strBase));
  return strName;
}

// The picture's sides must be even and match its planes, as DecodeJpegFile leaves them; the range
// checks cover only the target size.
bool ScaleToYuv420(const DecodedPicture& picture, const ReducedSize& size, std::vector<BYTE>& out) {
  out.clear();
  if (picture.planes.empty() || size.nWidth < 2 || size.nHeight < 2 || size.nWidth > 0xFFFF || size.nHeight > 0xFFFF)
    return false;
  const size_t w = static_cast<size_t>(picture.nWidth);
  const size_t h = static_cast<size_t>(picture.nHeight);
  // 4:2:2 goes to 4:2:0 first: each pair of chroma rows becomes one.
  std::vector<BYTE> source;
  const BYTE* pU = picture.U();
  const BYTE* pV = picture.V();
  if (picture.dwFormat == DECODED_YUV422_PLANAR) {
    source.resize(w / 2 * h / 2 * 2);
    BYTE* pU2 = source.data();
    BYTE* pV2 = pU2 + w / 2 * h / 2;
    for (size_t y = 0; y < h / 2; ++y) {
      for (size_t x = 0; x < w / 2; ++x) {
        // Adding 1 rounds halves up: 10 and 13 give 12.
        pU2[y * (w / 2) + x] = static_cast<BYTE>((pU[2 * y * (w / 2) + x] + pU[(2 * y + 1) * (w / 2) + x] + 1) / 2);
        pV2[y * (w / 2) + x] = static_cast<BYTE>((pV[2 * y * (w / 2) + x] + pV[(2 * y + 1) * (w / 2) + x] + 1) / 2);
      }
    }
    // These now point into source, which is declared outside the block so that it lives until the
    // scaler has run.
    pU = pU2;
    pV = pV2;
  }
  const size_t dw = static_cast<size_t>(size.nWidth);
  const size_t dh = static_cast<size_t>(size.nHeight);
  // Exact for even sides, which ReducedCopySize provides: 640 x 480 takes 460800 bytes, with U at
  // 307200 and V at 384000.
  out.resize(dw * dh * 3 / 2);
  const YUV420Planes src{.pY = const_cast<LPBYTE>(picture.Y()),
                         .pU = const_cast<LPBYTE>(pU),
                         .pV = const_cast<LPBYTE>(pV),
                         .wWidth = static_cast<WORD>(picture.nWidth),
                         .wHeight = static_cast<WORD>(picture.nHeight),
                         .dwReserved = 0};
  const YUV420Planes dst{.pY = out.data(),
                         .pU = out.data() + dw * dh,
                         .pV = out.data() + dw * dh + dw * dh / 4,
                         .wWidth = static_cast<WORD>(dw),
                         .wHeight = static_cast<WORD>(dh),
                         .dwReserved = 0};
  if (gScaleFrame(&src, &dst) != 0) {
    out.clear();
    return false;
  }
  return true;
}
