// The settings menu's layouts: six tabs per capture mode and camera, each with up to four pages
// of six rows.
#pragma once

#include <array>

#include "platform/windef.h"

inline constexpr int MENU_TABS = 6;
inline constexpr int MENU_PAGE_PLACES = 6;
inline constexpr int MENU_TAB_PAGES = 4;
inline constexpr int MENU_TAB_ENTRIES = MENU_PAGE_PLACES * MENU_TAB_PAGES;
inline constexpr int MENU_NO_ROW = -1;
inline constexpr int MENU_LAYOUT_COUNT = 14;

// One tab: its icon item, its title string, whether it is offered at all (0: disabled) and its
// rows by place (page * 6 + place; MENU_NO_ROW for an empty place).
struct MenuTab {
  LONG nIcon;
  UINT nTitle;
  DWORD dwEnabled;
  std::array<int, MENU_TAB_ENTRIES> anRows;
};

struct MenuLayout {
  std::array<MenuTab, MENU_TABS> aTabs;
};

// The built-in layout for a capture-mode position (0-9, the capture-mode row's option) and the
// camera. Positions that have one layout for both cameras ignore bSecondCamera; any other
// position gets the main-camera photo layout.
const MenuLayout& MenuLayoutFor(int nModePosition, bool bSecondCamera);

// The tab icon the menu selects after a change of capture mode.
inline constexpr LONG MENU_MODE_TAB_ICON = 14049;
