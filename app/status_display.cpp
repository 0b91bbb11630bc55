// The status display: which main-panel elements are shown for the application's state, the series
// counters, the capture-size icon, the recording mark and time, and the video-share offer.
#include <algorithm>
#include <array>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/draw.h"
#include "media/record_settings.h"
#include "osd/osd_image_item.h"
#include "osd/osd_surfaces.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

// Profile property bits the status display reads.
constexpr DWORD kPropSizeChangeable = 0x10;
// Gates both self-timer items, 7010 and the toolbar's 7038 with its label 6022, so a profile
// without this bit shows neither.
constexpr DWORD kPropSelfTimer = 0x4;
// Despite its name, in this file the bit decides whether UpdateOsdInfo refreshes the series
// counter.
constexpr DWORD kPropCheckFreeSpace = 0x8;

// The capture-format code whose profile records only the sizes 2, 8 and 32.
constexpr int kFormat3gp = 32;
// Intersected with the profile's own mask in StepCaptureSize, so a size must be in both to be
// accepted.
constexpr DWORD k3gpSizes = 2 | 8 | 32;

// 7013's cell for each capture type (photo, video, picture theme, contact picture, MMS video,
// panorama, burst, sports, GPS photo, video share).
constexpr std::array<int, CAPTURE_TYPE_COUNT> kModeIconCell = {0, 1, 4, 2, 3, 5, 7, 6, 8, 9};

// 7001's cell for each white-balance value.
int WhiteBalanceCell(int nValue) {
  // The cells do not follow numeric order: 16 comes before 4 and 8. Unlisted values share cell 0.
  switch (nValue) {
    case 2:
      return 1;
    case 16:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    default:
      return 0;
  }
}

// The pictures of 7015 and 7016 for the brightness levels 1-9.
constexpr std::array<std::array<LONG, 2>, 9> kBrightnessPictures = {{{1245, 1246},
                                                                     {1243, 1244},
                                                                     {1241, 1242},
                                                                     {1239, 1240},
                                                                     {1229, 1230},
                                                                     {1231, 1232},
                                                                     {1233, 1234},
                                                                     {1235, 1236},
                                                                     {1237, 1238}}};

// 7008's cell for a capture-size code.
int CaptureSizeCell(int nCode, bool bStill) {
  // Only code 16 depends on the kind of profile: a still shares cell 1 with code 8, while a video
  // uses cell 2, which is also the cell for unlisted codes such as 64 or 256.
  switch (nCode) {
    case 2:
    case 4:
      return 0;
    case 8:
      return 1;
    case 16:
      return bStill ? 1 : 2;
    case 32:
      return 3;
    case 128:
      return 4;
    case 512:
      return 5;
    case 1024:
      return 6;
    default:
      return 2;
  }
}

// True for exactly one set bit: 8 & 7 is 0, while 24 & 23 leaves 16. Zero has no bit set and is
// refused separately.
bool IsSingleSize(DWORD dwCode) {
  return dwCode != 0 && (dwCode & (dwCode - 1)) == 0;
}

}  // namespace

