// Wave output: each open output plays its queued buffers on the host's sound device (SDL audio) or
// on the null output, which consumes them at their own rate on the platform clock. Both keep what
// they played in the device's audio log, with the format and the volume it was played at.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/linux/display/display.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/stream_devices.h"
#include "platform/linux/media/audio.h"
#include "platform/linux/media/audio_state.h"
#include "platform/mmsystem.h"

namespace platform {
namespace {

// The null output consumes in steps of this much platform time.
constexpr uint64_t kNullStepMs = 10;
constexpr const char* kBluetoothName = "Bluetooth Advanced Audio Output";
constexpr const char* kSpeakerName = "Audio Output";

// The header stays the caller's memory and is not copied, so it and its lpData must stay valid
// until WHDR_DONE is set. loopsLeft counts the passes still to play, the current one included.
struct Queued {
  WAVEHDR* header;
  DWORD loopsLeft;
};

// One consumer drains the queue, either sdlCallback through pull() or the null thread in
// runNull(). m_mutex guards the queue, the play position and the null output's clock; methods
// ending in Locked expect the caller to hold it.
class Output {
 public:
  explicit Output(const WAVEFORMATEX& format, HANDLE event) : m_format(format), m_event(event) {}

  // Queues a buffer; false when it is already queued.
  bool write(WAVEHDR* h) {
    std::lock_guard lock(m_mutex);
    if (h->dwFlags & WHDR_INQUEUE) return false;
    // A buffer repeats only when it carries both loop flags itself. One with just WHDR_BEGINLOOP
    // or just WHDR_ENDLOOP plays once.
    const bool loop = (h->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // An empty queue starts a new timeline. Without the restart, runNull() would count the idle
    // time as playing time and swallow the new buffer at once.
    if (m_queue.empty()) {
      m_startMs = clockNowMs();
      m_consumed = 0;
      m_volume = audioVolume();
    }
    // dwLoops of 0 counts as one pass, so loopsLeft is at least 1.
    m_queue.push_back(Queued{.header = h, .loopsLeft = loop ? std::max<DWORD>(h->dwLoops, 1) : 1});
    addQueuedBuffers(1);
    if (h->dwBufferLength < m_format.nBlockAlign) finishFrontLocked(false);
    m_wake.notify_all();
    return true;
  }

  void reset() {
    // The front buffer is logged with the part of it already played, the ones behind it with no
    // samples. Each still gets WHDR_DONE and its own SetEvent, as after normal play.
    std::lock_guard lock(m_mutex);
    while (!m_queue.empty()) finishFrontLocked(true);
  }

  [[nodiscard]] bool busy() {
    std::lock_guard lock(m_mutex);
    return !m_queue.empty();
  }

  // Takes up to n bytes of the queue into out (null: discards them). Returns the bytes taken.
  size_t pull(uint8_t* out, size_t n) {
    std::lock_guard lock(m_mutex);
    return pullLocked(out, n);
  }

  [[nodiscard]] const WAVEFORMATEX& format() const { return m_format; }

  // The null output's consumer: runs until stop().
  void runNull() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
      if (m_queue.empty()) {
        // Waiting releases m_mutex, so write() and stop() can get in. The predicate is checked
        // again after each wake-up.
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        continue;
      }
      // A write() may end this wait early. That does no harm, because the amount due comes from
      // the clock and not from the number of steps.
      m_wake.wait_until(lock, hostDeadline(static_cast<DWORD>(kNullStepMs)));
      const uint64_t elapsed = clockNowMs() - m_startMs;
      // Counted from the start of the timeline, so rounding does not add up. At 22050 Hz, 16-bit
      // mono (44100 bytes per second), 10 ms give 441 bytes, cut to 440; at 20 ms the total is
      // 882, so 442 more are taken.
      uint64_t due = elapsed * m_format.nAvgBytesPerSec / 1000;
      due -= due % m_format.nBlockAlign;
      // Only the bytes really taken are counted, which is fewer than were due when the queue runs
      // dry.
      if (due > m_consumed) m_consumed += pullLocked(nullptr, static_cast<size_t>(due - m_consumed));
    }
  }

  void stop() {
    // Setting the flag under the mutex keeps the null thread from missing it between testing its
    // predicate and going to sleep.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
  }

  // waveOutOpen sets either this thread or sdlDevice, before the output gets its handle;
  // waveOutClose uses them to end the consumer.
  std::thread nullThread;
  SDL_AudioDeviceID sdlDevice = 0;

