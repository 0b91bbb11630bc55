// AVI files read back by readers that share nothing with the writer: ffprobe and ffmpeg, and
// Python's RIFF chunk reader for the chunk layout.
#include <gtest/gtest.h>

#include "writer_test_support.h"

namespace {

// Each test here shells out to ffprobe or ffmpeg, so the check sits in the fixture: GoogleTest
// does not run the body of a test that was skipped in SetUp, but still calls TearDown.
class AviReadersTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  }
};

TEST_F(AviReadersTest, FfprobeSeesTheStreamsTheHeaderDescribes) {
  struct Case {
    DWORD rate;
    bool bAudio;
    DWORD lateEvery;  // every n-th frame late by 3 intervals, so frames are repeated
    // The rate as ffprobe reduces it from the header's whole microseconds per frame: 15 fps gives
    // 1000000 / 66666 = 500000/33333, while 10 and 20 fps divide evenly and come out whole.
    const char* rFrameRate;
  };
  for (const Case c :
       {Case{15, true, 7, "500000/33333"}, Case{10, false, 0, "10/1"}, Case{20, true, 4, "20/1"}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " fps" << (c.bAudio ? " with sound" : ""));
    AviFileWriter writer;
    ASSERT_EQ(writer.Init(1, 1), MFW_OK);
    RecordParams p = Params(c.bAudio, c.rate, 176, 144);
    ASSERT_EQ(writer.Open(u"\\p.avi", &p), MFW_OK);
    ClipPlan plan;
    plan.nFrames = c.rate * 3;
    plan.lateEvery = c.lateEvery;
    // Three nominal intervals in ms: 200 at 15 fps, 150 at 20. RecordClip ignores it when
    // lateEvery is 0.
    plan.lateMs = 3 * 1000 / c.rate;
    ASSERT_EQ(RecordClip(writer, plan, SomeFrames(176, 144)), MFW_OK);
    if (c.lateEvery) {
      EXPECT_GT(writer.FramesRepeated(), 0u);
    }
    // Counts the repeated frames too, so the readers are held to this number and not to
    // plan.nFrames.
    const DWORD frames = writer.FramesWritten();
    ASSERT_EQ(writer.Close(0), MFW_OK);
    const auto file = Host("p.avi");
    EXPECT_EQ(Le32(ReadAvi(file).bytes, 48), frames);

    auto v = Probe(file, "v");
    EXPECT_EQ(v["_rc"], "0");
    EXPECT_EQ(v["codec_name"], "mjpeg");
    EXPECT_EQ(v["width"], "176");
    EXPECT_EQ(v["height"], "144");
    EXPECT_EQ(v["r_frame_rate"], c.rFrameRate);
    EXPECT_EQ(v["nb_frames"], std::to_string(frames));
    // nb_frames is what the header claims; nb_read_frames is counted by decoding, so the two
    // together tie the header to the data.
    EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
    // Probe asks for the duration of the stream and of the format under one key and keeps the one
    // printed last. The tolerance is below the shortest frame interval here, 50 ms, so one frame
    // too few or too many fails.
    EXPECT_NEAR(std::stod(v["duration"]), frames / static_cast<double>(c.rate), 0.01);
    if (c.bAudio) {
      auto a = Probe(file, "a");
      EXPECT_EQ(a["codec_name"], "pcm_s16le");
      EXPECT_EQ(a["sample_rate"], "8000");
      EXPECT_EQ(a["channels"], "1");
    } else {
      // A missing key, not an empty value, shows that no audio stream was found.
      EXPECT_EQ(Probe(file, "a").count("codec_name"), 0u);
    }
    // ffmpeg can exit with 0 after decoding errors. At "-v error" it prints only those, and
    // RunTool folds stderr into out, so an empty out is the real check.
    const ToolRun decode = RunTool("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null -");
    EXPECT_EQ(decode.rc, 0);
    EXPECT_EQ(decode.out, "");
    // Without the index the chunks are found by walking the list.
    const ToolRun walk =
        RunTool("ffmpeg -nostdin -v error -fflags +ignidx -i '" + file.string() + "' -f null -");
    EXPECT_EQ(walk.out, "");
  }
}

// The index marks every frame a key frame, so a reader can start at any time, not only at 0.
TEST_F(AviReadersTest, SeekingLandsAtTheAskedTime) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true, 15);
  ASSERT_EQ(writer.Open(u"\\seek.avi", &p), MFW_OK);
  ClipPlan plan;
  // Four seconds at 15 fps, which puts the seek target of 2 s in the middle of the clip.
  plan.nFrames = 60;
  ASSERT_EQ(RecordClip(writer, plan, SomeFrames(176, 144)), MFW_OK);
  ASSERT_EQ(writer.Close(0), MFW_OK);
  const ToolRun run = RunTool(
      "ffprobe -v error -read_intervals 2%+0.2 -select_streams v -show_entries "
      "frame=pts_time -of csv=p=0 '" +
      Host("seek.avi").string() + "'");
  ASSERT_EQ(run.rc, 0) << run.out;
  // std::stod throws on empty text, so this has to stop the test first.
  ASSERT_FALSE(run.out.empty());
  // stod reads just the first line, the first frame after the seek. 0.07 s is slightly more than
  // one interval of 66.7 ms.
  EXPECT_NEAR(std::stod(run.out), 2.0, 0.07) << run.out;
}

