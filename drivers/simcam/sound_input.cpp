// Reading the wave input for a container recording.
#include "drivers/simcam/sound_input.h"

#include <atomic>

#include "drivers/simcam/host_link.h"
#include "drivers/simcam/record_session.h"

namespace simcam {
namespace {

// Twelve buffers of 100 ms: the driver thread reads them at every frame, so even at the slowest
// frame rate (one a second) the input still has buffers to fill.
constexpr int kBufferMs = 100;
constexpr int kBufferCount = 12;

bool done(WAVEHDR& header) {
  // The input's thread sets the flag after the bytes (release order).
  return (std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire) & WHDR_DONE) != 0;
}

}  // namespace

SoundInput::SoundInput(const SimHostServices& host, HWAVEIN input) : m_host(host), m_input(input) {}

// Opens the input and queues all the buffers but records nothing: sound flows only after start().
std::unique_ptr<SoundInput> SoundInput::open() {
  const SimHostServices* host = hostWaveInput();
  if (host == nullptr) {
    hostTrace("[SimCam] recording: the device lends no wave input");
    return nullptr;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kRecordSoundRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kRecordSoundRate * 2;
  HWAVEIN input = nullptr;
  const MMRESULT rc = host->waveInOpen(&input, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (rc != MMSYSERR_NOERROR || input == nullptr) {
    hostTrace("[SimCam] recording: the wave input cannot be opened (%u)", rc);
    return nullptr;
  }
  std::unique_ptr<SoundInput> sound(new SoundInput(*host, input));
  // Sized once, before any address is handed out: the input keeps pointers to these headers and
  // samples, so the vector must not grow or move its elements while the input is open.
  sound->m_buffers.resize(kBufferCount);
  for (Buffer& b : sound->m_buffers) {
    // 8000 * 100 / 1000 = 800 samples, a buffer of 1600 bytes.
    b.samples.resize(kRecordSoundRate * kBufferMs / 1000);
    b.header.lpData = reinterpret_cast<char*>(b.samples.data());
    b.header.dwBufferLength = static_cast<DWORD>(b.samples.size() * sizeof(int16_t));
    if (host->waveInPrepareHeader(input, &b.header, sizeof b.header) != MMSYSERR_NOERROR ||
        host->waveInAddBuffer(input, &b.header, sizeof b.header) != MMSYSERR_NOERROR) {
      hostTrace("[SimCam] recording: the wave input takes no buffer");
      // Leaving here destroys the half-built object, whose destructor unprepares the headers
      // prepared so far and closes the input.
      return nullptr;
    }
  }
  return sound;
}

SoundInput::~SoundInput() {
  if (!m_stopped) {
    // The reset hands back the buffers still queued; a header in the queue cannot be unprepared.
    m_host.waveInReset(m_input);
  }
  for (Buffer& b : m_buffers) {
    if (b.header.dwFlags & WHDR_PREPARED) {
      m_host.waveInUnprepareHeader(m_input, &b.header, sizeof b.header);
    }
  }
  m_host.waveInClose(m_input);
}

// After a failure m_started stays false, so take() adds nothing and a later call tries again.
void SoundInput::start() {
  if (!m_started) {
    m_started = m_host.waveInStart(m_input) == MMSYSERR_NOERROR;
    if (!m_started) {
      hostTrace("[SimCam] recording: the wave input does not start");
    }
  }
}

// Appends finished buffers to out in the order they were queued, at most one round of the ring. It
// ends at the first unfinished one, and m_next keeps that place for the next call, so the sound
// stays in sequence.
void SoundInput::collect(std::vector<int16_t>& out, bool requeue) {
  for (size_t n = 0; n < m_buffers.size(); ++n) {
    Buffer& b = m_buffers[m_next];
    if (!done(b.header)) {
      return;
    }
    const size_t count = b.header.dwBytesRecorded / sizeof(int16_t);
    out.insert(out.end(), b.samples.begin(), b.samples.begin() + static_cast<ptrdiff_t>(count));
    // Cleared before the buffer is queued again, because from then on the input's thread may write
    // the header; without it a later round would take the same sound twice.
    b.header.dwFlags &= ~WHDR_DONE;
    b.header.dwBytesRecorded = 0;
    if (requeue && m_host.waveInAddBuffer(m_input, &b.header, sizeof b.header) != MMSYSERR_NOERROR) {
      hostTrace("[SimCam] recording: the wave input takes no buffer back");
    }
    m_next = (m_next + 1) % m_buffers.size();
  }
}

void SoundInput::take(std::vector<int16_t>& out) {
  if (m_started && !m_stopped) {
    collect(out, true);
  }
}

void SoundInput::stop(std::vector<int16_t>& out) {
  if (m_stopped) {
    return;
  }
  m_stopped = true;
  if (!m_started) {
    return;
  }
  // The stop finishes the partly filled buffer and the reset returns the rest empty, so collect()
  // gets the last samples too, with dwBytesRecorded giving how many.
  m_host.waveInStop(m_input);
  m_host.waveInReset(m_input);
  collect(out, false);
}

}  // namespace simcam
