// COsdDisplay: the application's OSD: its two panels and tables, the grip turn and the update guard.
#pragma once

#include <array>

#include "osd/osd_panel.h"
#include "osd/osd_tables.h"
#include "platform/windef.h"

class IOsdHost;

// Bits of m_dwOsdCreated and of the InitOsd / SetPanelsScreenRotation masks.
inline constexpr DWORD OSD_MAIN_PANEL = 0x1;
inline constexpr DWORD OSD_MENU_PANEL = 0x2;
inline constexpr DWORD OSD_MAIN_PANEL_EXTRA = 0x4;  // set together with the main panel's bit
// InitOsd's result when the menu panel could not be built (the program runs on without it).
inline constexpr int OSD_INIT_MENU_FAILED = 8;

// The screen the OSD is laid out for.
inline constexpr LONG OSD_SCREEN_WIDTH = 240;
inline constexpr LONG OSD_SCREEN_HEIGHT = 320;

// Grip codes (OsdComponentRotation): 1 normal, 3 with the sliding keyboard out (turned by 180
// degrees). Indexes into the orientation codes.
inline constexpr int OSD_GRIP_NORMAL = 1;
inline constexpr int OSD_GRIP_TURNED = 3;
inline constexpr int OSD_CODE_COMPONENT_ROTATION = 0;
inline constexpr int OSD_CODE_COORDINATE_TYPE = 1;
inline constexpr int OSD_CODE_SENSOR_ROTATION = 2;

// String ids the OSD loads.
inline constexpr UINT IDS_OSD_APP_TITLE = 35000;
inline constexpr UINT IDS_OSD_SUSPENDED = 35014;
inline constexpr UINT IDS_OSD_ABOUT_TITLE = 35040;
inline constexpr UINT IDS_OSD_LEFT_SOFTKEY = 35041;
inline constexpr UINT IDS_OSD_RIGHT_SOFTKEY = 35042;
inline constexpr UINT IDS_OSD_EV_CAPTION = 35043;
inline constexpr UINT IDS_OSD_SELFTIMER_CAPTION = 13031;
inline constexpr UINT IDS_OSD_WB_CAPTION = 13033;
inline constexpr UINT IDS_OSD_RESOLUTION_CAPTION = 13035;
inline constexpr UINT IDS_OSD_STORAGE_CAPTION = 13038;
inline constexpr UINT IDS_OSD_CAMERA_CAPTION = 13061;

// Commands the turn sends through the host.
inline constexpr UINT OSD_CMD_STOP_RECORD = 4023;
inline constexpr UINT OSD_CMD_FINISH_PANORAMA = 7026;

// A review button's two places in the coordinate type in use: normal and in a series (moved
// 30 pixels along the screen's y axis).
struct OsdReviewPlace {
  LONG nId;
  POINT ptNormal;
  POINT ptSeries;
};
inline constexpr int OSD_REVIEW_PLACES = 6;

// An item drawn straight into display memory: its row in the main table and its window rectangle
// in the current grip.
struct OsdFastPaint {
  LONG nId;
  int nRow;
  RECT rcScreen;
};
inline constexpr int OSD_FAST_PAINTS = 2;
inline constexpr int OSD_FAST_PAINT_RECORDING_MARK = 0;  // item 7012
inline constexpr int OSD_FAST_PAINT_COUNTER = 1;         // item 6000

// How EndUpdateOsd repaints.
enum class OsdRepaint {
  kNone,    // nothing
  kDirty,   // what the guarded paints collected, when anything
  kWindow,  // the whole window
};

// Member of the application object; every call on the window's thread. The host outlives it.
class COsdDisplay {
 public:
  explicit COsdDisplay(IOsdHost& host);
  COsdDisplay(const COsdDisplay&) = delete;
  COsdDisplay& operator=(const COsdDisplay&) = delete;
  ~COsdDisplay();

