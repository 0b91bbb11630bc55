// Start and end of the device platform for one program: the host set-up below WinMain.
#pragma once

#include "platform/windef.h"

using WINMAIN_PROC = int (*)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// Sets up the simulated device (device folder, registry, resources, display), runs winMain with
// the program's command line as the platform hands it over (the arguments joined by spaces, an
// argument with a space quoted) and tears the device down again. Returns winMain's result.
int PlatformRunProgram(int argc, char** argv, WINMAIN_PROC winMain);
