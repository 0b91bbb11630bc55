// AVRecorder with its threads: clips fed at a rate and read back, the ways a recording ends, the
// frame filter, container pieces, and the error paths with their notifications.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/mmsystem.h"

namespace {

using AVRecorderThreadsTest = EngineTest;

constexpr DWORD kRate = 15;

// Frames the clock allows for dwMs at nRate, and the slack a round of the recorder, one frame and
// the start give on top.
void ExpectFramesFor(size_t nFrames, DWORD dwMs, DWORD nRate) {
  const double expected = double(dwMs) * nRate / 1000.0;
  EXPECT_NEAR(double(nFrames), expected, 3.0 + expected * 0.1) << "clock " << dwMs << " ms";
}

TEST_F(AVRecorderThreadsTest, UserStopFinishesAClipAtItsFrameRate) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(false, kRate);
  const int nPriorityBefore = GetThreadPriority(GetCurrentThread());
  ASSERT_EQ(engine.Open(u"\\clip.avi", &p), AVR_OK);
  EXPECT_EQ(engine.State(), AVR_STATE_READY);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 2);  // nPriority 3: the caller runs above normal
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), kRate, 3000);
  }
  const DWORD dwRecorded = engine.GetRecordTime();
  EXPECT_GT(engine.GetFrameState(), 0);
  EXPECT_EQ(engine.Stop(STOP_FINISH), AVR_OK);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), nPriorityBefore);
  EXPECT_FALSE(HasQueued(kErrorMsg) || HasQueued(kDoneMsg));

  const AviFile avi = ReadAvi(Host("clip.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  const ClipFacts facts = Facts(avi, false);
  EXPECT_EQ(facts.nFrames, avi.index.size());
  EXPECT_EQ(facts.dwTotalFrames, facts.nFrames);
  ExpectFramesFor(facts.nFrames, dwRecorded, kRate);
  if (HaveTool("ffprobe")) {
    const auto probe = Probe(Host("clip.avi"), "v:0");
    EXPECT_EQ(probe.at("_rc"), "0");
    EXPECT_EQ(probe.at("codec_name"), "mjpeg");
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(facts.nFrames));
  }
}

TEST_F(AVRecorderThreadsTest, SoundAndPicturesStayInStep) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(true, kRate);
  ASSERT_EQ(engine.Open(u"\\sound.avi", &p), AVR_OK);
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), kRate, 3000);
  }
  const DWORD dwRecorded = engine.GetRecordTime();
  ASSERT_EQ(engine.Stop(STOP_BY_USER), AVR_OK);

  const AviFile avi = ReadAvi(Host("sound.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  const ClipFacts facts = Facts(avi, true);
  ASSERT_GE(facts.nAudioChunks, 3u);
  EXPECT_EQ(facts.dwAudioLength, facts.qwAudioBytes / 2);  // 16-bit mono samples
  const double audioMs = double(facts.qwAudioBytes) / 16.0;  // 8000 samples of 2 bytes a second
  const double videoMs = double(facts.nFrames) * 1000.0 / kRate;
  // The clock follows the sound; the pictures keep to it within a buffer and a frame.
  EXPECT_NEAR(videoMs, audioMs, 200.0 + 1000.0 / kRate);
  EXPECT_NEAR(double(dwRecorded), audioMs, 250.0);
  // The start's buffer and what was collected after the user's stop are silence; the tone between.
  EXPECT_TRUE(AllZero(AudioChunk(avi, 0)));
  EXPECT_FALSE(AllZero(AudioChunk(avi, 1)));
  EXPECT_TRUE(AllZero(AudioChunk(avi, facts.nAudioChunks - 1)));
  if (HaveTool("ffprobe")) {
    const auto probe = Probe(Host("sound.avi"), "a:0");
    EXPECT_EQ(probe.at("_rc"), "0");
    EXPECT_EQ(probe.at("sample_rate"), "8000");
    EXPECT_EQ(probe.at("channels"), "1");
  }
}

TEST_F(AVRecorderThreadsTest, ABusySoundInputFailsTheOpen) {
  WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEIN hHeld = nullptr;
  ASSERT_EQ(waveInOpen(&hHeld, WAVE_MAPPER, &wfx, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(true, kRate);
  EXPECT_EQ(engine.Open(u"\\busy.avi", &p), AVR_ERR_AUDIO_OPEN);
  EXPECT_FALSE(std::filesystem::exists(Host("busy.avi")));
  WaitPlatformMs(300);
  EXPECT_FALSE(HasQueued(kErrorMsg) || HasQueued(kDoneMsg));
  EXPECT_EQ(waveInClose(hHeld), MMSYSERR_NOERROR);
}

TEST_F(AVRecorderThreadsTest, StopBeforeTheFirstFrameAndAgainIsHarmless) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(false, kRate);
  ASSERT_EQ(engine.Open(u"\\empty.avi", &p), AVR_OK);
  EXPECT_EQ(engine.GetFrameState(), 0);
  EXPECT_EQ(engine.Stop(STOP_FINISH), AVR_OK);
  // Repeated stops, even an abort, touch neither the finished file nor the caller's priority.
  const int nPriority = GetThreadPriority(GetCurrentThread());
  EXPECT_EQ(engine.Stop(STOP_FINISH), AVR_OK);
  EXPECT_EQ(engine.Stop(STOP_ABORT), AVR_OK);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), nPriority);
  // Frames after the stop are ignored.
  const auto frames = SomeFrames(176, 144, 1);
  engine.AddVideoData(frames[0].data(), static_cast<DWORD>(frames[0].size()));
  EXPECT_EQ(engine.FramesReceived(), 0u);

  const AviFile avi = ReadAvi(Host("empty.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  EXPECT_TRUE(avi.chunks.empty());
  EXPECT_FALSE(avi.hasIdx1);
  EXPECT_EQ(Le32(avi.bytes, 32), 1000000u / kRate);  // the header was completed
}

TEST_F(AVRecorderThreadsTest, AbortDeletesTheFileAndLeavesNoNotification) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(false, kRate);
  p.wLimitType = RECORD_LIMIT_TIME;
  p.dwLimitValue = 300;  // the done message is being posted when the abort comes
  ASSERT_EQ(engine.Open(u"\\gone.avi", &p), AVR_OK);
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), kRate, 1500);
    ASSERT_TRUE(WaitForMessage(kDoneMsg));
  }
  EXPECT_EQ(engine.Stop(STOP_ABORT), AVR_LIMIT);
  EXPECT_FALSE(std::filesystem::exists(Host("gone.avi")));
  EXPECT_FALSE(HasQueued(kErrorMsg) || HasQueued(kDoneMsg));
}

