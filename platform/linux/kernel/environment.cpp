// The one table of the simulated device's environment variables.
#include "platform/linux/kernel/environment.h"

#include <array>
#include <cstdlib>

namespace platform {

namespace {

// Keeps the simulated device's settings in a fixed table and answers lookups from it.
// environmentInfo finds a row by its id, environmentValue reads the host environment under that
// row's name, and environmentValueOr falls back to the row's default. Nothing is cached, so a
// lookup sees the environment as it is at that moment. environmentHelp prints the rows in table
// order, so moving a row also moves its help line.
constexpr std::array<EnvVarInfo, 9> kEnvironment = {{
    {.id = EnvVar::kDevice,
     .name = "CAMERA_DEVICE",
     .defaultValue = "",
     .help = "device folder (default $XDG_DATA_HOME/camera-device, else ~/.local/share/camera-device)"},
    {.id = EnvVar::kDisplay,
     .name = "CAMERA_DISPLAY",
     .defaultValue = "window",
     .help = "window: show the screen in a host window; headless: no window"},
    {.id = EnvVar::kResources,
     .name = "CAMERA_RESOURCES",
     .defaultValue = "",
     .help = "resource pack folder (default <folder of the executable>/resources)"},
    {.id = EnvVar::kClockSpeed,
     .name = "CAMERA_CLOCK_SPEED",
     .defaultValue = "1",
     .help = "platform clock speed factor: ticks, sleeps, wait time-outs and timers run that much faster"},
    {.id = EnvVar::kTraceStderr,
     .name = "CAMERA_TRACE_STDERR",
     .defaultValue = "0",
     .help = "1: traces also go to stderr"},
    {.id = EnvVar::kCameraSource,
     .name = "CAMERA_CAMERA_SOURCE",
     .defaultValue = "",
     .help = "picture source of the simulated camera (default: the synthetic scene)"},
    {.id = EnvVar::kRecord,
     .name = "CAMERA_RECORD",
     .defaultValue = "",
     .help = "file to append the host window's keys and taps to, as camera-device commands for 'run'"},
    {.id = EnvVar::kAudio,
     .name = "CAMERA_AUDIO",
     .defaultValue = "device",
     .help = "device: sounds play on the host's sound device when a window shows the display; null: "
             "never (headless always uses the null output, which keeps what was played)"},
    {.id = EnvVar::kAudioInput,
     .name = "CAMERA_AUDIO_INPUT",
     .defaultValue = "tone",
     .help = "what feeds the audio input when the device setting (camera-device audio input) is unset: "
             "tone[:HZ[:LEVEL%]] (1000 Hz, 50), silence, none (no input device), mic (the host's "
             "microphone; the tone when there is none), file:PATH (a PCM WAVE file, looped)"},
}};

}  // namespace

std::span<const EnvVarInfo> environmentTable() {
  return kEnvironment;
}

const EnvVarInfo& environmentInfo(EnvVar id) {
  // The search goes by id and not by position, so rows may stand in another order than the
  // enumerators.
  for (const EnvVarInfo& info : kEnvironment) {
    if (info.id == id) return info;
  }
  return kEnvironment[0];  // unreachable: every enumerator has a row (checked by the tests)
}

std::optional<std::string> environmentValue(EnvVar id) {
  const char* value = std::getenv(environmentInfo(id).name);
  // A variable set to an empty string counts as unset, so CAMERA_AUDIO= still gives "device"
  // through environmentValueOr.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string environmentValueOr(EnvVar id) {
  auto value = environmentValue(id);
  return value ? *value : std::string(environmentInfo(id).defaultValue);
}

std::string environmentHelp() {
  std::string text;
  for (const EnvVarInfo& info : kEnvironment) {
    const std::string name = info.name;
    // Pads the name to 24 columns so the help texts line up: CAMERA_DEVICE has 13 characters and
    // gets 11 spaces. A name of 24 or more still gets one space, which also keeps the unsigned
    // subtraction from wrapping.
    text += "  " + name + std::string(name.size() < 24 ? 24 - name.size() : 1, ' ');
    text += info.help;
    // Rows with an empty default describe the computed one in their help text, so no suffix is
    // added.
    if (*info.defaultValue) {
      text += " (default: ";
      text += info.defaultValue;
      text += ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace platform
