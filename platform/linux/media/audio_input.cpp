// Where the input's source is set (device setting, environment) and the "audio input" command.
#include "platform/linux/media/audio_input.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/debug.h"
#include "platform/linux/display/device_settings.h"
#include "platform/linux/kernel/environment.h"

namespace platform {
namespace {

constexpr const char* kSourceKey = "source";
constexpr const char* kInputUsage =
    "usage: audio input [state] | audio input tone [HZ [LEVEL]] | audio input file PATH | "
    "audio input silence|none|mic|default";

DeviceSettings& inputSettings() {
  static auto* settings = new DeviceSettings("audio-input");  // used by the inputs' threads up to exit
  return *settings;
}

std::string sourceText() {
  if (auto stored = inputSettings().get(kSourceKey)) return "setting " + *stored;
  if (auto env = environmentValue(EnvVar::kAudioInput)) return std::string(environmentInfo(EnvVar::kAudioInput).name) + " " + *env;
  return "default " + inputConfigText(InputConfig{});
}

// "input ORIGIN VALUE", then the input's own lines.
std::string stateText() {
  return "input " + sourceText() + "\n" + waveInStateText();
}

ControlResult store(const InputConfig& config) {
  if (!inputSettings().set(kSourceKey, inputConfigText(config))) {
    return ControlResult{kControlFailed, "cannot write the input setting"};
  }
  return ControlResult{kControlOk, stateText()};
}

}  // namespace

InputConfig currentInputConfig() {
  std::optional<std::string> text = inputSettings().get(kSourceKey);
  const char* origin = "the device setting";
  if (!text) {
    text = environmentValue(EnvVar::kAudioInput);
    origin = environmentInfo(EnvVar::kAudioInput).name;
  }
  if (!text) return InputConfig{};
  if (auto config = parseInputConfig(*text)) return *config;
  warnAudioInput("audio input \"" + *text + "\" of " + origin + " is not tone[:HZ[:LEVEL]], silence, none, mic or file:PATH: the input plays the tone");
  return InputConfig{};
}

void warnAudioInput(const std::string& text) {
  NKDbgPrintfW(u"[Audio] %hs", text.c_str());
  static std::mutex mutex;
  static std::set<std::string>* said = new std::set<std::string>();
  std::lock_guard lock(mutex);
  if (said->insert(text).second) std::fprintf(stderr, "camera: %s\n", text.c_str());
}

void checkAudioInputAtStart() {
  if (currentInputConfig().kind != InputKind::kMic) return;
  std::string reason;
  if (!hostHasMicrophone(&reason)) warnAudioInput("no microphone: " + reason + "; the input plays the tone");
}

ControlResult audioInputCommand(const std::vector<std::string>& args) {
  // args: "audio" "input" ...
  const std::string what = args.size() > 2 ? args[2] : "state";
  if (what == "state" && args.size() <= 3) {
    return ControlResult{kControlOk, stateText()};
  }
  if (what == "tone" && args.size() <= 5) {
    InputConfig config;
    std::string text = "tone";
    if (args.size() > 3) text += ":" + args[3];
    if (args.size() > 4) text += ":" + args[4];
    auto parsed = parseInputConfig(text);
    if (!parsed) return ControlResult{kControlUsage, std::string(kInputUsage) + " (HZ 1.." + std::to_string(kMaxToneHz) + ", LEVEL 0..100)"};
    return store(*parsed);
  }
  if (what == "file" && args.size() == 4 && !args[3].empty()) {
    return store(*parseInputConfig("file:" + args[3]));
  }
  if ((what == "silence" || what == "none" || what == "mic") && args.size() == 3) {
    return store(*parseInputConfig(what));
  }
  if (what == "default" && args.size() == 3) {
    if (!inputSettings().clear(kSourceKey)) return ControlResult{kControlFailed, "cannot write the input setting"};
    return ControlResult{kControlOk, stateText()};
  }
  return ControlResult{kControlUsage, kInputUsage};
}

}  // namespace platform
