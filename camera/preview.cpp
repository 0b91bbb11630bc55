// The preview pipeline: display memory access, the view rectangle, the frame-rate text and the
// frame conversions.
#include "camera/preview.h"

#include <algorithm>
#include <cstring>

#include "camera/camera_host.h"
#include "platform/camera_driver.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/gx.h"
#include "platform/image_processing.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kDirectFormats = kfDirect555 | kfDirect565 | kfDirect888 | kfDirect444;  // 0x3C0

// Bytes of a planar or interleaved YUV 4:2:0 picture; 0 for a size the conversions refuse.
size_t Yuv420Bytes(int nWidth, int nHeight) {
  // Chroma has half the resolution both ways, so both sizes must be even. The upper limit comes
  // from the WORD sizes in YUV420Planes. A 320 x 240 picture gives 115200 bytes.
  if (nWidth <= 0 || nHeight <= 0 || (nWidth & 1) || (nHeight & 1) || nWidth > 0xFFFF || nHeight > 0xFFFF)
    return 0;
  return static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3 / 2;
}

size_t Rgb565Bytes(int nWidth, int nHeight) {
  // RGB565 has no shared chroma, so odd sizes are accepted here, unlike in Yuv420Bytes.
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 0xFFFF || nHeight > 0xFFFF) return 0;
  return static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 2;
}

// Only computes pointers into pFrame: Y, then U, then V, each chroma plane a quarter of Y. For 320
// x 240, U starts at 76800 and V at 96000. The caller must have checked the sizes with
// Yuv420Bytes, since they are narrowed to WORD.
YUV420Planes Planes(BYTE* pFrame, int nWidth, int nHeight) {
  const size_t nLuma = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
  return YUV420Planes{.pY = pFrame,
                      .pU = pFrame + nLuma,
                      .pV = pFrame + nLuma + nLuma / 4,
                      .wWidth = static_cast<WORD>(nWidth),
                      .wHeight = static_cast<WORD>(nHeight),
                      .dwReserved = 0};
}

// The chroma pairs (V first) of an interleaved frame into separate U and V planes.
void SplitChromaPairs(const BYTE* pPairs, BYTE* pU, BYTE* pV, size_t nPairs) {
  // Neither output may overlap the pairs, because a plane written in place would overwrite pairs
  // not yet read.
  for (size_t i = 0; i < nPairs; ++i) {
    pV[i] = pPairs[2 * i];
    pU[i] = pPairs[2 * i + 1];
  }
}

// Returns false so that a caller can log and leave in one statement.
bool Refuse(const char16_t* pszWhat) {
  NKDbgPrintfW(u"[Cam-AP] : %s : frame sizes do not fit their buffers", pszWhat);
  return false;
}

}  // namespace

