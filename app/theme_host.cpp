// The picture-theme type in the application: the composition's host, the template list's search
// and file notifications, the preparation around the type, and the shot that fills one window.
#include "app/theme_host.h"

#include <algorithm>
#include <span>
#include <vector>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "camera/preview.h"
#include "camera/still_capture.h"
#include "osd/osd_defs.h"
#include "osd/osd_display.h"
#include "osd/osd_resource.h"
#include "platform/debug.h"
#include "platform/image_processing.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/winuser.h"
#include "theme/theme_template.h"

namespace {

constexpr DWORD kShotWaitMs = 10000;
constexpr UINT IDS_THEME_CAPTURE_FAILED = 30020;
constexpr UINT IDS_THEME_NO_FRAME = 30024;
constexpr UINT IDS_THEME_WRONG_STATE = 46003;
// The second bit of the capture progress: the frame of the shot has been taken.
constexpr DWORD VS_SHOT_FRAME_TAKEN = 1u << 20;
constexpr DWORD kRgbFormat = 0x10010;
// The colour key in the 5-5-5 composition: the live picture shows through it.
constexpr WORD kComposedColorKey = 0x0020;
// A preview mask value from which the template covers the camera (the driver's overlay is all or
// nothing).
constexpr BYTE kTemplateOpaque = 128;

// The capture size of a template's size code; 0 x 0 for a code no template has.
SIZE SizeOfCode(int nSizeCode) {
  switch (nSizeCode) {
    case 4:
      return SIZE{160, 120};
    case 16:
      return SIZE{320, 240};
    case 64:
      return SIZE{640, 480};
    default:
      return SIZE{0, 0};
  }
}

}  // namespace

// ---- The host ----

void CAppThemeHost::EnterThemeLock() {
  if (m_app.m_bThemeLockInit) EnterCriticalSection(&m_app.m_csTheme);
}

void CAppThemeHost::LeaveThemeLock() {
  if (m_app.m_bThemeLockInit) LeaveCriticalSection(&m_app.m_csTheme);
}

SIZE CAppThemeHost::PreviewSize() const {
  const RECT& rc = m_app.m_preview.m_rcView;
  const LONG cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  if (cx <= 0 || cy <= 0) return SIZE{0, 0};
  // The camera picture lies on its side on the portrait screen: the preview is composed in the
  // camera's orientation and turned afterwards.
  return SIZE{cy, cx};
}

SIZE CAppThemeHost::OsdSize() const {
  return SIZE{m_app.m_nOsdWidth, m_app.m_nOsdHeight};
}

CWString CAppThemeHost::TemplateFolder() const {
  return m_app.m_strTemplateFolder;
}

void CAppThemeHost::SetTemplateFolder(const CWString& strFolder) {
  m_app.m_strTemplateFolder = strFolder;
}

CWString CAppThemeHost::SystemTemplateFolder() const {
  return m_app.m_strSystemTemplateFolder.IsEmpty() ? m_app.m_strTemplateFolder
                                                   : m_app.m_strSystemTemplateFolder;
}

CWString CAppThemeHost::FrameFile() const {
  return m_app.m_strFrameFile;
}

void CAppThemeHost::SetFrameFile(const CWString& strName) {
  m_app.m_strFrameFile = strName;
}

DWORD CAppThemeHost::ThemeOption() const {
  return static_cast<DWORD>(m_app.m_prefs.nThemeOption());
}

std::vector<CWString> CAppThemeHost::StorageCardNames() const {
  std::vector<CWString> astrCards;
  const StorageList list = EnumerateStorage();
  for (size_t i = 1; i < list.size(); ++i) astrCards.push_back(list[i].strName);
  return astrCards;
}

HINSTANCE CAppThemeHost::ResourceLibrary() const {
  return GetOsdResourceModule();
}

void CAppThemeHost::SetWaitCursor(bool bOn) {
  // The simulated shell has no wait cursor; the preparation is traced instead.
  NKDbgPrintfW(bOn ? u"[Cam-AP] : +PrepareComposition" : u"[Cam-AP] : -PrepareComposition");
}

void CAppThemeHost::OnCompositionError(UINT nMessageId, const CWString& strErrorText) {
  m_app.OnThemeCompositionError(nMessageId, strErrorText);
}

// ---- The application's side ----

