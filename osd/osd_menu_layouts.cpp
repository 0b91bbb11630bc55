// The settings menu's fourteen layouts.
#include "osd/osd_menu_layouts.h"

#include <initializer_list>

#include "osd/menu_rows.h"

namespace {

constexpr int G = MENU_ROW_PAGER;

// Rows by place; -1 fills the rest.
constexpr std::array<int, MENU_TAB_ENTRIES> Rows(std::initializer_list<int> rows) {
  std::array<int, MENU_TAB_ENTRIES> a{};
  for (int& n : a) n = MENU_NO_ROW;
  size_t i = 0;
  for (const int n : rows) a[i++] = n;
  return a;
}

constexpr MenuTab Tab(LONG nIcon, UINT nTitle, std::initializer_list<int> rows) {
  return MenuTab{.nIcon = nIcon, .nTitle = nTitle, .dwEnabled = 1, .anRows = Rows(rows)};
}

constexpr MenuTab kDisabledTab = {.nIcon = 14045, .nTitle = 13000, .dwEnabled = 0, .anRows = Rows({})};

// Tabs 1, 2 and 4 are the same in every layout (tab 1's title differs in burst mode).
constexpr MenuLayout Layout(MenuTab tab0, std::initializer_list<int> tab3, std::initializer_list<int> tab5,
                            UINT nStorageTitle = 13039) {
  return MenuLayout{.aTabs = {{
                        tab0,
                        Tab(14054, nStorageTitle, {MENU_ROW_STORAGE}),
                        Tab(14047, 13002, {MENU_ROW_WHITE_BALANCE, MENU_ROW_EFFECT}),
                        Tab(14048, 13003, tab3),
                        Tab(14049, 13004, {MENU_ROW_CAPTURE_MODE}),
                        Tab(14050, 13005, tab5),
                    }}};
}

constexpr MenuTab kCaptureTab = Tab(14045, 13000, {MENU_ROW_SELF_TIMER});
// The third page of a settings tab: its rows first, the page row in the sixth place.
constexpr int X = MENU_NO_ROW;

enum LayoutIndex {
  kPhotoMain,
  kPhotoSecond,
  kVideoMain,
  kVideoSecond,
  kMmsMain,
  kMmsSecond,
  kContactMain,
  kContactSecond,
  kTheme,
  kPanorama,
  kSports,
  kBurst,
  kGps,
  kShare,
};

// clang-format off
constexpr std::array<MenuLayout, MENU_LAYOUT_COUNT> kLayouts = {{
    Layout(kCaptureTab, {4, 48, 5, 54, 6}, {9, 10, 62, 11, 12, G, 13, 14, 15, 16, 17, G, 47, 18, X, X, X, G}),
    Layout(kCaptureTab, {49, 48, 5, 54, 6}, {9, 10, 62, 11, 12, G, 13, 14, 15, 16, 17, G, 47, 18, X, X, X, G}),
    Layout(kDisabledTab, {19, 48, 54}, {20, 10, 62, 12, 13, G, 21, 14, 15, 23, 24, G, 17, 47, 18, X, X, G}),
    Layout(kDisabledTab, {50, 48, 54}, {20, 10, 62, 12, 13, G, 21, 14, 15, 23, 24, G, 17, 47, 18, X, X, G}),
    Layout(kDisabledTab, {25, 48, 54}, {26, 10, 62, 12, 13, G, 21, 14, 15, 23, 17, G, 47, 18, X, X, X, G}),
    Layout(kDisabledTab, {51, 48, 54}, {26, 10, 62, 12, 13, G, 21, 14, 15, 23, 17, G, 47, 18, X, X, X, G}),
    Layout(kCaptureTab, {27, 48, 5, 54}, {28, 10, 62, 12, 13, G, 14, 15, 16, 17, 61, G, 47, 18, X, X, X, G}),
    Layout(kCaptureTab, {52, 48, 5, 54}, {28, 10, 62, 12, 13, G, 14, 15, 16, 17, 61, G, 47, 18, X, X, X, G}),
    Layout(Tab(14051, 13006, {29}), {30, 48, 5, 54}, {31, 10, 62, 12, 13, G, 14, 15, 16, 32, 17, G, 47, 18, X, X, X, G}),
    Layout(Tab(14052, 13009, {33, 34, 35}), {36, 5, 54}, {37, 10, 62, 12, 13, G, 14, 15, 16, 17, 47, G, 18, X, X, X, X, G}),
    Layout(Tab(14052, 13008, {43, 45}), {39, 5, 54, 6}, {40, 10, 62, 12, 13, G, 14, 15, 16, 17, 47, G, 18, X, X, X, X, G}),
    Layout(Tab(14052, 13008, {44}), {41, 5, 54, 6}, {42, 10, 62, 12, 13, G, 14, 15, 16, 17, 47, G, 18, X, X, X, X, G}, 13038),
    Layout(kCaptureTab, {56, 5, 54, 6, 55}, {57, 10, 62, 12, 13, G, 14, 58, 17, 47, 18, G}),
    Layout(kDisabledTab, {48, 54}, {65, 10, 62, 12, 13, G, 14, 24, 17, 47, 18, G}),
}};
// clang-format on

// Every listed row exists, and a page row stands only in the sixth place of a page.
constexpr bool LayoutsHold() {
  for (const MenuLayout& layout : kLayouts) {
    for (const MenuTab& tab : layout.aTabs) {
      for (int i = 0; i < MENU_TAB_ENTRIES; ++i) {
        const int nRow = tab.anRows[static_cast<size_t>(i)];
        if (nRow != MENU_NO_ROW && (nRow < 0 || nRow >= MENU_ROW_COUNT)) return false;
        if (nRow == MENU_ROW_PAGER && i % MENU_PAGE_PLACES != MENU_PAGE_PLACES - 1) return false;
      }
    }
  }
  return true;
}
static_assert(LayoutsHold());

}  // namespace

const MenuLayout& MenuLayoutFor(int nModePosition, bool bSecondCamera) {
  const size_t nCamera = bSecondCamera ? 1 : 0;
  switch (nModePosition) {
    case 0:
      return kLayouts[kPhotoMain + nCamera];
    case 1:
      return kLayouts[kVideoMain + nCamera];
    case 2:
      return kLayouts[kMmsMain + nCamera];
    case 3:
      return kLayouts[kContactMain + nCamera];
    case 4:
      return kLayouts[kTheme];
    case 5:
      return kLayouts[kPanorama];
    case 6:
      return kLayouts[kSports];
    case 7:
      return kLayouts[kBurst];
    case 8:
      return kLayouts[kGps];
    case 9:
      return kLayouts[kShare];
    default:
      return kLayouts[kPhotoMain];
  }
}
