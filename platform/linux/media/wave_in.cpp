// Wave input: the device's one input, fed by the source its setting names (tone, silence, a WAVE
// file, the host's microphone). A thread per open input fills the queued buffers at the opened
// format's rate on the platform clock (the microphone: as the host captures) and hands each back
// done when it is full, or when waveInStop / waveInReset returns it.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/media/audio.h"
#include "platform/linux/media/audio_input.h"
#include "platform/linux/media/input_source.h"
#include "platform/mmsystem.h"

namespace platform {
namespace {

// The filling thread looks at the clock in steps of this much platform time.
constexpr uint64_t kFillStepMs = 10;
constexpr const char* kInputName = "Audio Input";
// WAVE_FORMAT_1M08 ... WAVE_FORMAT_4S16: every standard rate, both sizes, both channel counts.
constexpr DWORD kStandardFormats = 0x00000FFF;
// Frames produced per pass through the source, so a long due span needs no large scratch buffer.
constexpr size_t kChunkFrames = 4096;

// The caller polls WHDR_DONE from its own thread; the flags are published last, with release
// order, so the bytes and the count are visible once the flag is.
void publishFlags(WAVEHDR* h, DWORD flags) {
  std::atomic_ref<DWORD>(h->dwFlags).store(flags, std::memory_order_release);
}
DWORD readFlags(WAVEHDR* h) {
  return std::atomic_ref<DWORD>(h->dwFlags).load(std::memory_order_acquire);
}

// What "audio input" shows of the open or the last input.
struct InputStats {
  std::string source;
  WAVEFORMATEX format{};
  bool open = false;
  bool recording = false;
  uint64_t recordedBytes = 0;
  uint64_t buffersDone = 0;
  uint64_t lostFrames = 0;
};

class Input {
 public:
  Input(const WAVEFORMATEX& format, HANDLE event, std::unique_ptr<InputSource> source)
      : m_format(format), m_event(event), m_source(std::move(source)) {
    m_stats.source = m_source->describe();
    m_stats.format = format;
    m_stats.open = true;
  }

