// AviFileWriter: writes a RIFF AVI of JPEG frames and optional PCM sound, batch by batch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/media_file_writer.h"
#include "media/unique_file_handle.h"

// The largest file whose RIFF size (length - 8) and idx1 offsets a 32-bit field still holds.
inline constexpr uint64_t AVI_MAX_FILE_BYTES = 0xFFFFFFFFull;

// Index entries per index block, and the bytes of one entry.
inline constexpr DWORD AVI_INDEX_BLOCK_ENTRIES = 4096;
inline constexpr DWORD AVI_INDEX_ENTRY_BYTES = 16;

// The video stream keeps its nominal frame rate: a frame that arrives late is repeated to fill the
// gap. A size or time limit trims the batch that crosses it and finishes both streams; the file
// never grows past the size limit, nor past what its 32-bit sizes can describe.
class AviFileWriter : public MediaFileWriter {
 public:
  // qwMaxFileBytes: the most the file may grow to, limit or not (lower only to try the size path).
  explicit AviFileWriter(uint64_t qwMaxFileBytes = AVI_MAX_FILE_BYTES);
  ~AviFileWriter() override;

  [[nodiscard]] int Open(LPCWSTR pszPath, const RecordParams* pParams) override;
  // Finishing (0) writes the index and the completed header; when the index cannot be written the
  // file is cut back to its chunks and the header says it has no index, so it still plays. The
  // result is the first error of the recording (a failed batch write included), else 0.
  // Abandoning (1) only closes the file: its headers stay zero.
  [[nodiscard]] int Close(int bAbort) override;
  bool IsSupportedType(WORD wTypeIn, WORD wSubtypeIn) const override;
  bool IsSupportedSize(DWORD nWidth, DWORD nHeight) const override;
  bool IsSupportedCodec(WORD wCodec) const override;
  DWORD GetAudioBufferMs() const override { return m_dwAudioBufferMs; }
  DWORD GetAudioBufferBytes() const override { return m_dwAudioBufferBytes; }
  DWORD GetAudioBatchFactor() const override { return 1; }
  DWORD GetAudioChunkMax() const override { return m_dwAudioBufferBytes + 8; }
  // Appends one "01wb" chunk; the data is cut to the audio buffer size. -1 when the chunk does not
  // fit the batch (the engine sizes audio batches exactly, so that is a fault of the caller).
  [[nodiscard]] int AddAudioChunk(const BYTE* pData, DWORD dwLength, DWORD dwTime,
                                  ChunkBatch* pBatch) override;
  [[nodiscard]] int WriteAudioBatch(ChunkBatch* pBatch) override;
  DWORD GetFrameSlotSize() const override { return m_dwFrameSlotSize; }
  DWORD GetMaxFrameSize() const override;
  // Appends "00dc" chunks, repeating the frame when it is late. -1 for a frame that no batch of
  // this size could hold.
  [[nodiscard]] int AddVideoChunk(const BYTE* pData, DWORD dwLength, DWORD dwTime,
                                  ChunkBatch* pBatch) override;
  [[nodiscard]] int WriteVideoBatch(ChunkBatch* pBatch) override;
  DWORD GetProjectedSize() const override;
  [[nodiscard]] int AddDataPiece(const BYTE*, DWORD, DWORD, ChunkBatch*) override { return MFW_OK; }
  [[nodiscard]] int WriteDataBatch(ChunkBatch*) override { return MFW_OK; }
  [[nodiscard]] int OpenForData(LPCWSTR, const RecordParams*) override { return MFW_OK; }

  DWORD HeaderSize() const { return dwHeaderSize; }
  DWORD IndexEntries() const { return m_dwIndexEntries; }

 private:
  struct IndexBlock {
    std::unique_ptr<BYTE[]> pBytes;  // the first block has 8 bytes in front for the "idx1" header
  };

  [[nodiscard]] int WriteBatch(ChunkBatch* pBatch, bool bVideo);
  // Builds the header into m_abHeader: zero main and stream headers while recording, the counts
  // at the end. Returns its length.
  DWORD BuildHeader(bool bFinal, bool bHasIndex);
  BYTE* IndexEntry(DWORD nEntry);
  [[nodiscard]] int ReserveIndex(DWORD nEntries);
  [[nodiscard]] int WriteIndex();
  [[nodiscard]] int WriteAll(const void* pData, DWORD dwBytes);
  // Puts the file pointer back at dwBytesWritten and cuts anything a failed write left behind it.
  void CutBackToWritten();
  [[nodiscard]] int FinishFile();
  void ForgetRecording();

  const uint64_t m_qwMaxFileBytes;
  UniqueFileHandle m_hFile;
  DWORD m_dwIndexEntries = 0;
  DWORD m_dwNextChunkOffset = 4;  // from the "movi" four-character code
  DWORD m_dwMoviSize = 4;
  DWORD m_dwLargestAudioChunk = 0;  // data bytes with padding
  DWORD m_dwLargestVideoChunk = 0;
  DWORD m_dwAudioBytes = 0;  // sound data bytes, without padding
  DWORD m_dwFrameSlotSize = 0;
  DWORD m_dwMaxFrameSize = 0;
  DWORD m_dwAudioBufferMs = MFW_AUDIO_BUFFER_MS;
  DWORD m_dwAudioBufferBytes = 0;
  int m_nFirstError = MFW_OK;  // the first failed write, reported again by Close
  std::vector<IndexBlock> m_aIndexBlocks;
  BYTE m_abHeader[1024] = {};
};
