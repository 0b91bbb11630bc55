// AviFileWriter limits: size and time trimming end both streams, tiny limits, the 32-bit file cap.
#include <gtest/gtest.h>

#include "writer_test_support.h"

namespace {

using AviLimitsTest = WriterTest;

// Writes batches until a write returns non-zero; the result and the frames offered.
struct LimitRun {
  int result = 0;
  int audioAfter = 0;
  int videoAfter = 0;
};
LimitRun RunIntoLimit(AviFileWriter& writer, DWORD nFrames) {
  LimitRun run;
  ClipPlan plan;
  plan.nFrames = nFrames;
  plan.nFramesPerBatch = 3;
  run.result = RecordClip(writer, plan, SomeFrames(176, 144, 3));
  // Both streams are finished from then on.
  ChunkBatchPtr audio(CreateChunkBatch(1, writer.GetAudioChunkMax()));
  const auto pcm = MakePcm(3200, 9);
  if (writer.AddAudioChunk(pcm.data(), 3200, 0, audio.get()) == 0)
    run.audioAfter = writer.WriteAudioBatch(audio.get());
  ChunkBatchPtr video(CreateChunkBatch(1, writer.GetMaxFrameSize()));
  const auto jpeg = MakeJpeg(176, 144, 1);
  if (writer.AddVideoChunk(jpeg.data(), static_cast<DWORD>(jpeg.size()), 0, video.get()) == 0)
    run.videoAfter = writer.WriteVideoBatch(video.get());
  return run;
}

void ExpectPlayable(const std::filesystem::path& file) {
  const AviFile avi = ReadAvi(file);
  ASSERT_TRUE(avi.ok) << avi.error;
  EXPECT_EQ(avi.riffSize, avi.bytes.size() - 8);
  EXPECT_EQ(avi.index.size(), avi.chunks.size());
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const ToolRun run = RunTool("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null -");
  EXPECT_EQ(run.rc, 0);
  EXPECT_EQ(run.out, "");
}

TEST_F(AviLimitsTest, SizeLimitTrimsTheCrossingBatchAndEndsBothStreams) {
  for (const DWORD limit : {40000u, 65536u, 100001u}) {
    SCOPED_TRACE(limit);
    AviFileWriter writer;
    ASSERT_NO_FATAL_FAILURE(OpenWithSound(writer, u"\\s.avi", limit));
    const LimitRun run = RunIntoLimit(writer, 200);
    EXPECT_EQ(run.result, MFW_LIMIT);
    EXPECT_EQ(run.audioAfter, MFW_LIMIT);
    EXPECT_EQ(run.videoAfter, MFW_LIMIT);
    EXPECT_TRUE(writer.IsAudioDone() && writer.IsVideoDone());
    ASSERT_EQ(writer.Close(0), MFW_OK);
    const uint64_t size = std::filesystem::file_size(Host("s.avi"));
    EXPECT_LE(size, limit);              // the finished file, index included
    EXPECT_GT(size, limit - 2 * 8000u);  // and it was cut near the limit, not long before
    ExpectPlayable(Host("s.avi"));
  }
}

// A limit below what even an empty clip needs finishes the clip with no chunks, never wraps.
TEST_F(AviLimitsTest, TinySizeLimitsGiveAnEmptyClip) {
  for (const DWORD limit : {0u, 1u, 100u, 235u, 348u, 356u}) {
    SCOPED_TRACE(limit);
    AviFileWriter writer;
    ASSERT_NO_FATAL_FAILURE(OpenWithSound(writer, u"\\tiny.avi", limit));
    const LimitRun run = RunIntoLimit(writer, 6);
    EXPECT_EQ(run.result, MFW_LIMIT);
    EXPECT_EQ(writer.FramesWritten(), 0u);
    ASSERT_EQ(writer.Close(0), MFW_OK);
    const AviFile avi = ReadAvi(Host("tiny.avi"));
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.bytes.size(), 348u);
    EXPECT_TRUE(avi.chunks.empty());
    EXPECT_FALSE(avi.hasIdx1);
  }
}