// Recomputes the whole main panel from the mode bits, the profile and the preferences, so callers
// change state first and then call this. Visibility is sent before states and texts. Outside a
// review it does more than draw: it writes the capture size back to the preferences, updates the
// save path and may select another profile.
void CZOCameraApp::UpdateOsdInfo() {
  COsdPanel& panel = m_osd.m_MainPanel;
  if (!panel.IsCreated()) return;
  if (m_dwCurrentMode & CM_MENU) {
    // The menu panel is the one shown: the main panel's items are left as they are.
    m_osd.EndUpdateOsd(OsdRepaint::kWindow);
    return;
  }
  // Declared after the early returns and before the first item message, so its scope covers the
  // changes below up to the function's end. The menu path ends its update itself.
  COsdUpdateGuard guard(m_osd, OsdRepaint::kDirty);

  const DWORD dwMode = m_dwCurrentMode;
  const bool bReview = (dwMode & CM_REVIEW) != 0;
  const bool bIpc = (dwMode & CM_IPC) != 0;
  const bool bFull = m_prefs.nOsdShowMode() == 0;
  const bool bBar = (dwMode & CM_TOOLBAR) != 0;
  const bool bBox = (dwMode & CM_MSGBOX) != 0;
  const bool bSuspended = (dwMode & CM_SUSPENDED) != 0;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  // With no profile selected the panel behaves as for a photo without properties, so items that
  // need a property bit stay hidden.
  const DWORD dwType = pProfile ? pProfile->dwType : static_cast<DWORD>(CAPTURE_TYPE_PHOTO);
  const DWORD dwProperty = pProfile ? pProfile->dwProperty : 0;
  const bool bZoom = m_session.ZoomStepCount() > 1;
  const bool bSecond = HasSecondCamera();
  const bool bSeries = dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS;
  const int nAction = ReviewAction();
  const int nPanoramaIndex = RunFlagsPanoramaIndex::Get(m_dwRunFlags);

  auto show = [&panel](LONG nId, bool bShow) { panel.SendItemMessage(nId, OSDM_SHOW, bShow ? 1 : 0); };
  auto setState = [&panel](LONG nId, int nState) {
    panel.SendItemMessage(nId, OSDM_SETSTATE, 0, static_cast<LPARAM>(nState));
  };

  // The review of a request: accept, retake, cancel.
  constexpr std::array<LONG, 3> kRequestButtons = {7031, 7032, 7033};
  for (size_t i = 0; i < kRequestButtons.size(); ++i) {
    show(kRequestButtons[i], bReview && bIpc);
    // ReviewAction shares one number range between both reviews: 0 to 3 are the normal buttons, 4
    // to 6 these three. Action 5 gives 7032 state 0 (selected) and the other two state 1.
    if (bReview && bIpc) setState(kRequestButtons[i], nAction == static_cast<int>(4 + i) ? 0 : 1);
  }

  // The normal review: back, delete, send, detail.
  constexpr std::array<LONG, 4> kReviewButtons = {7003, 7004, 7005, 7006};
  for (LONG nId : kReviewButtons) show(nId, bReview && !bIpc);
  if (bReview && !bIpc) {
    const LPARAM nSendPicture = dwType == CAPTURE_TYPE_CONTACT_PICTURE ? 1224 : 1206;
    // The picture is set only when it differs from the one the item already has.
    if (panel.SendItemMessage(OSD_ITEM_REVIEW_SEND, OSDM_GETIMAGE) != nSendPicture)
      panel.SendItemMessage(OSD_ITEM_REVIEW_SEND, OSDM_SETIMAGE, 0, nSendPicture);
  }
  m_videoShare.ShowStatus(*this);

  // A series review moves the buttons aside for its own arrows.
  for (const OsdReviewPlace& place : m_osd.m_aReviewPlaces) {
    // Positions are sent on every update, not just for a series, so the buttons return to their
    // normal places when the type changes.
    const POINT pt = bSeries ? place.ptSeries : place.ptNormal;
    panel.SendItemMessage(place.nId, static_cast<UINT>(m_osd.m_nOsdPosMessage), static_cast<WPARAM>(pt.x),
                          static_cast<LPARAM>(pt.y));
  }
  for (size_t i = 0; i < kReviewButtons.size(); ++i)
    setState(kReviewButtons[i], nAction == static_cast<int>(i) ? 0 : 1);

  const bool bSeriesReview = bReview && bSeries;
  show(6002, bSeriesReview);
  show(7029, bSeriesReview);
  show(7030, bSeriesReview);
  if (bSeriesReview) {
    CWString strPosition;
    // The review index counts from 0: index 0 of 5 shots reads "1/5".
    strPosition.Format(u"%d/%d", m_nReviewIndex + 1, m_nShotsTaken.load());
    panel.SetItemText(6002, strPosition);
  }

  for (LONG nId : {7000, 7019, 7020}) show(nId, !bReview);
  show(7025, !bReview && dwType == CAPTURE_TYPE_PICTURE_THEME && m_nThemeShot <= 2 && !bBar);
  for (LONG nId : {7002, 6018}) show(nId, !bReview && bFull && nPanoramaIndex == 0 && !bBar);
  for (LONG nId : {7007, 6017}) show(nId, !bReview && bFull && !bIpc && !bBar);
  for (LONG nId : {7013, 6000}) show(nId, !bReview && bFull);
  // Needs both a profile that allows the self-timer and a setting other than 0; the toolbar's 7038
  // below appears even when the timer is off.
  show(7010, !bReview && (dwProperty & kPropSelfTimer) && bFull && m_nSelfTimer != 0);
  show(6003, !bReview && (dwType == CAPTURE_TYPE_PANORAMA || bSeries) && bFull && !bBar);
  show(7014, bSecond && !bReview && bFull && !bIpc && ActiveCamera() != ACTIVE_CAMERA_MAIN);
  for (LONG nId : {7021, 7022, 7023, 7024}) show(nId, !bBox && !bReview && bFull && !bBar && bZoom);
  show(6001, !bBox && !bReview && bFull && !bBar);
  show(OSD_ITEM_VIDEO_SHARE,
       dwType == CAPTURE_TYPE_VIDEO_SHARE && !bBox && !bReview && bFull && !bBar && !bSuspended);
  // Does not depend on bFull, so the suspended notice also appears in the reduced display.
  show(6004, bSuspended && !bReview);
  // The finish-panorama button carries the panorama's index as its show value.
  const bool bFinishPanorama = !bReview && bFull && dwType == CAPTURE_TYPE_PANORAMA && nPanoramaIndex != 0;
  panel.SendItemMessage(7026, OSDM_SHOW, bFinishPanorama ? static_cast<WPARAM>(nPanoramaIndex) : 0);
  show(7042, !bReview && bFull && !m_prefs.bRecordAudio() && dwType != CAPTURE_TYPE_VIDEO_SHARE &&
                 (dwProperty & PROFILE_PROP_VIDEO));
  show(7041, !bBox && !bReview && bFull && bBar);
  // These belong to the open toolbar. Several items above require !bBar instead, so the two sets
  // replace each other.
  for (LONG nId : {7001, 7008, 7011, 7015, 7016, 7040, 6019, 6020, 6021, 6024})
    show(nId, !bReview && bFull && bBar);
  for (LONG nId : {7037, 6023}) show(nId, bSecond && !bReview && bFull && bBar);
  for (LONG nId : {7038, 6022}) show(nId, !bReview && (dwProperty & kPropSelfTimer) && bFull && bBar);
  show(7039, !bReview && bFull && !bBar);
  show(6016, !bReview && bFull && !bBox);

  // The GPS-fix indicator.
  show(7018, false);
  if (dwType == CAPTURE_TYPE_GPS_PHOTO && m_gps.HasPosition() && !bReview && !bSuspended) {
    show(7018, true);
    setState(7018, 1);
  }

  if (!bReview) {
    // Mode 0 steps nothing: it copies the profile's size code into the preferences and refreshes
    // the size icon.
    StepCaptureSize(0, 0);
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
    // Quick settings.
    setState(7010, m_nSelfTimer);
    setState(7038, m_nSelfTimer);
    setState(7001, WhiteBalanceCell(m_prefs.byWhiteBalance));
    if (!m_bFirstRun) {
      const int nLevel =
          ActiveCamera() == ACTIVE_CAMERA_SECOND ? m_prefs.nBrightnessSecond : m_prefs.nBrightnessMain;
      if (nLevel >= 1 && nLevel <= static_cast<int>(kBrightnessPictures.size())) {
        // Levels count from 1 and the table from 0: level 5 takes entry 4, pictures 1229 and 1230.
        // A level outside 1 to 9 leaves the present pictures.
        const auto& pictures = kBrightnessPictures[static_cast<size_t>(nLevel - 1)];
        panel.SendItemMessage(7015, OSDM_SETIMAGE, 0, pictures[0]);
        panel.SendItemMessage(7016, OSDM_SETIMAGE, 0, pictures[1]);
      }
    }
    // Stills and video keep separate flash bits in m_dwFlashMode, so the icon follows the bit of
    // the current profile's kind.
    const DWORD dwFlashBit = (dwProperty & PROFILE_PROP_STILL) ? 0x1 : 0x2;
    setState(7009, (m_dwFlashMode & dwFlashBit) ? 1 : 0);
    CWString strZoom;
    // The factor is held in tenths: 20 reads "2.0 x" with the one-decimal flag and "2 x" without
    // it.
    strZoom.Format((m_dwRunFlags & RF_ZOOM_ONE_DECIMAL) ? u"%1.1f x" : u"%1.0f x",
                   m_session.ZoomFactorX10() / 10.0);
    panel.SetItemText(6001, strZoom);
    if (bSecond) {
      const int nCameraCell = std::clamp(ActiveCamera() - ACTIVE_CAMERA_MAIN, 0, 2);
      setState(7014, nCameraCell);
      setState(7037, nCameraCell);
    }
    // The profile search may move to another profile (one the second camera serves).
    if (pProfile) SelectProfile(m_prefs.nProfileIndex(), 0);
    ShowCaptureModeIcon();
    m_storage.UpdateCapacityCounter();
    // Fetched again because SelectProfile may have changed the selection; pProfile still points to
    // the earlier one.
    const CaptureProfile* pSelected = CurrentCaptureProfile();
    if (pSelected && (pSelected->dwProperty & kPropCheckFreeSpace)) {
      UpdateSeriesCounter();
      // Showing the counter's text shows the counter; it belongs to the full display only.
      if (!bFull) show(OSD_ITEM_CAPACITY, false);
    }
  }
}

