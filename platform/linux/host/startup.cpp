// The host start of one program on the simulated device: device folder, registry, then WinMain.
#include "platform/host.h"

#include <iostream>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/linux/display/display.h"
#include "platform/linux/dummy/resource_arbiter.h"
#include "platform/linux/host/close_on_signals.h"
#include "platform/linux/host/host_options.h"
#include "platform/linux/host/start_banner.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/registry/registry_service.h"
#include "platform/winuser.h"

namespace {

// The folders every device has, as a new device ships them.
constexpr const char16_t* kStandardFolders[] = {
    u"\\My Documents", u"\\My Documents\\My Pictures", u"\\My Documents\\My Videos", u"\\Windows",
};

// The platform hands a program its command line as one text: the arguments joined by spaces, an
// argument with a space in quotes.
std::u16string JoinCommandLine(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    const std::string arg = argv[i];
    const bool quote = arg.find(' ') != std::string::npos && arg.front() != '"';
    if (quote) text += '"';
    text += arg;
    if (quote) text += '"';
  }
  return platform::toUtf16(text);
}

// Runs winMain with what a person at a terminal expects around it: Ctrl-C and SIGTERM close the
// program as its own close does, and a banner says when it is up.
int RunAttended(WINMAIN_PROC winMain, std::u16string& commandLine) {
  platform::CloseOnSignals signals;
  (void)signals.start();
  platform::StartBannerPrinter banner;
  banner.start();
  const int result = winMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), SW_SHOW);
  banner.stop();
  signals.stop();
  return result;
}

// A registry that could not be used was replaced by a fresh one: the user hears of it once, in a
// system box before the program starts, since the settings they had are gone from it.
void ReportSetAsideRegistry() {
  const std::vector<std::string> names = platform::takeRegistrySetAsideNotices();
  if (names.empty()) return;
  std::string kept;
  for (const std::string& name : names) kept += (kept.empty() ? "" : ", ") + name;
  const std::u16string text = u"The device's settings could not be read. The damaged file was kept as " +
                              platform::toUtf16(kept) +
                              u", and the device starts again with its default settings.";
  NKDbgPrintfW(u"[platform] registry set aside: %s", text.c_str());
  MessageBoxW(nullptr, text.c_str(), u"Device settings",
              MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

int PlatformRunProgram(int argc, char** argv, WINMAIN_PROC winMain) {
  if (const auto exitCode = platform::runHostOption(argc, argv, std::cout)) return *exitCode;
  (void)platform::deviceFolder();
  if (platform::initRegistry() != ERROR_SUCCESS) NKDbgPrintfW(u"[platform] the device registry cannot be opened");
  for (const char16_t* folder : kStandardFolders) {
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(folder, nullptr);
  }
  platform::startDisplay();
  ReportSetAsideRegistry();
  platform::startResourceArbiter();
  std::u16string commandLine = JoinCommandLine(argc, argv);
  const int result = RunAttended(winMain, commandLine);
  platform::stopDisplay();
  platform::shutdownRegistry();
  return result;
}
