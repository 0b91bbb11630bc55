// The sound sources that feed the device's audio input: the test tone, silence, a looped WAVE file
// and the host's microphone; and the setting that chooses one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/mmsystem.h"

namespace platform {

enum class InputKind { kTone, kSilence, kFile, kMic, kNone };

// What the device's input is fed by, as a setting names it:
//   tone | tone:HZ | tone:HZ:LEVEL   a sine (default 1000 Hz, LEVEL percent of full scale, 50)
//   silence | none | mic | file:PATH  (PATH a host path, or a device path starting with '\')
struct InputConfig {
  InputKind kind = InputKind::kTone;
  uint32_t toneHz = 1000;
  uint32_t toneLevel = 50;
  std::string path;
};
inline constexpr uint32_t kMaxToneHz = 96000;

// Nullopt for text that is not one of the forms above.
[[nodiscard]] std::optional<InputConfig> parseInputConfig(std::string_view text);
// The canonical text of a configuration ("tone:1000:50", "file:/x.wav", "mic").
[[nodiscard]] std::string inputConfigText(const InputConfig& config);

// Produces interleaved 16-bit samples at the opened input's rate and channel count. Called on the
// input's filling thread only, under the input's lock.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Frames the source can hand out now, given dueFrames by the platform clock since the start.
  // Synthetic sources follow the clock; the microphone hands out what the host captured.
  [[nodiscard]] virtual size_t available(size_t dueFrames) { return dueFrames; }
  // Writes out.size() / channels frames and advances the source by that much.
  virtual void read(std::span<int16_t> out) = 0;
  // Recording starts or stops (the microphone then runs or pauses the host device).
  virtual void setRunning(bool running) { (void)running; }
  [[nodiscard]] virtual std::string describe() const = 0;
};

std::unique_ptr<InputSource> makeToneSource(const WAVEFORMATEX& format, uint32_t hz, uint32_t levelPercent);
std::unique_ptr<InputSource> makeSilenceSource(const WAVEFORMATEX& format);
// Null with *reason set when the file is not a readable 8/16-bit PCM WAVE file with samples.
std::unique_ptr<InputSource> makeFileSource(const WAVEFORMATEX& format, const std::string& hostPath,
                                            std::string* reason);
// Null with *reason set when the host has no capture device or it does not open.
std::unique_ptr<InputSource> makeMicSource(const WAVEFORMATEX& format, std::string* reason);
// Whether the host has a capture device; *reason tells why not. Initialises SDL audio.
[[nodiscard]] bool hostHasMicrophone(std::string* reason);

}  // namespace platform
