// The host start of one program on the simulated device: device folder, registry, then WinMain.
#include "platform/host.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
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
#include "platform/linux/text/trace.h"
#include "platform/linux/window/service_start.h"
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

// The exit code of a start that could not open what the device needs (EX_OSERR).
constexpr int kStartFailedExitCode = 71;
// Descriptors a program of the device may need at once: about 16 while it runs, one per trace
// line, window-table change and file it reads or writes, and one per device-control connection
// (up to 32 at a time).
constexpr rlim_t kMinDescriptors = 64;

// Ends a start that cannot go on: one line on stderr, then the exit code.
int StartFailed(const char* program, const std::string& why) {
  const char* name = program ? std::strrchr(program, '/') : nullptr;
  std::fprintf(stderr, "%s: cannot start on the device %s: %s\n", name ? name + 1 : (program ? program : "camera"),
               platform::deviceFolder().c_str(), why.c_str());
  return kStartFailedExitCode;
}

// A program that runs short of descriptors part-way can neither be reached nor end, so a limit
// below what the device needs ends the start; the soft limit is raised first when the hard one
// allows.
bool CheckDescriptorLimit(std::string* why) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  if (limit.rlim_cur >= kMinDescriptors) return true;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kMinDescriptors) {
    rlimit raised = limit;
    raised.rlim_cur = kMinDescriptors;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  }
  *why = "only " + std::to_string(limit.rlim_cur) + " files may be open at once (ulimit -n); the device needs " +
         std::to_string(kMinDescriptors);
  return false;
}

// Opens what the platform needs before the program runs: the trace log, the registry, the window
// table and the program's socket. False with the reason when one of them fails.
bool OpenDeviceServices(std::string* why) {
  if (!CheckDescriptorLimit(why)) return false;
  (void)platform::deviceFolder();
  int error = 0;
  if (!platform::traceLogWritable(&error)) {
    *why = "the trace log " + platform::traceLogPath().string() + " cannot be opened (" + std::strerror(error) + ")";
    return false;
  }
  if (const LONG result = platform::initRegistry(); result != ERROR_SUCCESS) {
    NKDbgPrintfW(u"[platform] the device registry cannot be opened");
    *why = "the registry " + platform::deviceRegistryPath().string() + " cannot be opened (error " +
           std::to_string(result) + ")";
    return false;
  }
  if (!platform::win::openWindowService(why)) {
    NKDbgPrintfW(u"[platform] the window service cannot start");
    platform::shutdownRegistry();
    return false;
  }
  return true;
}

}  // namespace

int PlatformRunProgram(int argc, char** argv, WINMAIN_PROC winMain) {
  if (const auto exitCode = platform::runHostOption(argc, argv, std::cout)) return *exitCode;
  if (std::string why; !OpenDeviceServices(&why)) return StartFailed(argc > 0 ? argv[0] : nullptr, why);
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
