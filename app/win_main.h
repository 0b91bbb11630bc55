// Program entry: the start-up gates, single instance, window classes and windows, message loop.
#pragma once

#include "platform/windef.h"

class CZOCameraApp;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// 0 on success, -101 when a class cannot be registered.
int RegisterWindowClasses(CZOCameraApp& app, HINSTANCE hInstance, HINSTANCE hPrevInstance);
// 1 on success, 0 on failure.
int InitInstance(CZOCameraApp& app, LPCWSTR lpCmdLine, int nCmdShow);
// 1 when the program must not start because the stress-test harness runs.
int DetectTestHarness();
// Display rotation code: 1 for 0 degrees, 2 for 90, 4 for 180, 3 for 270, 0 otherwise.
int ReadDisplayOrientation();
// 1 when HKLM "SYSTEM\GDI\ROTATION\SlideKey" exists and is not 0.
int IsSlideKeyPresent();
void MoveToFullScreen(HWND hWnd);
// InitInstance's step 5: the command line selects a profile and replaces the current profile's
// capture format, capture size and audio bit for this run, keeping the replaced values.
void ApplyCommandLine(CZOCameraApp& app, LPCWSTR lpCmdLine);
