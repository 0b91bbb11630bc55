// AviFileWriter: init and open checks, the header bytes, chunk layout, batch filling, frame repetition.
#include <gtest/gtest.h>

#include "writer_test_support.h"

namespace {

using AviWriterTest = WriterTest;

// One writer goes through all the refusals, so the successful Open at the end also shows that no
// refused call left anything behind.
TEST_F(AviWriterTest, InitAndOpenRefuseWhatTheyCannotWrite) {
  AviFileWriter writer;
  EXPECT_EQ(writer.Init(1, 2), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.Type(), 0);
  // The refused Init above left the type at 0, so a valid one is still accepted; after that a
  // second Init is an error.
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  EXPECT_EQ(writer.Init(1, 1), MFW_ERR_INITIALISED);

  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. Each changes one field of
    // otherwise valid parameters, so the result can be put down to that field.
    void (*change)(RecordParams&);
    int result;
  };
  // The results fall into three groups: missing basics are argument errors, values outside what
  // the writer records are video errors, and unsupported sound is an audio format error. 31 is
  // just past the highest rate that opens, 30.
  const Case cases[] = {
      {"no video", [](RecordParams& p) { p.bVideo = 0; }, MFW_ERR_ARGUMENT},
      {"frame rate 0", [](RecordParams& p) { p.nFrameRate = 0; }, MFW_ERR_ARGUMENT},
      {"no error message", [](RecordParams& p) { p.uErrorMsg = 0; }, MFW_ERR_ARGUMENT},
      {"no window", [](RecordParams& p) { p.hwndNotify = WindowIdToHandle(0x7FFF1234); }, MFW_ERR_ARGUMENT},
      {"frame rate 31", [](RecordParams& p) { p.nFrameRate = 31; }, MFW_ERR_VIDEO_PARAMS},
      {"container codec", [](RecordParams& p) { p.wCodec = RECORD_CODEC_CONTAINER; }, MFW_ERR_VIDEO_PARAMS},
      {"zero width", [](RecordParams& p) { p.nWidth = 0; }, MFW_ERR_VIDEO_PARAMS},
      {"24-bit sound", [](RecordParams& p) { p.nBitsPerSample = 24; }, MFW_ERR_AUDIO_FORMAT},
      {"six channels", [](RecordParams& p) { p.nChannels = 6; }, MFW_ERR_AUDIO_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sound is on, since the last two cases are about the sound format.
    RecordParams p = Params(true);
    c.change(p);
    EXPECT_EQ(writer.Open(u"\\refused.avi", &p), c.result);
    EXPECT_FALSE(writer.IsOpen());
    // Parameters are checked before the file is created, so a refusal leaves no empty file.
    EXPECT_FALSE(std::filesystem::exists(Host("refused.avi")));
  }
  EXPECT_EQ(writer.Open(u"\\refused.avi", nullptr), MFW_ERR_ARGUMENT);
  // These parameters are valid, as the Open further down shows, so the next two refusals come from
  // the path alone.
  RecordParams p = Params(false);
  EXPECT_EQ(writer.Open(u"", &p), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.Open(u"\\no such folder\\clip.avi", &p), MFW_ERR_CREATE);
  EXPECT_FALSE(writer.IsOpen());

  ASSERT_EQ(writer.Open(u"\\clip.avi", &p), MFW_OK);
  // The refused second Open leaves the first file open: Close still succeeds.
  EXPECT_EQ(writer.Open(u"\\clip.avi", &p), MFW_ERR_OPEN);
  EXPECT_EQ(writer.Close(0), MFW_OK);
}

TEST_F(AviWriterTest, OpenSetsTimingBuffersAndRegistryCounts) {
  struct Case {
    // The interval is rounded to the nearest ms: 1000 / 15 = 66.7 gives 67 and 1000 / 30 = 33.3
    // gives 33.
    DWORD rate, frameMs;
  };
  for (const Case c : {Case{15, 67}, Case{10, 100}, Case{20, 50}, Case{30, 33}, Case{1, 1000}}) {
    SCOPED_TRACE(c.rate);
    AviFileWriter writer;
    ASSERT_EQ(writer.Init(1, 1), MFW_OK);
    RecordParams p = Params(true, c.rate, 320, 240);
    ASSERT_EQ(writer.Open(u"\\t.avi", &p), MFW_OK);
    EXPECT_EQ(writer.FrameMs(), c.frameMs);
    EXPECT_EQ(writer.GetFrameSlotSize(), 320u * 240 / 2);
    EXPECT_EQ(writer.GetMaxFrameSize(), 320u * 240 / 3);
    // 200 ms of 16-bit mono at 8000 Hz: 8000 x 2 / 5 = 3200 bytes. A chunk adds its 8-byte header,
    // hence 3208 below.
    EXPECT_EQ(writer.GetAudioBufferBytes(), 3200u);
    EXPECT_EQ(writer.GetAudioChunkMax(), 3208u);
    // Params leaves both buffer counts at zero, so 4 and 8 are filled in by the writer.
    EXPECT_EQ(writer.GetParams()->nVideoBufCount, 4);  // no registry values: the defaults
    EXPECT_EQ(writer.GetParams()->nAudioBufCount, 8);
    EXPECT_EQ(writer.Close(0), MFW_OK);
  }
}

// The header as written by Open and completed by Close, byte for byte at the fields that matter.
TEST_F(AviWriterTest, HeaderLayoutWithAndWithoutSound) {
  for (const bool bAudio : {false, true}) {
    SCOPED_TRACE(bAudio ? "with sound" : "video only");
    AviFileWriter writer;
    ASSERT_EQ(writer.Init(1, 1), MFW_OK);
    RecordParams p = Params(bAudio, 15, 176, 144);
    ASSERT_EQ(writer.Open(u"\\h.avi", &p), MFW_OK);
    // Sound adds a second stream list of 100 bytes (8 + 92) and 12 bytes more of JUNK: 236 + 112 =
    // 348.
    const uint32_t headerSize = bAudio ? 348 : 236;
    EXPECT_EQ(writer.HeaderSize(), headerSize);
    // Open writes the header and nothing behind it, so the first chunk lands directly after the
    // "movi" code.
    EXPECT_EQ(std::filesystem::file_size(Host("h.avi")), headerSize);
    {
      // While recording the main and stream headers are zero.
      const AviFile open = ReadAvi(Host("h.avi"));
      // The 56-byte body of "avih" is at 32 and that of the video "strh" at 108. Both stay zero
      // until Close, so an interrupted recording can be told from a finished one.
      for (size_t i = 32; i < 88; ++i) ASSERT_EQ(open.bytes[i], 0) << i;
      for (size_t i = 108; i < 164; ++i) ASSERT_EQ(open.bytes[i], 0) << i;
    }
    const auto frames = SomeFrames(176, 144, 2);
    ClipPlan plan;
    plan.nFrames = 6;
    plan.nFramesPerBatch = 3;
    ASSERT_EQ(RecordClip(writer, plan, frames), MFW_OK);
    const DWORD written = writer.FramesWritten();
    ASSERT_EQ(writer.Close(0), MFW_OK);

    const AviFile avi = ReadAvi(Host("h.avi"));
    ASSERT_TRUE(avi.ok) << avi.error;
    const auto& b = avi.bytes;
    // A RIFF size leaves out its own code and size field, 8 bytes together.
    EXPECT_EQ(avi.riffSize, b.size() - 8);
    struct Field {
      size_t at;
      uint32_t value;
      const char* name;
    };
    // Offsets are from the start of the file. The frame interval is cut to whole microseconds,
    // 1000000 / 15 = 66666, and the stream rate is dwRate / dwScale = 1000000 / 66666, about 15.
    // Where a name lists two fields, one 32-bit read covers two 16-bit values with the first in
    // the low half: 0x00180001 is 1 plane and 24 bits.
    std::vector<Field> fields = {
        {16, bAudio ? 292u : 192u, "hdrl size"},
        {28, 56, "avih size"},
        {32, 66666, "dwMicroSecPerFrame"},
        {36, 133332, "dwMaxBytesPerSec"},
        {44, 0x10010, "dwFlags"},
        {48, written, "dwTotalFrames"},
        {56, bAudio ? 2u : 1u, "dwStreams"},
        {64, 176, "dwWidth"},
        {68, 144, "dwHeight"},
        {92, 116, "video strl size"},
        {104, 56, "strh size"},
        {128, 66666, "dwScale"},
        {132, 1000000, "dwRate"},
        {140, written, "dwLength"},
        {148, 10000, "dwQuality"},
        {168, 40, "strf size"},
        {172, 40, "biSize"},
        {176, 176, "biWidth"},
        {180, 144, "biHeight"},
        {184, 0x00180001, "biPlanes, biBitCount"},
        {192, 176 * 144 * 3, "biSizeImage"},
        {headerSize - 8u, static_cast<uint32_t>(avi.moviSize), "movi size"},
    };
    if (bAudio) {
      // Sound is timed in samples: a scale of 1 at a rate of 8000, 2 bytes each, which makes 8000
      // x 2 = 16000 bytes per second.
      fields.insert(fields.end(), {{216, 92, "audio strl size"},
                                   {252, 1, "audio dwScale"},
                                   {256, 8000, "audio dwRate"},
                                   {276, 2, "audio dwSampleSize"},
                                   {292, 16, "audio strf size"},
                                   {296, 0x00010001, "wFormatTag, nChannels"},
                                   {300, 8000, "nSamplesPerSec"},
                                   {304, 16000, "nAvgBytesPerSec"},
                                   {308, 0x00100002, "nBlockAlign, wBitsPerSample"},
                                   {316, 16, "JUNK size"}});
    } else {
      // Only the JUNK size differs by layout: it fills the gap up to the "movi" list. Video only,
      // 212 + 8 + 4 = 224; with sound, 312 + 8 + 16 = 336; both are multiples of 16.
      fields.push_back({216, 4, "JUNK size"});
    }
    // Le32 returns a marker value when the offset is past the end, so a short file fails here by
    // name and is not read out of bounds.
    for (const Field& f : fields) EXPECT_EQ(Le32(b, f.at), f.value) << f.name << " at " << f.at;
    EXPECT_EQ(Fcc(b, 100), "strh");
    EXPECT_EQ(Fcc(b, 108), "vids");
    // The stream header has the code in lower case, the bitmap header below in upper case.
    EXPECT_EQ(Fcc(b, 112), "mjpg");
    EXPECT_EQ(Fcc(b, 188), "MJPG");
    EXPECT_EQ(Le16(b, 160), 176);  // rcFrame right, bottom
    EXPECT_EQ(Le16(b, 162), 144);
    if (bAudio) {
      EXPECT_EQ(Fcc(b, 232), "auds");
    }
    EXPECT_EQ(Fcc(b, bAudio ? 312 : 212), "JUNK");
    EXPECT_EQ(Fcc(b, headerSize - 12u), "LIST");
    // The "movi" code is the last four bytes of the header.
    EXPECT_EQ(avi.moviAt, headerSize - 4u);
    EXPECT_EQ((avi.moviAt - 8) % 16, 0u);  // the "movi" list on a multiple of 16
    ASSERT_FALSE(avi.chunks.empty());
    // Offsets count from the "movi" code, which itself takes four bytes, and not from the start of
    // the file.
    EXPECT_EQ(avi.chunks[0].offset, 4u);
    EXPECT_EQ(avi.index.size(), avi.chunks.size());
  }
}

// Every chunk: its code, its size without padding, one even pad byte at most; the index says the same.
TEST_F(AviWriterTest, ChunksAndIndexAgree) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true);
  ASSERT_EQ(writer.Open(u"\\c.avi", &p), MFW_OK);
  ChunkBatchPtr video(CreateChunkBatch(4, writer.GetMaxFrameSize()));
  // One odd and one even size, to see a chunk with the pad byte and one without.
  std::vector<uint8_t> odd(1001, 0x5A);
  ASSERT_EQ(writer.AddVideoChunk(odd.data(), 1001, 0, video.get()), MFW_OK);
  EXPECT_EQ(video->pdwLengths[0], 1010u);  // 8 + 1001 + 1 zero byte
  EXPECT_EQ(video->dwUsed, 1010u);
  EXPECT_EQ(video->pData[1009], 0);
  std::vector<uint8_t> even(1002, 0x33);
  ASSERT_EQ(writer.AddVideoChunk(even.data(), 1002, 67, video.get()), MFW_OK);
  // 8 + 1002 with no padding, the same stored length as the odd frame. Only the size in the chunk
  // header tells them apart, 1001 against 1002.
  EXPECT_EQ(video->pdwLengths[1], 1010u);
  EXPECT_EQ(video->pdwTimes[1], 66u);  // the frame's nominal time: 1 x 1000 / 15
  ASSERT_EQ(writer.WriteVideoBatch(video.get()), MFW_OK);

  ChunkBatchPtr audio(CreateChunkBatch(2, writer.GetAudioChunkMax()));
  const auto longPcm = MakePcm(5000, 1);  // cut to the 3200-byte buffer
  ASSERT_EQ(writer.AddAudioChunk(longPcm.data(), 5000, 0, audio.get()), MFW_OK);
  ASSERT_EQ(writer.AddAudioChunk(longPcm.data(), 998, 200, audio.get()), MFW_OK);
  // Each chunk counts as a full 200 ms buffer, even the second, whose 998 bytes last only about 62
  // ms.
  EXPECT_EQ(writer.AudioMs(), 400u);
  // The batch holds two: a third does not fit and is refused, not written past the block.
  EXPECT_EQ(writer.AddAudioChunk(longPcm.data(), 16, 400, audio.get()), MFW_ERR_ARGUMENT);
  ASSERT_EQ(writer.WriteAudioBatch(audio.get()), MFW_OK);
  ASSERT_EQ(writer.Close(0), MFW_OK);

  const AviFile avi = ReadAvi(Host("c.avi"));
  ASSERT_TRUE(avi.ok) << avi.error;
  ASSERT_EQ(avi.chunks.size(), 4u);
  // Chunks are in the order in which the batches were written, so all the video comes before the
  // sound although their times overlap.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"00dc", 1001}, {"00dc", 1002}, {"01wb", 3200}, {"01wb", 998}};
  uint32_t offset = 4;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(avi.chunks[i].fcc, expected[i].first);
    EXPECT_EQ(avi.chunks[i].length, expected[i].second);
    EXPECT_EQ(avi.chunks[i].offset, offset);
    EXPECT_EQ(avi.index[i].fcc, expected[i].first);
    EXPECT_EQ(avi.index[i].offset, offset);
    EXPECT_EQ(avi.index[i].length, expected[i].second);
    EXPECT_EQ(avi.indexFlags[i], 0x10u);  // key frame: readers seek only to key frames
    // The chunk header and any pad byte count towards the next offset though not towards the
    // length: 4, then 4 + 8 + 1001 + 1 = 1014, then 2024, then 5232.
    offset += 8 + expected[i].second + (expected[i].second & 1);
  }
  EXPECT_EQ(avi.bytes[avi.moviAt + 4 + 8 + 1001], 0);  // the pad byte
  EXPECT_EQ(0, std::memcmp(avi.bytes.data() + avi.moviAt + 4 + 8, odd.data(), odd.size()));
  // Audio samples: 3200 + 998 bytes of 16-bit mono; the largest chunk sizes the read buffer.
  EXPECT_EQ(Le32(avi.bytes, 232 + 32), (3200u + 998u) / 2);
  EXPECT_EQ(Le32(avi.bytes, 232 + 36), 3200u);
  // The main header's buffer size spans both streams: the 3200 bytes of sound win over the largest
  // frame, 1002.
  EXPECT_EQ(Le32(avi.bytes, 32 + 28), 3200u);
}

