// COsdDisplay: building and laying out the two panels, the grip turn, the update guard.
#include "osd/osd_display.h"

#include "base/error.h"
#include "base/rect.h"
#include "base/registry_path.h"
#include "base/wstring.h"
#include "osd/osd_host.h"
#include "osd/osd_resource.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/winuser.h"
#include "platform/wstdio.h"

namespace {

// The panels are built from tables that are edited first: InitOsd lays the rows out for the
// current grip, fits the about title and tunes fonts, then creates each panel from its table and
// sends it the texts and pictures known at run time. A grip turn toggles the orientation codes,
// which live in the host, lays the tables out again and hands the new codes to the panels. Changes
// to live panels run under the update guard, which makes the window's paint collect rectangles
// until EndUpdateOsd clears it and repaints as asked. Release undoes InitOsd, panels before
// library.
constexpr LPCWSTR kResourceLibraryPath = u"SOFTWARE\\Tarsk\\Camera\\Common\\RCDLL";
constexpr LPCWSTR kDefaultResourceLibrary = u"CameraRC_grey.dll";
constexpr int kResourceLibraryChars = 260;
constexpr LPCWSTR kIconIdPath = u"SOFTWARE\\Tarsk\\Camera\\Common\\IconID";
constexpr LPCWSTR kMsgBoxBkPath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxBK";
constexpr LPCWSTR kMsgBoxTxtPath = u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxTxt";
constexpr COLORREF kDefaultMsgBoxBk = 0xE4BB9B;
constexpr COLORREF kDefaultMsgBoxTxt = 0xFFFFFF;
constexpr COLORREF kSuspendedFrame = 0x7F7F7F;

// The about logo's pictures by "IconID" (any other value keeps the table's 1488).
constexpr LONG kAboutLogoItem = 14001;
// 0 means no special picture; SetAboutLogo then sends nothing and the table's picture stays.
constexpr LONG LogoForIconId(DWORD dwIconId) {
  return dwIconId == 1 ? 1490 : dwIconId == 2 ? 1489 : dwIconId == 3 ? 1491 : 0;
}

constexpr LONG kReviewPlaceIds[OSD_REVIEW_PLACES] = {7003, 7004, 7005, 7006, 7027, 7028};
// The order is fixed by the OSD_FAST_PAINT_ indexes: entry 0 must be the recording mark, entry 1
// the counter.
constexpr LONG kFastPaintIds[OSD_FAST_PAINTS] = {7012, 6000};
// How far a review button moves for a series review, along the screen's y axis.
constexpr LONG kSeriesShift = 30;

// The about page's rows of FitAboutTitle.
constexpr LONG kAboutTitleCentred = 15005;
constexpr LONG kAboutTitleBeside = 15025;
constexpr LONG kAboutShiftedRows[] = {15006, 15007, 15009, 15010, 15011};
constexpr LONG kAboutShift = 18;
// Larger than both screen sides (240 and 320), so a row placed here is outside the screen along
// either axis.
constexpr LONG kOffScreen = 400;

// Languages whose menu texts are drawn lighter (traditional Chinese, Japanese).
constexpr LANGID kLangChineseTraditional = 1028;
constexpr LANGID kLangJapanese = 1041;
constexpr LONG kTunedWeight = 400;
constexpr LONG kTunedHeight = 12;

// Writes the positions of both grips, so the row stays hidden after a turn too. The old position
// is lost.
void MoveOffScreen(OsdItemDesc& row) {
  row.nX0 = kOffScreen;
  row.nY0 = kOffScreen;
  row.nY1 = kOffScreen;
  row.nX2 = kOffScreen;
}

CWString LoadText(UINT nId) {
  CWString str;
  str.LoadString(nId);
  return str;
}

}  // namespace

