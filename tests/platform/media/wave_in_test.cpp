// The device's audio input on a temporary device: the formats it opens, what the tone and a WAVE
// file source record into the buffers, Stop and Reset, the one-opener rule, no input device, and
// the host microphone (SDL's file-backed capture driver stands in for one) with its fallback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/media/audio.h"
#include "platform/linux/window/control.h"
#include "platform/mmsystem.h"
#include "support/temp_device.h"

namespace {

// Drives the waveIn calls on a device whose clock the fixture sets to speed 50, and compares
// recorded bytes with samples the tests compute themselves. The usual path is a control command
// that picks the source, then open, prepare, add, start, a wait until the buffer's done flag
// shows, and a check of the samples. The fixture holds the event and the one open handle; a test
// that closes the handle itself must set it back to null. Reset comes before close, because close
// refuses while buffers are queued. The microphone tests repeat this path in child processes.
constexpr DWORD kWaitMs = 60000;  // platform time; only a safety net

// The derived fields must agree with the three arguments or the open is refused. Pcm(2, 44100, 16)
// gives a block align of 4 and 176400 bytes per second.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  const auto align = static_cast<WORD>(channels * bits / 8);
  return WAVEFORMATEX{.wFormatTag = WAVE_FORMAT_PCM,
                      .nChannels = channels,
                      .nSamplesPerSec = rate,
                      .nAvgBytesPerSec = rate * align,
                      .nBlockAlign = align,
                      .wBitsPerSample = bits,
                      .cbSize = 0};
}

// Puts "audio" in front of the arguments. A failing command is recorded as a test failure but does
// not end the test, so the returned text may then be an error message. A test that expects a
// refusal calls runControlCommand directly.
std::string Audio(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"audio"};
  full.insert(full.end(), args.begin(), args.end());
  const platform::ControlResult r = platform::runControlCommand(full);
  EXPECT_EQ(r.status, platform::kControlOk) << r.text;
  return r.text;
}

// The input's own thread changes the flags while a test polls them, so they are read atomically.
// Acquire order keeps later reads of the samples and the byte count from moving ahead of the flag
// check.
DWORD Flags(const WAVEHDR& h) {
  return std::atomic_ref<const DWORD>(h.dwFlags).load(std::memory_order_acquire);
}

// A buffer with its memory, pre-filled with a pattern so unwritten bytes show.
struct Buffer {
  // The header points into this object's own vector, and a copy's header would still point at the
  // original's memory. A queued buffer must therefore stay where it is, as a local or behind a
  // unique_ptr.
  explicit Buffer(size_t bytes) : data(bytes, static_cast<char>(0xA5)) {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(bytes);
  }
  std::vector<char> data;
  WAVEHDR header{};
  // The index counts samples, not frames: in stereo, frame 3 has its right channel at index 7. The
  // memcpy reads two bytes out of a char array without alignment or aliasing trouble.
  [[nodiscard]] int16_t Sample16(size_t i) const {
    int16_t v;
    std::memcpy(&v, data.data() + 2 * i, 2);
    return v;
  }
  [[nodiscard]] uint8_t Sample8(size_t i) const { return static_cast<uint8_t>(data[i]); }
};

// The tone as the device promises it: a sine at level percent of full scale, phase from frame 0.
int16_t Tone(uint64_t frame, uint32_t rate, uint32_t hz = 1000, uint32_t level = 50) {
  // The remainder keeps the angle within one turn, so precision does not fade at high frame
  // numbers. At 8000 Hz, frame 2 of the 1000 Hz tone gives 2000 / 8000, a quarter turn: the sine
  // is 1 and the result 16383.5 rounds to 16384.
  const double phase = 2.0 * std::numbers::pi * static_cast<double>((frame * hz) % rate) / rate;
  return static_cast<int16_t>(std::lround(32767.0 * level / 100.0 * std::sin(phase)));
}

