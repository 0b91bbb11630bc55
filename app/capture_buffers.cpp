// CZOCameraApp: the memory budget of a camera start and the capture buffers it allocates.
#include <algorithm>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "camera/camera_session.h"
#include "osd/osd_surfaces.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

// MemoryRequired rounds each buffer's size up to a multiple of this; AllocateBuffer requests the
// unrounded sizes, so the budget is never below those requests through rounding.
constexpr DWORD kBudgetRounding = 4096;
constexpr DWORD kBudgetReserve = 204800;
constexpr DWORD kSaveBufferExtra = 102400;
constexpr DWORD kSportsBudgetPerFrame = 614400;
constexpr DWORD kSportsBlockBytes = 460800;
constexpr DWORD kDriverMemory = 655360;        // 0xA0000
constexpr DWORD kDriverMemoryLarge = 1966080;  // 0x1E0000: photo at 1280 x 960
constexpr DWORD kVideoFrameBytes = 133848;     // 286 x 234 x 2
constexpr LONG kStampHeight = 50;
// The two view bitmaps.
constexpr SIZE kViewBitmapSizes[2] = {{320, 480}, {320, 240}};

// Works in 64 bits and caps at 0xFFFFFFFF, so a huge demand stays huge instead of wrapping to a
// small one that would pass the memory check. A 100 x 50 stamp at 3 bytes per pixel is 15000 bytes
// and becomes 16384.
DWORD RoundUp(uint64_t n) {
  const uint64_t r = (n + kBudgetRounding - 1) / kBudgetRounding * kBudgetRounding;
  return static_cast<DWORD>(std::min<uint64_t>(r, 0xFFFFFFFFu));
}

bool IsLargeStillCode(int s) {
  return s == 128 || s == 512 || s == 1024;
}

// Width of the date-stamp bitmap by capture-size code.
LONG StampWidth(int nSizeCode) {
  if (nSizeCode == 4 || nSizeCode == 8) return 100;
  if (IsLargeStillCode(nSizeCode)) return 400;
  return 200;
}

bool IsStampType(DWORD dwType) {
  return dwType == CAPTURE_TYPE_PHOTO || dwType == CAPTURE_TYPE_PICTURE_THEME ||
         dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS || dwType == CAPTURE_TYPE_GPS_PHOTO;
}

// A top-down 24-bit DIB section.
HBITMAP CreateBitmap24(LONG nWidth, LONG nHeight, void** ppBits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nWidth;
  bmi.bmiHeader.biHeight = -nHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  // The pixel memory belongs to the bitmap: DeleteObject on the handle ends the life of *ppBits as
  // well, so callers must clear both together.
  return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, ppBits, nullptr, 0);
}

}  // namespace

