// The camera-device command line: finds the program of a device and hands it one command.
#include "tools/camera-device/device_tool.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/control.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/window_table.h"

namespace device_tool {
namespace {

using namespace platform;

// The program the commands go to when the device runs several: the camera.
constexpr char16_t kAppClass[] = u"ZOCSP20_Main";
constexpr DWORD kDefaultWaitMs = 10000;
// Host milliseconds a program may take to answer beyond the wait the command itself asks for.
constexpr int kReplyMarginMs = 30000;

void printUsage(std::ostream& out) {
  out << "usage: camera-device [--device DIR] [--pid PID] COMMAND [ARGS]\n"
         "Sends COMMAND to the program running on the simulated device (the camera when it runs)\n"
         "and prints its reply. Exit codes: 0 done, 1 the command failed, 2 usage, 3 no program.\n"
         "'camera-device help' lists the commands of the running program. Built in:\n";
  out << runControlCommand({"help"}).text << "\n\nEnvironment:\n" << environmentHelp() << "\n";
}

std::optional<int32_t> parsePid(std::string_view s) {
  int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v <= 0) return std::nullopt;
  return v;
}

// The platform-clock wait the command asks for (--timeout MS), so the reply wait covers it.
DWORD commandWait(const std::vector<std::string>& args) {
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != "--timeout") continue;
    uint32_t v = 0;
    const auto r = std::from_chars(args[i + 1].data(), args[i + 1].data() + args[i + 1].size(), v);
    if (r.ec == std::errc()) return v;
  }
  return kDefaultWaitMs;
}

// The camera's process when it listens, else the program that started listening last.
int32_t findProgram(std::optional<int32_t> wanted) {
  const std::vector<int32_t> listening = win::ipc::listeningProcesses();
  if (wanted) return std::find(listening.begin(), listening.end(), *wanted) != listening.end() ? *wanted : 0;
  if (listening.empty()) return 0;
  for (const auto& r : win::window_table::snapshot().windows) {
    if (r.topLevel() && equalsNoCase(r.className, kAppClass) &&
        std::find(listening.begin(), listening.end(), r.pid) != listening.end()) {
      return r.pid;
    }
  }
  return listening.front();
}

int report(const ControlResult& result, std::ostream& out, std::ostream& err) {
  if (result.status == kControlOk) {
    if (!result.text.empty()) out << result.text << "\n";
    return kOk;
  }
  if (!result.text.empty()) err << "camera-device: " << result.text << "\n";
  return result.status == kControlUsage ? kUsage : kFailed;
}

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::optional<std::string> device;
  std::optional<int32_t> pid;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printUsage(out);
      return kOk;
    }
    if (arg == "--device" || arg == "--pid") {
      if (i + 1 >= argc) {
        err << "camera-device: " << arg << " needs a value\n";
        return kUsage;
      }
      const std::string_view value = argv[++i];
      if (arg == "--device") {
        device = std::string(value);
      } else if (!(pid = parsePid(value))) {
        err << "camera-device: bad process id " << value << "\n";
        return kUsage;
      }
      continue;
    }
    if (arg.starts_with("--")) {
      err << "camera-device: unknown option " << arg << "\n";
      return kUsage;
    }
    break;
  }
  if (i >= argc) {
    printUsage(err);
    return kUsage;
  }
  std::vector<std::string> args(argv + i, argv + argc);
  if (device) setDeviceFolder(*device);
  // The program writes the picture, from its own working folder: hand it an absolute path.
  if (args[0] == "screenshot" && args.size() > 1 && !args[1].empty()) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(args[1], ec);
    if (!ec) args[1] = absolute.string();
  }

  // Waiting for a window needs no program yet: the tool watches the device's window table itself.
  if (args[0] == "wait-window") return report(runControlCommand(args), out, err);

  const int32_t target = findProgram(pid);
  // Help needs no program: without one it lists what the tool serves itself.
  if (target == 0 && args[0] == "help" && args.size() == 1) {
    out << runControlCommand({"help"}).text << "\n\nNo program runs on the device " << deviceFolder().string()
        << "; a running camera adds its own commands (key, tap, screenshot, card, power, ...).\n";
    return kOk;
  }
  if (target == 0) {
    err << "camera-device: no program runs on the device " << deviceFolder().string() << "\n";
    return kNoProgram;
  }
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(hostDuration(commandWait(args))).count();
  const int hostTimeout = static_cast<int>(std::min<long long>(wait + kReplyMarginMs, 24LL * 3600 * 1000));
  const auto reply = win::ipc::sendControl(target, args, hostTimeout);
  if (!reply) {
    err << "camera-device: the program (process " << target << ") does not answer\n";
    return kNoProgram;
  }
  return report(ControlResult{reply->status, reply->text}, out, err);
}

}  // namespace device_tool