// Only the ids are filled in here. The review places stay at zero and the fast paints keep row -1
// until LayoutMainPanel has run.
COsdDisplay::COsdDisplay(IOsdHost& host)
    : m_MainTable(MakeMainPanelTable()), m_MenuTable(MakeMenuPanelTable()), m_host(host) {
  for (int i = 0; i < OSD_REVIEW_PLACES; ++i)
    m_aReviewPlaces[static_cast<size_t>(i)].nId = kReviewPlaceIds[i];
  for (int i = 0; i < OSD_FAST_PAINTS; ++i) {
    m_aFastPaint[static_cast<size_t>(i)].nId = kFastPaintIds[i];
    m_aFastPaint[static_cast<size_t>(i)].nRow = -1;
  }
}

COsdDisplay::~COsdDisplay() {
  Release();
}

int COsdDisplay::OsdComponentRotation() const {
  return m_host.OrientationCodes()[OSD_CODE_COMPONENT_ROTATION];
}

int COsdDisplay::OsdCoordinateType() const {
  return m_host.OrientationCodes()[OSD_CODE_COORDINATE_TYPE];
}

int COsdDisplay::SensorSourceRotation() const {
  return m_host.OrientationCodes()[OSD_CODE_SENSOR_ROTATION];
}

// The pointer goes into the member array, so its positions change with the next LayoutMainPanel.
// Null for an id that is not a review button.
const OsdReviewPlace* COsdDisplay::FindReviewPlace(LONG nId) const {
  for (const OsdReviewPlace& place : m_aReviewPlaces) {
    if (place.nId == nId) return &place;
  }
  return nullptr;
}

// The first call decides and later calls return the same handle until Release. The ownership flag
// records whether the handle came from LoadLibraryW, as only then may Release free it.
HINSTANCE COsdDisplay::LoadResourceLibrary() {
  if (m_hResLibrary) return m_hResLibrary;
  CWString strName;
  RegReadString(kResourceLibraryPath, strName, kResourceLibraryChars, kDefaultResourceLibrary,
                HKEY_LOCAL_MACHINE);
  HINSTANCE hLibrary = strName.IsEmpty() ? nullptr : LoadLibraryW(strName);
  if (hLibrary) {
    m_hResLibrary = hLibrary;
    m_bOwnsResLibrary = true;
  } else {
    // The module of the strings stands in; pictures it lacks fail their items.
    m_hResLibrary = GetResourceInstance();
    m_bOwnsResLibrary = false;
  }
  return m_hResLibrary;
}

// The panels were created with the library's handle, so they go before it is freed. The shared
// resource module is cleared only while it is still this library. A second call, such as the
// destructor's after an explicit Release, finds a null handle and frees nothing.
void COsdDisplay::Release() {
  m_MainPanel.Destroy();
  m_MenuPanel.Destroy();
  m_dwOsdCreated = 0;
  m_pActivePanel = &m_MainPanel;
  if (m_hResLibrary && GetOsdResourceModule() == m_hResLibrary) SetOsdResourceModule(nullptr);
  if (m_hResLibrary && m_bOwnsResLibrary) FreeLibrary(m_hResLibrary);
  m_hResLibrary = nullptr;
  m_bOwnsResLibrary = false;
}

