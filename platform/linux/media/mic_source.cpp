// The host's microphone as the input's source, through SDL audio capture. SDL converts to the
// opened rate and channel count; the source hands out what was captured, at the host's pace.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/linux/media/input_source.h"

namespace platform {
namespace {

// What the host captured and the input has not taken yet is bounded: beyond it the oldest goes.
constexpr uint32_t kMaxHeldMs = 1000;

bool initHostAudio(std::string* reason) {
  static std::once_flag once;
  static bool initialised = false;
  static std::string error;
  std::call_once(once, [] {
    initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!initialised) error = SDL_GetError();
  });
  if (!initialised) *reason = "the host has no sound system (" + error + ")";
  return initialised;
}

class MicSource final : public InputSource {
 public:
  MicSource(const WAVEFORMATEX& format)
      : m_channels(format.nChannels), m_maxHeld(static_cast<size_t>(format.nSamplesPerSec) * kMaxHeldMs / 1000 * format.nChannels) {}
  ~MicSource() override {
    if (m_device) SDL_CloseAudioDevice(m_device);  // waits for a running callback
  }
  MicSource(const MicSource&) = delete;
  MicSource& operator=(const MicSource&) = delete;

  bool open(const WAVEFORMATEX& format, std::string* reason) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.nSamplesPerSec);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.nChannels);
    want.samples = 1024;
    want.callback = [](void* user, Uint8* stream, int len) { static_cast<MicSource*>(user)->captured(stream, len); };
    want.userdata = this;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (m_device == 0) {
      *reason = std::string("the capture device does not open (") + SDL_GetError() + ")";
      return false;
    }
    const char* name = SDL_GetAudioDeviceName(0, 1);
    m_name = name ? name : "default";
    return true;
  }

  size_t available(size_t) override {
    std::lock_guard lock(m_mutex);
    return m_held.size() / m_channels;
  }

  void read(std::span<int16_t> out) override {
    std::lock_guard lock(m_mutex);
    const size_t n = std::min(out.size(), m_held.size());
    std::copy_n(m_held.begin(), n, out.begin());
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<long>(n));
    std::fill(out.begin() + static_cast<long>(n), out.end(), int16_t{0});
  }

  void setRunning(bool running) override {
    if (!running) {
      SDL_PauseAudioDevice(m_device, 1);
      return;
    }
    {
      std::lock_guard lock(m_mutex);
      m_held.clear();  // nothing from before the start
    }
    SDL_PauseAudioDevice(m_device, 0);
  }

  std::string describe() const override { return "microphone " + m_name; }

 private:
  // SDL's audio thread.
  void captured(const Uint8* stream, int len) {
    std::lock_guard lock(m_mutex);
    const size_t count = static_cast<size_t>(len) / 2;
    for (size_t i = 0; i < count; ++i) {
      int16_t s;
      std::memcpy(&s, stream + 2 * i, 2);
      m_held.push_back(s);
    }
    if (m_held.size() > m_maxHeld) {
      const size_t drop = (m_held.size() - m_maxHeld + m_channels - 1) / m_channels * m_channels;
      m_held.erase(m_held.begin(), m_held.begin() + static_cast<long>(drop));
    }
  }

  const size_t m_channels;
  const size_t m_maxHeld;
  SDL_AudioDeviceID m_device = 0;
  std::string m_name;
  std::mutex m_mutex;
  std::deque<int16_t> m_held;  // guarded by m_mutex
};

}  // namespace

bool hostHasMicrophone(std::string* reason) {
  if (!initHostAudio(reason)) return false;
  // -1: the driver cannot list its devices; opening the default one may still work.
  if (SDL_GetNumAudioDevices(1) == 0) {
    *reason = std::string("the host's sound system (") + SDL_GetCurrentAudioDriver() + ") has no capture device";
    return false;
  }
  return true;
}

std::unique_ptr<InputSource> makeMicSource(const WAVEFORMATEX& format, std::string* reason) {
  if (!hostHasMicrophone(reason)) return nullptr;
  auto source = std::make_unique<MicSource>(format);
  if (!source->open(format, reason)) return nullptr;
  return source;
}

}  // namespace platform