void CZOCameraApp::OnThemeCompositionError(UINT nMessageId, const CWString& strErrorText) {
  NKDbgPrintfW(u"[Cam-AP] : picture-theme preparation failed, message %u", nMessageId);
  // The type is left; closing the box makes the profile current again from the start.
  m_prefs.SetProfileIndex(0);
  LeaveCurrentMode();
  m_nThemeShot = 0;
  m_nThemeFrames = 0;
  m_nLastError = LAST_ERROR_THEME;
  NKDbgPrintfW(u"[Cam-AP] : error box %u, last error %d", nMessageId, m_nLastError);
  ShowMessageBox(IDS_APP_CAPTION, nMessageId, 0, strErrorText, BOX_BUTTONS_CLOSE, 0);
}

void CZOCameraApp::StartThemeSearchOnce() {
  if (m_bTemplateSearchStarted || !m_bThemeLockInit || !m_theme.IsSearchDone()) return;
  m_bTemplateSearchStarted = true;
  if (!m_theme.StartTemplateSearch()) {
    // Without the thread the list is built here, so the menu still offers the templates.
    NKDbgPrintfW(u"[Cam-AP] : template search thread not started, searching here");
    m_theme.SearchTemplates();
  }
}

void CZOCameraApp::SyncTemplateIndex() {
  if (m_nTemplateIndex != m_nSyncedTemplateIndex) return;
  m_nTemplateIndex = m_theme.SelectedTemplate();
  m_nSyncedTemplateIndex = m_nTemplateIndex;
}

void CZOCameraApp::LoadTemplatesOnce() {
  SyncTemplateIndex();
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (m_bHasThemeProfile || (pProfile && pProfile->dwType == CAPTURE_TYPE_PICTURE_THEME))
    StartThemeSearchOnce();
}

int CZOCameraApp::TemplateCount() const {
  // While the search runs the list is still growing: the menu shows what is there.
  return static_cast<int>(m_theme.Templates().size());
}

void CZOCameraApp::ReloadThemeFrame() {
  StartThemeSearchOnce();
  // A choice of the user is an index into the list; the composition follows the chosen entry.
  if (m_nTemplateIndex != m_nSyncedTemplateIndex && m_nTemplateIndex >= 0 &&
      m_nTemplateIndex < TemplateCount() && m_nTemplateIndex != m_theme.SelectedTemplate())
    m_theme.SelectTemplate(m_nTemplateIndex);
  const bool bPrepared = m_theme.PrepareComposition();
  m_nTemplateIndex = m_theme.SelectedTemplate();
  m_nSyncedTemplateIndex = m_nTemplateIndex;
  if (bPrepared) {
    m_nThemeShot = m_theme.CurrentShot();
    m_nThemeFrames = m_theme.FrameCount();
    // The template's photo area is the picture's size.
    if (CaptureProfile* pProfile = CurrentCaptureProfile();
        pProfile && pProfile->dwType == CAPTURE_TYPE_PICTURE_THEME)
      pProfile->anCaptSize[static_cast<size_t>(ActiveCameraSlot())] = m_theme.SizeCode();
    NKDbgPrintfW(u"[Cam-AP] : picture theme \"%s\" ready, %d frames", static_cast<LPCWSTR>(m_strFrameFile),
                 m_nThemeFrames);
  }
}

void CZOCameraApp::ReleaseThemeTemplates() {
  m_theme.FreeComposition();
  m_nThemeShot = 0;
  m_nThemeFrames = 0;
}

void CZOCameraApp::ForwardTemplateFileChange(DWORD dwAction, const CWString& strPath) {
  if (strPath.IsEmpty()) return;
  const LONG nEvent = static_cast<LONG>(dwAction);
  if (nEvent == SHCNE_DELETE) {
    m_theme.RemoveTemplateFile(strPath);
  } else if (nEvent == SHCNE_CREATE || nEvent == SHCNE_UPDATEITEM) {
    m_theme.AddTemplateFile(strPath);
  } else {
    return;
  }
  // The menu's index follows its entry.
  m_nTemplateIndex = m_theme.SelectedTemplate();
  m_nSyncedTemplateIndex = m_nTemplateIndex;
}