int COsdDisplay::InitOsd(DWORD dwFlags) {
  if (!(dwFlags & (OSD_MAIN_PANEL | OSD_MENU_PANEL | OSD_MAIN_PANEL_EXTRA)) ||
      !m_host.HasMessageBoxManager() || !m_host.HasMenuManager()) {
    return 0;
  }
  m_crOsdAccent = 0xFFFFFF;
  const int nGrip = OsdComponentRotation();
  const int nOtherGrip = nGrip == OSD_GRIP_TURNED ? OSD_GRIP_NORMAL : OSD_GRIP_TURNED;
  const bool bTurns = m_host.ChangeOsdOrientationEnabled();
  // Runs while neither panel exists, because the tables must be final before Create reads them. A
  // failed main panel leaves its bits clear, so the next call comes through here again.
  if (!(m_dwOsdCreated & (OSD_MAIN_PANEL | OSD_MENU_PANEL | OSD_MAIN_PANEL_EXTRA))) {
    // The other grip first resets the frames of the menu and the box to the grip-1 values.
    if (bTurns) {
      LayoutMainPanel(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nOtherGrip, 1);
      m_host.LayoutMenuForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nOtherGrip, 1);
      m_host.LayoutMessageBoxForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nOtherGrip, 1);
    }
    // The grip in use is laid out last, so the position message, review places and fast paint
    // rectangles end up holding its values and not the other grip's.
    LayoutMainPanel(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nGrip, 1);
    m_host.LayoutMenuForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nGrip, 1);
    m_host.LayoutMessageBoxForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nGrip, 1);
    LoadResourceLibrary();
    if (bTurns) FitAboutTitle(nOtherGrip);
    FitAboutTitle(nGrip);
    fnFineTuneFontSize();
  }
  const HWND hWnd = m_host.OsdWindow();
  if ((dwFlags & OSD_MAIN_PANEL) && !(m_dwOsdCreated & OSD_MAIN_PANEL)) {
    if (!m_MainPanel.Create(hWnd, m_hResLibrary, m_MainTable)) {
      // The trace text is logged with its quoting and escaped line break, literally, as tools match it.
      NKDbgPrintfW(u"TEXT(\"[Cam-AP](%lu)OSD SetupControls Fail \\n\")", GetTickCount());
      return 0;
    }
    m_MainPanel.SetOrientation(OsdComponentRotation(), OsdCoordinateType());
    m_MainPanel.SetScreenSize(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT);
    m_dwOsdCreated |= OSD_MAIN_PANEL | OSD_MAIN_PANEL_EXTRA;
  }
  if ((dwFlags & OSD_MENU_PANEL) && !(m_dwOsdCreated & OSD_MENU_PANEL)) {
    // The main panel stays as built. The menu bit remains clear, so a later call with
    // OSD_MENU_PANEL tries again.
    if (!m_MenuPanel.Create(hWnd, m_hResLibrary, m_MenuTable)) return OSD_INIT_MENU_FAILED;
    m_MenuPanel.SetOrientation(OsdComponentRotation(), OsdCoordinateType());
    m_MenuPanel.SetScreenSize(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT);
    m_dwOsdCreated |= OSD_MENU_PANEL;
  }
  // Also reaches panels built by an earlier call, when dwFlags names them.
  SetPanelsScreenRotation(dwFlags);
  if ((dwFlags & OSD_MENU_PANEL) && (m_dwOsdCreated & OSD_MENU_PANEL)) {
    COsdUpdateGuard guard(*this, OsdRepaint::kDirty);
    SetAboutLogo();
  }
  if ((dwFlags & OSD_MAIN_PANEL) && (m_dwOsdCreated & OSD_MAIN_PANEL)) {
    // kNone drops the rectangles collected while the labels change; the caller has to see to the
    // repaint.
    COsdUpdateGuard guard(*this, OsdRepaint::kNone);
    SetMainLabels();
  }
  return 1;
}

void COsdDisplay::SetAboutLogo() {
  DWORD dwIconId = 0;
  RegReadDword(kIconIdPath, &dwIconId, HKEY_LOCAL_MACHINE);
  if (const LONG nPicture = LogoForIconId(dwIconId)) {
    m_MenuPanel.SendItemMessage(kAboutLogoItem, OSDM_SETIMAGE, 0, static_cast<LPARAM>(nPicture));
  }
}