// Size in bytes of the save buffer, derived from the capture type, the size code and the current
// view rectangle. The rectangle must therefore be computed first, as ToCameraView does before
// PrepareBuffer. MemoryRequired and AllocateBuffer both call this, which keeps budget and
// allocation in step.
DWORD CZOCameraApp::CalSaveBufferSize() const {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile) return kSaveBufferExtra;
  const RECT& rc = m_preview.m_rcView;
  // An inverted rectangle counts as empty; a negative width cast to DWORD would otherwise become
  // enormous.
  const DWORD w = static_cast<DWORD>(std::max<LONG>(rc.right - rc.left, 0));
  const DWORD h = static_cast<DWORD>(std::max<LONG>(rc.bottom - rc.top, 0));
  // One and a half bytes per view pixel: a 320 x 240 view gives 320 x 120 x 3 = 115200. An odd
  // height loses its last row in the division.
  const DWORD p = w * (h / 2) * 3;
  const int s = CurrentCaptureSize();
  switch (pProfile->dwType) {
    case CAPTURE_TYPE_PHOTO:
    case CAPTURE_TYPE_GPS_PHOTO: {
      const DWORD dwFrame = ActiveCamera() == ACTIVE_CAMERA_SECOND ? 152064 : 115200;
      // With a 320 x 240 view on the main camera, 115200 + 115200 stays under the 614400 minimum,
      // so the result is 614400 + 102400 = 716800. Size code 128 raises the minimum, giving
      // 1945600.
      return std::max<DWORD>(p + dwFrame, IsLargeStillCode(s) ? 1843200 : 614400) + kSaveBufferExtra;
    }
    case CAPTURE_TYPE_PICTURE_THEME: {
      const DWORD dwMin = (!m_nEncodePortrait && !m_bChangeOsdOrientation) ? 614400 : 921600;
      return std::max<DWORD>(p + 115200, dwMin) + kSaveBufferExtra;
    }
    case CAPTURE_TYPE_CONTACT_PICTURE:
      return std::max<DWORD>(p + 115200, 614400) + kSaveBufferExtra;
    case CAPTURE_TYPE_PANORAMA:
      // Panorama sizes are fixed totals: neither the view rectangle nor kSaveBufferExtra enters
      // them.
      return (s == 4 || s == 16) ? 1024000 : 2560000;
    case CAPTURE_TYPE_BURST:
    case CAPTURE_TYPE_SPORTS:
      return p + 614400 + kSaveBufferExtra;
    case CAPTURE_TYPE_VIDEO:
    case CAPTURE_TYPE_MMS_VIDEO:
    case CAPTURE_TYPE_VIDEO_SHARE:
      // One video frame plus the larger of a second one and the view part. For a 320 x 240 view
      // 133848 exceeds 115200, so the sum is 133848 + 133848 + 102400 = 370096.
      return kVideoFrameBytes + std::max<DWORD>(kVideoFrameBytes, p) + kSaveBufferExtra;
    default:
      return kSaveBufferExtra;
  }
}