  // dwFlags: OSD_MAIN_PANEL and / or OSD_MENU_PANEL (window creation passes 3). 0 when nothing was
  // asked, a manager is missing or the main panel failed; OSD_INIT_MENU_FAILED when the menu panel
  // failed; 1 otherwise. The first call also lays out, loads the resource library and tunes fonts.
  int InitOsd(DWORD dwFlags);
  void LayoutMainPanel(LONG nWidth, LONG nHeight, int nGrip, int nReset);
  void FitAboutTitle(int nGrip);
  void fnFineTuneFontSize();
  void SetPanelsScreenRotation(DWORD dwMask);
  // Toggles the grip codes between (1, 0, 1) and (3, 2, 3). Always 1.
  int AdjustCorrectRotation();
  // Turns the whole OSD to the other grip. 0 when a manager is missing.
  int ChangeOsdOrientation();
  // After a display rotation change (bTurn 0) or the sliding keyboard (bTurn 1).
  void OrientationChanged(BOOL bTurn);
  // Loads the module named by "RCDLL" (the resource instance when it cannot be loaded).
  HINSTANCE LoadResourceLibrary();
  // Destroys both panels and frees the resource library.
  void Release();

  // The update guard: while set, the window's paint only collects its rectangle. BeginUpdateOsd
  // returns whether it set the guard (false when it was set already: the outer owner clears it).
  bool BeginUpdateOsd();
  void EndUpdateOsd(OsdRepaint repaint);
  // For the window's paint: true while the guard is set, after adding rc to the dirty rectangle.
  bool CollectOsdPaint(const RECT& rcPaint);

  // The panel the application talks to: the main panel, or the menu panel while the menu is open.
  COsdPanel* ActivePanel() const { return m_pActivePanel; }
  void ActivateMenuPanel(bool bMenu) { m_pActivePanel = bMenu ? &m_MenuPanel : &m_MainPanel; }
  int OsdComponentRotation() const;
  int OsdCoordinateType() const;
  int SensorSourceRotation() const;
  HINSTANCE ResourceLibrary() const { return m_hResLibrary; }
  const OsdReviewPlace* FindReviewPlace(LONG nId) const;

  COsdPanel m_MainPanel;
  COsdPanel m_MenuPanel;
  COsdPanel* m_pActivePanel = &m_MainPanel;
  OsdPanelTable m_MainTable;
  OsdPanelTable m_MenuTable;
  DWORD m_dwOsdCreated = 0;
  int m_nOsdPosMessage = 21;  // OSDM_SETPOS0 for grip 1, OSDM_SETPOS2 for grip 3
  std::array<OsdReviewPlace, OSD_REVIEW_PLACES> m_aReviewPlaces{};
  std::array<OsdFastPaint, OSD_FAST_PAINTS> m_aFastPaint{};
  int m_nDuringUpdateOsd = 0;
  RECT m_rcOsdDirty = {};
  COLORREF m_crOsdAccent = 0xFFFFFF;
  BYTE m_bAboutTitle = 0;  // sticky once set
  int m_nAboutShift = 0;   // 18 or 0

 private:
  // Step 7 and 8 of InitOsd.
  void SetAboutLogo();
  void SetMainLabels();

  IOsdHost& m_host;
  HINSTANCE m_hResLibrary = nullptr;
  bool m_bOwnsResLibrary = false;
};

// Sets the update guard for a scope and, when it set it, clears it with the given repaint.
class COsdUpdateGuard {
 public:
  COsdUpdateGuard(COsdDisplay& osd, OsdRepaint repaint)
      : m_osd(osd), m_repaint(repaint), m_bOwner(osd.BeginUpdateOsd()) {}
  ~COsdUpdateGuard() {
    if (m_bOwner) m_osd.EndUpdateOsd(m_repaint);
  }
  COsdUpdateGuard(const COsdUpdateGuard&) = delete;
  COsdUpdateGuard& operator=(const COsdUpdateGuard&) = delete;

 private:
  COsdDisplay& m_osd;
  OsdRepaint m_repaint;
  bool m_bOwner;
};
