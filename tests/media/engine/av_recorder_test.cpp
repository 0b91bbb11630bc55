// AVRecorder before any thread runs: writer creation and the refusals of Open.
#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace {

using AVRecorderTest = EngineTest;

// Covers what AVRecorder decides before recording: which writer types it accepts, that it holds
// one writer at a time, and which arguments Open turns down. CreateWriter has to succeed before
// Open looks further.
TEST_F(AVRecorderTest, CreateWriterResults) {
  struct Case {
    WORD type, subtype;
    int result;
  };
  for (const Case c : {Case{1, 1, AVR_OK}, Case{2, 1, AVR_OK}, Case{4, 3, AVR_OK}, Case{3, 1, AVR_ERR_WRITER_TYPE},
                       Case{0, 1, AVR_ERR_WRITER_TYPE}, Case{1, 2, MFW_ERR_ARGUMENT}, Case{2, 2, MFW_ERR_ARGUMENT}}) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    // A new engine for each case, since an accepted writer stays and would block the next.
    AVRecorder engine;
    EXPECT_EQ(engine.CreateWriter(c.type, c.subtype), c.result);
    // A refused writer leaves room for another; an accepted one does not.
    EXPECT_EQ(engine.CreateWriter(1, 1), c.result == AVR_OK ? AVR_ERR_WRITER_EXISTS : AVR_OK);
  }
}

TEST_F(AVRecorderTest, OpenRefusesWithoutWriterPathOrParameters) {
  RecordParams p = Params(false);
  AVRecorder noWriter;
  EXPECT_EQ(noWriter.Open(u"\\a.avi", &p), AVR_ERR_NO_WRITER);

  AVRecorder engine;
  ASSERT_EQ(engine.CreateWriter(1, 1), AVR_OK);
  EXPECT_EQ(engine.Open(u"", &p), AVR_ERR_ARGUMENT);
  EXPECT_EQ(engine.Open(nullptr, &p), AVR_ERR_ARGUMENT);
  EXPECT_EQ(engine.Open(u"\\a.avi", nullptr), AVR_ERR_ARGUMENT);
  // Works on a copy with one field spoiled, so the refusal can have only that cause.
  RecordParams noWindow = p;
  noWindow.hwndNotify = nullptr;
  EXPECT_EQ(engine.Open(u"\\a.avi", &noWindow), MFW_ERR_ARGUMENT);
  RecordParams fast = p;
  fast.nFrameRate = 31;
  EXPECT_EQ(engine.Open(u"\\a.avi", &fast), MFW_ERR_VIDEO_PARAMS);
  // Checked after all the refusals: none of them may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(Host("a.avi")));
  EXPECT_EQ(engine.GetFrameState(), 0);
}

}  // namespace