void COsdDisplay::SetMainLabels() {
  COsdPanel& panel = m_MainPanel;
  const CWString strSuspended = LoadText(IDS_OSD_SUSPENDED);
  panel.SetItemText(6004, strSuspended);
  // The defaults are stored before the reads, so they hold when a read writes nothing.
  DWORD dwBk = kDefaultMsgBoxBk;
  RegReadDword(kMsgBoxBkPath, &dwBk, HKEY_LOCAL_MACHINE);
  DWORD dwTxt = kDefaultMsgBoxTxt;
  RegReadDword(kMsgBoxTxtPath, &dwTxt, HKEY_LOCAL_MACHINE);
  panel.SendItemMessage(6004, OSDM_SETBKCOLOR, dwBk);
  panel.SendItemMessage(6004, OSDM_SETFRAMECOLOR, kSuspendedFrame);
  panel.SendItemMessage(6004, OSDM_SETTEXTCOLOR, dwTxt);

  // The soft-key and EV captions keep their table texts when the language has none.
  struct Caption {
    LONG nItem;
    UINT nString;
    bool bOnlyWhenSet;
  };
  static constexpr Caption kCaptions[] = {
      {6017, IDS_OSD_LEFT_SOFTKEY, true},       {6018, IDS_OSD_RIGHT_SOFTKEY, true},
      {6024, IDS_OSD_EV_CAPTION, true},         {6019, IDS_OSD_RESOLUTION_CAPTION, false},
      {6020, IDS_OSD_WB_CAPTION, false},        {6021, IDS_OSD_STORAGE_CAPTION, false},
      {6022, IDS_OSD_SELFTIMER_CAPTION, false}, {6023, IDS_OSD_CAMERA_CAPTION, false},
  };
  for (const Caption& caption : kCaptions) {
    const CWString str = LoadText(caption.nString);
    // The captions without the flag are set even to an empty string, which clears their table
    // text.
    if (caption.bOnlyWhenSet && str.IsEmpty()) continue;
    panel.SetItemText(caption.nItem, str);
  }
}

// Works on the table only; existing items learn of a new grip through SetOrientation. nReset is
// ignored.
void COsdDisplay::LayoutMainPanel(LONG nWidth, LONG nHeight, int nGrip, int /*nReset*/) {
  m_nOsdPosMessage = OSDM_SETPOS0;
  OsdPanelTable& table = m_MainTable;
  for (size_t i = 0; i < table.aRows.size(); ++i) {
    OsdItemDesc& row = table.aRows[i];
    row.crColorKey = OSD_COLOR_KEY;
    // The accent goes only to glyph and picture rows that already replace a colour. Rows marked
    // OSD_NO_REPLACE keep their own colours.
    if (OsdTextExtra* pText = table.TextExtraAt(static_cast<int>(i));
        pText && pText->crGlyphReplace != OSD_NO_REPLACE) {
      pText->crColor = m_crOsdAccent;
    }
    if (OsdImageExtra* pImage = table.ImageExtraAt(static_cast<int>(i));
        pImage && pImage->crReplacement != OSD_NO_REPLACE) {
      pImage->crReplacement = m_crOsdAccent;
    }
  }
  const bool bTurned = nGrip == OSD_GRIP_TURNED;
  if (bTurned) {
    // Fills nX2 and nY2, which the loop below reads for the turned grip, so it has to come first.
    MirrorTablePositions(table, nWidth, nHeight);
    m_nOsdPosMessage = OSDM_SETPOS2;
  }
  for (size_t i = 0; i < table.aRows.size(); ++i) {
    const OsdItemDesc& row = table.aRows[i];
    const POINT pt = bTurned ? POINT{row.nX2, row.nY2} : POINT{row.nX0, row.nY0};
    for (OsdReviewPlace& place : m_aReviewPlaces) {
      if (place.nId != row.nId) continue;
      place.ptNormal = pt;
      // The sign flips with the grip because the turned layout is upside down: y 200 becomes 170
      // in the normal grip, but 230 in the turned one.
      place.ptSeries = {pt.x, bTurned ? pt.y + kSeriesShift : pt.y - kSeriesShift};
    }
    for (OsdFastPaint& fast : m_aFastPaint) {
      if (fast.nId != row.nId) continue;
      fast.nRow = static_cast<int>(i);
      // The item is drawn turned: its screen extent is height x width.
      fast.rcScreen = {pt.x, pt.y, pt.x + row.nHeight, pt.y + row.nWidth};
    }
  }
}

