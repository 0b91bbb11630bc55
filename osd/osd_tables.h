// The tables of the two OSD panels (main 80 rows, menu 72 rows) and their writable copies.
#pragma once

#include <span>
#include <vector>

#include "osd/osd_defs.h"

inline constexpr int OSD_MAIN_ROWS = 80;
inline constexpr int OSD_MENU_ROWS = 72;

// One row of a panel table as written in the constant tables: geometry and the content of its
// kind (picture, font text or bar); the other extra fields take their defaults.
struct OsdTableRow {
  LONG nKind = 0;
  LONG nId = 0;
  DWORD dwFlags = 0;
  COLORREF crColorKey = OSD_COLOR_KEY;
  LONG nWidth = 0;
  LONG nHeight = 0;
  LONG nX = 0;  // the position for coordinate type 0 (normal grip)
  LONG nY = 0;
  // Image rows.
  LONG nPicture = 0;
  LONG nCells = 0;
  // Text rows.
  LONG nFontHeight = 0;
  LONG nFontWeight = 0;
  COLORREF crText = 0;
  LPCWSTR pszText = nullptr;
  // Bar rows.
  LONG nBarFill = 0;
  COLORREF crBar = 0;
};

// The constant tables, one row per table row.
std::span<const OsdTableRow> MainPanelRows();
std::span<const OsdTableRow> MenuPanelRows();

// A panel table in the record form of the panels: writable, because the layout changes colour
// keys, colours, positions and fonts before the panels are built and positions at each turn.
struct OsdPanelTable {
  std::vector<OsdItemDesc> aRows;
  std::vector<OsdImageExtra> aImageExtras;
  std::vector<OsdTextExtra> aTextExtras;
  std::vector<OsdBarExtra> aBarExtras;

  // The row index of the first row with that id, -1 when none.
  int FindRow(LONG nId) const;
  OsdItemDesc* Row(LONG nId);
  // The extra of the row at nIndex (null when the row is of another kind or outside).
  OsdImageExtra* ImageExtraAt(int nIndex);
  OsdTextExtra* TextExtraAt(int nIndex);
  OsdBarExtra* BarExtraAt(int nIndex);
};

// Builds the record form of a constant table: every row hidden, text rows in the face "Tahoma",
// pictures drawn from their strip without colour replacement.
OsdPanelTable MakePanelTable(std::span<const OsdTableRow> rows);
inline OsdPanelTable MakeMainPanelTable() {
  return MakePanelTable(MainPanelRows());
}
inline OsdPanelTable MakeMenuPanelTable() {
  return MakePanelTable(MenuPanelRows());
}

// The position for coordinate type 2 of every row: its grip-1 rectangle mirrored through the
// centre of a W x H screen, (W - x0 - height, H - y0 - width).
void MirrorTablePositions(OsdPanelTable& table, LONG nScreenWidth, LONG nScreenHeight);