// Adds up the bytes a camera start needs for the given flags. It also has a side effect: for a
// panorama it stores m_sizePanoramaStrip, from which AllocateBuffer later sizes the panorama
// buffer, so the budget must be computed before the allocation.
DWORD CZOCameraApp::MemoryRequired(int bDriver, DWORD dwFlags) {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const DWORD dwType = pProfile ? pProfile->dwType : CAPTURE_TYPE_PHOTO;
  const int s = CurrentCaptureSize();
  const RECT& rc = m_preview.m_rcView;
  const uint64_t w = static_cast<uint64_t>(std::max<LONG>(rc.right - rc.left, 0));
  const uint64_t h = static_cast<uint64_t>(std::max<LONG>(rc.bottom - rc.top, 0));

  const DWORD nSaveBufSize = (dwFlags & BUF_SAVE) ? RoundUp(CalSaveBufferSize()) : 0;
  const DWORD nBmpPreview = (dwFlags & BUF_PREVIEW) ? RoundUp(w * h * 2) : 0;
  DWORD nBmpView = 0;
  if (dwFlags & BUF_VIEW) {
    const bool bLargeStill = pProfile && pProfile->IsStill() && s == 128;
    // Size code 128 uses a fixed 320 x 256 at 3 bytes, 245760, whatever the view rectangle is.
    nBmpView = bLargeStill ? RoundUp(uint64_t{320} * 256 * 3) : RoundUp(w * h * 3);
  }
  DWORD nBmpDating = 0;
  // The same conditions decide in AllocateBuffer whether the stamp bitmap is created; change both
  // together, or the bitmap is allocated without being budgeted.
  if ((dwFlags & BUF_STAMP) && m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) &&
      IsStampType(dwType)) {
    nBmpDating = RoundUp(static_cast<uint64_t>(StampWidth(s)) * kStampHeight * 3);
  }
  DWORD nDriverRequired = 0;
  // Only a caller passing 1 has the driver's share counted; ToCameraView passes 0.
  if (bDriver == 1)
    nDriverRequired = (ViewCaptureType() != 0 || s != 128) ? kDriverMemory : kDriverMemoryLarge;

  // The type-specific buffers, for the capture size w x h.
  SIZE size{};
  if (const auto profile = CurrentProfile()) CCameraSession::GetImageCaptureSize(*profile, size);
  const uint64_t cw = static_cast<uint64_t>(std::max<LONG>(size.cx, 0));
  const uint64_t ch = static_cast<uint64_t>(std::max<LONG>(size.cy, 0));
  DWORD nBurstRequired = 0;
  if (dwType == CAPTURE_TYPE_SPORTS && (dwFlags & BUF_TYPE_SPECIFIC)) {
    // The budget per frame is larger than the block AllocateBuffer takes: six frames are budgeted
    // at 3686400 bytes and allocated as 6 x 460800 = 2764800.
    nBurstRequired = RoundUp(static_cast<uint64_t>(m_prefs.nSportCount()) * kSportsBudgetPerFrame);
  } else if (dwType == CAPTURE_TYPE_BURST) {
    // Comes to 7 bytes per pixel, 2150400 for 640 x 480. AllocateBuffer takes 2 of these 7 for
    // m_burstFrameBuf.
    nBurstRequired = RoundUp(cw * ch / 2 * 10 + cw * ch * 2);
  }
  DWORD nPanoramaRequired = 0;
  if (dwType == CAPTURE_TYPE_PANORAMA) {
    const int64_t n = m_prefs.nPanoramaShots();
    const int64_t r = m_prefs.nOverlayRatio;
    const int64_t iw = static_cast<int64_t>(cw);
    const int64_t ih = static_cast<int64_t>(ch);
    int64_t nStripW = iw;
    int64_t nStripH = ih;
    const int nDirection = m_prefs.nSnapDirection();
    if (nDirection == 2 || nDirection == 3) {
      // The first shot counts in full, each further one only by the part that does not overlap.
      // Three shots 240 high with a ratio of 25 give 240 + (240 - 60) x 2 = 600. Directions 2 and
      // 3 grow the height, the others the width.
      nStripH = ih + (ih - ih * r / 100) * (n - 1);
    } else {
      nStripW = iw + (iw - r * iw / 100) * (n - 1);
    }
    // A ratio above 100 can make the length negative: 320 wide, ratio 200, three shots gives 320 -
    // 320 x 2 = -320. Clamping keeps that from turning into a huge unsigned size.
    nStripW = std::max<int64_t>(nStripW, 0);
    nStripH = std::max<int64_t>(nStripH, 0);
    m_sizePanoramaStrip = SIZE{static_cast<LONG>(nStripW), static_cast<LONG>(nStripH)};
    nPanoramaRequired = RoundUp(static_cast<uint64_t>(nStripW * nStripH + 51200) * 2);
  }

  NKDbgPrintfW(u"[Cam-AP] : nSaveBuSize : %d, nbmpPreview : %d, nbmpMV : %d, nbmpDating : %d", nSaveBufSize,
               nBmpPreview, nBmpView, nBmpDating);
  NKDbgPrintfW(
      u"[Cam-AP] : Profile() : %d, nDriverRequired : %d, nBurstRequired : %d, nPanoramaRequired : %d",
      m_prefs.nProfileIndex(), nDriverRequired, nBurstRequired, nPanoramaRequired);
  // The first operand is widened so that the whole sum runs in 64 bits; seven DWORD sizes and the
  // reserve could wrap in 32.
  const uint64_t nSum = uint64_t{nSaveBufSize} + nBmpPreview + nBmpView + nBmpDating + nDriverRequired +
                        nBurstRequired + nPanoramaRequired + kBudgetReserve;
  return static_cast<DWORD>(std::min<uint64_t>(nSum, 0xFFFFFFFFu));
}

// Returns 1 when the free physical memory at this moment covers the budget. Nothing is reserved,
// so a later allocation can still fail and AllocateBuffer checks each one.
int CZOCameraApp::CalMemRequired(int bDriver, DWORD dwFlags) {
  const DWORD dwRequired = MemoryRequired(bDriver, dwFlags);
  MEMORYSTATUS status{};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys >= dwRequired ? 1 : 0;
}