// Tries three ways in order and takes the first that works: the raw frame buffer escape, the GX
// escape, then GAPI itself. The first two only describe the memory, while GAPI stays opened and in
// drawing state. The method returned in *pnMethod must therefore be handed to CloseDisplayBuffer.
// On failure *pInfo is not written.
int OpenDisplayBuffer(HWND hWnd, DisplayBufferInfo* pInfo, int* pnMethod) {
  if (pInfo == nullptr || pnMethod == nullptr) return 0;
  *pnMethod = DISPLAY_ACCESS_NONE;
  const HDC hdc = GetDC(hWnd);
  if (hdc != nullptr) {
    RawFrameBufferInfo raw{};
    if (ExtEscape(hdc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<LPSTR>(&raw)) > 0) {
      *pInfo = DisplayBufferInfo{.wFormat = raw.wFormat,
                                 .wBpp = raw.wBPP,
                                 .pFramePointer = raw.pFramePointer,
                                 .cxStride = raw.cxStride,
                                 .cyStride = raw.cyStride,
                                 .cxPixels = raw.cxPixels,
                                 .cyPixels = raw.cyPixels};
      *pnMethod = DISPLAY_ACCESS_RAW_FRAME_BUFFER;
    } else {
      GXDeviceInfo gx{};
      gx.idVersion = 100;
      // The width is tested because it divides the stride below.
      if (ExtEscape(hdc, GETGXINFO, 0, nullptr, sizeof gx, reinterpret_cast<LPSTR>(&gx)) >= 1 &&
          gx.cxWidth != 0) {
        // 565 is tested before 555; formats that are neither, such as 888 or 444, are reported as
        // FORMAT_OTHER.
        const WORD wFormat = (gx.ffFormat & kfDirect565)   ? FORMAT_565
                             : (gx.ffFormat & kfDirect555) ? FORMAT_555
                                                           : FORMAT_OTHER;
        *pInfo = DisplayBufferInfo{.wFormat = wFormat,
                                   .wBpp = static_cast<WORD>(gx.cBPP),
                                   .pFramePointer = gx.pvFrameBuffer,
                                   .cxStride = static_cast<int32_t>(gx.cbStride / gx.cxWidth),
                                   .cyStride = static_cast<int32_t>(gx.cbStride),
                                   .cxPixels = static_cast<int32_t>(gx.cxWidth),
                                   .cyPixels = static_cast<int32_t>(gx.cyHeight)};
        *pnMethod = DISPLAY_ACCESS_GX_INFO;
      }
    }
    ReleaseDC(hWnd, hdc);
  }
  if (*pnMethod == DISPLAY_ACCESS_NONE) {
    const GXDisplayProperties props = GXGetDisplayProperties();
    // Displays with 8 or fewer bits per pixel, or without a direct colour format, are not opened
    // at all.
    if (props.cBPP > 8 && (props.ffFormat & kDirectFormats) != 0) {
      const WORD wFormat = (props.ffFormat & kfDirect565)   ? FORMAT_565
                           : (props.ffFormat & kfDirect555) ? FORMAT_555
                                                            : FORMAT_OTHER;
      GXOpenDisplay(hWnd, 0);
      // GXBeginDraw supplies the frame pointer, so drawing is left begun while the display is in
      // use. If it fails there is no drawing to end, and only the display is closed.
      void* pFrame = GXBeginDraw();
      if (pFrame != nullptr) {
        *pInfo = DisplayBufferInfo{.wFormat = wFormat,
                                   .wBpp = static_cast<WORD>(props.cBPP),
                                   .pFramePointer = pFrame,
                                   .cxStride = props.cbxPitch,
                                   .cyStride = props.cbyPitch,
                                   .cxPixels = static_cast<int32_t>(props.cxWidth),
                                   .cyPixels = static_cast<int32_t>(props.cyHeight)};
        *pnMethod = DISPLAY_ACCESS_GAPI;
      } else {
        GXCloseDisplay();
      }
    }
  }
  if (*pnMethod == DISPLAY_ACCESS_NONE) {
    NKDbgPrintfW(u"[Cam-AP] : GAPI Open error\n");
    return 0;
  }
  return 1;
}

int CloseDisplayBuffer(int nMethod) {
  // Ends drawing before closing, the reverse of the opening order. The two escape methods hold
  // nothing that needs a release.
  if (nMethod == DISPLAY_ACCESS_GAPI) {
    GXEndDraw();
    GXCloseDisplay();
  }
  return 1;
}

BOOL InterleavedToPlanar(std::span<BYTE> frame, std::span<BYTE> scratch, int nWidth, int nHeight) {
  const size_t nBytes = Yuv420Bytes(nWidth, nHeight);
  // The size is a whole number of 2 x 2 blocks with 6 bytes each, so both divisions are exact. At
  // 320 x 240 there are 76800 luma bytes and 19200 pairs, and scratch needs 38400 bytes.
  const size_t nLuma = nBytes * 2 / 3;
  const size_t nPairs = nLuma / 4;
  if (nBytes == 0 || frame.size() < nBytes || scratch.size() < 2 * nPairs)
    return Refuse(u"InterleavedToPlanar");
  // scratch holds U then V; both go back behind the Y plane.
  SplitChromaPairs(frame.data() + nLuma, scratch.data(), scratch.data() + nPairs, nPairs);
  std::memcpy(frame.data() + nLuma, scratch.data(), 2 * nPairs);
  return TRUE;
}