 private:
  size_t pullLocked(uint8_t* out, size_t n) {
    size_t taken = 0;
    while (taken < n && !m_queue.empty()) {
      Queued& q = m_queue.front();
      WAVEHDR* h = q.header;
      // A trailing partial frame is never played: with 4-byte frames, a 1001-byte buffer counts as
      // 1000.
      const size_t length = h->dwBufferLength - h->dwBufferLength % m_format.nBlockAlign;
      const size_t chunk = std::min(n - taken, length - m_position);
      const auto* src = reinterpret_cast<const uint8_t*>(h->lpData) + m_position;
      if (out) std::memcpy(out + taken, src, chunk);
      // Logged on both outputs, even when out is null, and before sdlCallback scales the samples.
      // The log therefore holds the caller's own data, with the volume kept beside it.
      m_played.insert(m_played.end(), src, src + chunk);
      m_position += chunk;
      taken += chunk;
      if (m_position == length) {
        // With loopsLeft at 3 the data plays three times: two rewinds bring it to 1, and the third
        // pass finishes the buffer. All passes gather in m_played as one log entry.
        if (q.loopsLeft > 1) {
          --q.loopsLeft;
          m_position = 0;
        } else {
          finishFrontLocked(false);
        }
      }
    }
    return taken;
  }

  void finishFrontLocked(bool reset) {
    // The front header leaves the queue before it is marked done, and it is not touched after
    // that, since the caller may then reuse or free it.
    WAVEHDR* h = m_queue.front().header;
    m_queue.pop_front();
    addQueuedBuffers(-1);
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    recordPlayed(PlayedSound{.format = m_format, .volume = m_volume, .samples = std::move(m_played), .reset = reset});
    // A moved-from vector has unspecified contents, so it is emptied explicitly before the next
    // buffer adds to it.
    m_played.clear();
    m_position = 0;
    // The next buffer is logged with the volume in force as it reaches the front. A change made
    // while it plays shows up only in the entry of the buffer after it.
    if (!m_queue.empty()) m_volume = audioVolume();
    // Signalled last, so a thread woken by the event already finds WHDR_DONE set. The event is
    // null for outputs opened with CALLBACK_NULL.
    if (m_event) SetEvent(m_event);
  }