// Writes the lowest byte first and drops what does not fit: 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A canonical PCM WAVE file, with a "LIST" chunk before the format to make the reader walk.
std::vector<uint8_t> WaveFile(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 12 for the LIST chunk, 24 for
  // the format chunk, 8 for the data header, then the samples. With 600 sample bytes that is 648
  // in a file of 656. No pad byte is added, so the sample data should have an even length.
  PutLe(out, static_cast<uint32_t>(4 + 8 + 4 + 8 + 16 + 8 + samples.size()), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'});
  PutLe(out, 4, 4);
  out.insert(out.end(), {'I', 'N', 'F', 'O', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, WAVE_FORMAT_PCM, 2);
  PutLe(out, channels, 2);
  PutLe(out, rate, 4);
  PutLe(out, rate * channels * bits / 8, 4);
  PutLe(out, channels * bits / 8, 2);
  PutLe(out, bits, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, static_cast<uint32_t>(samples.size()), 4);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

class WaveInTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    platform::startAudio();
    // Platform time runs faster than the host's here, so recordings of a second do not hold up the
    // run. TearDown puts the speed back to 1 for whatever runs next in the process.
    platform::setClockSpeed(50);
    // Auto-reset and initially unset: one successful wait consumes the signal, even if several
    // buffers came back in the meantime.
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(m_event, nullptr);
  }
  void TearDown() override {
    // Null when the test never opened the input or closed it itself. Buffers are locals of the
    // test body and are gone by this point, so a test has to get all of them back before it
    // returns.
    if (m_input) {
      EXPECT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInClose(m_input), MMSYSERR_NOERROR);
    }
    CloseHandle(m_event);
    platform::setClockSpeed(1);
  }

  // An ASSERT in a helper leaves the helper alone, not the test, so after a failed open the test
  // goes on with a null handle. m_input must be null or closed beforehand, as it is overwritten.
  void Open(const WAVEFORMATEX& format) {
    ASSERT_EQ(waveInOpen(&m_input, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(m_event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
  }

  // Prepare has to come first, since adding an unprepared header is refused. From here until the
  // done flag shows, the input holds the header's address.
  void Queue(Buffer& b) {
    ASSERT_EQ(waveInPrepareHeader(m_input, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(m_input, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }

  // Waits on the event until the buffer is done.
  void WaitDone(const Buffer& b) {
    // The flag decides, not the event: a signal may belong to another buffer, or may have been
    // consumed while waiting for an earlier one. Checking first also lets a buffer that is already
    // done pass without a wait.
    while (!(Flags(b.header) & WHDR_DONE)) {
      ASSERT_EQ(WaitForSingleObject(m_event, kWaitMs), WAIT_OBJECT_0) << "the buffer never came back";
    }
  }

  // Records one buffer of bytes in the format and returns it.
  std::unique_ptr<Buffer> RecordOne(const WAVEFORMATEX& format, size_t bytes) {
    // On the heap, so the header keeps its address when ownership passes to the caller. The input
    // is left open and recording; a test that calls this again must first reset, close and clear
    // m_input.
    auto b = std::make_unique<Buffer>(bytes);
    Open(format);
    Queue(*b);
    EXPECT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
    WaitDone(*b);
    return b;
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a later command can open it.
    std::ofstream(m_device.root() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  TempDevice m_device;
  HANDLE m_event = nullptr;
  HWAVEIN m_input = nullptr;
};

TEST_F(WaveInTest, OpensPcmOfTheDocumentedRangeOnly) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    MMRESULT expected;
  };
  WAVEFORMATEX badAlign = Pcm(2, 8000, 16);
  // A 16-bit stereo frame takes 4 bytes; 2 contradicts the channel count.
  badAlign.nBlockAlign = 2;
  WAVEFORMATEX badRate = Pcm(1, 8000, 16);
  // Half of the true 16000 bytes per second, with the other fields left consistent.
  badRate.nAvgBytesPerSec = 8000;
  WAVEFORMATEX notPcm = Pcm(1, 8000, 16);
  notPcm.wFormatTag = 2;
  const Case cases[] = {
      {"8-bit mono 1000", Pcm(1, 1000, 8), MMSYSERR_NOERROR},
      {"16-bit stereo 192000", Pcm(2, 192000, 16), MMSYSERR_NOERROR},
      {"16-bit mono 22050", Pcm(1, 22050, 16), MMSYSERR_NOERROR},
      {"rate 999", Pcm(1, 999, 16), WAVERR_BADFORMAT},
      {"rate 192001", Pcm(1, 192001, 16), WAVERR_BADFORMAT},
      {"3 channels", Pcm(3, 8000, 16), WAVERR_BADFORMAT},
      {"24 bits", Pcm(1, 8000, 24), WAVERR_BADFORMAT},
      {"block align", badAlign, WAVERR_BADFORMAT},
      {"bytes per second", badRate, WAVERR_BADFORMAT},
      {"not PCM", notPcm, WAVERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A query needs no handle and opens nothing. It must give the same verdict as the real open
    // below, both through the mapper and for device 0.
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.expected);
    HWAVEIN h = nullptr;
    ASSERT_EQ(waveInOpen(&h, 0, &c.format, 0, 0, CALLBACK_NULL), c.expected);
    // A refused open leaves the handle null, so only the accepted formats have something to close,
    // and closing frees the single device for the next case.
    if (h) {
      EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    }
  }
  const WAVEFORMATEX good = Pcm(1, 8000, 16);
  HWAVEIN h = nullptr;
  // The one input device has index 0, so 1 is the first index out of range.
  EXPECT_EQ(waveInOpen(&h, 1, &good, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &good, 0, 0, 0x00030000 /* a callback function */), MMSYSERR_INVALFLAG);
  EXPECT_EQ(h, nullptr);
}

TEST_F(WaveInTest, TheToneFillsEachBufferWholeAndContinuesAcrossThem) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
  };
  const Case cases[] = {{"16-bit mono 8000", Pcm(1, 8000, 16)},
                        {"8-bit stereo 11025", Pcm(2, 11025, 8)},
                        {"16-bit stereo 44100", Pcm(2, 44100, 16)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WAVEFORMATEX& f = c.format;
    // An odd length: only whole frames are recorded, the tail is left as it was.
    const size_t frames = f.nSamplesPerSec / 10;
    // One byte too many for whole frames: 800 frames of 16-bit mono ask for 1601 bytes, 1102
    // frames of 8-bit stereo for 2205, and 4410 frames of 16-bit stereo for 17641.
    const size_t bytes = frames * f.nBlockAlign + (f.nBlockAlign > 1 ? 1 : 0);
    Buffer first(bytes), second(bytes);
    Open(f);
    Queue(first);
    // The second buffer is queued before the start, so the input can move into it without losing
    // samples at the boundary.
    Queue(second);
    ASSERT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
    WaitDone(first);
    WaitDone(second);
    for (const Buffer* b : {&first, &second}) {
      EXPECT_EQ(b->header.dwBytesRecorded, frames * f.nBlockAlign);
      // The input clears the in-queue flag when it gives a buffer back but leaves it prepared;
      // unpreparing is a separate call.
      EXPECT_EQ(Flags(b->header) & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
      if (bytes > frames * f.nBlockAlign) {
        EXPECT_EQ(static_cast<uint8_t>(b->data.back()), 0xA5);
      }
    }
    // The frame number runs on through both buffers, so a phase that restarted in the second, or a
    // frame lost between them, would not fit the expected tone.
    for (size_t n = 0; n < 2 * frames; ++n) {
      const Buffer& b = n < frames ? first : second;
      const size_t i = n % frames;
      const int16_t want = Tone(n, f.nSamplesPerSec);
      for (size_t ch = 0; ch < f.nChannels; ++ch) {
        const size_t s = i * f.nChannels + ch;
        if (f.wBitsPerSample == 16) {
          ASSERT_NEAR(b.Sample16(s), want, 1) << "frame " << n;
        } else {
          // 8-bit samples are unsigned around 128. The half-scale peak 16384 becomes 64 after the
          // shift and is stored as 192.
          ASSERT_NEAR(b.Sample8(s), (want >> 8) + 128, 1) << "frame " << n;
        }
      }
    }
    ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(m_input), MMSYSERR_NOERROR);
    // The next format opens the input again, and TearDown must not close this handle a second
    // time.
    m_input = nullptr;
  }
}

TEST_F(WaveInTest, ToneFrequencyAndLevelFollowTheSetting) {
  // The setting is made before the open, so the recording runs with 440 Hz at 10 percent from its
  // first frame.
  Audio({"input", "tone", "440", "10"});
  const auto b = RecordOne(Pcm(1, 8000, 16), 1600);
  int16_t peak = 0;
  for (size_t i = 0; i < 800; ++i) {
    ASSERT_NEAR(b->Sample16(i), Tone(i, 8000, 440, 10), 1) << i;
    peak = std::max<int16_t>(peak, b->Sample16(i));
  }
  // Ten percent of 32767 is 3276.7. The tolerance allows for sample points that do not fall
  // exactly on the crest.
  EXPECT_NEAR(peak, 3277, 10);
}

TEST_F(WaveInTest, AWaveFileLoopsAndIsConvertedToTheOpenedFormat) {
  // 300 frames of a 16-bit mono ramp at 8000 Hz.
  std::vector<int16_t> ramp(300);
  // Runs from -30000 up to 29800, so each sample is distinct and the wrap from the last to the
  // first is a large visible step.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 200 - 30000);
  std::vector<uint8_t> samples;
  for (int16_t v : ramp) PutLe(samples, static_cast<uint16_t>(v), 2);
  WriteFile("ramp.wav", WaveFile(1, 8000, 16, samples));
  Audio({"input", "file", (m_device.root() / "ramp.wav").string()});

  {
    SCOPED_TRACE("same format: the file's samples, looped");
    const auto b = RecordOne(Pcm(1, 8000, 16), 2000);
    ASSERT_EQ(b->header.dwBytesRecorded, 2000u);
    // Exact, not near: nothing needs converting here. Sample 300 is ramp[0] again, and 1000
    // samples pass the end of the file three times.
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(b->Sample16(i), ramp[i % ramp.size()]) << i;
    ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(m_input), MMSYSERR_NOERROR);
    m_input = nullptr;
  }
  {
    SCOPED_TRACE("twice the rate, 8 bits, stereo: interpolated, both channels alike");
    const auto b = RecordOne(Pcm(2, 16000, 8), 1600);
    ASSERT_EQ(b->header.dwBytesRecorded, 1600u);
    for (size_t k = 0; k < 800; ++k) {
      const int32_t a = ramp[(k / 2) % 300];
      const int32_t next = ramp[(k / 2 + 1) % 300];
      // Even frames fall on a file sample, odd ones halfway between two. Frame 1 is -29900, which
      // shifts to -117 and is stored as 11. Frame 599 lies between the last sample and the first,
      // 29800 and -30000, giving -100 and a stored 127, so interpolation also crosses the loop
      // point.
      const int32_t v = k % 2 ? a + (next - a) / 2 : a;
      ASSERT_EQ(b->Sample8(2 * k), (v >> 8) + 128) << k;
      ASSERT_EQ(b->Sample8(2 * k + 1), b->Sample8(2 * k)) << k;
    }
  }
}

TEST_F(WaveInTest, AStereoEightBitFileIsMixedDownForMono) {
  // Left 128 + 64, right 128 - 64: the mix is silence; left 255, right 255 gives full scale.
  WriteFile("st.wav", WaveFile(2, 8000, 8, {192, 64, 255, 255}));
  Audio({"input", "file", (m_device.root() / "st.wav").string()});
  const auto b = RecordOne(Pcm(1, 8000, 16), 8);
  EXPECT_EQ(b->Sample16(0), 0);
  EXPECT_EQ(b->Sample16(1), 127 * 256);
  EXPECT_EQ(b->Sample16(2), 0);
  EXPECT_EQ(b->Sample16(3), 127 * 256);
}

TEST_F(WaveInTest, AnUnusableFileOrSettingFallsBackToTheTone) {
  // A RIFF header with no chunks after it: there is neither a format nor any samples to find.
  WriteFile("broken.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  const std::string cases[] = {(m_device.root() / "broken.wav").string(), (m_device.root() / "missing.wav").string()};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    // The command accepts a path that cannot be used, and the helper checks for that success. The
    // fallback shows once the input is opened.
    Audio({"input", "file", path});
    const auto b = RecordOne(Pcm(1, 8000, 16), 200);
    for (size_t i = 0; i < 100; ++i) ASSERT_NEAR(b->Sample16(i), Tone(i, 8000), 1) << i;
    // With the input still open, the state names the source in use, the tone, and not the file
    // that was set.
    EXPECT_NE(Audio({"input"}).find("source tone 1000 Hz"), std::string::npos);
    ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(m_input), MMSYSERR_NOERROR);
    m_input = nullptr;
  }
  // Bypasses the Audio helper, which would count the expected refusal of 0 Hz as a failure.
  const platform::ControlResult bad = platform::runControlCommand({"audio", "input", "tone", "0"});
  EXPECT_EQ(bad.status, platform::kControlUsage);
}

TEST_F(WaveInTest, StopReturnsThePartlyFilledBufferAndResetTheRest) {
  const WAVEFORMATEX f = Pcm(1, 8000, 16);
  Buffer first(16000), second(16000);  // a second each
  Open(f);
  Queue(first);
  Queue(second);
  // Nothing is recorded before the start.
  Sleep(300);
  EXPECT_EQ(Flags(first.header) & WHDR_DONE, 0u);
  ASSERT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
  Sleep(300);
  ASSERT_EQ(waveInStop(m_input), MMSYSERR_NOERROR);
  // There is no wait here: the buffer must already be back when waveInStop returns.
  ASSERT_TRUE(Flags(first.header) & WHDR_DONE);
  const DWORD got = first.header.dwBytesRecorded;
  // 8000 frames of 2 bytes make 16 bytes per millisecond, so 300 ms are 4800 bytes. Time may run
  // on before the stop takes effect, which is why this is a lower bound.
  EXPECT_GE(got, 300u * 16);  // at least the 300 ms that passed
  EXPECT_LT(got, 16000u);
  EXPECT_EQ(got % 2, 0u);
  for (size_t i = 0; i < got / 2; ++i) ASSERT_NEAR(first.Sample16(i), Tone(i, 8000), 1) << i;
  // The byte just past the recorded count still holds the fill pattern, so the count does not
  // understate what was written.
  EXPECT_EQ(static_cast<uint8_t>(first.data[got]), 0xA5);
  // The second stays queued while stopped and comes back empty with the reset.
  Sleep(300);
  EXPECT_EQ(Flags(second.header) & WHDR_DONE, 0u);
  // While the buffer is queued, neither unpreparing it nor closing the input is allowed, and both
  // refusals leave it in the queue for the reset.
  EXPECT_EQ(waveInUnprepareHeader(m_input, &second.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(m_input), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
  EXPECT_EQ(Flags(second.header) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(second.header.dwBytesRecorded, 0u);
  EXPECT_EQ(waveInUnprepareHeader(m_input, &second.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(Flags(second.header) & WHDR_PREPARED, 0u);
}

TEST_F(WaveInTest, ResetWhileRecordingReturnsThePartAndTheQueuedBuffers) {
  Buffer a(16000), b(16000), c(16000);
  Open(Pcm(1, 8000, 16));
  Queue(a);
  Queue(b);
  Queue(c);
  ASSERT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
  // After this second the input is filling b; the 200 ms that follow put roughly 3200 of its 16000
  // bytes in place, and c is not reached.
  WaitDone(a);  // a second
  Sleep(200);
  ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
  EXPECT_EQ(a.header.dwBytesRecorded, 16000u);
  EXPECT_GT(b.header.dwBytesRecorded, 0u);
  EXPECT_LT(b.header.dwBytesRecorded, 16000u);
  EXPECT_EQ(c.header.dwBytesRecorded, 0u);
  for (const Buffer* x : {&a, &b, &c}) EXPECT_EQ(Flags(x->header) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  // The samples run on from a into b without a gap.
  for (size_t i = 0; i < b.header.dwBytesRecorded / 2; ++i) ASSERT_NEAR(b.Sample16(i), Tone(8000 + i, 8000), 1) << i;
  // The event was set once per buffer that came back (auto-reset: at least once more after a).
  EXPECT_EQ(WaitForSingleObject(m_event, 0), WAIT_OBJECT_0);
  const std::string state = Audio({"input"});
  // The totals survive the reset. The empty buffer c counts as returned too, which makes three,
  // though it adds no bytes.
  EXPECT_NE(state.find("recorded " + std::to_string(16000 + b.header.dwBytesRecorded) + " bytes in 3 buffers"),
            std::string::npos)
      << state;
}

TEST_F(WaveInTest, OneOpenerAtATimeAndBuffersFollowTheHeaderRules) {
  const WAVEFORMATEX f = Pcm(1, 8000, 16);
  Open(f);
  HWAVEIN other = nullptr;
  EXPECT_EQ(waveInOpen(&other, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  // A query is answered even while the input is taken, because it does not claim the device.
  EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);

  Buffer b(1600);
  EXPECT_EQ(waveInAddBuffer(m_input, &b.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  // One byte cannot hold a 2-byte frame. Preparing such a buffer succeeds; the refusal comes when
  // it is added.
  Buffer tiny(1);
  ASSERT_EQ(waveInPrepareHeader(m_input, &tiny.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(m_input, &tiny.header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  Queue(b);
  EXPECT_EQ(waveInAddBuffer(m_input, &b.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  // One byte short of the real header size: the size argument is checked, not ignored.
  EXPECT_EQ(waveInPrepareHeader(m_input, &b.header, sizeof(WAVEHDR) - 1), MMSYSERR_INVALPARAM);

  // Kept to show that a closed handle is refused by each of the five calls below, and that
  // reopening does not hand out the same value.
  const HWAVEIN stale = m_input;
  ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(m_input), MMSYSERR_NOERROR);
  m_input = nullptr;
  for (MMRESULT r : {waveInStart(stale), waveInStop(stale), waveInReset(stale), waveInClose(stale),
                     waveInAddBuffer(stale, &b.header, sizeof(WAVEHDR))}) {
    EXPECT_EQ(r, MMSYSERR_INVALHANDLE);
  }
  // Free again once closed; the new handle is not the stale one.
  Open(f);
  EXPECT_NE(m_input, stale);
}

TEST_F(WaveInTest, RecordingWithoutQueuedBuffersLosesTheSamples) {
  Open(Pcm(1, 8000, 16));
  ASSERT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
  // Half a second at 8000 Hz with nowhere to put it: 4000 frames must show up in the lost count,
  // which is in frames and not bytes.
  Sleep(500);
  Buffer b(200);
  Queue(b);
  WaitDone(b);
  // The buffer holds what came after it was queued, not the start of the recording.
  const std::string state = Audio({"input"});
  EXPECT_NE(state.find("recording on"), std::string::npos) << state;
  const size_t at = state.find("lost ");
  ASSERT_NE(at, std::string::npos) << state;
  // Skips the five characters of "lost "; stoul stops at the first character that is not a digit.
  // More may be lost before the buffer is queued and after it is full, hence a lower bound.
  EXPECT_GE(std::stoul(state.substr(at + 5)), 4000u) << state;
}

TEST_F(WaveInTest, NoInputDeviceWhenTheSourceIsNone) {
  const WAVEFORMATEX f = Pcm(1, 8000, 16);
  WAVEINCAPSW caps{};
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  ASSERT_EQ(waveInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), u"Audio Input");
  EXPECT_EQ(waveInGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

  Audio({"input", "none"});
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  HWAVEIN h = nullptr;
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  // The format query does not succeed on the format alone; with the source set to none there is no
  // device to ask.
  EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);

  // The environment speaks only while the device setting is unset.
  ::setenv("CAMERA_AUDIO_INPUT", "silence", 1);
  // The stored "none" still wins over the variable. Setting "default" below gives up the stored
  // choice, and then the variable counts.
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  Audio({"input", "default"});
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_NE(Audio({"input"}).find("input CAMERA_AUDIO_INPUT silence"), std::string::npos);
  ::setenv("CAMERA_AUDIO_INPUT", "none", 1);
  // The variable changed without a command in between, so it is read anew when devices are
  // counted.
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  ::unsetenv("CAMERA_AUDIO_INPUT");
  EXPECT_EQ(waveInGetNumDevs(), 1u);
}

// SDL's audio driver is chosen once per process, so each microphone case runs in a child of its
// own (forked: it shares the parent's temporary device, which the parent removes).
using WaveInMicTest = WaveInTest;

TEST_F(WaveInMicTest, WithoutACaptureDeviceTheMicSaysSoAndTheToneFeedsTheInput) {
  // The child checks the recording itself and reports through its exit code, while the message is
  // matched on its error output. It leaves with _Exit, so no destructor runs there and the
  // temporary folder stays for the parent. Its changes to the environment end with it.
  EXPECT_EXIT(
      {
        // A sound system the host does not have (SDL's dummy driver would capture silence).
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        ::setenv("CAMERA_AUDIO_INPUT", "mic", 1);
        const WAVEFORMATEX f = Pcm(1, 8000, 16);
        Buffer b(200);
        HWAVEIN h = nullptr;
        bool tone = waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR &&
                    waveInPrepareHeader(h, &b.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
                    waveInAddBuffer(h, &b.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
                    waveInStart(h) == MMSYSERR_NOERROR;
        for (int i = 0; tone && i < 6000 && !(Flags(b.header) & WHDR_DONE); ++i) Sleep(10);
        tone = tone && (Flags(b.header) & WHDR_DONE);
        for (size_t i = 0; tone && i < 100; ++i) tone = std::abs(b.Sample16(i) - Tone(i, 8000)) <= 1;
        std::_Exit(tone && waveInReset(h) == 0 && waveInClose(h) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "no microphone: .*the input plays the tone");
}

TEST_F(WaveInMicTest, TheMicrophoneDeliversWhatTheHostCaptured) {
  std::vector<uint8_t> raw;
  // Values from -20000 to 5987 in steps of 13, none of them zero, so silence, a gap or a repeat
  // cannot match. The 2000 samples last a quarter second at 8000 Hz.
  for (int i = 0; i < 2000; ++i) PutLe(raw, static_cast<uint16_t>(i * 13 - 20000), 2);
  WriteFile("mic.raw", raw);
  const std::string rawPath = (m_device.root() / "mic.raw").string();
  // Exit codes 2 to 7 tell which step failed: the open, the reported source, queueing and
  // starting, the wait, the comparison, or the shutdown. The buffer is as long as the raw file, so
  // a full buffer has to equal it byte for byte.
  EXPECT_EXIT(
      {
        // SDL's disk driver captures from a raw file at the host's pace, whatever the clock's speed.
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", rawPath.c_str(), 1);
        platform::setClockSpeed(1);
        Audio({"input", "mic"});
        const WAVEFORMATEX f = Pcm(1, 8000, 16);
        Buffer b(raw.size());
        HWAVEIN h = nullptr;
        if (waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) std::_Exit(2);
        if (Audio({"input"}).find("source microphone") == std::string::npos) std::_Exit(3);
        if (waveInPrepareHeader(h, &b.header, sizeof(WAVEHDR)) != 0 ||
            waveInAddBuffer(h, &b.header, sizeof(WAVEHDR)) != 0 || waveInStart(h) != 0)
          std::_Exit(4);
        // A quarter second of capture, waited for with a generous bound.
        for (int i = 0; i < 3000 && !(Flags(b.header) & WHDR_DONE); ++i) Sleep(10);
        if (!(Flags(b.header) & WHDR_DONE)) std::_Exit(5);
        if (b.header.dwBytesRecorded != raw.size() || std::memcmp(b.data.data(), raw.data(), raw.size()) != 0)
          std::_Exit(6);
        std::_Exit(waveInReset(h) == 0 && waveInClose(h) == 0 ? 0 : 7);
      },
      testing::ExitedWithCode(0), "");
}

// Any thread may drive the input while its own thread fills: a collector gives buffers back as
// they come, as the recording engine does, while another thread stops, restarts and reads the state.
using WaveInThreadsTest = WaveInTest;

TEST_F(WaveInThreadsTest, BuffersCycleWhileAnotherThreadStopsAndStarts) {
  constexpr uint32_t kHz = 443;  // a period of a whole second at 8000: a torn buffer shows
  Audio({"input", "tone", std::to_string(kHz), "50"});
  platform::setClockSpeed(10);
  std::vector<std::unique_ptr<Buffer>> buffers;
  Open(Pcm(1, 8000, 16));
  for (int i = 0; i < 8; ++i) {
    // Held by pointer, so the queued headers stay in place while the vector grows.
    buffers.push_back(std::make_unique<Buffer>(3200));  // 200 ms
    Queue(*buffers.back());
  }
  ASSERT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
  std::atomic<bool> done{false};
  // Neither this nor the byte total has a lock: the collector alone touches them until it is
  // joined.
  std::vector<std::vector<int16_t>> collected;
  uint64_t collectedBytes = 0;
  std::thread collector([&] {
    size_t next = 0;
    while (collected.size() < 40) {
      // Buffers come back in the order they were queued, so the collector visits them in a ring.
      // If the next one is not done, it waits and checks the flag again, since a signal may stem
      // from a buffer already taken.
      Buffer& b = *buffers[next];
      if (!(Flags(b.header) & WHDR_DONE)) {
        if (WaitForSingleObject(m_event, kWaitMs) != WAIT_OBJECT_0) break;
        continue;
      }
      // A stop can return a buffer partly filled or empty, so the recorded count sets the length,
      // not the buffer's size.
      std::vector<int16_t> samples(b.header.dwBytesRecorded / 2);
      std::memcpy(samples.data(), b.data.data(), samples.size() * 2);
      collectedBytes += b.header.dwBytesRecorded;
      collected.push_back(std::move(samples));
      if (waveInUnprepareHeader(m_input, &b.header, sizeof(WAVEHDR)) != 0) break;
      // The done flag must be gone before the buffer goes round again, or the next visit would
      // take the old samples as new ones. The input no longer holds the header here.
      b.header.dwFlags = 0;
      if (waveInPrepareHeader(m_input, &b.header, sizeof(WAVEHDR)) != 0 ||
          waveInAddBuffer(m_input, &b.header, sizeof(WAVEHDR)) != 0)
        break;
      next = (next + 1) % buffers.size();
    }
    // Also reached when the loop breaks off early, so the driver ends in either case; the size
    // check after the joins then reports the shortfall.
    done = true;
  });
  std::thread driver([&] {
    while (!done) {
      // Shorter than the 200 ms a buffer lasts, so stops land in the middle of buffers. A round
      // ends with a start, which keeps the collector supplied.
      Sleep(150);
      EXPECT_EQ(waveInStop(m_input), MMSYSERR_NOERROR);
      EXPECT_NE(Audio({"input"}).find("open yes"), std::string::npos);
      EXPECT_EQ(waveInStart(m_input), MMSYSERR_NOERROR);
    }
  });
  collector.join();
  driver.join();
  ASSERT_EQ(collected.size(), 40u);
  ASSERT_EQ(waveInReset(m_input), MMSYSERR_NOERROR);
  // Each buffer is one unbroken piece of the tone, whatever stop cut it short.
  for (size_t n = 0; n < collected.size(); ++n) {
    SCOPED_TRACE("buffer " + std::to_string(n));
    const std::vector<int16_t>& s = collected[n];
    if (s.size() < 4) continue;
    // 8000 is one past the last valid phase and means "not found". The tone repeats after 8000
    // frames, so the search covers 0 to 7999. Neighbouring phases differ by up to about 13, so
    // four samples within 1 settle the place, and the rest must follow from it.
    uint64_t offset = 8000;
    for (uint64_t k = 0; k < 8000 && offset == 8000; ++k) {
      bool match = true;
      for (size_t i = 0; i < 4 && match; ++i) match = std::abs(s[i] - Tone(k + i, 8000, kHz)) <= 1;
      if (match) offset = k;
    }
    ASSERT_LT(offset, 8000u);
    for (size_t i = 0; i < s.size(); ++i) ASSERT_NEAR(s[i], Tone(offset + i, 8000, kHz), 1) << i;
  }
  const std::string state = Audio({"input"});
  uint64_t resetBytes = 0;
  // All eight buffers were queued again or filled since their last collection, so their counts
  // after the reset are what the collector has not added. Both sums together must equal the
  // device's own total.
  for (const auto& b : buffers) resetBytes += b->header.dwBytesRecorded;
  EXPECT_NE(state.find("recorded " + std::to_string(collectedBytes + resetBytes) + " bytes"), std::string::npos)
      << state;
}

}  // namespace
