// The audio state of the simulated device shared by the wave outputs and the "audio" command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mmsystem.h"

namespace platform {

// One buffer as it came back from an output: every byte it played (loops repeated), the format and
// the system volume when it started, and whether waveOutReset cut it short.
struct PlayedSound {
  WAVEFORMATEX format{};
  DWORD volume = 0;
  std::vector<uint8_t> samples;
  bool reset = false;
};

// Process-wide and thread-safe; the "audio" command reads and changes them.
[[nodiscard]] DWORD audioVolume();
void setAudioVolume(DWORD volume);
[[nodiscard]] bool audioBluetooth();
void recordPlayed(PlayedSound sound);
// Buffers queued on the outputs now (written and not yet back).
void addQueuedBuffers(int delta);
// A routing call (mapper preference, driver message, "WAV1:" message), as one line of text.
void recordRouting(std::string line);

}  // namespace platform