// Needs no scratch because source and destination are separate buffers; they must not overlap. The
// result is Y, U, V, the order Planes expects.
BOOL CopyInterleavedToPlanar(std::span<const BYTE> src, std::span<BYTE> dst, int nWidth, int nHeight) {
  const size_t nBytes = Yuv420Bytes(nWidth, nHeight);
  const size_t nLuma = nBytes * 2 / 3;
  const size_t nPairs = nLuma / 4;
  if (nBytes == 0 || src.size() < nBytes || dst.size() < nBytes) return Refuse(u"CopyInterleavedToPlanar");
  std::memcpy(dst.data(), src.data(), nLuma);
  SplitChromaPairs(src.data() + nLuma, dst.data() + nLuma, dst.data() + nLuma + nPairs, nPairs);
  return TRUE;
}

// Takes an interleaved source and writes a planar picture cut from its middle, without scaling.
// Cutting 176 x 144 out of 320 x 240 starts at x0 = 72, y0 = 48 in luma and at row 24, byte 72 in
// the chroma pairs. The buffers must not overlap.
BOOL CropCentreToPlanar(std::span<const BYTE> src, std::span<BYTE> dst, int nSrcWidth, int nSrcHeight,
                        int nWidth, int nHeight) {
  const size_t nSrcBytes = Yuv420Bytes(nSrcWidth, nSrcHeight);
  const size_t nDstBytes = Yuv420Bytes(nWidth, nHeight);
  if (nSrcBytes == 0 || nDstBytes == 0 || nWidth > nSrcWidth || nHeight > nSrcHeight ||
      src.size() < nSrcBytes || dst.size() < nDstBytes) {
    return Refuse(u"CropCentreToPlanar");
  }
  const size_t sw = static_cast<size_t>(nSrcWidth);
  const size_t w = static_cast<size_t>(nWidth);
  const size_t h = static_cast<size_t>(nHeight);
  const size_t x0 = static_cast<size_t>((nSrcWidth - nWidth) / 2);
  const size_t y0 = static_cast<size_t>((nSrcHeight - nHeight) / 2);
  for (size_t y = 0; y < h; ++y) std::memcpy(dst.data() + y * w, src.data() + (y0 + y) * sw + x0, w);
  // Chroma at half resolution: each source row holds sw / 2 pairs, V first.
  const BYTE* pPairs = src.data() + sw * static_cast<size_t>(nSrcHeight);
  BYTE* pU = dst.data() + w * h;
  BYTE* pV = pU + w * h / 4;
  for (size_t y = 0; y < h / 2; ++y) {
    // A chroma row is sw bytes long, the same as a luma row, but there are half as many rows.
    // Halving and doubling x0 keeps the start on a V byte: an x0 of 1 gives byte 0, where 1 would
    // swap U and V.
    SplitChromaPairs(pPairs + (y0 / 2 + y) * sw + (x0 / 2) * 2, pU + y * (w / 2), pV + y * (w / 2), w / 2);
  }
  return TRUE;
}

// Sizes are checked here against the buffers because the library functions get bare pointers.
// Source and destination share one format; for the YUV case both are planar. A format other than
// the two handled leaves dst unchanged and returns TRUE.
BOOL ScaleFrame(std::span<const BYTE> src, std::span<BYTE> dst, int nSrcWidth, int nSrcHeight, int nDstWidth,
                int nDstHeight, DWORD dwFormat) {
  if (dwFormat == CAMERA_FORMAT_YUV420_PLANAR) {
    const size_t nSrcBytes = Yuv420Bytes(nSrcWidth, nSrcHeight);
    const size_t nDstBytes = Yuv420Bytes(nDstWidth, nDstHeight);
    if (nSrcBytes == 0 || nDstBytes == 0 || src.size() < nSrcBytes || dst.size() < nDstBytes)
      return Refuse(u"ScaleFrame");
    // The library reads the source only; its record has no const pointers.
    const YUV420Planes s = Planes(const_cast<BYTE*>(src.data()), nSrcWidth, nSrcHeight);
    const YUV420Planes d = Planes(dst.data(), nDstWidth, nDstHeight);
    return gScaleFrame(&s, &d) == 0;
  }
  if (dwFormat == CAMERA_FORMAT_RGB565) {
    const size_t nSrcBytes = Rgb565Bytes(nSrcWidth, nSrcHeight);
    const size_t nDstBytes = Rgb565Bytes(nDstWidth, nDstHeight);
    if (nSrcBytes == 0 || nDstBytes == 0 || src.size() < nSrcBytes || dst.size() < nDstBytes)
      return Refuse(u"ScaleFrame");
    return gScaleRGB565Frame(src.data(), dst.data(), nSrcWidth, nSrcHeight, nDstWidth, nDstHeight) == 0;
  }
  return TRUE;
}