// With a time limit of 10 s: sound up to 10250 ms is kept, video stops before 10250 ms.
TEST_F(AviLimitsTest, TimeLimitEdges) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true, 20);
  p.wLimitType = RECORD_LIMIT_TIME;
  p.dwLimitValue = 10000;
  ASSERT_EQ(writer.Open(u"\\t.avi", &p), MFW_OK);
  EXPECT_EQ(writer.TimeLimitMs(), 10250u);

  ChunkBatchPtr audio(CreateChunkBatch(3, writer.GetAudioChunkMax()));
  const auto pcm = MakePcm(3200, 1);
  for (const DWORD t : {10050u, 10250u, 10251u})
    ASSERT_EQ(writer.AddAudioChunk(pcm.data(), 3200, t, audio.get()), 0);
  EXPECT_EQ(writer.WriteAudioBatch(audio.get()), MFW_LIMIT);  // trimmed: both streams are finished
  EXPECT_EQ(audio->dwCount, 2u);
  EXPECT_TRUE(writer.IsAudioDone() && writer.IsVideoDone());

  AviFileWriter video;
  ASSERT_EQ(video.Init(1, 1), MFW_OK);
  ASSERT_EQ(video.Open(u"\\v.avi", &p), MFW_OK);
  ChunkBatchPtr batch(CreateChunkBatch(260, video.GetMaxFrameSize()));
  const auto jpeg = MakeJpeg(176, 144, 2);
  // 20 fps: frame 205 is stamped exactly 10250 ms.
  for (DWORD f = 0; f <= 205; ++f)
    ASSERT_EQ(video.AddVideoChunk(jpeg.data(), static_cast<DWORD>(jpeg.size()), f * 50, batch.get()), 0);
  ASSERT_EQ(batch->pdwTimes[205], 10250u);
  EXPECT_EQ(video.WriteVideoBatch(batch.get()), MFW_LIMIT);
  EXPECT_EQ(video.FramesWritten(), 205u);
  EXPECT_EQ(writer.Close(0), MFW_OK);
  EXPECT_EQ(video.Close(0), MFW_OK);
  ExpectPlayable(Host("v.avi"));
}

TEST_F(AviLimitsTest, TimeLimitNearTheTopDoesNotWrap) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(false);
  p.wLimitType = RECORD_LIMIT_TIME;
  p.dwLimitValue = 0xFFFFFFF0;  // + 250 would wrap to 234 ms
  ASSERT_EQ(writer.Open(u"\\t.avi", &p), MFW_OK);
  EXPECT_EQ(writer.TimeLimitMs(), 0xFFFFFFFFu);
  ClipPlan plan;
  plan.nFrames = 9;
  EXPECT_EQ(RecordClip(writer, plan, SomeFrames(176, 144, 2)), MFW_OK);
  EXPECT_EQ(writer.FramesWritten(), 9u);
  EXPECT_EQ(writer.Close(0), MFW_OK);
}

// Without a limit the file still stops where its 32-bit sizes end: the same trimming path, here
// with the cap lowered so the test need not write 4 GiB.
TEST_F(AviLimitsTest, TheFileCapEndsTheClipLikeASizeLimit) {
  constexpr uint64_t kCap = 150000;
  AviFileWriter writer(kCap);
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true);
  ASSERT_EQ(writer.Open(u"\\cap.avi", &p), MFW_OK);
  EXPECT_EQ(writer.SizeLimit(), MFW_NO_LIMIT);
  const LimitRun run = RunIntoLimit(writer, 400);
  EXPECT_EQ(run.result, MFW_LIMIT);
  EXPECT_EQ(run.videoAfter, MFW_LIMIT);
  ASSERT_EQ(writer.Close(0), MFW_OK);
  EXPECT_LE(std::filesystem::file_size(Host("cap.avi")), kCap);
  ExpectPlayable(Host("cap.avi"));
}

}  // namespace
