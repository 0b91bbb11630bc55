// The environment variables of the simulated device: one table with name, default and help.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace platform {

enum class EnvVar {
  kDevice,
  kDisplay,
  kResources,
  kClockSpeed,
  kTraceStderr,
  kCameraSource,
  kRecord,
  kAudio,
  kAudioInput,
};

struct EnvVarInfo {
  EnvVar id;
  const char* name;
  // Shown in the help; an empty default means "computed" (described in the help text).
  const char* defaultValue;
  const char* help;
};

[[nodiscard]] std::span<const EnvVarInfo> environmentTable();
[[nodiscard]] const EnvVarInfo& environmentInfo(EnvVar id);
// The variable's value when set and not empty.
[[nodiscard]] std::optional<std::string> environmentValue(EnvVar id);
// The value, or the table's default when unset.
[[nodiscard]] std::string environmentValueOr(EnvVar id);
// One line per variable: "NAME  help (default: ...)", for the tools' --help.
[[nodiscard]] std::string environmentHelp();

}  // namespace platform