  const WAVEFORMATEX m_format;
  const HANDLE m_event;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Queued> m_queue;
  // Byte offset into the front buffer within its current pass; back to 0 on each loop and each
  // finished buffer.
  size_t m_position = 0;
  std::vector<uint8_t> m_played;
  DWORD m_volume = 0;
  uint64_t m_startMs = 0;
  uint64_t m_consumed = 0;
  bool m_stopping = false;
};

// Handles are plain numbers looked up here, not pointers, so a closed or made-up handle is simply
// not found. Numbering starts above 0 because the volume functions read a null handle as "no
// particular output".
struct OutputTable {
  std::mutex mutex;
  std::map<uintptr_t, std::shared_ptr<Output>> outputs;
  uintptr_t next = 0x100;
};

OutputTable& outputTable() {
  static auto* t = new OutputTable();  // outlives the threads that may still close an output
  return *t;
}

std::shared_ptr<Output> findOutput(HWAVEOUT hwo) {
  OutputTable& t = outputTable();
  // The lock covers only the lookup. The returned shared pointer keeps the output alive for the
  // caller even if another thread closes the handle meanwhile.
  std::lock_guard lock(t.mutex);
  auto it = t.outputs.find(reinterpret_cast<uintptr_t>(hwo));
  return it == t.outputs.end() ? nullptr : it->second;
}

bool isMapper(HWAVEOUT hwo) {
  return reinterpret_cast<uintptr_t>(hwo) == static_cast<uintptr_t>(WAVE_MAPPER);
}

// Scales 8- or 16-bit PCM by the volume's channels.
void applyVolume(uint8_t* data, size_t n, const WAVEFORMATEX& f, DWORD volume) {
  if (volume == 0xFFFFFFFF) return;
  // The low word is the left channel's volume and the high word the right's; mono uses the left
  // one.
  const uint32_t left = volume & 0xFFFF;
  const uint32_t right = volume >> 16;
  const size_t bytes = f.wBitsPerSample / 8;
  for (size_t i = 0; i + bytes <= n; i += bytes) {
    const uint32_t scale = (f.nChannels == 2 && (i / bytes) % 2 == 1) ? right : left;
    if (bytes == 2) {
      int16_t s;
      std::memcpy(&s, data + i, 2);
      // The product fits in 32 bits even at the extremes: -32768 * 65535 is -2147450880. As an
      // example, -10000 at scale 0x8000 becomes -5000.
      s = static_cast<int16_t>(s * static_cast<int32_t>(scale) / 0xFFFF);
      std::memcpy(data + i, &s, 2);
    } else {
      // 8-bit samples are unsigned with silence at 128, so they are scaled around that midpoint:
      // 200 at scale 0x8000 is 72 above it, becomes 36 above, and is stored as 164.
      const int v = (static_cast<int>(data[i]) - 128) * static_cast<int>(scale) / 0xFFFF;
      data[i] = static_cast<uint8_t>(v + 128);
    }
  }
}

void sdlCallback(void* user, Uint8* stream, int len) {
  auto* output = static_cast<Output*>(user);
  const size_t n = static_cast<size_t>(len);
  const size_t taken = output->pull(stream, n);
  applyVolume(stream, taken, output->format(), audioVolume());
  // SDL plays the whole buffer whatever was filled in, so the rest is set to silence: 0x80 for
  // unsigned 8-bit samples, 0 for 16-bit ones.
  std::memset(stream + taken, output->format().wBitsPerSample == 8 ? 0x80 : 0, n - taken);
}

// The host's sound device for this output, or 0 (the null output plays it).
SDL_AudioDeviceID openHostDevice(Output& output) {
  if (environmentValueOr(EnvVar::kAudio) == "null" || displayIsHeadless()) return 0;
  static std::once_flag once;
  static bool initialised = false;
  // Tried once per process. After a failure, later outputs go to the null output without a new
  // attempt or message.
  std::call_once(once, [] {
    initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!initialised) NKDbgPrintfW(u"[Audio] no host sound device (%hs): the null output plays", SDL_GetError());
  });
  if (!initialised) return 0;
  const WAVEFORMATEX& f = output.format();
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(f.nSamplesPerSec);
  want.format = f.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(f.nChannels);
  want.samples = 1024;
  want.callback = sdlCallback;
  want.userdata = &output;
  // Passing 0 for the allowed changes makes SDL convert to the hardware's format itself, so the
  // callback deals in exactly the output's format. The device starts paused; waveOutOpen sets it
  // running.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) NKDbgPrintfW(u"[Audio] the host sound device does not open (%hs): the null output plays", SDL_GetError());
  return id;
}

}  // namespace

bool formatSupported(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000) return false;
  // For 16-bit stereo this demands 4, and at 44100 Hz the next check demands 176400 bytes per
  // second. The play code divides by nBlockAlign, which these checks keep above 0.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

}  // namespace platform

using platform::Output;

UINT waveOutGetNumDevs() {
  platform::startAudio();
  return platform::audioBluetooth() ? 2 : 1;
}

