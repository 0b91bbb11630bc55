// A container recording's sound: the device's wave input, 8000 Hz 16-bit mono, read buffer by
// buffer on the driver thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mmsystem.h"

struct SimHostServices;

namespace simcam {

class SoundInput {
 public:
  // The input opened, its buffers queued, not yet started; null, with a trace naming why, when
  // the host lends no input or the input refuses.
  static std::unique_ptr<SoundInput> open();
  ~SoundInput();
  SoundInput(const SoundInput&) = delete;
  SoundInput& operator=(const SoundInput&) = delete;

  // Recording begins now (the first frame's moment).
  void start();
  // Appends what the input has recorded since the last call; every buffer taken goes back.
  void take(std::vector<int16_t>& out);
  // Stops the input and appends what it still held.
  void stop(std::vector<int16_t>& out);

 private:
  struct Buffer {
    WAVEHDR header{};
    std::vector<int16_t> samples;
  };
  SoundInput(const SimHostServices& host, HWAVEIN input);
  // Takes the buffers that came back, oldest first; requeue gives them to the input again.
  void collect(std::vector<int16_t>& out, bool requeue);

  const SimHostServices& m_host;
  HWAVEIN m_input;
  std::vector<Buffer> m_buffers;
  size_t m_next = 0;  // the buffer the input fills first
  bool m_started = false;
  bool m_stopped = false;
};

}  // namespace simcam
