// The camera-device command line: finds the program of a device and hands it one command.
#include "tools/camera-device/device_tool.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/dummy/gps_receiver.h"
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
         "'camera-device run FILE [--out DIR] [--timeout MS]' runs the commands of FILE, one a line\n"
         "('#' comments), each followed by a wait until the program is idle; relative screenshot\n"
         "paths resolve against DIR (default: the current folder).\n"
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
  return result.status;
}

// The outcome of one command as the tool's exit codes: kOk, kFailed, kUsage or kNoProgram.
ControlResult toolResult(const ControlResult& reply) {
  if (reply.status == kControlOk) return ControlResult{kOk, reply.text};
  return ControlResult{reply.status == kControlUsage ? kUsage : kFailed, reply.text};
}

// Hands one command to the program; relative screenshot paths resolve against base.
ControlResult runCommand(std::vector<std::string> args, std::optional<int32_t> pid,
                         const std::filesystem::path& base) {
  // The program writes the picture, from its own working folder: hand it an absolute path.
  if (args[0] == "screenshot" && args.size() > 1 && !args[1].empty()) {
    const std::filesystem::path path(args[1]);
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path.is_absolute() ? path : base / path, ec);
    if (!ec) args[1] = absolute.lexically_normal().string();
  }

  // Waiting for a window needs no program yet: the tool watches the device's window table itself.
  if (args[0] == "wait-window") return toolResult(runControlCommand(args));
  // The device's program recorder and contacts are files of the device: no program is needed.
  if (args[0] == "programs" || args[0] == "contacts") return toolResult(runControlCommand(args));

  const int32_t target = findProgram(pid);
  // Help needs no program: without one it lists what the tool serves itself.
  if (target == 0 && args[0] == "help" && args.size() == 1) {
    return ControlResult{kOk, runControlCommand({"help"}).text + "\n\nNo program runs on the device " +
                                  deviceFolder().string() +
                                  "; a running camera adds its own commands (key, tap, screenshot, card, "
                                  "power, ...)."};
  }
  // The receiver's state lives in the device folder: it can be set before any program runs.
  if (target == 0 && args[0] == "gps") {
    registerGpsCommands();
    return toolResult(runControlCommand(args));
  }
  if (target == 0) {
    return ControlResult{kNoProgram, "no program runs on the device " + deviceFolder().string()};
  }
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(hostDuration(commandWait(args))).count();
  const int hostTimeout = static_cast<int>(std::min<long long>(wait + kReplyMarginMs, 24LL * 3600 * 1000));
  const auto reply = win::ipc::sendControl(target, args, hostTimeout);
  if (!reply) {
    return ControlResult{kNoProgram, "the program (process " + std::to_string(target) + ") does not answer"};
  }
  return toolResult(ControlResult{reply->status, reply->text});
}

constexpr char kRunUsage[] = "usage: camera-device run FILE [--out DIR] [--timeout MS]";

// Splits a scenario line into words: blanks separate them, double quotes keep blanks inside one
// ("Storage Card"); a backslash is an ordinary character, since device paths are full of them.
bool splitLine(std::string_view line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at >= line.size()) return true;
    std::string word;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
      if (line[at] != '"') {
        word += line[at++];
        continue;
      }
      const size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) {
        error = "a quote is not closed";
        return false;
      }
      word.append(line.substr(at + 1, close - at - 1));
      at = close + 1;
    }
    words.push_back(std::move(word));
  }
}

struct ScenarioLine {
  int number = 0;
  std::vector<std::string> words;
};

std::string joinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w.find_first_of(" \t") == std::string::npos ? w : '"' + w + '"';
  }
  return text;
}

// "run FILE": every command of the file in turn, each followed by a wait until the program is idle,
// so a script needs no sleeps. The whole file is read and checked before the first command runs.
int runScenario(const std::vector<std::string>& args, std::optional<int32_t> pid, std::ostream& out,
                std::ostream& err) {
  std::optional<std::filesystem::path> file;
  std::optional<std::filesystem::path> outDir;
  std::string idleTimeout = std::to_string(kDefaultWaitMs);
  for (size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--out" && hasValue) {
      outDir = args[++i];
    } else if (args[i] == "--timeout" && hasValue) {
      uint32_t v = 0;
      const std::string& t = args[++i];
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        err << "camera-device: " << kRunUsage << "\n";
        return kUsage;
      }
      idleTimeout = t;
    } else if (!file && !args[i].starts_with("--")) {
      file = args[i];
    } else {
      err << "camera-device: " << kRunUsage << "\n";
      return kUsage;
    }
  }
  if (!file) {
    err << "camera-device: " << kRunUsage << "\n";
    return kUsage;
  }
  std::ifstream in(*file);
  if (!in) {
    err << "camera-device: cannot read " << file->string() << "\n";
    return kFailed;
  }
  std::error_code ec;
  const std::filesystem::path base =
      outDir ? std::filesystem::absolute(*outDir, ec) : std::filesystem::current_path(ec);
  const std::string name = file->string();

  std::vector<ScenarioLine> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos || text[first] == '#') continue;
    ScenarioLine line{.number = number, .words = {}};
    std::string error;
    if (!splitLine(text, line.words, error)) {
      err << "camera-device: " << name << ":" << number << ": " << error << "\n";
      return kUsage;
    }
    if (line.words[0] == "run") {
      err << "camera-device: " << name << ":" << number << ": a scenario cannot run another one\n";
      return kUsage;
    }
    lines.push_back(std::move(line));
  }

  const std::vector<std::string> idle = {"idle", "--timeout", idleTimeout};
  for (const ScenarioLine& line : lines) {
    ControlResult result = runCommand(line.words, pid, base);
    if (result.status == kOk) {
      if (!result.text.empty()) out << result.text << "\n";
      // The program ends after a close, so there is nothing left to wait for.
      const std::string& command = line.words[0];
      if (command != "close" && command != "idle") result = runCommand(idle, pid, base);
    }
    if (result.status != kOk) {
      err << "camera-device: " << name << ":" << line.number << ": " << joinedWords(line.words) << ": "
          << result.text << "\n";
      return result.status;
    }
  }
  return kOk;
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
  if (args[0] == "run") return runScenario(args, pid, out, err);
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return report(runCommand(args, pid, here), out, err);
}

}  // namespace device_tool
