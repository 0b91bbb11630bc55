// PositionedFileWriter: types and sizes, pieces landing at their positions, oversized pieces, a full
// disk, and closing (abandon included).
#include <gtest/gtest.h>

#include "media/positioned_file_writer.h"
#include "writer_test_support.h"

namespace {

using PositionedWriterTest = WriterTest;

std::vector<uint8_t> Bytes(size_t n, uint8_t value) {
  return std::vector<uint8_t>(n, value);
}

// Gives an empty vector when the file cannot be opened, so a missing file shows up as a content
// mismatch.
std::vector<uint8_t> ReadHost(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Sends one piece at a time through a batch of its own. Construct it after OpenForData, as the
// tests do, because the batch is sized by GetMaxFrameSize. It only refers to the writer, which has
// to outlive it.
class PieceWriter {
 public:
  explicit PieceWriter(PositionedFileWriter& writer)
      : m_writer(writer), m_batch(CreateChunkBatch(1, writer.GetMaxFrameSize())) {}
  int Write(const std::vector<uint8_t>& bytes, DWORD position) {
    // The batch holds a single piece, so without the reset the second Write would be refused.
    ResetChunkBatch(m_batch.get());
    // Any non-zero result ends the call before the write, so the return value is that of whichever
    // step stopped first.
    if (int r =
            m_writer.AddDataPiece(bytes.data(), static_cast<DWORD>(bytes.size()), position, m_batch.get());
        r)
      return r;
    return m_writer.WriteDataBatch(m_batch.get());
  }
  ChunkBatch* Batch() { return m_batch.get(); }

 private:
  PositionedFileWriter& m_writer;
  ChunkBatchPtr m_batch;
};

// Works on its own copy of the parameters. The container codec is the one the AVI writer refuses;
// here the caller supplies finished container bytes, with any sound already inside them.
RecordParams ContainerParams(RecordParams p) {
  p.bAudio = 0;
  p.wCodec = RECORD_CODEC_CONTAINER;
  return p;
}

TEST_F(PositionedWriterTest, TypesSizesAndCodecs) {
  struct TypeCase {
    WORD type, subtype;
    int result;
  };
  for (const TypeCase c : {TypeCase{2, 1, 0}, TypeCase{2, 3, 0}, TypeCase{4, 1, 0}, TypeCase{4, 3, 0},
                           TypeCase{1, 1, -1}, TypeCase{2, 2, -1}, TypeCase{3, 1, -1}}) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    // A new writer per case, so that one successful Init cannot affect the next result.
    PositionedFileWriter writer;
    EXPECT_EQ(writer.Init(c.type, c.subtype), c.result);
  }
  PositionedFileWriter mp4, threeGp;
  ASSERT_EQ(mp4.Init(2, 1), 0);
  ASSERT_EQ(threeGp.Init(4, 1), 0);
  struct SizeCase {
    DWORD w, h;
    bool mp4, threeGp;
  };
  // The two types differ in the sizes they take: 176x144 and 128x96 suit both, while 352x288 and
  // the upright 240x320 and 96x128 suit only the first.
  for (const SizeCase c :
       {SizeCase{352, 288, true, false}, SizeCase{240, 320, true, false}, SizeCase{176, 144, true, true},
        SizeCase{128, 96, true, true}, SizeCase{96, 128, true, false}, SizeCase{640, 480, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(mp4.IsSupportedSize(c.w, c.h), c.mp4);
    EXPECT_EQ(threeGp.IsSupportedSize(c.w, c.h), c.threeGp);
  }
  for (const WORD codec : {0x20, 0x200, 0x400}) EXPECT_TRUE(mp4.IsSupportedCodec(codec)) << codec;
  EXPECT_FALSE(mp4.IsSupportedCodec(0x100));
}

TEST_F(PositionedWriterTest, PiecesLandAtTheirPositions) {
  PositionedFileWriter writer;
  ASSERT_EQ(writer.Init(2, 1), 0);
  RecordParams p = ContainerParams(Params(false));
  EXPECT_EQ(writer.Open(u"\\x.mp4", &p), 0);  // the AVI open does nothing here
  EXPECT_FALSE(std::filesystem::exists(Host("x.mp4")));
  ASSERT_EQ(writer.OpenForData(u"\\x.mp4", &p), 0);
  // Not derived from the picture as in the AVI writer, where 176 x 144 / 3 would give 8448. Pieces
  // carry no chunk header, so one of exactly 153600 bytes fills the batch.
  EXPECT_EQ(writer.GetMaxFrameSize(), 153600u);
  PieceWriter pieces(writer);

  // A model of the file in memory: put applies the same positioning rule to it, and the file must
  // match it in size after every piece and in content at the end.
  std::vector<uint8_t> expected;
  auto put = [&](const std::vector<uint8_t>& bytes, size_t at) {
    if (at > expected.size()) at = expected.size();  // beyond the end: at the end
    // Grows only. A piece that lies inside the file leaves its length alone.
    if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(at));
  };
  struct Piece {
    size_t n;
    uint8_t value;
    DWORD position;
  };
  // The file size after each piece: 32, 5032, 5809, 5809, 5900, 153600, 153603. The last position
  // is one byte past the end, so that piece moves back to 153600 and leaves no gap.
  const Piece order[] = {
      {32, 0x11, 0},      // placeholder of the container's head
      {5000, 0x22, 32},   // data, appended
      {777, 0x33, 9000},  // beyond the end: appended at 5032
      {8, 0x44, 4},       // the head's size field, filled in later
      {100, 0x55, 5800},  // straddles the end: overwrites and grows the file
      {153600, 0x66, 0},  // a whole-batch piece over everything written so far, and beyond
      {3, 0x77, 153601},  // appended at the new end
  };
  for (const Piece& piece : order) {
    SCOPED_TRACE(piece.position);
    const auto bytes = Bytes(piece.n, piece.value);
    ASSERT_EQ(pieces.Write(bytes, piece.position), 0);
    put(bytes, piece.position);
    // This is the length of the file, not the sum of the pieces: overwritten bytes count once, so
    // the end value is 153603 although 159520 bytes were passed in.
    EXPECT_EQ(writer.BytesWritten(), expected.size());
    // Equal to the bytes written, because the writer adds no header or index of its own; the
    // comparison after Close confirms it.
    EXPECT_EQ(writer.GetProjectedSize(), expected.size());
  }
  ASSERT_EQ(writer.Close(0), 0);
  EXPECT_EQ(ReadHost(Host("x.mp4")), expected);
}

TEST_F(PositionedWriterTest, PiecesBeyondTheirBatchAreRefused) {
  PositionedFileWriter writer;
  ASSERT_EQ(writer.Init(2, 1), 0);
  RecordParams p = ContainerParams(Params(false));
  ASSERT_EQ(writer.OpenForData(u"\\big.mp4", &p), 0);
  ChunkBatchPtr batch(CreateChunkBatch(1, writer.GetMaxFrameSize()));
  // One byte more than the batch holds.
  const auto big = Bytes(153601, 1);
  EXPECT_EQ(writer.AddDataPiece(big.data(), 153601, 0, batch.get()), MFW_ERR_ARGUMENT);
  // A refused piece leaves the batch as it was, so the next one still fits.
  EXPECT_EQ(batch->dwCount, 0u);
  EXPECT_EQ(batch->dwUsed, 0u);
  ASSERT_EQ(writer.AddDataPiece(big.data(), 10, 0, batch.get()), 0);
  EXPECT_EQ(writer.AddDataPiece(big.data(), 10, 10, batch.get()), MFW_ERR_ARGUMENT);  // capacity 1
  EXPECT_EQ(writer.AddDataPiece(nullptr, 10, 0, batch.get()), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.AddDataPiece(big.data(), 10, 0, nullptr), MFW_ERR_ARGUMENT);
  ChunkBatchPtr empty(CreateChunkBatch(1, 10));
  EXPECT_EQ(writer.WriteDataBatch(empty.get()), MFW_ERR_ARGUMENT);
  EXPECT_EQ(writer.WriteDataBatch(nullptr), MFW_ERR_ARGUMENT);
  // Refused arguments are not remembered as write errors, so Close succeeds; compare the full disk
  // test below.
  EXPECT_EQ(writer.Close(0), 0);
}

TEST_F(PositionedWriterTest, FullDiskKeepsWholePiecesAndIsReported) {
  PositionedFileWriter writer;
  ASSERT_EQ(writer.Init(4, 1), 0);
  RecordParams p = ContainerParams(Params(false));
  ASSERT_EQ(writer.OpenForData(u"\\full.3gp", &p), 0);
  PieceWriter pieces(writer);
  ASSERT_EQ(pieces.Write(Bytes(4000, 0xA1), 0), 0);
  // The limit counts from here, not from the start of the file: the next 5000 bytes still fit, and
  // the 1000 left over are too few for the third piece.
  platform::setStorageLimit(u"", 6000);
  ASSERT_EQ(pieces.Write(Bytes(5000, 0xA2), 4000), 0);
  EXPECT_EQ(pieces.Write(Bytes(5000, 0xA3), 9000), MFW_ERR_WRITE);
  EXPECT_TRUE(writer.IsVideoDone());
  // The stream is finished: later pieces are not written.
  EXPECT_EQ(pieces.Write(Bytes(10, 0xA4), 0), MFW_LIMIT);
  // Two whole pieces, 4000 + 5000; the failed one adds nothing.
  EXPECT_EQ(writer.BytesWritten(), 9000u);
  // Close reports the earlier write failure once more, so a caller that looks only at Close still
  // learns of it.
  EXPECT_EQ(writer.Close(0), MFW_ERR_WRITE);
  platform::clearStorageLimit(u"");
  std::vector<uint8_t> expected = Bytes(4000, 0xA1);
  const auto second = Bytes(5000, 0xA2);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(ReadHost(Host("full.3gp")), expected);  // no torn third piece
}

TEST_F(PositionedWriterTest, AbandonAndCloseReleaseTheFile) {
  PositionedFileWriter writer;
  ASSERT_EQ(writer.Init(2, 3), 0);
  // Unlike the AVI writer, which answers MFW_OK when nothing is open.
  EXPECT_EQ(writer.Close(0), MFW_ERR_NOT_OPEN);
  RecordParams p = ContainerParams(Params(false));
  ASSERT_EQ(writer.OpenForData(u"\\a.3g2", &p), 0);
  // The first file stays open and usable, as the write below shows.
  EXPECT_EQ(writer.OpenForData(u"\\a.3g2", &p), MFW_ERR_OPEN);
  PieceWriter pieces(writer);
  ASSERT_EQ(pieces.Write(Bytes(100, 1), 0), 0);
  EXPECT_FALSE(DeleteFileW(u"\\a.3g2"));  // opened without sharing
  writer.Abandon();
  EXPECT_FALSE(writer.IsOpen());
  // The same delete failed while the file was open, so success here proves that Abandon closed the
  // handle.
  EXPECT_TRUE(DeleteFileW(u"\\a.3g2"));
  EXPECT_EQ(writer.Close(1), MFW_ERR_NOT_OPEN);

  // Reset abandons too, and the writer can be given a type again.
  ASSERT_EQ(writer.OpenForData(u"\\b.3g2", &p), 0);
  writer.Reset();
  // Reset clears the type as well, which Abandon does not need to do for a new open: the file
  // above was opened again without another Init.
  EXPECT_EQ(writer.Type(), 0);
  EXPECT_TRUE(DeleteFileW(u"\\b.3g2"));
  EXPECT_EQ(writer.Init(2, 1), 0);

  // A file that cannot be created.
  EXPECT_EQ(writer.OpenForData(u"\\missing\\c.mp4", &p), MFW_ERR_CREATE);
  // A failed create leaves the writer closed, with no half-open state.
  EXPECT_FALSE(writer.IsOpen());
}

}  // namespace