void CZOCameraApp::CaptureCompositionImage() {
  NKDbgPrintfW(u"  +CaptureCompositionImage()");
  UINT nError = 0;
  const SIZE sizeShot = SizeOfCode(m_theme.SizeCode());
  std::vector<BYTE> planar;
  if (!m_still.IsShotOpen() || !m_pSaveBuf || !m_theme.IsCompositionReady() || sizeShot.cx == 0) {
    nError = IDS_THEME_WRONG_STATE;
  } else {
    // The handshake: the first frame goes back to the driver and the next one is the shot.
    bool bArrived = m_still.WaitNextFrame(kShotWaitMs) == StillFrameWait::kFirst;
    if (bArrived) {
      NKDbgPrintfW(u" SetEvent CB sync");
      m_still.Acknowledge();
      bArrived = m_still.WaitNextFrame(kShotWaitMs) == StillFrameWait::kSecond;
    }
    // No later callback may touch the frame while it is used.
    SetViewStateBits(VS_SHOT_FRAME_TAKEN, true);
    if (!bArrived) {
      m_still.Acknowledge();
      m_session.EndCameraStream();
      nError = IDS_THEME_NO_FRAME;
    } else {
      m_session.EndCameraStream();
      if (m_prefs.bShutterSound() || m_bFES) PlayShutterSound();
      const int w = m_session.m_sizeSensor.cx, h = m_session.m_sizeSensor.cy;
      const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, w, h);
      std::vector<BYTE> sensor(nFrameBytes);
      const BYTE* pSnap = m_still.Frame();
      if (!pSnap || nFrameBytes == 0 || m_still.FrameLength() < nFrameBytes ||
          !CopyInterleavedToPlanar(std::span<const BYTE>(pSnap, nFrameBytes), sensor, w, h)) {
        nError = IDS_THEME_WRONG_STATE;
      } else {
        planar.resize(StillFrameBytes(STILL_FORMAT_PLANAR, sizeShot.cx, sizeShot.cy));
        if (w == sizeShot.cx && h == sizeShot.cy)
          planar.assign(sensor.begin(), sensor.begin() + static_cast<std::ptrdiff_t>(planar.size()));
        else if (!ScaleFrame(sensor, planar, w, h, sizeShot.cx, sizeShot.cy, STILL_FORMAT_PLANAR))
          nError = IDS_THEME_WRONG_STATE;
      }
    }
  }
  if (nError == 0 && m_bPowerLost) {
    // The device is suspending: the window stays unfilled and the next start shoots it again.
    NKDbgPrintfW(u"[Cam-AP] : CaptureCompositionImage : interrupted by the power key");
    m_bRestartAtResume = 1;
    NKDbgPrintfW(u"  -CaptureStillImage()");
    return;
  }
  bool bFinished = false;
  if (nError == 0) {
    const size_t nPixels = static_cast<size_t>(sizeShot.cx) * static_cast<size_t>(sizeShot.cy);
    YUV420Planes frame{planar.data(),
                       planar.data() + nPixels,
                       planar.data() + nPixels + nPixels / 4,
                       static_cast<WORD>(sizeShot.cx),
                       static_cast<WORD>(sizeShot.cy),
                       0};
    nError = m_theme.ComposeShot(frame, &bFinished);
  }
  if (nError == 0 && bFinished) nError = static_cast<UINT>(SaveThemePicture());
  if (nError != 0) {
    NKDbgPrintfW(u"[Cam-AP] : CaptureCompositionImage : error %u", nError);
    OnLeaveRecImage();
    ReEnterPreview(1, 1);
    m_nLastError = LAST_ERROR_CAPTURE;
    ShowOsdErrorBox(IDS_THEME_CAPTURE_FAILED, nError < 30000 ? 0 : nError,
                    nError < 30000 ? static_cast<int>(nError) : 0);
    NKDbgPrintfW(u"  -CaptureStillImage()");
    return;
  }
  if (bFinished) {
    if (!m_theme.ReloadTemplatePicture()) {
      NKDbgPrintfW(u"  -CaptureStillImage()");
      return;  // the failure box of the preparation is shown
    }
    m_theme.ResetShots();
    // A card that went away while the windows were filled: back to main memory.
    const int nStorage = m_prefs.nStorageIndex();
    if (nStorage != 0 && nStorage >= static_cast<int>(EnumerateStorage().size())) {
      m_prefs.SetStorageIndex(0);
      OnCommand(IDC_CMD_STORAGE, 0, 0);
    }
  }
  m_nThemeShot = m_theme.CurrentShot();
  m_nThemeFrames = m_theme.FrameCount();
  UpdateOsdInfo();
  ReEnterPreview(1, 1);
  UpdateSeriesCounter();
  NKDbgPrintfW(u"  -CaptureStillImage()");
}