BOOL BlitRect(std::span<BYTE> dst, int x, int y, int nDstWidth, int nDstHeight, std::span<const BYTE> src,
              int nWidth, int nHeight, int nBytesPerPixel, BOOL bClear) {
  if (nDstWidth < 0 || nDstHeight < 0 || nWidth < 0 || nHeight < 0 || nBytesPerPixel < 1 ||
      nBytesPerPixel > 4) {
    return Refuse(u"BlitRect");
  }
  const size_t bpp = static_cast<size_t>(nBytesPerPixel);
  const size_t nDstBytes = static_cast<size_t>(nDstWidth) * static_cast<size_t>(nDstHeight) * bpp;
  const size_t nSrcBytes = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * bpp;
  if (dst.size() < nDstBytes || src.size() < nSrcBytes) return Refuse(u"BlitRect");
  // Clearing comes before clipping, so a block that lies wholly outside still leaves a cleared
  // destination.
  if (bClear) std::memset(dst.data(), 0, nDstBytes);
  // Only the part of the block that lies inside the destination is copied.
  const int nLeft = std::max(0, x);
  // With x = -10, a block 50 wide and a destination 100 wide, nLeft is 0 and nRight 40: 40 pixels
  // per row are copied, starting at source pixel 10.
  const int nRight = std::min(nDstWidth, x + nWidth);
  if (nRight <= nLeft) return TRUE;
  const size_t nRowBytes = static_cast<size_t>(nRight - nLeft) * bpp;
  for (int r = 0; r < nHeight; ++r) {
    const int ty = y + r;
    // Rows above or below the destination are skipped one by one, so y may be negative.
    if (ty < 0 || ty >= nDstHeight) continue;
    const size_t nFrom =
        (static_cast<size_t>(r) * static_cast<size_t>(nWidth) + static_cast<size_t>(nLeft - x)) * bpp;
    const size_t nTo =
        (static_cast<size_t>(ty) * static_cast<size_t>(nDstWidth) + static_cast<size_t>(nLeft)) * bpp;
    std::memcpy(dst.data() + nTo, src.data() + nFrom, nRowBytes);
  }
  return TRUE;
}

CCameraPreview::~CCameraPreview() {
  Close();
}

int CCameraPreview::Open(HWND hWnd) {
  // An access that is still open is given back first; otherwise its method would be overwritten
  // and a GAPI display left open.
  if (IsOpen()) Close();
  NKDbgPrintfW(u"  +ZOGapiOpen()");
  DisplayBufferInfo info;
  int nMethod = DISPLAY_ACCESS_NONE;
  const int nResult = OpenDisplayBuffer(hWnd, &info, &nMethod);
  // The description is replaced only on success, while the method is set either way, to
  // DISPLAY_ACCESS_NONE after a failure.
  if (nResult) m_displayInfo = info;
  m_nDisplayMethod = nMethod;
  NKDbgPrintfW(u"  -ZOGapiOpen()");
  return nResult;
}

