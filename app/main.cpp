// Program entry on the host: hands over to the platform, which calls WinMain.
#include "app/win_main.h"
#include "platform/host.h"

int main(int argc, char** argv) { return PlatformRunProgram(argc, argv, WinMain); }