void CZOCameraApp::ShowCaptureModeIcon() {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  // The type comes from the profile and indexes the cell table, so a value past its end leaves
  // icon and name unchanged.
  if (!pProfile || pProfile->dwType >= kModeIconCell.size()) return;
  SendItem(7013, OSDM_SETSTATE, 0, kModeIconCell[pProfile->dwType]);
  SendItem(6016, OSDM_SETTEXT, 0, reinterpret_cast<LPARAM>(pProfile->szName.data()));
}

// Writes "done/total" into item 6003 for the four series types. Other types return early and leave
// the old text in place.
void CZOCameraApp::UpdateSeriesCounter() {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile) return;
  const bool bRecImage = BaseModeBits() == CM_REC_IMAGE;
  int nDone = 0;
  int nTotal = 0;
  switch (pProfile->dwType) {
    case CAPTURE_TYPE_PICTURE_THEME:
      SendItem(6003, OSDM_SHOW, m_nThemeShot >= 3 ? 1 : 0);
      // The first two shots do not advance the count: shots 1 and 2 both give 1, and shot 3 of 5
      // frames gives "2/3". The lower bound of 1 also keeps the total from reaching zero.
      nDone = std::max(m_nThemeShot - 1, 1);
      nTotal = std::max(m_nThemeFrames - 2, 1);
      break;
    case CAPTURE_TYPE_PANORAMA: {
      const int nIndex = RunFlagsPanoramaIndex::Get(m_dwRunFlags);
      nDone = nIndex + 1;
      nTotal = m_prefs.nPanoramaShots();
      // The index doubles as the show value, so 0, the first picture, hides the finish button.
      SendItem(7026, OSDM_SHOW, static_cast<WPARAM>(nIndex));
      break;
    }
    case CAPTURE_TYPE_BURST:
      // While an image is being recorded this is the number already taken; otherwise it names the
      // next shot. With 2 taken of 5 that is "2/5" against "3/5".
      nDone = m_nShotsTaken.load() + (bRecImage ? 0 : 1);
      nTotal = m_nBurstCount;
      break;
    case CAPTURE_TYPE_SPORTS:
      nDone = m_nShotsTaken.load() + (bRecImage ? 0 : 1);
      nTotal = m_prefs.nSportCount();
      break;
    default:
      return;
  }
  CWString strCounter;
  strCounter.Format(u"%d/%d", nDone, nTotal);
  SendItem(6003, OSDM_SETTEXT, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strCounter)));
}

