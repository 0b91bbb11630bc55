// ChunkBatch: one block of memory in which the recorder gathers chunks and the writer writes them whole.
#pragma once

#include <memory>

#include "platform/windef.h"

// Head of the block; the data area follows it, then the three per-entry arrays (lengths, times,
// flags). Filled by one thread and then handed over whole: it is never shared.
struct ChunkBatch {
  DWORD dwCapacity;   // entries the batch can hold; a writer lowers it to dwCount to mark it full
  DWORD dwCount;      // entries in use
  BYTE* pData;        // the data area, right behind the head
  DWORD dwDataSize;   // capacity x maximum entry size, rounded up to a multiple of 4
  DWORD dwUsed;       // bytes of the data area in use
  DWORD* pdwLengths;  // bytes each entry occupies in the data area (chunk header and padding included)
  DWORD* pdwTimes;    // time stamp in ms (AVI) or target file position (positioned writer)
  DWORD* pdwFlags;    // always 0
};

// The block is never smaller than this, so a small batch still holds one big piece.
inline constexpr DWORD CHUNK_BATCH_MIN_BLOCK = 102400;

// Allocates a zeroed batch for nCapacity entries of at most nMaxEntrySize bytes each. Null when
// memory is short, nCapacity is 0, or the block would not fit the 32-bit sizes of the batch.
// Free it with FreeChunkBatch.
[[nodiscard]] ChunkBatch* CreateChunkBatch(DWORD nCapacity, DWORD nMaxEntrySize);
void FreeChunkBatch(ChunkBatch* pBatch);

// Empties a written batch for reuse (the capacity a writer lowered stays lowered).
inline void ResetChunkBatch(ChunkBatch* pBatch) {
  pBatch->dwCount = 0;
  pBatch->dwUsed = 0;
}

struct ChunkBatchDeleter {
  void operator()(ChunkBatch* pBatch) const { FreeChunkBatch(pBatch); }
};
using ChunkBatchPtr = std::unique_ptr<ChunkBatch, ChunkBatchDeleter>;