TEST_F(AviWriterTest, FullBatchAndOversizedFrames) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(false);
  ASSERT_EQ(writer.Open(u"\\b.avi", &p), MFW_OK);
  ChunkBatchPtr video(CreateChunkBatch(3, 1000));  // 3000 bytes of data area
  std::vector<uint8_t> frame(1400, 1);
  // Each takes 8 + 1400 = 1408 bytes, so two use 2816 and leave 184.
  ASSERT_EQ(writer.AddVideoChunk(frame.data(), 1400, 0, video.get()), MFW_OK);
  ASSERT_EQ(writer.AddVideoChunk(frame.data(), 1400, 66, video.get()), MFW_OK);
  // The third does not fit the data area: the batch is marked full and nothing is appended.
  EXPECT_EQ(writer.AddVideoChunk(frame.data(), 1400, 133, video.get()), MFW_BATCH_FULL);
  // Lowering the capacity to the count makes the usual test of count against capacity see a full
  // batch. Whoever reuses the batch has to set the capacity again, as RecordClip does after its
  // reset.
  EXPECT_EQ(video->dwCapacity, 2u);
  EXPECT_EQ(video->dwCount, 2u);
  // The frame turned away is not counted, so it can be added again to an emptied batch without
  // counting twice.
  EXPECT_EQ(writer.FramesQueued(), 2u);
  // A frame no batch of this size holds is refused, instead of "full" again and again.
  std::vector<uint8_t> huge(2993, 1);
  ChunkBatchPtr empty(CreateChunkBatch(3, 1000));
  EXPECT_EQ(writer.AddVideoChunk(huge.data(), 2993, 133, empty.get()), MFW_ERR_ARGUMENT);
  EXPECT_EQ(empty->dwCount, 0u);
  EXPECT_EQ(writer.AddVideoChunk(nullptr, 10, 0, empty.get()), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.AddVideoChunk(frame.data(), 0, 0, empty.get()), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.AddVideoChunk(frame.data(), 10, 0, nullptr), MFW_ERR_ARGUMENT);
  // A batch without chunks is a caller's error, not a write of nothing.
  EXPECT_EQ(writer.WriteVideoBatch(empty.get()), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.Close(0), MFW_OK);
}

