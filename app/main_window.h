// The window procedures of the main window ("ZOCSP20_Main") and the agent window ("ZOCW_AGENT").
#pragma once

#include <string>

#include "platform/windef.h"

struct COPYDATASTRUCT;

// The main window's procedure: one On... handler of the application object per message. The
// application object is the creation parameter of CreateWindowExW (the static one when none).
LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT AgentWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The text carried by a WM_COPYDATA record: at most cbData / 2 characters, ending at the first 0,
// so a record without its terminator is never read past its end.
std::u16string CopyDataText(const COPYDATASTRUCT& cds);

// The device name of a WM_DEVICECHANGE port record, read no further than the record's own size;
// empty for a missing, short or non-port record.
std::u16string DeviceBroadcastPortName(LPARAM lParam);