void CZOCameraApp::PostSeriesCounter() {
  // Posting returns at once and leaves the update to the thread that owns the window. Without the
  // check, a null handle would post to the calling thread's own queue.
  if (m_hWnd) PostMessageW(m_hWnd, WM_SERIES_COUNTER, 0, 0);
}

// Mode 1 moves to the next accepted size, any other non-zero mode searches upward from nValue, and
// mode 0 only synchronises. The preferences and the icon are refreshed in each case once a profile
// exists.
void CZOCameraApp::StepCaptureSize(int nMode, int nValue) {
  CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile) return;
  const size_t nSlot = static_cast<size_t>(ActiveCameraSlot());
  // A reference into the profile, so the assignment below changes the stored size of the active
  // camera's slot.
  int& nCode = pProfile->anCaptSize[nSlot];
  if (nMode != 0 && (pProfile->dwProperty & kPropSizeChangeable)) {
    const DWORD dwMask = pProfile->anSupportSizes[nSlot];
    const DWORD dwAccepted = pProfile->nCaptureFormat == kFormat3gp ? (dwMask & k3gpSizes) : dwMask;
    if (dwAccepted == 0) {
      // No size would ever be accepted: the search would not end.
      NKDbgPrintfW(u"[Cam-AP] : StepCaptureSize : no usable size in the mask 0x%x", dwMask);
    } else {
      // Isolates the lowest set bit: mask 0x2C gives 4. It is taken from the full mask, so for 3GP
      // it may be a size that is then refused, and the search doubles on to 8.
      const DWORD dwLowest = dwMask & (~dwMask + 1);
      // 64 bits keep the doubling from wrapping to zero at the top of a 32-bit mask. Negative
      // input becomes 0, which starts at the lowest size.
      uint64_t qwCode = nMode == 1 ? static_cast<uint64_t>(std::max(nCode, 0)) * 2
                                   : static_cast<uint64_t>(std::max(nValue, 0));
      // Every pass either doubles the code or wraps to the lowest size, so 64 passes reach any
      // accepted size.
      for (int nPass = 0; nPass < 64; ++nPass) {
        // With mask 0x2A (2, 8, 32), stepping from 8 tries 16, which is not in the mask, and stops
        // at 32. Stepping from 32 gives 64, beyond the mask, and wraps to 2. A start that is not a
        // single bit, such as 24, doubles to 48 and wraps as well.
        if (qwCode > dwMask || qwCode == 0) qwCode = dwLowest;
        if (IsSingleSize(static_cast<DWORD>(qwCode)) && (dwAccepted & qwCode)) break;
        qwCode *= 2;
      }
      nCode = static_cast<int>(qwCode);
      m_preview.ComputeViewRect(pProfile->dwType, nCode);
    }
  }
  m_prefs.nCaptureSizeCode = static_cast<int16_t>(nCode);
  m_prefs.nVideoSizeCode = static_cast<int16_t>(nCode);
  // The frame rate depends on the size, so it is looked up again whenever a video profile passes
  // here.
  if (!(pProfile->dwProperty & PROFILE_PROP_STILL))
    m_prefs.nVideoFrameRate =
        static_cast<int32_t>(GetRecordParam(m_prefs.byVideoFormat, nCode, RECORD_PARAM_FRAME_RATE, false));
  SendItem(7008, OSDM_SETSTATE, 0, CaptureSizeCell(nCode, (pProfile->dwProperty & PROFILE_PROP_STILL) != 0));
}