// Does nothing when closed already, so the destructor can follow an explicit call. Only the frame
// pointer is cleared; the display's sizes stay and still serve ComputeViewRect.
void CCameraPreview::Close() {
  if (!IsOpen()) return;
  CloseDisplayBuffer(m_nDisplayMethod);
  m_nDisplayMethod = DISPLAY_ACCESS_NONE;
  m_displayInfo.pFramePointer = nullptr;
}

void CCameraPreview::ComputeViewRect(DWORD dwCaptureType, int nCaptureSize) {
  // The video types name the codes 2 and 16 for the full height and the others every code but 8
  // and 32: the same picture.
  int nHeight = (nCaptureSize == 8 || nCaptureSize == 32) ? 288 : 320;
  // Comes after the choice by size code and overrides it.
  if (dwCaptureType == static_cast<DWORD>(CameraCaptureType::CONTACT_PICTURE)) nHeight = 176;
  int cxPixels = m_displayInfo.cxPixels;
  int cyPixels = m_displayInfo.cyPixels;
  if (cxPixels <= 0 || cyPixels <= 0) {
    // Not opened yet: the display's own description is valid before any open.
    const GXDisplayProperties props = GXGetDisplayProperties();
    cxPixels = static_cast<int>(props.cxWidth);
    cyPixels = static_cast<int>(props.cyHeight);
  }
  // A display 80 pixels wider than VIEW_WIDTH gets a left margin of 40. One that is 80 narrower
  // starts at 0 and skips 40 picture columns on the left, with m_nViewVisibleWidth limited to the
  // screen.
  if (cxPixels >= VIEW_WIDTH) {
    m_nViewLeft = (cxPixels - VIEW_WIDTH) / 2;
    m_nViewSkip = 0;
    m_nViewVisibleWidth = VIEW_WIDTH;
  } else {
    m_nViewLeft = 0;
    m_nViewSkip = (VIEW_WIDTH - cxPixels) / 2;
    m_nViewVisibleWidth = cxPixels;
  }
  // An arithmetic shift: a display lower than the picture puts the top above the screen.
  const int nTop = (cyPixels - nHeight) >> 1;
  // The rectangle keeps the full picture size even where the display is smaller, so its edges can
  // lie off the screen; the skip and the visible width carry the horizontal clipping.
  m_rcView = RECT{m_nViewLeft, nTop, m_nViewLeft + VIEW_WIDTH, nTop + nHeight};
}

void CCameraPreview::ResetFrameRate(bool bStartNow) {
  std::lock_guard lock(m_frameRateMutex);
  m_nFrameCount = 0;
  // Without bStartNow the old start tick stays, and the next rate is measured from it.
  if (bStartNow) m_dwFrameRateStart = GetTickCount();
}

// Has two uses: with nCount 0 each call counts one frame and a report follows after
// FRAME_RATE_BATCH of them; any other nCount is taken as the number of frames since the start and
// reported at once. 30 frames in 2000 ms give "FPS 15.0".
void CCameraPreview::ShowFrameRate(HWND hWnd, DWORD nCount) {
  CWString strText;
  {
    // The lock covers the counters and the text only. Drawing uses the copy in strText after the
    // lock is released, so slow window calls do not hold up other users of the counters.
    std::lock_guard lock(m_frameRateMutex);
    if (nCount == 0) {
      if (++m_nFrameCount < FRAME_RATE_BATCH) return;
    } else {
      m_nFrameCount = nCount;
    }
    const DWORD dwNow = GetTickCount();
    // A report within the same tick counts as one millisecond.
    const DWORD dwElapsed = std::max<DWORD>(dwNow - m_dwFrameRateStart, 1);
    const float fFps = static_cast<float>(m_nFrameCount) * 1000.0f / static_cast<float>(dwElapsed);
    m_strFrameRate.Format(u"FPS %2.1f", static_cast<double>(fFps));
    strText = m_strFrameRate;
    m_nFrameCount = 0;
    m_dwFrameRateStart = dwNow;
  }
  // The text has been stored by now, so FrameRateText returns the new rate even without a window.
  if (hWnd == nullptr) return;
  const HDC hdc = GetDC(hWnd);
  if (hdc == nullptr) return;
  RECT rc = FRAME_RATE_RECT;
  DrawTextW(hdc, strText, -1, &rc, DT_VCENTER);
  ReleaseDC(hWnd, hdc);
}

