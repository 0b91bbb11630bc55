// PositionedFileWriter: writes the camera driver's container bytes, each piece at its own file position.
#pragma once

#include "media/media_file_writer.h"
#include "media/unique_file_handle.h"

// The driver's pieces hold the whole container (MP4, 3GP, 3G2): no header or trailer of our own.
class PositionedFileWriter : public MediaFileWriter {
 public:
  // A data batch of the engine holds one piece of at most this many bytes.
  static constexpr DWORD MAX_PIECE_BYTES = 153600;

  PositionedFileWriter() = default;
  ~PositionedFileWriter() override;

  [[nodiscard]] int Open(LPCWSTR, const RecordParams*) override { return MFW_OK; }
  // -111 when neither open nor holding a file; otherwise closes the file (flushed first when
  // finishing). Abandoning closes it too. Finishing returns the first failed write of the
  // recording, so the error of a last batch is not lost.
  [[nodiscard]] int Close(int bAbort) override;
  bool IsSupportedType(WORD wTypeIn, WORD wSubtypeIn) const override;
  bool IsSupportedSize(DWORD nWidth, DWORD nHeight) const override;
  bool IsSupportedCodec(WORD wCodec) const override;
  // The engine captures no sound and keeps no frame ring for container data: these answers are
  // never used for a recording.
  DWORD GetAudioBufferMs() const override { return MFW_AUDIO_BUFFER_MS; }
  DWORD GetAudioBufferBytes() const override { return 3200; }
  DWORD GetAudioBatchFactor() const override { return 10; }
  DWORD GetAudioChunkMax() const override { return 36; }
  [[nodiscard]] int AddAudioChunk(const BYTE*, DWORD, DWORD, ChunkBatch*) override { return MFW_OK; }
  [[nodiscard]] int WriteAudioBatch(ChunkBatch*) override { return MFW_OK; }
  DWORD GetFrameSlotSize() const override { return 102400; }
  DWORD GetMaxFrameSize() const override;
  [[nodiscard]] int AddVideoChunk(const BYTE*, DWORD, DWORD, ChunkBatch*) override { return MFW_OK; }
  [[nodiscard]] int WriteVideoBatch(ChunkBatch*) override { return MFW_OK; }
  DWORD GetProjectedSize() const override;
  // Appends the bytes as they are, with their target position. -1 for a missing argument or a
  // piece that does not fit what is left of the batch (a piece is never split).
  [[nodiscard]] int AddDataPiece(const BYTE* pData, DWORD dwLength, DWORD dwPosition,
                                 ChunkBatch* pBatch) override;
  // Writes each piece at its position (one at or beyond the end goes at the end). A failed write
  // cuts the file back to what was whole before it, finishes the stream and returns -27.
  [[nodiscard]] int WriteDataBatch(ChunkBatch* pBatch) override;
  [[nodiscard]] int OpenForData(LPCWSTR pszPath, const RecordParams* pParams) override;

 private:
  [[nodiscard]] int WritePiece(const BYTE* pData, DWORD dwLength, DWORD dwPosition);

  UniqueFileHandle m_hFile;
  int m_nFirstError = MFW_OK;
};