int CZOCameraApp::SaveThemePicture() {
  // The date goes into the template picture itself, at the size of the picture's capture size.
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  CDibImage& dib = m_theme.TemplatePicture();
  if (m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) && pProfile &&
      (pProfile->dwProperty & PROFILE_PROP_DATE_STAMP) && dib.Bitmap()) {
    DrawDateStamp(dib.Bitmap(), m_theme.TemplateWidth(), m_theme.TemplateHeight(),
                  StampFontHeight(m_theme.SizeCode()), 15, 5);
  }
  std::vector<BYTE> rgb;
  LONG nWidth = 0, nHeight = 0;
  if (!m_theme.GetFinishedPicture(rgb, &nWidth, &nHeight)) return IDS_THEME_WRONG_STATE;
  StillFrameRecord& rec = m_still.Record();
  rec = StillFrameRecord{};
  rec.nPictureWidth = nWidth;
  rec.nPictureHeight = nHeight;
  rec.nFrameWidth = nWidth;
  rec.nFrameHeight = nHeight;
  rec.dwFrameFormat = kRgbFormat;
  if (const int nName = BeginSnapSave(TRUE); nName != 0) return nName;
  // The stamp is in the picture already: the save must not blend the photo path's one.
  m_still.Job().bStamp = false;
  const int nSave = m_still.SaveSnapImage(rgb.data(), rgb.size(), static_cast<int>(nWidth),
                                          static_cast<int>(nHeight), kRgbFormat, nullptr, TRUE, nullptr);
  FinishSnapSave(nSave, TRUE);
  if (nSave == 0) NKDbgPrintfW(u"[Cam-AP] : picture theme saved, %d x %d", nWidth, nHeight);
  return nSave;
}

void CZOCameraApp::DrawThemeOverlay(WORD* pComposed, const RECT& rcPaint) {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile || pProfile->dwType != CAPTURE_TYPE_PICTURE_THEME || !m_theme.IsCompositionReady()) return;
  const SIZE size = m_theme.PreviewPictureSize();  // the camera's orientation: landscape
  const std::vector<WORD>& picture = m_theme.PreviewPicture();
  const RECT& rcView = m_preview.m_rcView;
  if (size.cx != rcView.bottom - rcView.top || size.cy != rcView.right - rcView.left ||
      picture.size() != static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy))
    return;
  // Which preview pixels show the camera: the windows from the current shot on, or the current
  // one only when the start marker asks for it.
  std::vector<BYTE> abCamera(picture.size(), 0);
  const LONG nFirst = m_theme.CurrentShot();
  const LONG nLast =
      PreferenceValues::StartMarker::Get(m_prefs.dwCaptureFlags) ? nFirst + 1 : m_theme.FrameCount();
  const std::vector<RECT>& arcPreview = m_theme.PreviewRects();
  for (LONG i = nFirst; i < nLast && i < static_cast<LONG>(arcPreview.size()); ++i) {
    const RECT& rc = arcPreview[static_cast<size_t>(i)];
    const LONG w = rc.right - rc.left;
    const std::vector<BYTE>& mask = m_theme.PreviewMask(i);
    for (LONG y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, size.cy); ++y) {
      for (LONG x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, size.cx); ++x) {
        const size_t at =
            static_cast<size_t>(y - rc.top) * static_cast<size_t>(w) + static_cast<size_t>(x - rc.left);
        if (mask.empty() || (at < mask.size() && mask[at] < kTemplateOpaque))
          abCamera[static_cast<size_t>(y) * static_cast<size_t>(size.cx) + static_cast<size_t>(x)] = 1;
      }
    }
  }
  // A quarter clockwise, as the driver turns the camera: screen (dx, dy) is picture (dy, cy - 1 - dx).
  for (LONG sy = std::max(rcPaint.top, rcView.top); sy < std::min(rcPaint.bottom, rcView.bottom); ++sy) {
    if (sy < 0 || sy >= OSD_SCREEN_HEIGHT) continue;
    for (LONG sx = std::max(rcPaint.left, rcView.left); sx < std::min(rcPaint.right, rcView.right); ++sx) {
      if (sx < 0 || sx >= OSD_SCREEN_WIDTH) continue;
      const LONG px = sy - rcView.top;
      const LONG py = size.cy - 1 - (sx - rcView.left);
      const size_t at = static_cast<size_t>(py) * static_cast<size_t>(size.cx) + static_cast<size_t>(px);
      const WORD w = picture[at];  // 5-6-5 into the composition's 5-5-5
      pComposed[static_cast<size_t>(sy) * OSD_SCREEN_WIDTH + static_cast<size_t>(sx)] =
          abCamera[at] ? kComposedColorKey : static_cast<WORD>(((w >> 1) & 0x7FE0) | (w & 0x1F));
    }
  }
}
