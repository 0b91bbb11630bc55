// The device's audio: wave outputs on the host's sound device or the null output, the system
// volume, the sound mode and the routing messages, all visible through the "audio" command.
#pragma once

#include "platform/mmsystem.h"

namespace platform {

// Registers the "audio" device-control command and the waveform driver's stream device "WAV1:".
// Idempotent and thread-safe; startDisplay and the first wave call run it.
void startAudio();

// The PCM formats the device's outputs and its input take: 8 or 16 bits, 1 or 2 channels, 1000 to
// 192000 samples per second, with a block align and byte rate that agree.
[[nodiscard]] bool formatSupported(const WAVEFORMATEX& f);

}  // namespace platform