// Chunks padded to an even size walk as RIFF says: each chunk right behind the one before.
TEST_F(AviReadersTest, AStrictRiffReaderWalksTheChunks) {
  // Newer Pythons no longer have the chunk module, so the import itself is tried. "-W ignore"
  // keeps its deprecation warning out of the output compared below.
  if (RunTool("python3 -W ignore -c 'import chunk'").rc != 0)
    GTEST_SKIP() << "python3 with its chunk module is missing";
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true);
  ASSERT_EQ(writer.Open(u"\\riff.avi", &p), MFW_OK);
  ClipPlan plan;
  plan.nFrames = 20;
  const auto frames = SomeFrames(176, 144);  // sizes of every remainder mod 4 among them
  ASSERT_EQ(RecordClip(writer, plan, frames), MFW_OK);
  ASSERT_EQ(writer.Close(0), MFW_OK);
  const AviFile avi = ReadAvi(Host("riff.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  // Chunk raises EOFError when no further header can be read, which ends both loops, and skip()
  // also passes the pad byte. Reading the list type leaves the file at the first chunk inside
  // "movi". An unknown chunk name fails the assert and so gives a non-zero exit code.
  const std::string script =
      "import chunk,sys\n"
      "f=open(sys.argv[1],'rb'); r=chunk.Chunk(f,bigendian=False); r.read(4); n=0\n"
      "while True:\n"
      "  try: c=chunk.Chunk(r,bigendian=False)\n"
      "  except EOFError: break\n"
      "  if c.getname()==b'LIST' and c.read(4)==b'movi':\n"
      "    while True:\n"
      "      try: s=chunk.Chunk(c,bigendian=False)\n"
      "      except EOFError: break\n"
      "      assert s.getname() in (b'00dc',b'01wb'), s.getname()\n"
      "      n+=1; s.skip()\n"
      "  c.skip()\n"
      "print(n)\n";
  const auto scriptFile = m_device->root() / "walk.py";
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(scriptFile) << script;
  const ToolRun run =
      RunTool("python3 -W ignore '" + scriptFile.string() + "' '" + Host("riff.avi").string() + "'");
  EXPECT_EQ(run.rc, 0) << run.out;
  EXPECT_EQ(run.out, std::to_string(avi.chunks.size()) + "\n");
}

// More than one index block: written in pieces, read back as one "idx1" chunk.
TEST_F(AviReadersTest, IndexOfManyBlocksReadsAsOne) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(false, 30, 16, 16);
  ASSERT_EQ(writer.Open(u"\\many.avi", &p), MFW_OK);
  const auto jpeg = MakeJpeg(16, 16, 5);
  // A chunk adds 8 header bytes and at most 1 pad byte, so 10 spare bytes per entry let the batch
  // fill by count and never by size.
  ChunkBatchPtr batch(CreateChunkBatch(1000, static_cast<DWORD>(jpeg.size() + 10)));
  // Two whole blocks and a partly filled third.
  constexpr DWORD kFrames = 2 * AVI_INDEX_BLOCK_ENTRIES + 17;
  for (DWORD f = 0; f < kFrames; ++f) {
    // Frames come exactly at their nominal times, so none is repeated and the counts below equal
    // kFrames.
    ASSERT_EQ(writer.AddVideoChunk(jpeg.data(), static_cast<DWORD>(jpeg.size()), f * 1000 / 30, batch.get()),
              0);
    if (batch->dwCount == batch->dwCapacity || f + 1 == kFrames) {
      ASSERT_EQ(writer.WriteVideoBatch(batch.get()), MFW_OK);
      ResetChunkBatch(batch.get());
    }
  }
  EXPECT_EQ(writer.IndexEntries(), kFrames);
  ASSERT_EQ(writer.Close(0), MFW_OK);
  const AviFile avi = ReadAvi(Host("many.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  ASSERT_EQ(avi.index.size(), kFrames);
  ASSERT_EQ(avi.chunks.size(), kFrames);
  for (DWORD i = 0; i < kFrames; ++i) {
    // Both offsets count from the "movi" code, so they compare directly.
    ASSERT_EQ(avi.index[i].offset, avi.chunks[i].offset) << i;
    ASSERT_EQ(avi.index[i].length, jpeg.size()) << i;
  }
  auto v = Probe(Host("many.avi"), "v");
  EXPECT_EQ(v["nb_read_frames"], std::to_string(kFrames));
}

}  // namespace
