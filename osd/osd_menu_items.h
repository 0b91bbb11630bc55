// The menu panel's item ids as the settings menu drives them.
#pragma once

#include "platform/windef.h"

inline constexpr LONG MENU_ITEM_TAB_BAR = 12001;
inline constexpr LONG MENU_ITEM_CLOSE = 14000;
inline constexpr LONG MENU_ITEM_ABOUT_LOGO = 14001;
inline constexpr LONG MENU_ITEM_PREVIOUS_TAB = 14002;
inline constexpr LONG MENU_ITEM_NEXT_TAB = 14003;
inline constexpr LONG MENU_ITEM_MARKER = 14004;  // + list place 0-7
inline constexpr LONG MENU_ITEM_LIST_UP = 14016;
inline constexpr LONG MENU_ITEM_LIST_DOWN = 14017;
inline constexpr LONG MENU_ITEM_ADJUST_LEVEL = 14018;
inline constexpr LONG MENU_ITEM_ADJUST_RESET = 14019;
inline constexpr LONG MENU_ITEM_ADJUST_CONFIRM = 14020;
inline constexpr LONG MENU_ITEM_ADJUST_CANCEL = 14021;
inline constexpr LONG MENU_ITEM_LEFT_ARROW = 14022;   // + place 0-4; place 5 is the page-up picture
inline constexpr LONG MENU_ITEM_PAGE_UP = 14027;
inline constexpr LONG MENU_ITEM_RIGHT_ARROW = 14028;  // + place 0-4; place 5 is the page-down picture
inline constexpr LONG MENU_ITEM_PAGE_DOWN = 14033;
inline constexpr LONG MENU_ITEM_TAB_ICON_FIRST = 14045;
inline constexpr LONG MENU_ITEM_TAB_ICON_LAST = 14054;
inline constexpr LONG MENU_ITEM_TAB_NEXT_COMMAND = 14055;
inline constexpr LONG MENU_ITEM_SOFTKEY_LEFT = 15001;
inline constexpr LONG MENU_ITEM_SOFTKEY_RIGHT = 15002;
inline constexpr LONG MENU_ITEM_ABOUT_TITLE = 15005;
inline constexpr LONG MENU_ITEM_ABOUT_PLATFORM = 15006;
inline constexpr LONG MENU_ITEM_ABOUT_VERSION = 15007;
inline constexpr LONG MENU_ITEM_ABOUT_EMPTY = 15008;
inline constexpr LONG MENU_ITEM_ABOUT_COPYRIGHT = 15009;
inline constexpr LONG MENU_ITEM_ABOUT_NAME = 15010;
inline constexpr LONG MENU_ITEM_ABOUT_RIGHTS = 15011;
inline constexpr LONG MENU_ITEM_TITLE = 15012;
inline constexpr LONG MENU_ITEM_LABEL = 15013;  // + place 0-5
inline constexpr LONG MENU_ITEM_VALUE = 15019;  // + place 0-5
inline constexpr LONG MENU_ITEM_ABOUT_TITLE_BESIDE = 15025;
inline constexpr LONG MENU_ITEM_ENTRY = 15034;  // + list place 0-7
inline constexpr LONG MENU_ITEM_ADJUST_VALUE = 15042;
inline constexpr LONG MENU_ITEM_PLUS = 15043;
inline constexpr LONG MENU_ITEM_MINUS = 15044;

// The back command (the left soft key's): an open list takes Enter, else the menu closes.
inline constexpr UINT MENU_COMMAND_BACK = 1;
// The command an info row sends (the help row).
inline constexpr UINT MENU_COMMAND_HELP = 15550;