// A late frame is repeated until the stream has caught up with its nominal rate.
TEST_F(AviWriterTest, LateFramesAreRepeated) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(false, 15);
  ASSERT_EQ(writer.Open(u"\\r.avi", &p), MFW_OK);
  // Room for 20 entries, so the copies made below all fit and the batch never reports full.
  ChunkBatchPtr video(CreateChunkBatch(20, writer.GetMaxFrameSize()));
  const auto jpeg = MakeJpeg(176, 144, 3);
  const DWORD n = static_cast<DWORD>(jpeg.size());
  ASSERT_EQ(writer.AddVideoChunk(jpeg.data(), n, 0, video.get()), MFW_OK);
  ASSERT_EQ(writer.AddVideoChunk(jpeg.data(), n, 66, video.get()), MFW_OK);
  // Nominal time of the third frame: 2 x 1000 / 15 = 133.
  EXPECT_EQ(writer.NextFrameMs(), 133u);
  // Three frame intervals after the next frame's time: 15 x 334 / 1000 = 5 expected, 2 queued.
  ASSERT_EQ(writer.AddVideoChunk(jpeg.data(), n, 133 + 3 * 67, video.get()), MFW_OK);
  // The frame itself and three copies join the two already queued.
  EXPECT_EQ(writer.FramesQueued(), 6u);
  EXPECT_EQ(writer.FramesRepeated(), 3u);
  // The next time follows from the count again: 6 x 1000 / 15 = 400.
  EXPECT_EQ(writer.NextFrameMs(), 400u);
  ASSERT_EQ(video->dwCount, 6u);
  // The copies of one call step by the frame interval from the next frame's time.
  const DWORD times[] = {0, 66, 133, 200, 267, 334};
  for (DWORD i = 0; i < 6; ++i) EXPECT_EQ(video->pdwTimes[i], times[i]) << i;
  // A frame just one interval late is not repeated.
  ASSERT_EQ(writer.AddVideoChunk(jpeg.data(), n, 400 + 67, video.get()), MFW_OK);
  // At 467 ms, 15 x 467 / 1000 = 7 frames are expected and 6 were queued. The frame closes that
  // gap itself, without a copy.
  EXPECT_EQ(writer.FramesQueued(), 7u);
  ASSERT_EQ(writer.WriteVideoBatch(video.get()), MFW_OK);
  // Queued counts rise as frames are added, written counts when their batch is written.
  EXPECT_EQ(writer.FramesWritten(), 7u);
  ASSERT_EQ(writer.Close(0), MFW_OK);
  // The header's total includes the three copies, since they are ordinary chunks in the file.
  EXPECT_EQ(Le32(ReadAvi(Host("r.avi")).bytes, 48), 7u);
}

TEST_F(AviWriterTest, AbandonLeavesZeroHeadersAndNoIndex) {
  AviFileWriter writer;
  ASSERT_EQ(writer.Init(1, 1), MFW_OK);
  RecordParams p = Params(true);
  ASSERT_EQ(writer.Open(u"\\a.avi", &p), MFW_OK);
  ClipPlan plan;
  plan.nFrames = 10;
  // The batches are on disk by now, so what is missing afterwards is only what Close would have
  // completed.
  ASSERT_EQ(RecordClip(writer, plan, SomeFrames(176, 144, 2)), MFW_OK);
  writer.Abandon();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(writer.Close(0), MFW_OK);  // nothing open any more
  // avi.ok is not asserted: without Close the sizes need not lead to the end of the file. The raw
  // bytes and riffSize are filled in regardless.
  const AviFile avi = ReadAvi(Host("a.avi"));
  EXPECT_EQ(avi.riffSize, 0u);
  EXPECT_FALSE(avi.hasIdx1);
  for (size_t i = 32; i < 88; ++i) ASSERT_EQ(avi.bytes[i], 0) << i;
  // The handle is closed: the file can be deleted.
  EXPECT_TRUE(DeleteFileW(u"\\a.avi"));
}

}  // namespace