TEST_F(AVRecorderThreadsTest, TimeLimitEndsTheClipWithTheDoneMessage) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(false, kRate);
  p.wLimitType = RECORD_LIMIT_TIME;
  p.dwLimitValue = 1500;
  ASSERT_EQ(engine.Open(u"\\limit.avi", &p), AVR_OK);
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), kRate, 20000);
    ASSERT_TRUE(WaitForMessage(kDoneMsg));
    EXPECT_EQ(engine.GetResult(), AVR_LIMIT);
    // The message repeats until the stop.
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, m_hwnd, kDoneMsg, kDoneMsg, PM_REMOVE));
    EXPECT_TRUE(WaitForMessage(kDoneMsg));
    feeder.Stop();
  }
  EXPECT_EQ(engine.Stop(STOP_BY_USER), AVR_LIMIT);
  EXPECT_FALSE(HasQueued(kDoneMsg));

  const AviFile avi = ReadAvi(Host("limit.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  const ClipFacts facts = Facts(avi, false);
  // Frames are stamped 1000 / 15 ms apart; none at or past 1500 + 250 ms is written.
  EXPECT_LE(facts.nFrames, 27u);
  EXPECT_GE(facts.nFrames, 20u);
  EXPECT_EQ(facts.dwTotalFrames, facts.nFrames);
}

TEST_F(AVRecorderThreadsTest, FramesThatComeTooEarlyAreDropped) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(false, 10);
  ASSERT_EQ(engine.Open(u"\\early.avi", &p), AVR_OK);
  DWORD nFed = 0;
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), 30, 2000);
    feeder.Join();
    nFed = feeder.Fed();
  }
  const DWORD dwRecorded = engine.GetRecordTime();
  EXPECT_GT(engine.FramesDropped(), 0u);
  EXPECT_EQ(engine.FramesReceived() + engine.FramesDropped(), nFed);
  ASSERT_EQ(engine.Stop(STOP_FINISH), AVR_OK);
  const AviFile avi = ReadAvi(Host("early.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  // The clip keeps its 10 frames per second, not the 30 that were offered.
  ExpectFramesFor(Facts(avi, false).nFrames, dwRecorded, 10);
}

// The first frame starts the recording from the driver's thread; frames behind it must not pile
// up while it waits for the start to be taken, or they run ahead of the clock. Before any sound is
// collected the clock is the ticks since the start, so a clip fed exactly at its rate loses none.
TEST_F(AVRecorderThreadsTest, AClipFedAtItsRateWithSoundDropsNoFrameAtTheStart) {
  platform::setClockSpeed(2);  // the early-frame margin is 1.5 frames: keep scheduling jitter well inside it
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(true, 30);
  ASSERT_EQ(engine.Open(u"\\start.avi", &p), AVR_OK);
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), 30, 600);
  }
  EXPECT_EQ(engine.FramesDropped(), 0u);
  ASSERT_NE(engine.Writer(), nullptr);
  EXPECT_EQ(engine.Writer()->FramesRepeated(), 0u);  // the first frame was stamped at the start, not late
  EXPECT_EQ(engine.Stop(STOP_FINISH), AVR_OK);
}