// Paints the recording mark and time into the composition bitmap and copies just those rectangles
// to display memory, without a full panel update. Each completed call flips the mark, so the
// caller's interval sets the blink rate.
void CZOCameraApp::FastPaintRecording() {
  COsdPanel& panel = m_osd.m_MainPanel;
  const DisplayBufferInfo& info = m_preview.m_displayInfo;
  HBITMAP hComposition = m_ahDisplayBitmaps[0];
  // The copy treats pixels as 16-bit words, so any other display format or pixel stride is refused
  // before a DC is created.
  if (!panel.IsCreated() || !hComposition || !m_apDisplayBits[0] || !m_preview.IsOpen() ||
      !info.pFramePointer || info.wFormat != 1 || info.cxStride != 2)
    return;

  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc) return;
  HGDIOBJ hOld = SelectObject(hdc, hComposition);
  POINT ptOrigin{0, 0};
  ClientToScreen(m_hWnd, &ptOrigin);
  // The display's row stride is in bytes and the plane counts words, hence the halving.
  const OsdPixelPlane dest{.pPixels = static_cast<WORD*>(info.pFramePointer),
                           .nStride = info.cyStride / 2,
                           .nWidth = info.cxPixels,
                           .nHeight = info.cyPixels};
  const OsdPixelPlane src{.pPixels = static_cast<WORD*>(m_apDisplayBits[0]),
                          .nStride = OSD_SCREEN_WIDTH,
                          .nWidth = OSD_SCREEN_WIDTH,
                          .nHeight = OSD_SCREEN_HEIGHT};
  auto paint = [&](const OsdFastPaint& fast, bool bDraw, LPCWSTR pszText) {
    if (fast.nRow < 0) return;
    RECT rc = fast.rcScreen;
    // Clearing first removes the previous digits. With bDraw false nothing is painted over the key
    // colour, which is how the mark's off phase is made.
    FillRectColor(hdc, rc, OSD_COLOR_KEY);
    if (bDraw) {
      const OsdDrawContext ctx = DrawContext(hdc, &rc);
      panel.PaintItem(ctx, fast.nRow, pszText);
    }
    const RECT& rcCopy = fast.rcScreen;
    CopyOsdToDisplay(dest, ptOrigin.x + rcCopy.left, ptOrigin.y + rcCopy.top, src, rcCopy.left, rcCopy.top,
                     rcCopy.right - rcCopy.left, rcCopy.bottom - rcCopy.top);
  };

  m_bRecordMarkBlink = !m_bRecordMarkBlink;
  paint(m_osd.m_aFastPaint[OSD_FAST_PAINT_RECORDING_MARK], m_bRecordMarkBlink != 0, u"");
  if (BaseModeBits() == CM_REC_VIDEO) {
    const DWORD dwSeconds = RecordTime() / 1000;
    CWString strTime;
    // RecordTime is divided down from milliseconds: 3725000 gives 3725 seconds and "01:02:05".
    strTime.Format(u"%02d:%02d:%02d", static_cast<int>(dwSeconds / 3600),
                   static_cast<int>(dwSeconds / 60 % 60), static_cast<int>(dwSeconds % 60));
    paint(m_osd.m_aFastPaint[OSD_FAST_PAINT_COUNTER], true, strTime);
    // Once per second shown, so the device's log tells what the screen said.
    if (dwSeconds != m_dwShownRecordSeconds) {
      m_dwShownRecordSeconds = dwSeconds;
      NKDbgPrintfW(u"[Cam-AP] : recording time %s", static_cast<LPCWSTR>(strTime));
    }
  }

  // The bitmap must leave the DC before the DC is deleted: it belongs to the application and can
  // be selected into only one DC at a time.
  SelectObject(hdc, hOld);
  DeleteDC(hdc);
}

// Offers the share only for a video-share profile, with the quick-send preference on, sharing
// enabled and no request from another program in progress.
void CZOCameraApp::OfferVideoShare() {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile || pProfile->dwType != CAPTURE_TYPE_VIDEO_SHARE || !m_prefs.bQuickSendVideoShare ||
      (m_dwCurrentMode & CM_IPC) || !m_videoShare.bVideoShareEnabled)
    return;
  // The check matters because InvalidateRect with a null handle would invalidate every window on
  // the desktop.
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
  NKDbgPrintfW(u"[Cam-AP] : OfferVideoShare");
  ShowChoiceBox(IDS_VIDEO_SHARE_CAPTION, IDS_SHARE_LIVE_VIDEO, BOX_BUTTONS_YES_NO,
                BOX_REASON_QUICK_VIDEO_SHARE, true);
}