// Chooses between two rows for the title: the centred one, or the one beside the logo when centred
// text would run into the logo. The choice depends on the title's measured width, which varies
// with language and font. Both the choice and the shift are written into the menu table, so this
// has to run before the menu panel is created.
void COsdDisplay::FitAboutTitle(int nGrip) {
  OsdPanelTable& table = m_MenuTable;
  const int nLogo = table.FindRow(kAboutLogoItem);
  const int nCentred = table.FindRow(kAboutTitleCentred);
  const int nBeside = table.FindRow(kAboutTitleBeside);
  const OsdTextExtra* pCentredText = table.TextExtraAt(nCentred);
  // nCentred needs no test of its own, since its row is used only when a text extra was found for
  // it.
  if (nLogo < 0 || nBeside < 0 || !pCentredText) return;
  OsdItemDesc& logo = table.aRows[static_cast<size_t>(nLogo)];
  OsdItemDesc& centred = table.aRows[static_cast<size_t>(nCentred)];
  OsdItemDesc& beside = table.aRows[static_cast<size_t>(nBeside)];

  LOGFONTW lf = {};
  lf.lfWidth = pCentredText->nFontWidth;
  // A negative lfHeight asks GDI for the character height, without the internal leading.
  lf.lfHeight = -pCentredText->nFontHeight;
  lf.lfWeight = pCentredText->nFontWeight;
  lf.lfCharSet = static_cast<BYTE>(pCentredText->nCharSet);
  lf.lfQuality = ANTIALIASED_QUALITY;
  // lf starts zeroed and one element is left uncopied, so a long face name is cut but still
  // terminated.
  wcsncpy(lf.lfFaceName, pCentredText->pszFaceName ? pCentredText->pszFaceName : u"System", LF_FACESIZE - 1);
  CWString strTitle = LoadText(IDS_OSD_ABOUT_TITLE);
  if (strTitle.IsEmpty()) strTitle = LoadText(IDS_OSD_APP_TITLE);

  SIZE size = {};
  BOOL bMeasured = FALSE;
  const HWND hWnd = m_host.OsdWindow();
  HFONT hFont = CreateFontIndirectW(&lf);
  HDC hdc = hFont ? GetDC(hWnd) : nullptr;
  if (hdc) {
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    // With no fit count requested, the extent limit of 0 is ignored and size covers the whole
    // string.
    bMeasured = GetTextExtentExPointW(hdc, strTitle, strTitle.GetLength(), 0, nullptr, nullptr, &size);
    // A font must not be deleted while selected in a DC, so the old one goes back first.
    if (hOld) SelectObject(hdc, hOld);
    ReleaseDC(hWnd, hdc);
  }
  if (hFont) DeleteObject(hFont);
  // Without a width the centred title is kept and no rows are shifted.
  if (!bMeasured) {
    MoveOffScreen(beside);
    return;
  }

  const bool bTurned = nGrip == OSD_GRIP_TURNED;
  // Items are drawn turned, so the title runs along the screen's y axis and its row's nWidth is
  // measured in y.
  const LONG yCentred = bTurned ? centred.nY2 : centred.nY0;
  const LONG yLogo = bTurned ? logo.nY2 : logo.nY0;
  // Compares where centred text would start with where the logo ends. With the row at y 100, 200
  // wide, and text of 180, the start is 100 + 100 - 90 = 110; a logo at y 20, 96 wide, ends at
  // 116, so the title goes beside it. The flag must stay set between the two calls of InitOsd: the
  // first has moved the centred row to 400, where the test would no longer hold.
  if (yCentred + centred.nWidth / 2 - size.cx / 2 < yLogo + logo.nWidth) m_bAboutTitle = 1;
  MoveOffScreen(m_bAboutTitle ? centred : beside);

  // The title is too wide even for the row beside the logo. The shift adds to the stored position,
  // and only in the given grip's coordinates, so each grip needs its own call and a repeated call
  // would move the rows again.
  if (beside.nWidth < size.cx) {
    m_nAboutShift = kAboutShift;
    for (LONG nId : kAboutShiftedRows) {
      OsdItemDesc* pRow = table.Row(nId);
      if (!pRow) continue;
      if (bTurned) {
        pRow->nX2 += kAboutShift;
      } else {
        pRow->nX0 -= kAboutShift;
      }
    }
  } else {
    m_nAboutShift = 0;
  }
}