TEST_F(AVRecorderThreadsTest, ContainerPiecesLandAtTheirPositions) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(2, 1), AVR_OK);
  RecordParams p = Params(false);
  p.wCodec = RECORD_CODEC_CONTAINER;
  ASSERT_EQ(engine.Open(u"\\clip.mp4", &p), AVR_OK);
  engine.StartRecording();
  ASSERT_EQ(engine.State(), AVR_STATE_RECORDING);
  const std::vector<uint8_t> placeholder(8, 'P'), body1(1000, 'a'), body2(333, 'b'), header = {'H', 'E', 'A', 'D',
                                                                                                 'D', 'O', 'N', 'E'};
  const struct {
    const std::vector<uint8_t>* pBytes;
    DWORD dwPosition;
  } pieces[] = {{&placeholder, 0}, {&body1, 8}, {&body2, 1008}, {&header, 0}};
  for (const auto& piece : pieces) {
    const AVRecordStamp stamp{0, piece.dwPosition};
    engine.AddVideoData(piece.pBytes->data(), static_cast<DWORD>(piece.pBytes->size()), &stamp);
  }
  EXPECT_EQ(engine.GetFrameState(), AVR_FRAMES_DATA);
  EXPECT_EQ(engine.FramesReceived(), 4u);
  WaitPlatformMs(200);  // the container clock runs while recording
  EXPECT_GT(engine.GetRecordTime(), 0u);
  EXPECT_EQ(engine.Stop(STOP_FINISH), AVR_OK);

  std::ifstream in(Host("clip.mp4"), std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<uint8_t> expected = header;
  expected.insert(expected.end(), body1.begin(), body1.end());
  expected.insert(expected.end(), body2.begin(), body2.end());
  EXPECT_EQ(bytes, expected);
}

TEST_F(AVRecorderThreadsTest, RecordingErrorsArePostedUntilStopAndReturnedByIt) {
  struct Case {
    const char* name;
    DWORD dwVideoWriteMs;  // a long batch time keeps every frame for the final flush
    bool bContainer;
  };
  for (const Case c : {Case{"write fails while recording", 200, false}, Case{"oversized container piece", 200, true}}) {
    SCOPED_TRACE(c.name);
    AVRecorder engine;
    ASSERT_EQ(engine.CreateWriter(c.bContainer ? 2 : 1, 1), AVR_OK);
    RecordParams p = Params(false, kRate);
    p.dwVideoWriteMs = c.dwVideoWriteMs;
    if (c.bContainer) p.wCodec = RECORD_CODEC_CONTAINER;
    ASSERT_EQ(engine.Open(u"\\fail.avi", &p), AVR_OK);
    int nExpected = MFW_ERR_ARGUMENT;
    if (c.bContainer) {
      engine.StartRecording();
      const std::vector<uint8_t> huge(200000, 1);  // more than a data batch holds
      const AVRecordStamp stamp{0, 0};
      engine.AddVideoData(huge.data(), static_cast<DWORD>(huge.size()), &stamp);
      ASSERT_TRUE(WaitForMessage(kErrorMsg));
    } else {
      nExpected = MFW_ERR_WRITE;
      platform::armWriteFault(236 + 4000, platform::WriteFault::kFail);
      FrameFeeder feeder(engine, SomeFrames(176, 144), kRate, 20000);
      ASSERT_TRUE(WaitForMessage(kErrorMsg));
      feeder.Stop();
    }
    EXPECT_EQ(engine.GetResult(), nExpected);
    EXPECT_EQ(engine.State(), AVR_STATE_READY);
    EXPECT_EQ(engine.Stop(STOP_FINISH), nExpected);
    EXPECT_FALSE(HasQueued(kErrorMsg));
    platform::clearWriteFault();
  }
}

TEST_F(AVRecorderThreadsTest, AFailedLastBatchIsReportedByStop) {
  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  RecordParams p = Params(false, kRate);
  p.dwVideoWriteMs = 60000;  // nothing is written before the stop
  ASSERT_EQ(engine.Open(u"\\last.avi", &p), AVR_OK);
  {
    FrameFeeder feeder(engine, SomeFrames(176, 144), kRate, 1000);
  }
  platform::armWriteFault(236 + 2000, platform::WriteFault::kFail);
  EXPECT_EQ(engine.Stop(STOP_BY_USER), MFW_ERR_WRITE);
  EXPECT_FALSE(HasQueued(kErrorMsg));
}

}  // namespace
