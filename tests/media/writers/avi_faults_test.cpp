// AviFileWriter faults: a full disk in the middle of a clip, write faults while finishing; every
// error is reported and what is on disk stays a readable clip wherever the storage allows it.
#include <gtest/gtest.h>

#include "writer_test_support.h"

namespace {

using AviFaultsTest = WriterTest;

void ExpectCleanDecode(const std::filesystem::path& file) {
  if (!HaveTool("ffmpeg")) return;
  const ToolRun run = RunTool("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null -");
  EXPECT_EQ(run.rc, 0);
  EXPECT_EQ(run.out, "");
}

TEST_F(AviFaultsTest, FullDiskMidClipIsReportedAndTheClipStaysWhole) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true);
  ASSERT_EQ(writer.Open(u"\\full.avi", &p), MFW_OK);
  platform::setStorageLimit(u"", 60000);
  ClipPlan plan;
  plan.nFrames = 200;
  plan.nFramesPerBatch = 4;
  EXPECT_EQ(RecordClip(writer, plan, SomeFrames(176, 144)), MFW_ERR_WRITE);
  const DWORD frames = writer.FramesWritten();
  EXPECT_GT(frames, 0u);
  // The error of the batch comes back from Close as well: the engine cannot lose it.
  EXPECT_EQ(writer.Close(0), MFW_ERR_WRITE);
  platform::clearStorageLimit(u"");

  const AviFile avi = ReadAvi(Host("full.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  EXPECT_EQ(avi.riffSize, avi.bytes.size() - 8);
  EXPECT_EQ(Le32(avi.bytes, 48), frames);
  size_t videoChunks = 0;
  for (const AviChunk& c : avi.chunks) videoChunks += c.fcc == "00dc";
  EXPECT_EQ(videoChunks, frames);
  if (avi.hasIdx1) {
    EXPECT_EQ(avi.index.size(), avi.chunks.size());
  }
  ExpectCleanDecode(Host("full.avi"));
}

// A fault in the header rewrite cannot be mended; the error is returned and the file closed.
TEST_F(AviFaultsTest, HeaderWriteFaultIsReported) {
  AviFileWriter writer;
  ASSERT_NO_FATAL_FAILURE(OpenWithSound(writer, u"\\close.avi"));
  ClipPlan plan;
  plan.nFrames = 20;
  ASSERT_EQ(RecordClip(writer, plan, SomeFrames(176, 144)), MFW_OK);
  const uint64_t written = std::filesystem::file_size(Host("close.avi"));
  const uint64_t indexBytes = 8 + 16ull * writer.IndexEntries();
  platform::armWriteFault(written + indexBytes + 20, platform::WriteFault::kFail);
  EXPECT_EQ(writer.Close(0), MFW_ERR_WRITE);
  platform::clearWriteFault();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_TRUE(DeleteFileW(u"\\close.avi"));  // no handle left open on it
}

// An index write fault: the clip is cut back to its chunks and says it has no index, so it plays.
TEST_F(AviFaultsTest, IndexWriteFaultLeavesAnUnindexedPlayableClip) {
  AviFileWriter writer;
  ASSERT_NO_FATAL_FAILURE(OpenWithSound(writer, u"\\noidx.avi"));
  ClipPlan plan;
  plan.nFrames = 20;
  ASSERT_EQ(RecordClip(writer, plan, SomeFrames(176, 144)), MFW_OK);
  const uint64_t written = std::filesystem::file_size(Host("noidx.avi"));
  const DWORD frames = writer.FramesWritten();
  platform::armWriteFault(written + 100, platform::WriteFault::kFail);
  EXPECT_EQ(writer.Close(0), MFW_ERR_WRITE);
  platform::clearWriteFault();

  const AviFile avi = ReadAvi(Host("noidx.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  EXPECT_EQ(avi.bytes.size(), written);
  EXPECT_FALSE(avi.hasIdx1);
  EXPECT_EQ(Le32(avi.bytes, 44), 0x10000u);  // captured, no index
  EXPECT_EQ(Le32(avi.bytes, 48), frames);
  EXPECT_EQ(avi.riffSize, written - 8);
  ExpectCleanDecode(Host("noidx.avi"));
}

}  // namespace