void COsdDisplay::fnFineTuneFontSize() {
  NKDbgPrintfW(u"[Camera] +fnFineTuneFontSize()");
  const LANGID wLang = GetUserDefaultUILanguage();
  if (wLang != kLangChineseTraditional && wLang != kLangJapanese) return;

  const int nFirst = m_MenuTable.FindRow(15013);
  const int nLast = m_MenuTable.FindRow(15041);
  // The range is by row position in the table, not by id: whatever text rows stand between these
  // two are changed. If either row is missing the loop does not run.
  for (int i = nFirst; nFirst >= 0 && i <= nLast; ++i) {
    if (OsdTextExtra* pText = m_MenuTable.TextExtraAt(i)) pText->nFontWeight = kTunedWeight;
  }
  for (size_t i = 0; i < m_MainTable.aRows.size(); ++i) {
    const LONG nId = m_MainTable.aRows[i].nId;
    OsdTextExtra* pText = m_MainTable.TextExtraAt(static_cast<int>(i));
    if (!pText) continue;
    if ((nId >= 6016 && nId <= 6021) || nId == 6023 || nId == 6022) {
      pText->nFontHeight = kTunedHeight;
      pText->nFontWeight = kTunedWeight;
    }
    // Rows after 6022 in the table are left alone, so another caption is tuned only if it stands
    // before this one.
    if (nId == 6022) break;  // the tuned-font scan ends at the self-timer caption
  }
}

void COsdDisplay::SetPanelsScreenRotation(DWORD dwMask) {
  const int nDisplay = m_host.DisplayRotation();
  // The panels know rotations 0, 1 and 3 only: display code 2 becomes 1, 3 stays 3 and the rest
  // draw unrotated.
  const LONG nRotation = nDisplay == 3 ? 3 : nDisplay == 2 ? 1 : 0;
  if ((dwMask & OSD_MAIN_PANEL) && (m_dwOsdCreated & OSD_MAIN_PANEL))
    m_MainPanel.SetScreenRotation(nRotation);
  if ((dwMask & OSD_MENU_PANEL) && (m_dwOsdCreated & OSD_MENU_PANEL))
    m_MenuPanel.SetScreenRotation(nRotation);
}

// Writes through the host's array, so the new grip is visible to everyone who reads the codes. Any
// component code other than 1 leads back to the normal grip.
int COsdDisplay::AdjustCorrectRotation() {
  std::array<int, 3>& anCodes = m_host.OrientationCodes();
  if (anCodes[OSD_CODE_COMPONENT_ROTATION] == OSD_GRIP_NORMAL) {
    NKDbgPrintfW(u"[Camera-AP] : AdjustCorrectRotation() : IsSlideDown() : %d, dwOsdComponentRotation : %d",
                 m_host.IsSlideKeyPresent() ? 1 : 0, anCodes[OSD_CODE_COMPONENT_ROTATION]);
    anCodes = {3, 2, 3};
  } else {
    NKDbgPrintfW(u"[Camera-AP] : AdjustCorrectRotation() :  dwOsdComponentRotation : %d",
                 anCodes[OSD_CODE_COMPONENT_ROTATION]);
    anCodes = {1, 0, 1};
  }
  return 1;
}

int COsdDisplay::ChangeOsdOrientation() {
  if (!m_host.HasMessageBoxManager() || !m_host.HasMenuManager()) return 0;
  // A running video or panorama is ended before anything moves, and the review picture is turned
  // while the codes still hold the old grip.
  if (m_host.IsRecordingVideo()) {
    m_host.SendOsdCommand(OSD_CMD_STOP_RECORD);
  } else if (m_host.IsPanoramaInProgress()) {
    m_host.SendOsdCommand(OSD_CMD_FINISH_PANORAMA);
  }
  if (m_host.IsReviewOpen()) m_host.TurnReviewPicture();
  AdjustCorrectRotation();
  NKDbgPrintfW(
      u"[Camera-AP] : ChangeOsdOrientation() : OsdComponentRotation : %d, OsdCoordinateType : %d, "
      u"SensorSourceRotation : %d",
      OsdComponentRotation(), OsdCoordinateType(), SensorSourceRotation());
  // Read after the toggle, so this is the new grip; reading it earlier would lay out the old one.
  const int nGrip = OsdComponentRotation();
  LayoutMainPanel(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nGrip, 1);
  m_host.LayoutMenuForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nGrip, 1);
  m_host.LayoutMessageBoxForOrientation(OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT, nGrip, 1);
  m_MainPanel.SetOrientation(OsdComponentRotation(), OsdCoordinateType());
  m_MenuPanel.SetOrientation(OsdComponentRotation(), OsdCoordinateType());
  return 1;
}

