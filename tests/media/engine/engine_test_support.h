// Set-up of the recording engine tests: the sped-up clock, a frame feeder standing in for the
// driver's callback thread, and waits for the engine's notifications.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/av_recorder.h"
#include "media/writers/writer_test_support.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"

inline constexpr UINT kErrorMsg = 1524;
inline constexpr UINT kDoneMsg = 1525;
// Generous bounds of platform time; only a safety net against a hang.
inline constexpr DWORD kWaitBoundMs = 60000;

class EngineTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    platform::setClockSpeed(10);
  }
  void TearDown() override {
    platform::setClockSpeed(1);
    WriterTest::TearDown();
  }

  // True once uMsg is queued for the notify window (left in the queue).
  bool WaitForMessage(UINT uMsg, DWORD dwBoundMs = kWaitBoundMs) const {
    const DWORD dwStart = GetTickCount();
    MSG msg;
    while (!PeekMessageW(&msg, m_hwnd, uMsg, uMsg, PM_NOREMOVE)) {
      if (GetTickCount() - dwStart > dwBoundMs) return false;
      Sleep(10);
    }
    return true;
  }
  bool HasQueued(UINT uMsg) const {
    MSG msg;
    return PeekMessageW(&msg, m_hwnd, uMsg, uMsg, PM_NOREMOVE) != 0;
  }
  static void WaitPlatformMs(DWORD dwMs) { Sleep(dwMs); }
};

// Feeds JPEG frames at a rate from its own thread, as the driver's callback does: the first frame
// starts the recording. Stops after dwForMs of platform time or when told.
class FrameFeeder {
 public:
  FrameFeeder(AVRecorder& engine, std::vector<std::vector<uint8_t>> frames, DWORD nFramesPerSecond, DWORD dwForMs,
              bool bStamped = false)
      : m_engine(engine), m_frames(std::move(frames)) {
    m_thread = std::thread([this, nFramesPerSecond, dwForMs, bStamped] { Run(nFramesPerSecond, dwForMs, bStamped); });
  }
  ~FrameFeeder() { Join(); }
  void Stop() { m_bStop = true; }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  DWORD Fed() const { return m_nFed; }

 private:
  void Run(DWORD nFramesPerSecond, DWORD dwForMs, bool bStamped) {
    const DWORD dwStart = GetTickCount();
    for (DWORD n = 0; !m_bStop; ++n) {
      const DWORD dwDue = static_cast<DWORD>(uint64_t{n} * 1000 / nFramesPerSecond);
      if (dwDue >= dwForMs) break;
      while (GetTickCount() - dwStart < dwDue && !m_bStop) Sleep(2);
      if (n == 0) m_engine.StartRecording();
      const auto& jpeg = m_frames[n % m_frames.size()];
      const AVRecordStamp stamp{0, GetTickCount() - dwStart};
      m_engine.AddVideoData(jpeg.data(), static_cast<DWORD>(jpeg.size()), bStamped ? &stamp : nullptr);
      ++m_nFed;
    }
  }

  AVRecorder& m_engine;
  std::vector<std::vector<uint8_t>> m_frames;
  std::atomic<bool> m_bStop{false};
  std::atomic<DWORD> m_nFed{0};
  std::thread m_thread;
};

// What the clip holds, read back without the writer's code.
struct ClipFacts {
  size_t nFrames = 0;
  size_t nAudioChunks = 0;
  uint64_t qwAudioBytes = 0;
  uint32_t dwTotalFrames = 0;  // avih
  uint32_t dwAudioLength = 0;  // the sound stream header's dwLength (samples)
};
inline ClipFacts Facts(const AviFile& avi, bool bAudio) {
  ClipFacts facts;
  for (const AviChunk& c : avi.chunks) {
    if (c.fcc == "00dc") ++facts.nFrames;
    if (c.fcc == "01wb") {
      ++facts.nAudioChunks;
      facts.qwAudioBytes += c.length;
    }
  }
  facts.dwTotalFrames = Le32(avi.bytes, 48);
  if (bAudio) facts.dwAudioLength = Le32(avi.bytes, 232 + 32);
  return facts;
}

// The bytes of the n-th "01wb" chunk.
inline std::vector<uint8_t> AudioChunk(const AviFile& avi, size_t n) {
  for (const AviChunk& c : avi.chunks) {
    if (c.fcc != "01wb") continue;
    if (n-- == 0) {
      const size_t at = avi.moviAt + c.offset + 8;
      return std::vector<uint8_t>(avi.bytes.begin() + static_cast<long>(at),
                                  avi.bytes.begin() + static_cast<long>(at + c.length));
    }
  }
  return {};
}
inline bool AllZero(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}