  ~Input() { close(); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void startThread() {
    m_thread = std::thread([this] {
      SetThreadDescription(GetCurrentThread(), u"wave-in");
      run();
    });
  }

  // Ends the filling thread; the input must have no buffer queued. Safe to call twice.
  void close() {
    {
      std::lock_guard lock(m_mutex);
      m_exit = true;
      if (m_started) m_source->setRunning(false);
      m_started = false;
      m_stats.open = false;
      m_stats.recording = false;
      m_wake.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
  }

  // False when the buffer is queued already.
  bool add(WAVEHDR* h) {
    std::lock_guard lock(m_mutex);
    if (readFlags(h) & WHDR_INQUEUE) return false;
    // What was captured before this buffer came is gone, not in it.
    if (m_started) fillDueLocked();
    h->dwBytesRecorded = 0;
    publishFlags(h, (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE);
    m_queue.push_back(h);
    m_wake.notify_all();
    return true;
  }

  void start() {
    std::lock_guard lock(m_mutex);
    if (m_started) return;
    m_started = true;
    m_startMs = clockNowMs();
    m_produced = 0;
    m_stats.recording = true;
    m_source->setRunning(true);
    m_wake.notify_all();
  }

  // Stop: the buffer being filled comes back with what it holds; the others stay queued.
  // Reset: every queued buffer comes back.
  void stop(bool reset) {
    std::lock_guard lock(m_mutex);
    if (m_started) {
      fillDueLocked();
      m_source->setRunning(false);
      m_started = false;
      m_stats.recording = false;
    }
    if (reset) {
      while (!m_queue.empty()) finishFrontLocked();
    } else if (!m_queue.empty() && m_position > 0) {
      finishFrontLocked();
    }
  }

  [[nodiscard]] DWORD blockAlign() const { return m_format.nBlockAlign; }

  [[nodiscard]] bool busy() {
    std::lock_guard lock(m_mutex);
    return !m_queue.empty();
  }

  [[nodiscard]] InputStats stats() {
    std::lock_guard lock(m_mutex);
    return m_stats;
  }

 private:
  void run() {
    std::unique_lock lock(m_mutex);
    while (!m_exit) {
      if (!m_started) {
        m_wake.wait(lock, [&] { return m_exit || m_started; });
        continue;
      }
      m_wake.wait_until(lock, hostDeadline(static_cast<DWORD>(kFillStepMs)));
      if (m_started && !m_exit) fillDueLocked();
    }
  }

  // Records what the clock says is due since the start into the queued buffers; what finds no
  // buffer is lost, as on the device when the program does not keep buffers queued.
  void fillDueLocked() {
    const uint64_t elapsedFrames = (clockNowMs() - m_startMs) * m_format.nSamplesPerSec / 1000;
    size_t due =
        m_source->available(static_cast<size_t>(elapsedFrames - std::min(elapsedFrames, m_produced)));
    const size_t block = m_format.nBlockAlign;
    while (due > 0) {
      const size_t n = std::min(due, kChunkFrames);
      if (m_queue.empty()) {
        produce(nullptr, n);
        m_stats.lostFrames += n;
      } else {
        WAVEHDR* h = m_queue.front();
        const size_t capacity = h->dwBufferLength / block - m_position / block;
        const size_t take = std::min(n, capacity);
        produce(reinterpret_cast<uint8_t*>(h->lpData) + m_position, take);
        m_position += take * block;
        if (take == capacity) finishFrontLocked();
        due -= take;
        m_produced += take;
        continue;
      }
      due -= n;
      m_produced += n;
    }
  }

  // n frames from the source into out in the opened format (null: the frames are dropped).
  void produce(uint8_t* out, size_t n) {
    const size_t channels = m_format.nChannels;
    m_scratch.resize(n * channels);
    m_source->read(m_scratch);
    if (!out) return;
    if (m_format.wBitsPerSample == 16) {
      for (size_t i = 0; i < m_scratch.size(); ++i) {
        const auto v = static_cast<uint16_t>(m_scratch[i]);
        out[2 * i] = static_cast<uint8_t>(v & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
    } else {
      // 8-bit PCM is unsigned around 128.
      for (size_t i = 0; i < m_scratch.size(); ++i) out[i] = static_cast<uint8_t>((m_scratch[i] >> 8) + 128);
    }
  }

  void finishFrontLocked() {
    WAVEHDR* h = m_queue.front();
    m_queue.pop_front();
    h->dwBytesRecorded = static_cast<DWORD>(m_position);
    m_stats.recordedBytes += m_position;
    ++m_stats.buffersDone;
    m_position = 0;
    publishFlags(h, (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE);
    if (m_event) SetEvent(m_event);
  }

  const WAVEFORMATEX m_format;
  const HANDLE m_event;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  // Guarded by m_mutex:
  std::unique_ptr<InputSource> m_source;
  std::deque<WAVEHDR*> m_queue;
  size_t m_position = 0;  // bytes recorded into the front buffer
  bool m_started = false;
  bool m_exit = false;
  uint64_t m_startMs = 0;
  uint64_t m_produced = 0;  // frames taken from the source since the start
  std::vector<int16_t> m_scratch;
  InputStats m_stats;
  std::thread m_thread;
};

// The one input of the device: at most one open at a time.
struct InputSlot {
  std::mutex mutex;
  std::shared_ptr<Input> input;
  uintptr_t handle = 0;
  uintptr_t next = 0x200;
  InputStats last;  // of the input closed last
};

InputSlot& inputSlot() {
  static auto* s = new InputSlot();  // outlives the threads that may still close the input
  return *s;
}

std::shared_ptr<Input> findInput(HWAVEIN hwi) {
  InputSlot& s = inputSlot();
  std::lock_guard lock(s.mutex);
  if (!s.input || reinterpret_cast<uintptr_t>(hwi) != s.handle) return nullptr;
  return s.input;
}

std::string hostPathOf(const std::string& path) {
  if (path.empty() || path.front() != '\\') return path;
  const HostPath host = devicePathToHost(toUtf16(path));
  return host.ok() ? host.path.string() : std::string();
}

// The source for an input opened now, falling back to the tone (said once) when the configured
// one cannot be had.
std::unique_ptr<InputSource> openSource(const InputConfig& config, const WAVEFORMATEX& format) {
  std::string reason;
  switch (config.kind) {
    case InputKind::kSilence:
      return makeSilenceSource(format);
    case InputKind::kFile: {
      const std::string host = hostPathOf(config.path);
      if (host.empty()) {
        reason = "is not a valid device path";
      } else if (auto source = makeFileSource(format, host, &reason)) {
        return source;
      }
      warnAudioInput("audio input file " + config.path + " " + reason + ": the input plays the tone");
      break;
    }
    case InputKind::kMic:
      if (auto source = makeMicSource(format, &reason)) return source;
      warnAudioInput("no microphone: " + reason + "; the input plays the tone");
      break;
    case InputKind::kTone:
      return makeToneSource(format, config.toneHz, config.toneLevel);
    case InputKind::kNone:
      break;
  }
  const InputConfig tone;
  return makeToneSource(format, tone.toneHz, tone.toneLevel);
}

bool hasInput() {
  return currentInputConfig().kind != InputKind::kNone;
}

}  // namespace

std::string waveInStateText() {
  InputSlot& s = inputSlot();
  InputStats stats;
  {
    std::lock_guard lock(s.mutex);
    stats = s.input ? s.input->stats() : s.last;
  }
  std::string text = std::string("open ") + (stats.open ? "yes" : "no");
  if (stats.source.empty()) return text;
  char line[160];
  std::snprintf(line, sizeof line, "\nsource %s\nformat channels %u rate %u bits %u\nrecording %s",
                stats.source.c_str(), stats.format.nChannels,
                static_cast<unsigned>(stats.format.nSamplesPerSec), stats.format.wBitsPerSample,
                stats.recording ? "on" : "off");
  text += line;
  text += "\nrecorded " + std::to_string(stats.recordedBytes) + " bytes in " +
          std::to_string(stats.buffersDone) + " buffers\nlost " + std::to_string(stats.lostFrames) +
          " frames";
  return text;
}

}  // namespace platform

using platform::Input;

UINT waveInGetNumDevs() {
  platform::startAudio();
  return platform::hasInput() ? 1 : 0;
}

MMRESULT waveInGetDevCapsW(UINT_PTR uDeviceID, LPWAVEINCAPSW pwic, UINT cbwic) {
  if (!pwic || cbwic < sizeof(WAVEINCAPSW)) return MMSYSERR_INVALPARAM;
  if (waveInGetNumDevs() == 0 || (uDeviceID != 0 && uDeviceID != WAVE_MAPPER)) return MMSYSERR_BADDEVICEID;
  *pwic = WAVEINCAPSW{};
  const char* name = platform::kInputName;
  for (size_t i = 0; name[i] && i + 1 < MAXPNAMELEN; ++i) pwic->szPname[i] = static_cast<WCHAR>(name[i]);
  pwic->dwFormats = platform::kStandardFormats;
  pwic->wChannels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                    DWORD fdwOpen) {
  platform::startAudio();
  if (!pwfx) return MMSYSERR_INVALPARAM;
  const platform::InputConfig config = platform::currentInputConfig();
  if (config.kind == platform::InputKind::kNone || (uDeviceID != 0 && uDeviceID != WAVE_MAPPER)) {
    return MMSYSERR_BADDEVICEID;
  }
  if (!platform::formatSupported(*pwfx)) return WAVERR_BADFORMAT;
  const DWORD callback = fdwOpen & 0x00070000;
  if (callback != CALLBACK_NULL && callback != CALLBACK_EVENT) {
    NKDbgPrintfW(u"[Audio] waveInOpen: only event callbacks are available on this device");
    return MMSYSERR_INVALFLAG;
  }
  if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!phwi) return MMSYSERR_INVALPARAM;
  platform::InputSlot& s = platform::inputSlot();
  std::lock_guard lock(s.mutex);
  if (s.input) return MMSYSERR_ALLOCATED;
  auto input = std::make_shared<Input>(
      *pwfx, callback == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(dwCallback) : nullptr,
      platform::openSource(config, *pwfx));
  input->startThread();
  s.handle = s.next;
  s.next += 4;
  s.input = std::move(input);
  *phwi = reinterpret_cast<HWAVEIN>(s.handle);
  NKDbgPrintfW(u"[Audio] input open: %hs, %u channels, %u samples per second, %u bits",
               s.input->stats().source.c_str(), pwfx->nChannels, static_cast<unsigned>(pwfx->nSamplesPerSec),
               pwfx->wBitsPerSample);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi) {
  std::shared_ptr<Input> input = platform::findInput(hwi);
  if (!input) return MMSYSERR_INVALHANDLE;
  if (input->busy()) return WAVERR_STILLPLAYING;
  {
    platform::InputSlot& s = platform::inputSlot();
    std::lock_guard lock(s.mutex);
    if (s.input != input) return MMSYSERR_INVALHANDLE;
    s.input.reset();
    s.handle = 0;
  }
  input->close();
  platform::InputSlot& s = platform::inputSlot();
  std::lock_guard lock(s.mutex);
  s.last = input->stats();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  if (!platform::findInput(hwi)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData) return MMSYSERR_INVALPARAM;
  if (platform::readFlags(pwh) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags = (pwh->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  if (!platform::findInput(hwi)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (platform::readFlags(pwh) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  std::shared_ptr<Input> input = platform::findInput(hwi);
  if (!input) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(platform::readFlags(pwh) & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  // A buffer that cannot hold one sample frame would come back empty at once, forever.
  if (!pwh->lpData || pwh->dwBufferLength < input->blockAlign()) return MMSYSERR_INVALPARAM;
  return input->add(pwh) ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
}

MMRESULT waveInStart(HWAVEIN hwi) {
  std::shared_ptr<Input> input = platform::findInput(hwi);
  if (!input) return MMSYSERR_INVALHANDLE;
  input->start();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN hwi) {
  std::shared_ptr<Input> input = platform::findInput(hwi);
  if (!input) return MMSYSERR_INVALHANDLE;
  input->stop(false);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi) {
  std::shared_ptr<Input> input = platform::findInput(hwi);
  if (!input) return MMSYSERR_INVALHANDLE;
  input->stop(true);
  return MMSYSERR_NOERROR;
}