void COsdDisplay::OrientationChanged(BOOL bTurn) {
  NKDbgPrintfW(u"+++[Camera]+++ CZOCameraApp::OrientationChanged()");
  // Blocks the window's thread for half a second before the orientation is read.
  Sleep(500);
  const int nAngle = m_host.ReadDisplayOrientation();
  NKDbgPrintfW(u"[Cam-AP] :  OrientationChanged() : nCurAngle : %d, OSAngle() : %d", nAngle,
               m_host.DisplayRotation());
  {
    // The inner scope matters: the guard has to be cleared before the repaints below, or the
    // window's paint would only collect its rectangle. kNone avoids painting twice.
    COsdUpdateGuard guard(*this, OsdRepaint::kNone);
    m_host.DisplayRotation() = nAngle;
    if (m_host.ChangeOsdOrientationEnabled() && bTurn) ChangeOsdOrientation();
    // The created bits serve as the mask, so every existing panel gets the rotation.
    SetPanelsScreenRotation(m_dwOsdCreated);
  }
  const HWND hWnd = m_host.OsdWindow();
  if (m_host.IsReviewOpen()) {
    InvalidateRect(hWnd, nullptr, FALSE);
    m_host.RedrawReview();
  } else if (m_host.IsMessageBoxOpen()) {
    NKDbgPrintfW(u"+++Orient change+++");
    InvalidateRect(hWnd, nullptr, FALSE);
    m_host.UpdateOsdInfo();
    if (m_host.IsMainWindowInFront()) {
      m_host.CopyPictureToDisplay();
      NKDbgPrintfW(u"+++Orient change+++ Paint message box");
    }
    NKDbgPrintfW(u"---Orient change---");
  } else {
    InvalidateRect(hWnd, nullptr, FALSE);
    UpdateWindow(hWnd);
  }
  NKDbgPrintfW(u"---[Camera]--- CZOCameraApp::OrientationChanged()");
}

// The guard is a flag, not a counter. A nested caller gets false and must not call EndUpdateOsd,
// or it would end the outer update early; COsdUpdateGuard keeps to this.
bool COsdDisplay::BeginUpdateOsd() {
  if (m_nDuringUpdateOsd) return false;
  m_nDuringUpdateOsd = 1;
  m_rcOsdDirty = {};
  return true;
}

void COsdDisplay::EndUpdateOsd(OsdRepaint repaint) {
  // The rectangle is saved and the guard cleared before UpdateWindow, which makes the window paint
  // at once. With the guard still set, that paint would be collected instead of drawn.
  const CRect rcDirty(m_rcOsdDirty);
  m_nDuringUpdateOsd = 0;
  m_rcOsdDirty = {};
  const HWND hWnd = m_host.OsdWindow();
  if (!hWnd) return;
  if (repaint == OsdRepaint::kWindow) {
    InvalidateRect(hWnd, nullptr, FALSE);
    UpdateWindow(hWnd);
  } else if (repaint == OsdRepaint::kDirty && !rcDirty.IsRectEmpty()) {
    InvalidateRect(hWnd, &rcDirty, FALSE);
    UpdateWindow(hWnd);
  }
}

bool COsdDisplay::CollectOsdPaint(const RECT& rcPaint) {
  if (!m_nDuringUpdateOsd) return false;
  CRect rcUnion;
  // Keeps one bounding rectangle, not a list: (10, 10, 50, 30) and (40, 20, 80, 60) give (10, 10,
  // 80, 60), so the repaint may cover areas that neither paint asked for.
  rcUnion.UnionRect(m_rcOsdDirty, rcPaint);
  m_rcOsdDirty = rcUnion;
  return true;
}
