// The device's audio: wave outputs on the host's sound device or the null output, the system
// volume, the sound mode and the routing messages, all visible through the "audio" command.
#pragma once

namespace platform {

// Registers the "audio" device-control command and the waveform driver's stream device "WAV1:".
// Idempotent and thread-safe; startDisplay and the first wave call run it.
void startAudio();

}  // namespace platform
