// The audio input's setting (what feeds the device's input) and its part of the "audio" command.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/media/input_source.h"
#include "platform/linux/window/control.h"

namespace platform {

// The input's source now: the device setting "source" in state/audio-input, else
// CAMERA_AUDIO_INPUT, else the 1 kHz tone. A value that cannot be read gives the tone, said once.
[[nodiscard]] InputConfig currentInputConfig();

// A trace line and, the first time this text comes up in the process, the same on stderr: for
// what a user asked of the input and does not get.
void warnAudioInput(const std::string& text);

// At start: when the microphone is asked for and the host has none, says so (then the tone feeds
// the input). Part of startAudio.
void checkAudioInputAtStart();

// "audio input ...": shows or changes the input's source.
[[nodiscard]] ControlResult audioInputCommand(const std::vector<std::string>& args);

// What the open (or last) input did: its source and format, whether it records, the bytes it
// handed back in buffers and the frames lost while no buffer was queued. Implemented by the input.
[[nodiscard]] std::string waveInStateText();

}  // namespace platform