// Creates the buffers chosen by the flags and the capture type; returns 1, or 0 at the first
// failure. There is no rollback: what was made before the failure stays in its members until
// DeleteCaptureBitmaps or a pool reset releases it.
int CZOCameraApp::AllocateBuffer(DWORD dwFlags) {
  FreeBurstFrameBuffer();
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const DWORD dwType = pProfile ? pProfile->dwType : CAPTURE_TYPE_PHOTO;
  if (dwFlags & BUF_SAVE) {
    // A save buffer still present counts as failure, so m_pSaveBuf must be cleared beforehand, as
    // PrepareBuffer does.
    if (m_pSaveBuf) return 0;
    const DWORD nSize = CalSaveBufferSize();
    m_pSaveBuf = static_cast<BYTE*>(m_memPool.Alloc(nSize));
    if (!m_pSaveBuf) return 0;
    m_nSaveBufSize = nSize;
  }
  if (dwFlags & BUF_PREVIEW) {
    NKDbgPrintfW(u"  +PrepareBitmapBuffer 1++ %dx%d", OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT);
    LONG nPadding = 0;
    if (!CreateDibBuffer(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, m_hPreviewBitmap, m_pPreviewBits, nPadding, 15,
                         TRUE)) {
      return 0;
    }
  }
  if (dwFlags & BUF_VIEW) {
    for (size_t i = 0; i < m_ahViewBitmaps.size(); ++i) {
      // A bitmap that already exists is kept; creating it again would lose its handle.
      if (m_ahViewBitmaps[i]) continue;
      m_ahViewBitmaps[i] = CreateBitmap24(kViewBitmapSizes[i].cx, kViewBitmapSizes[i].cy, &m_apViewBits[i]);
      if (!m_ahViewBitmaps[i]) {
        NKDbgPrintfW(u"    PrepareBitmapBuffer fail %d %d", kViewBitmapSizes[i].cx, kViewBitmapSizes[i].cy);
        m_apViewBits[i] = nullptr;
        return 0;
      }
    }
  }
  if ((dwFlags & BUF_STAMP) && m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) &&
      IsStampType(dwType) && !m_hStampBitmap) {
    m_hStampBitmap = CreateBitmap24(StampWidth(CurrentCaptureSize()), kStampHeight, &m_pStampBits);
    if (!m_hStampBitmap) {
      m_pStampBits = nullptr;
      return 0;
    }
  }
  SIZE size{};
  if (const auto profile = CurrentProfile()) CCameraSession::GetImageCaptureSize(*profile, size);
  if (dwType == CAPTURE_TYPE_SPORTS && (dwFlags & BUF_TYPE_SPECIFIC)) {
    for (int i = 0; i < m_prefs.nSportCount(); ++i) {
      auto* pBlock = static_cast<BYTE*>(m_memPool.Alloc(kSportsBlockBytes));
      if (!pBlock) return 0;
      // The list holds plain pointers into the pool. It has to be cleared whenever the pool is
      // reset.
      m_apBurstBuf.push_back(pBlock);
    }
  } else if (dwType == CAPTURE_TYPE_PANORAMA) {
    // Same formula as the budget, unrounded. A strip of 800 x 240 needs (192000 + 51200) x 2 =
    // 486400 bytes.
    const uint64_t nBytes =
        (static_cast<uint64_t>(m_sizePanoramaStrip.cx) * static_cast<uint64_t>(m_sizePanoramaStrip.cy) +
         51200) *
        2;
    m_pPanoramaBuf = static_cast<BYTE*>(m_memPool.Alloc(static_cast<size_t>(nBytes)));
    if (!m_pPanoramaBuf) return 0;
  } else if (dwType == CAPTURE_TYPE_BURST) {
    const size_t nBytes =
        static_cast<size_t>(std::max<LONG>(size.cx, 0)) * static_cast<size_t>(std::max<LONG>(size.cy, 0)) * 2;
    // This buffer lives outside the pool, so a pool reset does not touch it; FreeBurstFrameBuffer
    // at the top of this method drops the previous one.
    m_burstFrameBuf.assign(nBytes, 0);
  }
  NKDbgPrintfW(u"  -AllocateBuffer() = TRUE");
  return 1;
}