CWString CCameraPreview::FrameRateText() const {
  // Returns a copy made under the lock, as ShowFrameRate may be rewriting the text on another
  // thread.
  std::lock_guard lock(m_frameRateMutex);
  return m_strFrameRate;
}

// Turns a planar 4:2:0 frame into RGB565 in dst, scaling and rotating on request. Each step reads
// one buffer and writes another, and which two depends on whether scaling took place. alternate is
// an optional output buffer for the scaled case; the result is copied to dst from there.
BOOL CCameraPreview::PresentFrame(SIZE sizeSensor, bool bRotated, int nRotation, std::span<BYTE> dst,
                                  std::span<const BYTE> src, BOOL bScale, int nWidth, int nHeight,
                                  BOOL bRotate, std::span<BYTE> alternate) {
  const int cx = static_cast<int>(sizeSensor.cx);
  const int cy = static_cast<int>(sizeSensor.cy);
  const size_t nSrcBytes = Yuv420Bytes(cx, cy);
  const size_t nOutBytes = Rgb565Bytes(nWidth, nHeight);
  // The output size is checked as YUV too, because a scaled 4:2:0 picture passes through dst. It
  // needs 1.5 bytes per pixel, which fits in the 2 bytes of RGB565.
  if (nSrcBytes == 0 || nOutBytes == 0 || Yuv420Bytes(nWidth, nHeight) == 0 || src.size() < nSrcBytes ||
      dst.size() < nOutBytes || (!alternate.empty() && alternate.size() < nOutBytes) ||
      nRotation < IP_ROTATE_NONE || nRotation > IP_ROTATE_270) {
    return Refuse(u"PresentFrame");
  }
  // 1. The frame is copied first: the source may be the driver's buffer.
  m_workBuffer.resize(std::max(nSrcBytes, nOutBytes));
  std::memcpy(m_workBuffer.data(), src.data(), nSrcBytes);
  BYTE* pConvertFrom = m_workBuffer.data();
  int nFromWidth = cx;
  int nFromHeight = cy;
  BYTE* pOut = dst.data();
  // 2. The frame lies on its side: the area's height is the frame's width.
  if (bScale && (nHeight != cx || nWidth != cy)) {
    if (!ScaleFrame(std::span<const BYTE>(m_workBuffer.data(), nSrcBytes), dst, cx, cy, nHeight, nWidth,
                    CAMERA_FORMAT_YUV420_PLANAR)) {
      return FALSE;
    }
    // The scaled frame now occupies dst, so the conversion has to write elsewhere. The work buffer
    // is free again because its frame has been scaled already, and it was sized for the RGB565
    // output as well.
    pConvertFrom = dst.data();
    nFromWidth = nHeight;
    nFromHeight = nWidth;
    pOut = alternate.empty() ? m_workBuffer.data() : alternate.data();
  }
  // 3. Upright for the display only when the live picture is turned.
  int nOutWidth = nHeight;
  int nOutHeight = nWidth;
  int nTurn = IP_ROTATE_NONE;
  // Both flags are needed for a turn; otherwise the output keeps the sideways sizes and nRotation
  // is ignored.
  if (bRotate && bRotated) {
    nOutWidth = nWidth;
    nOutHeight = nHeight;
    nTurn = nRotation;
  }
  // 4.
  const YUV420Planes planes = Planes(pConvertFrom, nFromWidth, nFromHeight);
  const int nResult =
      gYUV420toRGB16Rotate(&planes, pOut, nOutWidth, nOutHeight, 0, 0, 0, 0, nFromWidth, nFromHeight, nTurn);
  // Needed only after scaling, when the picture was converted outside dst. The copy is made
  // whatever the conversion returned; the result tells the caller whether the picture is valid.
  if (pOut != dst.data()) std::memcpy(dst.data(), pOut, nOutBytes);
  return nResult == 0;
}
