// The camera program inside a test or benchmark process: its window classes and the driver module
// once per process, and the UI thread's queue pumped by hand.
#pragma once

#include "app/main_window.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace app_process {

inline void RegisterClassesOnce() {
  static bool s_bDone = false;
  if (s_bDone) return;
  s_bDone = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainWndProc;
  wc.lpszClassName = kMainWindowClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = AgentWndProc;
  wc.lpszClassName = kAgentWindowClass;
  RegisterClassW(&wc);
  // The simulated driver stays loaded for the whole program, so every start binds the same
  // module, as one process of the device does.
  static HINSTANCE s_hDriver = LoadLibraryW(u"TarskCamera1.dll");
  (void)s_hDriver;
}

// Dispatches everything queued for this thread (a quit message is dropped).
inline void Pump() {
  MSG msg{};
  for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace app_process