// Handles and bit pointers are cleared with the deletion, so a repeated call does nothing and
// AllocateBuffer sees that a new bitmap is needed.
void CZOCameraApp::DeleteCaptureBitmaps(DWORD dwFlags) {
  if ((dwFlags & BUF_STAMP) && m_hStampBitmap) {
    DeleteObject(m_hStampBitmap);
    m_hStampBitmap = nullptr;
    m_pStampBits = nullptr;
  }
  if (dwFlags & BUF_VIEW) {
    for (size_t i = 0; i < m_ahViewBitmaps.size(); ++i) {
      if (m_ahViewBitmaps[i]) DeleteObject(m_ahViewBitmaps[i]);
      m_ahViewBitmaps[i] = nullptr;
      m_apViewBits[i] = nullptr;
    }
  }
  if ((dwFlags & BUF_PREVIEW) && m_hPreviewBitmap) {
    LONG nPadding = 0;
    DeleteDibBuffer(m_hPreviewBitmap, m_pPreviewBits, nPadding);
  }
}

int CZOCameraApp::PrepareBuffer(int bDriver, DWORD dwFlags) {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const DWORD dwType = pProfile ? pProfile->dwType : CAPTURE_TYPE_PHOTO;
  const bool bSeriesReview =
      (dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS) && (m_dwCurrentMode & CM_REVIEW) != 0;
  DeleteCaptureBitmaps(dwFlags & (BUF_STAMP | BUF_VIEW | BUF_PREVIEW));
  if (dwFlags & BUF_SAVE) {
    m_pSaveBuf = nullptr;
    m_nSaveBufSize = 0;
  }
  if (dwType != CAPTURE_TYPE_PANORAMA) m_pPanoramaBuf = nullptr;
  // Every block of the pool goes together.
  if (!bSeriesReview) {
    m_apBurstBuf.clear();
    dwFlags |= BUF_TYPE_SPECIFIC;
  }
  if ((dwFlags & BUF_SAVE) || !bSeriesReview) {
    m_memPool.Reset();
    ResetPanorama();
    m_pSaveBuf = nullptr;
    m_nSaveBufSize = 0;
    m_pPanoramaBuf = nullptr;
    m_apBurstBuf.clear();
  }
  int nResult = 0;
  if (!CalMemRequired(bDriver, dwFlags)) {
    NKDbgPrintfW(u"[Cam-AP] : PrepareBuffer : Memory is not enough");
    nResult = ERR_NOT_ENOUGH_MEMORY;
  } else if (!AllocateBuffer(dwFlags)) {
    SetCameraDisabled(true);
    m_nLastError = LAST_ERROR_CAMERA_START;
    NKDbgPrintfW(u"[Camera]: Low memory and can't launch camera");
    ShowOsdErrorBox(IDS_START_FAILED_LINE1, 0, ERR_NOT_ENOUGH_MEMORY);
    return ERR_NOT_ENOUGH_MEMORY;
  }
  // The picture-theme frame: its size code becomes the capture size. A template that cannot be
  // prepared has shown its own box and left the type; the camera itself stays usable.
  if (nResult == 0 && dwType == CAPTURE_TYPE_PICTURE_THEME && !m_theme.IsCompositionReady()) {
    if (m_bHasThemeProfile) StartThemeSearchOnce();
    ReloadThemeFrame();
  }
  if (nResult == ERR_NOT_ENOUGH_MEMORY) {
    SetCameraDisabled(true);
    m_nLastError = LAST_ERROR_CAMERA_START;
    NKDbgPrintfW(u"[Camera]: Low memory and can't launch camera");
    ShowOsdErrorBox(IDS_START_FAILED_LINE1, 0, ERR_NOT_ENOUGH_MEMORY);
  }
  return nResult;
}
