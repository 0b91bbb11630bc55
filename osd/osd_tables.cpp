// The constant tables of the main OSD panel and the menu panel, and their record form.
#include "osd/osd_tables.h"

#include <algorithm>
#include <array>

namespace {

// clang-format off
constexpr std::array<OsdTableRow, OSD_MAIN_ROWS> kMainRows = {{
    {.nKind = OSD_KIND_BAR, .nId = 5000, .dwFlags = 0x80000000, .nWidth = 310, .nHeight = 120, .nX = 35, .nY = 5, .nBarFill = 310, .crBar = 0x00B4F0},  // 0: never addressed
    {.nKind = OSD_KIND_IMAGE, .nId = 7041, .dwFlags = 0x20, .nWidth = 320, .nHeight = 120, .nX = 0, .nY = 0, .nPicture = 1506, .nCells = 1},  // 1: control-bar background
    {.nKind = OSD_KIND_TEXT, .nId = 6001, .dwFlags = 0x40000001, .nWidth = 58, .nHeight = 16, .nX = 118, .nY = 2, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"1 X"},  // 2: zoom factor
    {.nKind = OSD_KIND_TEXT, .nId = 6000, .dwFlags = 0x40000001, .nWidth = 84, .nHeight = 16, .nX = 216, .nY = 186, .nFontHeight = 15, .nFontWeight = 1000, .crText = 0xFFFFFF, .pszText = u"999999"},  // 3: pictures or recording time left; recording time
    {.nKind = OSD_KIND_TEXT, .nId = 6016, .dwFlags = 0x40000000, .nWidth = 120, .nHeight = 16, .nX = 195, .nY = 26, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Profile name"},  // 4: capture-mode (profile) name
    {.nKind = OSD_KIND_TEXT, .nId = 19000, .dwFlags = 0x100020, .nWidth = 260, .nHeight = 24, .nX = 177, .nY = 30, .nFontHeight = 14, .nFontWeight = 1000, .crText = 0xFFFFFF, .pszText = u"Title"},  // 5: box title
    {.nKind = OSD_KIND_TEXT, .nId = 19004, .dwFlags = 0x40000, .nWidth = 248, .nHeight = 84, .nX = 88, .nY = 36, .nFontHeight = 12, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Hello"},  // 6: box body
    {.nKind = OSD_KIND_TEXT, .nId = 19001, .dwFlags = 0x40080020, .nWidth = 260, .nHeight = 20, .nX = 148, .nY = 30, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 1"},  // 7: option line 1
    {.nKind = OSD_KIND_TEXT, .nId = 19002, .dwFlags = 0x40080020, .nWidth = 260, .nHeight = 20, .nX = 118, .nY = 30, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 2"},  // 8: option line 2
    {.nKind = OSD_KIND_TEXT, .nId = 19003, .dwFlags = 0x40080020, .nWidth = 260, .nHeight = 20, .nX = 90, .nY = 30, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 3"},  // 9: option line 3
    {.nKind = OSD_KIND_TEXT, .nId = 20000, .dwFlags = 0x10000021, .nWidth = 80, .nHeight = 20, .nX = 59, .nY = 35, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Button 4"},  // 10: button 1 of 3
    {.nKind = OSD_KIND_TEXT, .nId = 20001, .dwFlags = 0x10000021, .nWidth = 80, .nHeight = 20, .nX = 59, .nY = 120, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Button 5"},  // 11: button 2 of 3
    {.nKind = OSD_KIND_TEXT, .nId = 20002, .dwFlags = 0x10000021, .nWidth = 80, .nHeight = 20, .nX = 59, .nY = 205, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Button 6"},  // 12: button 3 of 3 / single button
    {.nKind = OSD_KIND_TEXT, .nId = 20003, .dwFlags = 0x10000021, .nWidth = 120, .nHeight = 20, .nX = 59, .nY = 35, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Button 7"},  // 13: button 1 of 2
    {.nKind = OSD_KIND_TEXT, .nId = 20004, .dwFlags = 0x10000021, .nWidth = 120, .nHeight = 20, .nX = 59, .nY = 165, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Button 8"},  // 14: button 2 of 2
    {.nKind = OSD_KIND_TEXT, .nId = 20008, .dwFlags = 0x420, .nWidth = 250, .nHeight = 16, .nX = 42, .nY = 34, .nFontHeight = 12, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Do not show again."},  // 15: check box
    {.nKind = OSD_KIND_TEXT, .nId = 6002, .dwFlags = 0x40000001, .nWidth = 50, .nHeight = 20, .nX = 5, .nY = 270, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"10/10"},  // 16: review position in a series
    {.nKind = OSD_KIND_TEXT, .nId = 6003, .dwFlags = 0x40000001, .nWidth = 56, .nHeight = 16, .nX = 14, .nY = 135, .nFontHeight = 15, .nFontWeight = 1000, .crText = 0xFFFFFF, .pszText = u"10/10"},  // 17: series shot counter
    {.nKind = OSD_KIND_TEXT, .nId = 6004, .dwFlags = 0x60040000, .nWidth = 235, .nHeight = 72, .nX = 92, .nY = 45, .nFontHeight = 14, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Suspned mode"},  // 18: suspended notice
    {.nKind = OSD_KIND_TEXT, .nId = 6015, .dwFlags = 0x40000001, .nWidth = 130, .nHeight = 72, .nX = 86, .nY = 104, .nFontHeight = 80, .nFontWeight = 1000, .crText = 0xFFFFFF, .pszText = u" "},  // 19: self-timer countdown
    {.nKind = OSD_KIND_TEXT, .nId = 19005, .dwFlags = 0x80020, .nWidth = 200, .nHeight = 20, .nX = 120, .nY = 60, .nFontHeight = 12, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 1"},  // 20: option line 4 (second set)
    {.nKind = OSD_KIND_TEXT, .nId = 19006, .dwFlags = 0x80020, .nWidth = 200, .nHeight = 20, .nX = 100, .nY = 60, .nFontHeight = 12, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 2"},  // 21: option line 5
    {.nKind = OSD_KIND_TEXT, .nId = 19007, .dwFlags = 0x80020, .nWidth = 200, .nHeight = 20, .nX = 80, .nY = 60, .nFontHeight = 12, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 3"},  // 22: option line 6
    {.nKind = OSD_KIND_TEXT, .nId = 19008, .dwFlags = 0x80020, .nWidth = 200, .nHeight = 20, .nX = 60, .nY = 60, .nFontHeight = 12, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Option 4"},  // 23: option line 7
    {.nKind = OSD_KIND_TEXT, .nId = 6017, .dwFlags = 0x40000020, .nWidth = 95, .nHeight = 16, .nX = 0, .nY = 14, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Album"},  // 24: left soft-key caption
    {.nKind = OSD_KIND_TEXT, .nId = 6018, .dwFlags = 0x40000022, .nWidth = 81, .nHeight = 16, .nX = 0, .nY = 225, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Menu"},  // 25: right soft-key caption
    {.nKind = OSD_KIND_TEXT, .nId = 6019, .dwFlags = 0x40000001, .nWidth = 102, .nHeight = 16, .nX = 60, .nY = 2, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Resolution"},  // 26: control-bar caption
    {.nKind = OSD_KIND_TEXT, .nId = 6021, .dwFlags = 0x40000001, .nWidth = 102, .nHeight = 16, .nX = 8, .nY = 2, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Storage"},  // 27: control-bar caption
    {.nKind = OSD_KIND_TEXT, .nId = 6020, .dwFlags = 0x40000001, .nWidth = 108, .nHeight = 16, .nX = 60, .nY = 106, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"White Balance"},  // 28: control-bar caption
    {.nKind = OSD_KIND_TEXT, .nId = 6024, .dwFlags = 0x40000001, .nWidth = 102, .nHeight = 16, .nX = 60, .nY = 216, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"EV"},  // 29: control-bar caption
    {.nKind = OSD_KIND_TEXT, .nId = 6023, .dwFlags = 0x40000001, .nWidth = 108, .nHeight = 16, .nX = 8, .nY = 106, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Camera"},  // 30: control-bar caption
    {.nKind = OSD_KIND_TEXT, .nId = 6022, .dwFlags = 0x40000001, .nWidth = 102, .nHeight = 16, .nX = 8, .nY = 216, .nFontHeight = 10, .nFontWeight = 800, .crText = 0xFFFFFF, .pszText = u"Self Timer"},  // 31: control-bar caption
    {.nKind = OSD_KIND_IMAGE, .nId = 7008, .dwFlags = 0x20, .nWidth = 102, .nHeight = 39, .nX = 70, .nY = 0, .nPicture = 1210, .nCells = 7},  // 32: control-bar button: capture size (cell by capture size)
    {.nKind = OSD_KIND_IMAGE, .nId = 7011, .dwFlags = 0x20, .nWidth = 102, .nHeight = 39, .nX = 16, .nY = 0, .nPicture = 1208, .nCells = 4},  // 33: control-bar button: storage
    {.nKind = OSD_KIND_IMAGE, .nId = 7001, .dwFlags = 0x20, .nWidth = 102, .nHeight = 39, .nX = 70, .nY = 110, .nPicture = 1201, .nCells = 5},  // 34: control-bar button: white balance
    {.nKind = OSD_KIND_IMAGE, .nId = 7016, .dwFlags = 0x20, .nWidth = 51, .nHeight = 40, .nX = 70, .nY = 215, .nPicture = 1230, .nCells = 1},  // 35: control-bar button: EV step
    {.nKind = OSD_KIND_IMAGE, .nId = 7015, .dwFlags = 0x20, .nWidth = 51, .nHeight = 40, .nX = 70, .nY = 266, .nPicture = 1229, .nCells = 1},  // 36: control-bar button: EV step
    {.nKind = OSD_KIND_IMAGE, .nId = 7037, .dwFlags = 0x20, .nWidth = 102, .nHeight = 39, .nX = 16, .nY = 110, .nPicture = 1250, .nCells = 3},  // 37: control-bar button: switch camera (second camera only)
    {.nKind = OSD_KIND_IMAGE, .nId = 7038, .dwFlags = 0x20, .nWidth = 102, .nHeight = 39, .nX = 16, .nY = 218, .nPicture = 1251, .nCells = 3},  // 38: control-bar button: self-timer
    {.nKind = OSD_KIND_IMAGE, .nId = 7039, .dwFlags = 0x20, .nWidth = 122, .nHeight = 14, .nX = 0, .nY = 102, .nPicture = 1505, .nCells = 1},  // 39: show-control-bar handle
    {.nKind = OSD_KIND_IMAGE, .nId = 7040, .dwFlags = 0x20, .nWidth = 120, .nHeight = 10, .nX = 110, .nY = 101, .nPicture = 1507, .nCells = 1},  // 40: hide-control-bar handle
    {.nKind = OSD_KIND_IMAGE, .nId = 7014, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 210, .nY = 154, .nPicture = 1212, .nCells = 3},  // 41: camera-switch button
    {.nKind = OSD_KIND_IMAGE, .nId = 7000, .dwFlags = 0x20, .nWidth = 42, .nHeight = 32, .nX = 200, .nY = 264, .nPicture = 1200, .nCells = 1},  // 42: exit button
    {.nKind = OSD_KIND_IMAGE, .nId = 7002, .dwFlags = 0x20, .nWidth = 32, .nHeight = 22, .nX = 13, .nY = 274, .nPicture = 1207, .nCells = 1},  // 43: menu button
    {.nKind = OSD_KIND_IMAGE, .nId = 7007, .dwFlags = 0x20, .nWidth = 32, .nHeight = 22, .nX = 13, .nY = 14, .nPicture = 1205, .nCells = 1},  // 44: album button
    {.nKind = OSD_KIND_IMAGE, .nId = 7025, .dwFlags = 0x20, .nWidth = 40, .nHeight = 20, .nX = 15, .nY = 144, .nPicture = 1222, .nCells = 1},  // 45: next picture-theme template
    {.nKind = OSD_KIND_IMAGE, .nId = 7026, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 8, .nY = 274, .nPicture = 1223, .nCells = 1},  // 46: finish-panorama button
    {.nKind = OSD_KIND_IMAGE, .nId = 7010, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 210, .nY = 122, .nPicture = 1202, .nCells = 3},  // 47: self-timer indicator
    {.nKind = OSD_KIND_IMAGE, .nId = 7012, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 210, .nY = 90, .nPicture = 1209, .nCells = 1},  // 48: recording mark (fast-painted)
    {.nKind = OSD_KIND_IMAGE, .nId = 7003, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 85, .nPicture = 1213, .nCells = 2},  // 49: review: back (action 0)
    {.nKind = OSD_KIND_IMAGE, .nId = 7004, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 125, .nPicture = 1203, .nCells = 2},  // 50: review: delete (action 1)
    {.nKind = OSD_KIND_IMAGE, .nId = 7005, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 165, .nPicture = 1206, .nCells = 2},  // 51: review: send (action 2)
    {.nKind = OSD_KIND_IMAGE, .nId = 7006, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 205, .nPicture = 1204, .nCells = 2},  // 52: review: detail (action 3)
    {.nKind = OSD_KIND_IMAGE, .nId = 7031, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 70, .nPicture = 1228, .nCells = 2},  // 53: request review: accept (action 4)
    {.nKind = OSD_KIND_IMAGE, .nId = 7032, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 144, .nPicture = 1213, .nCells = 2},  // 54: request review: retake (action 5)
    {.nKind = OSD_KIND_IMAGE, .nId = 7033, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 218, .nPicture = 1203, .nCells = 2},  // 55: request review: cancel (action 6)
    {.nKind = OSD_KIND_IMAGE, .nId = 7013, .dwFlags = 0x0, .nWidth = 32, .nHeight = 28, .nX = 210, .nY = 29, .nPicture = 1214, .nCells = 10},  // 56: capture-mode icon
    {.nKind = OSD_KIND_IMAGE, .nId = 7020, .dwFlags = 0x10, .nWidth = 45, .nHeight = 42, .nX = 196, .nY = 0, .nPicture = 1216, .nCells = 2},  // 57: left-key button
    {.nKind = OSD_KIND_IMAGE, .nId = 7019, .dwFlags = 0x10, .nWidth = 45, .nHeight = 42, .nX = 196, .nY = 45, .nPicture = 1215, .nCells = 2},  // 58: right-key button
    {.nKind = OSD_KIND_IMAGE, .nId = 7021, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 136, .nY = 13, .nPicture = 1217, .nCells = 1},  // 59: up-key button (zoom)
    {.nKind = OSD_KIND_IMAGE, .nId = 7022, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 84, .nY = 13, .nPicture = 1218, .nCells = 1},  // 60: down-key button (zoom)
    {.nKind = OSD_KIND_IMAGE, .nId = 7023, .dwFlags = 0x10, .nWidth = 32, .nHeight = 28, .nX = 163, .nY = 13, .nPicture = 1219, .nCells = 2},  // 61: up-key button (zoom)
    {.nKind = OSD_KIND_IMAGE, .nId = 7024, .dwFlags = 0x10, .nWidth = 32, .nHeight = 28, .nX = 57, .nY = 13, .nPicture = 1220, .nCells = 2},  // 62: down-key button (zoom)
    {.nKind = OSD_KIND_IMAGE, .nId = 7027, .dwFlags = 0x20, .nWidth = 11, .nHeight = 18, .nX = 7, .nY = 62, .nPicture = 1225, .nCells = 1},  // 63: review arrow
    {.nKind = OSD_KIND_IMAGE, .nId = 7028, .dwFlags = 0x20, .nWidth = 11, .nHeight = 18, .nX = 7, .nY = 248, .nPicture = 1226, .nCells = 1},  // 64: review arrow
    {.nKind = OSD_KIND_IMAGE, .nId = 20005, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 151, .nY = 31, .nPicture = 1227, .nCells = 2},  // 65: option marker 1
    {.nKind = OSD_KIND_IMAGE, .nId = 20006, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 121, .nY = 31, .nPicture = 1227, .nCells = 2},  // 66: option marker 2
    {.nKind = OSD_KIND_IMAGE, .nId = 20007, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 91, .nY = 31, .nPicture = 1227, .nCells = 2},  // 67: option marker 3
    {.nKind = OSD_KIND_IMAGE, .nId = 7029, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 18, .nY = 240, .nPicture = 1219, .nCells = 2},  // 68: series review: previous
    {.nKind = OSD_KIND_IMAGE, .nId = 7030, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = -15, .nY = 240, .nPicture = 1220, .nCells = 2},  // 69: series review: next
    {.nKind = OSD_KIND_IMAGE, .nId = 7017, .dwFlags = 0x20, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 208, .nPicture = 1247, .nCells = 3},  // 70: never addressed
    {.nKind = OSD_KIND_IMAGE, .nId = 20009, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 122, .nY = 63, .nPicture = 1227, .nCells = 2},  // 71: option marker 4
    {.nKind = OSD_KIND_IMAGE, .nId = 20010, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 102, .nY = 63, .nPicture = 1227, .nCells = 2},  // 72: option marker 5
    {.nKind = OSD_KIND_IMAGE, .nId = 20011, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 82, .nY = 63, .nPicture = 1227, .nCells = 2},  // 73: option marker 6
    {.nKind = OSD_KIND_IMAGE, .nId = 20012, .dwFlags = 0x0, .nWidth = 14, .nHeight = 14, .nX = 62, .nY = 63, .nPicture = 1227, .nCells = 2},  // 74: option marker 7
    {.nKind = OSD_KIND_IMAGE, .nId = 7018, .dwFlags = 0x20, .nWidth = 16, .nHeight = 28, .nX = 210, .nY = 76, .nPicture = 1248, .nCells = 2},  // 75: GPS-fix indicator
    {.nKind = OSD_KIND_IMAGE, .nId = 7035, .dwFlags = 0x80, .nWidth = 32, .nHeight = 28, .nX = 106, .nY = 144, .nPicture = 1504, .nCells = 3},  // 76: focus frame
    {.nKind = OSD_KIND_IMAGE, .nId = 7042, .dwFlags = 0x20, .nWidth = 32, .nHeight = 22, .nX = 213, .nY = 122, .nPicture = 1508, .nCells = 1},  // 77: sound-off indicator
    {.nKind = OSD_KIND_IMAGE, .nId = 7043, .dwFlags = 0x20, .nWidth = 32, .nHeight = 22, .nX = 112, .nY = 274, .nPicture = 1509, .nCells = 1},  // 78: video-share indicator
    {},  // 79: end row
}};

// The menu replaces the text colours 0x000001 and 0x000002 with its colour settings when it opens.
constexpr std::array<OsdTableRow, OSD_MENU_ROWS> kMenuRows = {{
    {.nKind = OSD_KIND_BAR, .nId = 12001, .dwFlags = 0x80000000, .crColorKey = 0x000008, .nWidth = 320, .nHeight = 32, .nX = 0, .nY = 0, .nBarFill = 320, .crBar = 0x000000},  // 0: tab bar
    {.nKind = OSD_KIND_TEXT, .nId = 15012, .dwFlags = 0x100020, .crColorKey = 0x000008, .nWidth = 292, .nHeight = 28, .nX = 199, .nY = 14, .nFontHeight = 16, .nFontWeight = 800, .crText = 0x000001, .pszText = u"Menu Title"},  // 1: tab title
    {.nKind = OSD_KIND_TEXT, .nId = 15013, .dwFlags = 0x50000020, .crColorKey = 0x000008, .nWidth = 286, .nHeight = 27, .nX = 170, .nY = 17, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Command1"},  // 2: row label 0
    {.nKind = OSD_KIND_TEXT, .nId = 15014, .dwFlags = 0x50000020, .crColorKey = 0x000008, .nWidth = 286, .nHeight = 27, .nX = 143, .nY = 17, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Command2"},  // 3: row label 1
    {.nKind = OSD_KIND_TEXT, .nId = 15015, .dwFlags = 0x50000020, .crColorKey = 0x000008, .nWidth = 286, .nHeight = 27, .nX = 116, .nY = 17, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Command3"},  // 4: row label 2
    {.nKind = OSD_KIND_TEXT, .nId = 15016, .dwFlags = 0x50000020, .crColorKey = 0x000008, .nWidth = 286, .nHeight = 27, .nX = 90, .nY = 17, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Command4"},  // 5: row label 3
    {.nKind = OSD_KIND_TEXT, .nId = 15017, .dwFlags = 0x50000020, .crColorKey = 0x000008, .nWidth = 286, .nHeight = 27, .nX = 62, .nY = 17, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Command5"},  // 6: row label 4
    {.nKind = OSD_KIND_TEXT, .nId = 15018, .dwFlags = 0x50000020, .crColorKey = 0x000008, .nWidth = 286, .nHeight = 20, .nX = 34, .nY = 39, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Command5"},  // 7: row label 5
    {.nKind = OSD_KIND_TEXT, .nId = 15019, .dwFlags = 0x40000222, .crColorKey = 0x000008, .nWidth = 145, .nHeight = 25, .nX = 171, .nY = 158, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Value1"},  // 8: row value 0
    {.nKind = OSD_KIND_TEXT, .nId = 15020, .dwFlags = 0x40000222, .crColorKey = 0x000008, .nWidth = 145, .nHeight = 25, .nX = 144, .nY = 158, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Value2"},  // 9: row value 1
    {.nKind = OSD_KIND_TEXT, .nId = 15021, .dwFlags = 0x40000222, .crColorKey = 0x000008, .nWidth = 145, .nHeight = 25, .nX = 117, .nY = 158, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Value3"},  // 10: row value 2
    {.nKind = OSD_KIND_TEXT, .nId = 15022, .dwFlags = 0x40000222, .crColorKey = 0x000008, .nWidth = 145, .nHeight = 25, .nX = 91, .nY = 158, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Value4"},  // 11: row value 3
    {.nKind = OSD_KIND_TEXT, .nId = 15023, .dwFlags = 0x40000222, .crColorKey = 0x000008, .nWidth = 145, .nHeight = 25, .nX = 63, .nY = 158, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Value5"},  // 12: row value 4
    {.nKind = OSD_KIND_TEXT, .nId = 15024, .dwFlags = 0x50000021, .crColorKey = 0x000008, .nWidth = 130, .nHeight = 20, .nX = 33, .nY = 181, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u"Value5"},  // 13: row value 5
    {.nKind = OSD_KIND_TEXT, .nId = 15034, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 208, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 14: option entry 0
    {.nKind = OSD_KIND_TEXT, .nId = 15035, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 184, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 15: option entry 1
    {.nKind = OSD_KIND_TEXT, .nId = 15036, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 160, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 16: option entry 2
    {.nKind = OSD_KIND_TEXT, .nId = 15037, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 136, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 17: option entry 3
    {.nKind = OSD_KIND_TEXT, .nId = 15038, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 112, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 18: option entry 4
    {.nKind = OSD_KIND_TEXT, .nId = 15039, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 88, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 19: option entry 5
    {.nKind = OSD_KIND_TEXT, .nId = 15040, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 64, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 20: option entry 6
    {.nKind = OSD_KIND_TEXT, .nId = 15041, .dwFlags = 0x280A20, .crColorKey = 0x000008, .nWidth = 152, .nHeight = 24, .nX = 40, .nY = 154, .nFontHeight = 12, .nFontWeight = 600, .crText = 0x000002, .pszText = u" "},  // 21: option entry 7
    {.nKind = OSD_KIND_TEXT, .nId = 15042, .dwFlags = 0x1, .crColorKey = 0x000008, .nWidth = 27, .nHeight = 27, .nX = 39, .nY = 196, .nFontHeight = 14, .nFontWeight = 800, .crText = 0x000002, .pszText = u"+5"},  // 22: adjustment value
    {.nKind = OSD_KIND_TEXT, .nId = 15044, .dwFlags = 0x10000021, .crColorKey = 0x000008, .nWidth = 20, .nHeight = 16, .nX = 45, .nY = 172, .nFontHeight = 14, .nFontWeight = 800, .crText = 0x000002, .pszText = u" - "},  // 23: minus button
    {.nKind = OSD_KIND_TEXT, .nId = 15043, .dwFlags = 0x10000021, .crColorKey = 0x000008, .nWidth = 20, .nHeight = 16, .nX = 45, .nY = 231, .nFontHeight = 14, .nFontWeight = 800, .crText = 0x000002, .pszText = u" + "},  // 24: plus button
    {.nKind = OSD_KIND_TEXT, .nId = 15005, .dwFlags = 0x1, .crColorKey = 0x000000, .nWidth = 155, .nHeight = 20, .nX = 210, .nY = 155, .nFontHeight = 16, .nFontWeight = 1000, .crText = 0x080808, .pszText = u"Camera"},  // 25: about: title (centred)
    {.nKind = OSD_KIND_TEXT, .nId = 15025, .dwFlags = 0x40000, .crColorKey = 0x000000, .nWidth = 106, .nHeight = 40, .nX = 190, .nY = 205, .nFontHeight = 16, .nFontWeight = 1000, .crText = 0x080808, .pszText = u"Camera2"},  // 26: about: title (beside the logo)
    {.nKind = OSD_KIND_TEXT, .nId = 15006, .dwFlags = 0x0, .crColorKey = 0x000008, .nWidth = 106, .nHeight = 15, .nX = 196, .nY = 205, .nFontHeight = 10, .nFontWeight = 800, .crText = 0x080808, .pszText = u"For Pocket PC"},  // 27: about: platform line
    {.nKind = OSD_KIND_TEXT, .nId = 15007, .dwFlags = 0x1, .crColorKey = 0x000008, .nWidth = 160, .nHeight = 15, .nX = 176, .nY = 155, .nFontHeight = 10, .nFontWeight = 800, .crText = 0x080808, .pszText = u"Version 4.0"},  // 28: about: version line
    {.nKind = OSD_KIND_TEXT, .nId = 15009, .dwFlags = 0x1, .crColorKey = 0x000008, .nWidth = 160, .nHeight = 15, .nX = 100, .nY = 155, .nFontHeight = 10, .nFontWeight = 800, .crText = 0x080808, .pszText = u"All rights reserved."},  // 29: about: notice line 1
    {.nKind = OSD_KIND_TEXT, .nId = 15010, .dwFlags = 0x1, .crColorKey = 0x000008, .nWidth = 160, .nHeight = 15, .nX = 88, .nY = 155, .nFontHeight = 10, .nFontWeight = 800, .crText = 0x080808, .pszText = u"Pictures and clips stay on this device"},  // 30: about: notice line 2
    {.nKind = OSD_KIND_TEXT, .nId = 15011, .dwFlags = 0x1, .crColorKey = 0x000008, .nWidth = 160, .nHeight = 15, .nX = 60, .nY = 155, .nFontHeight = 10, .nFontWeight = 800, .crText = 0x080808, .pszText = u"until you send or copy them."},  // 31: about: notice line 3
    {.nKind = OSD_KIND_TEXT, .nId = 15000, .dwFlags = 0x40000000, .crColorKey = 0x000008, .nWidth = 30, .nHeight = 72, .nX = 92, .nY = 297, .nFontHeight = 12, .nFontWeight = 800, .crText = 0x000002, .pszText = u"1/2"},  // 32: page text, only hidden
    {.nKind = OSD_KIND_IMAGE, .nId = 14045, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 56, .nPicture = 1451, .nCells = 2},  // 33: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14054, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 91, .nPicture = 1483, .nCells = 2},  // 34: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14047, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 126, .nPicture = 1453, .nCells = 2},  // 35: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14048, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 161, .nPicture = 1454, .nCells = 2},  // 36: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14049, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 196, .nPicture = 1455, .nCells = 2},  // 37: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14050, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 231, .nPicture = 1456, .nCells = 2},  // 38: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14051, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 56, .nPicture = 1461, .nCells = 2},  // 39: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14052, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 56, .nPicture = 1462, .nCells = 2},  // 40: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14053, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 2, .nY = 91, .nPicture = 1462, .nCells = 2},  // 41: tab icon
    {.nKind = OSD_KIND_IMAGE, .nId = 14028, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 173, .nY = 287, .nPicture = 1457, .nCells = 1},  // 42: right arrow row 0
    {.nKind = OSD_KIND_IMAGE, .nId = 14029, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 145, .nY = 287, .nPicture = 1457, .nCells = 1},  // 43: right arrow row 1
    {.nKind = OSD_KIND_IMAGE, .nId = 14030, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 120, .nY = 287, .nPicture = 1457, .nCells = 1},  // 44: right arrow row 2
    {.nKind = OSD_KIND_IMAGE, .nId = 14031, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 93, .nY = 287, .nPicture = 1457, .nCells = 1},  // 45: right arrow row 3
    {.nKind = OSD_KIND_IMAGE, .nId = 14032, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 65, .nY = 287, .nPicture = 1457, .nCells = 1},  // 46: right arrow row 4
    {.nKind = OSD_KIND_IMAGE, .nId = 14033, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 18, .nX = 34, .nY = 274, .nPicture = 1460, .nCells = 1},  // 47: page down beside row 5
    {.nKind = OSD_KIND_IMAGE, .nId = 14022, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 173, .nY = 130, .nPicture = 1458, .nCells = 1},  // 48: left arrow row 0
    {.nKind = OSD_KIND_IMAGE, .nId = 14023, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 146, .nY = 130, .nPicture = 1458, .nCells = 1},  // 49: left arrow row 1
    {.nKind = OSD_KIND_IMAGE, .nId = 14024, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 120, .nY = 130, .nPicture = 1458, .nCells = 1},  // 50: left arrow row 2
    {.nKind = OSD_KIND_IMAGE, .nId = 14025, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 93, .nY = 130, .nPicture = 1458, .nCells = 1},  // 51: left arrow row 3
    {.nKind = OSD_KIND_IMAGE, .nId = 14026, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 13, .nHeight = 21, .nX = 65, .nY = 130, .nPicture = 1458, .nCells = 1},  // 52: left arrow row 4
    {.nKind = OSD_KIND_IMAGE, .nId = 14027, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 18, .nX = 34, .nY = 185, .nPicture = 1459, .nCells = 1},  // 53: page up beside row 5
    {.nKind = OSD_KIND_IMAGE, .nId = 14001, .dwFlags = 0x0, .crColorKey = 0x000000, .nWidth = 47, .nHeight = 47, .nX = 184, .nY = 160, .nPicture = 1488, .nCells = 1},  // 54: about: logo
    {.nKind = OSD_KIND_IMAGE, .nId = 14002, .dwFlags = 0x20, .crColorKey = 0x000000, .nWidth = 32, .nHeight = 28, .nX = 1, .nY = 16, .nPicture = 1225, .nCells = 1},  // 55: previous tab
    {.nKind = OSD_KIND_IMAGE, .nId = 14003, .dwFlags = 0x20, .crColorKey = 0x000000, .nWidth = 32, .nHeight = 28, .nX = 1, .nY = 273, .nPicture = 1226, .nCells = 1},  // 56: next tab
    {.nKind = OSD_KIND_IMAGE, .nId = 14000, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 32, .nHeight = 28, .nX = 200, .nY = 275, .nPicture = 1450, .nCells = 1},  // 57: close button
    {.nKind = OSD_KIND_IMAGE, .nId = 14004, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 213, .nY = 158, .nPicture = 1467, .nCells = 2},  // 58: marker 0
    {.nKind = OSD_KIND_IMAGE, .nId = 14005, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 189, .nY = 158, .nPicture = 1467, .nCells = 2},  // 59: marker 1
    {.nKind = OSD_KIND_IMAGE, .nId = 14006, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 165, .nY = 158, .nPicture = 1467, .nCells = 2},  // 60: marker 2
    {.nKind = OSD_KIND_IMAGE, .nId = 14007, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 141, .nY = 158, .nPicture = 1467, .nCells = 2},  // 61: marker 3
    {.nKind = OSD_KIND_IMAGE, .nId = 14008, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 117, .nY = 158, .nPicture = 1467, .nCells = 2},  // 62: marker 4
    {.nKind = OSD_KIND_IMAGE, .nId = 14009, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 93, .nY = 158, .nPicture = 1467, .nCells = 2},  // 63: marker 5
    {.nKind = OSD_KIND_IMAGE, .nId = 14010, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 69, .nY = 158, .nPicture = 1467, .nCells = 2},  // 64: marker 6
    {.nKind = OSD_KIND_IMAGE, .nId = 14011, .dwFlags = 0x20, .crColorKey = 0x000800, .nWidth = 14, .nHeight = 14, .nX = 45, .nY = 158, .nPicture = 1467, .nCells = 2},  // 65: marker 7
    {.nKind = OSD_KIND_IMAGE, .nId = 14020, .dwFlags = 0x10000021, .crColorKey = 0x000000, .nWidth = 36, .nHeight = 16, .nX = 87, .nY = 258, .nPicture = 1468, .nCells = 1},  // 66: adjustment: confirm
    {.nKind = OSD_KIND_IMAGE, .nId = 14019, .dwFlags = 0x10000021, .crColorKey = 0x000000, .nWidth = 36, .nHeight = 16, .nX = 66, .nY = 258, .nPicture = 1470, .nCells = 1},  // 67: adjustment: reset
    {.nKind = OSD_KIND_IMAGE, .nId = 14021, .dwFlags = 0x10000021, .crColorKey = 0x000000, .nWidth = 36, .nHeight = 16, .nX = 45, .nY = 258, .nPicture = 1469, .nCells = 1},  // 68: adjustment: cancel
    {.nKind = OSD_KIND_IMAGE, .nId = 14016, .dwFlags = 0x20, .crColorKey = 0x000000, .nWidth = 32, .nHeight = 28, .nX = 206, .nY = 214, .nPicture = 1463, .nCells = 2},  // 69: list page up
    {.nKind = OSD_KIND_IMAGE, .nId = 14017, .dwFlags = 0x20, .crColorKey = 0x000000, .nWidth = 32, .nHeight = 28, .nX = 35, .nY = 214, .nPicture = 1464, .nCells = 2},  // 70: list page down
    {.nKind = OSD_KIND_IMAGE, .nId = 14018, .dwFlags = 0x0, .crColorKey = 0x000000, .nWidth = 80, .nHeight = 40, .nX = 64, .nY = 172, .nPicture = 1486, .nCells = 5},  // 71: adjustment level (five cells)
}};
// clang-format on

constexpr int CountKind(std::span<const OsdTableRow> rows, LONG nKind) {
  // Evaluated at compile time by the static_asserts below, which pin down how many rows of each
  // kind the tables hold. A row whose kind is none of the three OSD_KIND values, such as the main
  // table's end row, adds to none of those counts, and an empty span gives 0.
  int n = 0;
  // The comparison becomes 1 or 0 before it is added, so n grows by one for each row of the wanted
  // kind. Over the menu table that makes 1 for bars, 32 for texts and 39 for images.
  for (const OsdTableRow& row : rows) n += row.nKind == nKind ? 1 : 0;
  return n;
}

// Item ids are unique within a table (the end row's 0 aside): an id names one item.
constexpr bool IdsUnique(std::span<const OsdTableRow> rows) {
  // Each row is compared only with the rows after it, so a pair is looked at once: 80 rows make 80
  // * 79 / 2 = 3160 comparisons. In the static_assert below this is the compiler's work and costs
  // nothing at run time.
  for (size_t i = 0; i < rows.size(); ++i) {
    // Starting at i + 1 also keeps a row from being compared with itself, which would make any
    // table with a non-zero id fail.
    for (size_t j = i + 1; j < rows.size(); ++j) {
      // Testing rows[i] for 0 is enough: were rows[j] the one with 0, the two ids could be equal
      // only if rows[i] were 0 as well. Only item ids are compared. A picture number may be used
      // again, as 1227 is by the seven option markers with ids 20005 to 20007 and 20009 to 20012.
      if (rows[i].nId != 0 && rows[i].nId == rows[j].nId) return false;
    }
  }
  // Also reached for an empty span or a single row, which hold no pair to compare.
  return true;
}

// 48 images, 30 texts and 1 bar are 79 items, rows 0 to 78; the end row is the 80th. Adding or
// removing an item, or changing its kind, stops the build here until the number is changed on
// purpose. The exact counts also prove that no OSD_KIND value is 0, as the end row would then be
// counted and make one number too high. A mere change of order is not noticed, though the
// positions in the row comments and the results of FindRow would shift.
static_assert(CountKind(kMainRows, OSD_KIND_IMAGE) == 48 && CountKind(kMainRows, OSD_KIND_TEXT) == 30 &&
              CountKind(kMainRows, OSD_KIND_BAR) == 1);
// MakePanelTable copies the end row too, so aRows of the main panel is one longer than its number
// of items, and row 79 has a description but no extra. This assert fixes the place of that row:
// without it an item could be written after the end row, and the counts above would still agree
// once they were adjusted.
static_assert(kMainRows.back().nKind == 0, "the main table ends with its end row");
// 39 images, 32 texts and 1 bar make 72, which is every row from 0 to 71: the menu table has no
// end row. Code that walks a panel table therefore has to go by the size of aRows, as FindRow and
// MirrorTablePositions do, and must not wait for a row of kind 0.
static_assert(CountKind(kMenuRows, OSD_KIND_IMAGE) == 39 && CountKind(kMenuRows, OSD_KIND_TEXT) == 32 &&
              CountKind(kMenuRows, OSD_KIND_BAR) == 1);
// Each table is checked by itself, so an id that stood in both would pass. FindRow depends on this
// rule: it returns the first row with the wanted id, and a second row with the same id could never
// be reached through it.
static_assert(IdsUnique(kMainRows) && IdsUnique(kMenuRows));

// Every text item is drawn in this face.
constexpr const char16_t* kFaceName = u"Tahoma";

}  // namespace

// The span refers to the constexpr array itself, which lives as long as the program, so it can be
// kept and passed on without copying the rows. They are read-only; whatever has to move, show or
// recolour an item needs the OsdPanelTable that MakePanelTable builds from them.
std::span<const OsdTableRow> MainPanelRows() {
  return kMainRows;
}

std::span<const OsdTableRow> MenuPanelRows() {
  return kMenuRows;
}

// Splits each flat row into a common description in aRows and, by its kind, one entry in one of
// three extra lists. No stored index links the two: the n-th image row belongs to the n-th entry
// of aImageExtras, and likewise for texts and bars. KindIndex relies on exactly this when it looks
// an extra up, so rows and extras must be appended in the same order and in equal number.
OsdPanelTable MakePanelTable(std::span<const OsdTableRow> rows) {
  OsdPanelTable table;
  // The number of descriptions is known before the loop, so aRows gets its memory at once. The
  // extra lists grow while they are filled; no pointer into them is handed out before the function
  // returns, so it does not matter that their entries may move meanwhile.
  table.aRows.reserve(rows.size());
  for (const OsdTableRow& row : rows) {
    // Every row gets a description, the end row included, so a position in aRows equals the
    // position in the constant table. The single position of the flat row fills all three pairs:
    // nX2 and nY2 equal nX0 and nY0 until MirrorTablePositions computes them, and that function
    // leaves nX1 and nY1 alone. With bVisible 0 no item of a new table starts out visible, so each
    // one has to be switched on by the user of the table.
    table.aRows.push_back(OsdItemDesc{.nKind = row.nKind,
                                      .nId = row.nId,
                                      .dwFlags = row.dwFlags,
                                      .crColorKey = row.crColorKey,
                                      .nWidth = row.nWidth,
                                      .nHeight = row.nHeight,
                                      .nX0 = row.nX,
                                      .nY0 = row.nY,
                                      .nX1 = row.nX,
                                      .nY1 = row.nY,
                                      .nX2 = row.nX,
                                      .nY2 = row.nY,
                                      .bVisible = 0});
    // The description was pushed above whatever the kind; the switch adds the matching extra.
    // Exactly one list grows for an image, text or bar row, which keeps the n-th row of a kind in
    // step with the n-th extra. A new kind needs its own case, its own list and its own accessor,
    // or its rows will have a description and nothing else.
    switch (row.nKind) {
      case OSD_KIND_IMAGE:
        // A replacement colour of OSD_NO_REPLACE is the value with which DrawStripCell leaves the
        // palette as it is, so drawn with these values a picture keeps its own colours. nCells is
        // the number of equal cells side by side in the strip: picture 1210 of main row 32 has 7,
        // and DrawStripCell gets the width of one cell by dividing the strip's width by that
        // number.
        table.aImageExtras.push_back(OsdImageExtra{.nResourceId = row.nPicture,
                                                   .nRenderMode = 1,
                                                   .nCells = row.nCells,
                                                   .nReserved = 0,
                                                   .crReplace = OSD_NO_REPLACE,
                                                   .crReplacement = OSD_NO_REPLACE});
        break;
      case OSD_KIND_TEXT:
        // The flat row has no columns for the glyph fields, so they are filled with 0, null or
        // OSD_NO_REPLACE, and a text from these tables is described by its font alone. Height,
        // weight, colour and text come from the row; font width, character set and face are the
        // same for all. A text that needs another face has to have it changed in its extra
        // afterwards, or the flat row needs a new column.
        table.aTextExtras.push_back(OsdTextExtra{.nGlyphResourceId = 0,
                                                 .nGlyphMode = 0,
                                                 .nReserved = 0,
                                                 .crGlyphReplace = OSD_NO_REPLACE,
                                                 .nGlyphWidth = 0,
                                                 .nGlyphHeight = 0,
                                                 .pszGlyphChars = nullptr,
                                                 .nFontWidth = 0,
                                                 .nFontHeight = row.nFontHeight,
                                                 .nFontWeight = row.nFontWeight,
                                                 .nCharSet = 0,
                                                 .pszFaceName = kFaceName,
                                                 .crColor = row.crText,
                                                 .pszText = row.pszText});
        break;
      case OSD_KIND_BAR:
        // In both tables the bar's nBarFill equals its nWidth, 310 in the main table and 320 in
        // the menu table. The two are separate numbers, one in the extra and one in the
        // description, so changing the width of a bar does not change its fill value along with
        // it.
        table.aBarExtras.push_back(OsdBarExtra{.nFillValue = row.nBarFill, .crFill = row.crBar});
        break;
      // The main table's end row, with kind 0, comes here: it keeps its description in aRows and
      // adds no extra. As KindIndex counts only rows of the kind asked for, a row without an extra
      // does not shift the others, wherever it stands.
      default:
        break;
    }
  }
  // From the main rows the result holds 80 descriptions, 48 image extras, 30 text extras and 1 bar
  // extra; from the menu rows 72, 39, 32 and 1. An empty span gives a table with four empty lists.
  // Each call builds a table of its own, so changes to one do not show in another.
  return table;
}

// A plain search from the front. The result is the row position that ImageExtraAt, TextExtraAt and
// BarExtraAt take: in the main panel id 7008 is found at 32. An id that is not in the table gives
// -1, which those three turn into null, so the result can be passed straight on to them; as a
// direct index into aRows it must be checked first.
int OsdPanelTable::FindRow(LONG nId) const {
  for (size_t i = 0; i < aRows.size(); ++i) {
    // The first match wins. For rows from the two constant tables IdsUnique makes it the only one
    // among the items; nothing checks rows that are added to aRows later. Id 0 names no item, but
    // the main table's end row has it, so FindRow(0) gives 79 there and -1 in the menu table.
    if (aRows[i].nId == nId) return static_cast<int>(i);
  }
  return -1;
}

// The pointer leads into the vector aRows, so writing through it changes the table. It holds only
// until aRows grows, is cleared or goes away with its table; after that the row has to be looked
// up again. An unknown id gives null, which the caller must test for before using the result.
OsdItemDesc* OsdPanelTable::Row(LONG nId) {
  const int nIndex = FindRow(nId);
  // The sign is tested before the cast: -1 as a size_t would become the largest possible value and
  // lead far outside the vector.
  return nIndex < 0 ? nullptr : &aRows[static_cast<size_t>(nIndex)];
}

namespace {

// The position of row nIndex among the rows of its kind, -1 for a row of another kind.
int KindIndex(const std::vector<OsdItemDesc>& aRows, int nIndex, LONG nKind) {
  // The order of the tests matters. The lower bound comes first, then the upper one, and only then
  // is the row read, so neither the -1 of a failed FindRow nor a position past the end ever
  // touches the vector. The kind is part of the test because a valid row can still be the wrong
  // one: main row 0 is the bar, so asked for as an image it gives -1.
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= aRows.size() ||
      aRows[static_cast<size_t>(nIndex)].nKind != nKind) {
    // A negative position, one past the end and a row of another kind all give the same answer.
    // ExtraAt makes null of it, so a caller of the three accessors cannot tell which of them it
    // was.
    return -1;
  }
  int n = 0;
  // Counts the rows of the kind in front of nIndex and not the row itself, so the first image gets
  // 0. In the main table row 1 is that first image and rows 2 to 31 are texts; row 32 has one
  // image before it and gives 1, and the last image, row 78, gives 47, the last of the 48 extras.
  // In the menu table the images start at row 33, so row 71 gives 38.
  for (int i = 0; i < nIndex; ++i) n += aRows[static_cast<size_t>(i)].nKind == nKind ? 1 : 0;
  // The count is made anew on each call and stored nowhere, so position, colour key or flags of a
  // row can change without anything to bring up to date. What breaks it is a changed nKind, or a
  // row inserted or removed without doing the same at the matching place of the extra list: the
  // later rows of that kind would then get a neighbour's extra.
  return n;
}

// One body serves the three lists, with T taken from the vector passed in. Like the pointer from
// Row, the one returned here leads into the vector: changes made through it stay in the table, and
// it is no longer valid once that list grows or its table is gone.
template <typename T>
T* ExtraAt(std::vector<T>& aExtras, int nKindIndex) {
  // A negative index is KindIndex's answer for a row that does not fit. The test against the size
  // covers the other case, a list with fewer extras than there are rows of its kind; both give
  // null instead of a pointer outside the vector. In a table fresh from MakePanelTable the second
  // test never applies, as each row of the kind brought its extra with it.
  return nKindIndex < 0 || static_cast<size_t>(nKindIndex) >= aExtras.size()
             ? nullptr
             : &aExtras[static_cast<size_t>(nKindIndex)];
}

}  // namespace

// nIndex is a row position as FindRow gives it, neither an item id nor a position among the
// images. For id 7008 in the main panel FindRow gives 32, KindIndex makes 1 of it, and
// aImageExtras[1] holds picture 1210 with 7 cells. Using 32 directly on aImageExtras would be
// within its 48 entries and quietly give the picture of another item.
OsdImageExtra* OsdPanelTable::ImageExtraAt(int nIndex) {
  return ExtraAt(aImageExtras, KindIndex(aRows, nIndex, OSD_KIND_IMAGE));
}

// For id 6000 in the main panel FindRow gives 3; one text, row 2, stands before it, so the result
// is aTextExtras[1], with font height 15 and weight 1000. In the menu panel the last text is row
// 32 and gets entry 31, because only the bar in row 0 is left out of the count. An image or bar
// row gives null here, so the result needs a test unless the row is known to be a text.
OsdTextExtra* OsdPanelTable::TextExtraAt(int nIndex) {
  return ExtraAt(aTextExtras, KindIndex(aRows, nIndex, OSD_KIND_TEXT));
}

// Both constant tables have a single bar, in row 0, so in a panel built from either of them only
// position 0 gives an extra, aBarExtras[0], and any other position gives null.
OsdBarExtra* OsdPanelTable::BarExtraAt(int nIndex) {
  return ExtraAt(aBarExtras, KindIndex(aRows, nIndex, OSD_KIND_BAR));
}

// Works out where each item goes when the screen is turned by half a turn: the distance an item
// had from the left and top edges becomes its distance from the right and bottom ones. Only nX0,
// nY0 and the size are read and only nX2 and nY2 written, so a second call with the same screen
// size changes nothing. After a change of nX0, nY0, the size or the screen the call has to be
// repeated, or the second pair stays at its old value.
void MirrorTablePositions(OsdPanelTable& table, LONG nScreenWidth, LONG nScreenHeight) {
  // Items that are not visible go through as well, so one that is switched on later already has
  // its turned position and needs no further call.
  for (OsdItemDesc& row : table.aRows) {
    // The item is drawn turned, so its screen extent is height x width.
    row.nX2 = nScreenWidth - row.nX0 - row.nHeight;
    // On a 240 x 320 screen the main table's exit button (nX 200, nY 264, 42 wide, 32 high) gets
    // nX2 = 240 - 200 - 32 = 8 and nY2 = 320 - 264 - 42 = 14; with width and height exchanged it
    // would land at -2 and 24. Nothing is clamped: main row 69, at nX -15 and 28 high, gets 240 +
    // 15 - 28 = 227, so the 15 pixels that were off the left edge are now off the right one.
    row.nY2 = nScreenHeight - row.nY0 - row.nWidth;
  }
}