MMRESULT waveOutGetDevCapsW(UINT_PTR uDeviceID, LPWAVEOUTCAPSW pwoc, UINT cbwoc) {
  if (!pwoc || cbwoc < sizeof(WAVEOUTCAPSW)) return MMSYSERR_INVALPARAM;
  // WAVE_MAPPER is accepted beside the real ids and reports the speaker's name.
  if (uDeviceID >= waveOutGetNumDevs() && uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  *pwoc = WAVEOUTCAPSW{};
  const char* name = uDeviceID == 1 ? platform::kBluetoothName : platform::kSpeakerName;
  // Stops one short of MAXPNAMELEN; the structure was cleared above, so the name stays terminated.
  for (size_t i = 0; name[i] && i + 1 < MAXPNAMELEN; ++i) pwoc->szPname[i] = static_cast<WCHAR>(name[i]);
  pwoc->wChannels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                     DWORD fdwOpen) {
  platform::startAudio();
  if (!pwfx) return MMSYSERR_INVALPARAM;
  if (uDeviceID != WAVE_MAPPER && uDeviceID >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
  if (!platform::formatSupported(*pwfx)) return WAVERR_BADFORMAT;
  const DWORD callback = fdwOpen & 0x00070000;
  if (callback != CALLBACK_NULL && callback != CALLBACK_EVENT) {
    NKDbgPrintfW(u"[Audio] waveOutOpen: only event callbacks are available on this device");
    return MMSYSERR_INVALFLAG;
  }
  // A query ends here, after the device, format and callback checks but before phwo is needed, so
  // it may pass a null phwo.
  if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!phwo) return MMSYSERR_INVALPARAM;
  auto output = std::make_shared<Output>(*pwfx, callback == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(dwCallback) : nullptr);
  output->sdlDevice = platform::openHostDevice(*output);
  if (output->sdlDevice) {
    SDL_PauseAudioDevice(output->sdlDevice, 0);
  } else {
    // The thread borrows a raw pointer. waveOutClose joins it while still holding its own
    // reference, so the output outlives the thread.
    output->nullThread = std::thread([o = output.get()] {
      SetThreadDescription(GetCurrentThread(), u"wave-out null");
      o->runNull();
    });
  }
  platform::OutputTable& t = platform::outputTable();
  std::lock_guard lock(t.mutex);
  const uintptr_t id = t.next;
  t.next += 4;
  t.outputs[id] = std::move(output);
  *phwo = reinterpret_cast<HWAVEOUT>(id);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  std::shared_ptr<Output> output = platform::findOutput(hwo);
  if (!output) return MMSYSERR_INVALHANDLE;
  // Queued buffers block closing; the caller lets them play out or calls waveOutReset first.
  if (output->busy()) return WAVERR_STILLPLAYING;
  {
    platform::OutputTable& t = platform::outputTable();
    std::lock_guard lock(t.mutex);
    // When two threads close the same handle, only the one whose erase succeeds goes on to shut
    // the output down.
    if (t.outputs.erase(reinterpret_cast<uintptr_t>(hwo)) == 0) return MMSYSERR_INVALHANDLE;
  }
  if (output->sdlDevice) SDL_CloseAudioDevice(output->sdlDevice);  // waits for its callback to end
  // Must come before the join, or the null thread would keep waiting for buffers and the join
  // would not return.
  output->stop();
  if (output->nullThread.joinable()) output->nullThread.join();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  if (!platform::findOutput(hwo)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR) || (!pwh->lpData && pwh->dwBufferLength)) return MMSYSERR_INVALPARAM;
  // Leftover done and queued bits are cleared, since write() refuses a header marked WHDR_INQUEUE.
  pwh->dwFlags = (pwh->dwFlags | WHDR_PREPARED) & ~(WHDR_DONE | WHDR_INQUEUE);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  if (!platform::findOutput(hwo)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  std::shared_ptr<Output> output = platform::findOutput(hwo);
  if (!output) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  return output->write(pwh) ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  std::shared_ptr<Output> output = platform::findOutput(hwo);
  if (!output) return MMSYSERR_INVALHANDLE;
  output->reset();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume) {
  // There is one volume for the whole device. A handle is checked when given but does not select a
  // volume of its own.
  if (hwo && !platform::findOutput(hwo)) return MMSYSERR_INVALHANDLE;
  if (!pdwVolume) return MMSYSERR_INVALPARAM;
  *pdwVolume = platform::audioVolume();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume) {
  if (hwo && !platform::findOutput(hwo)) return MMSYSERR_INVALHANDLE;
  // On the host device the new volume is heard from the next callback on, including in a buffer
  // already playing.
  platform::setAudioVolume(dwVolume);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) {
  platform::startAudio();
  // The preferred-device message comes with WAVE_MAPPER in place of an open handle, so it is dealt
  // with before the handle lookup. It is recorded as routing text once dw1 names an existing
  // device.
  if (platform::isMapper(hwo)) {
    if (uMsg != DRVM_MAPPER_PREFERRED_SET) return MMSYSERR_NOTSUPPORTED;
    if (dw1 >= waveOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
    char text[80];
    std::snprintf(text, sizeof text, "mapper-preferred device %u flags 0x%X", static_cast<unsigned>(dw1),
                  static_cast<unsigned>(dw2));
    platform::recordRouting(text);
    return MMSYSERR_NOERROR;
  }
  if (!platform::findOutput(hwo)) return MMSYSERR_INVALHANDLE;
  // The driver's private messages are accepted and kept; what they do is the driver's.
  if (uMsg < 0x400) return MMSYSERR_NOTSUPPORTED;
  char text[80];
  std::snprintf(text, sizeof text, "driver-message 0x%X %u %u", uMsg, static_cast<unsigned>(dw1),
                static_cast<unsigned>(dw2));
  platform::recordRouting(text);
  return MMSYSERR_NOERROR;
}
