// ChunkBatch allocation: head, data area and the three entry arrays in one zeroed block.
#include "media/chunk_batch.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint64_t kHeadSize = (sizeof(ChunkBatch) + 7) / 8 * 8;
constexpr uint64_t kArrayBytesPerEntry = 3 * sizeof(DWORD);

}  // namespace

ChunkBatch* CreateChunkBatch(DWORD nCapacity, DWORD nMaxEntrySize) {
  if (nCapacity == 0) return nullptr;
  const uint64_t dataSize = (static_cast<uint64_t>(nCapacity) * nMaxEntrySize + 3) / 4 * 4;
  // dwDataSize and dwUsed are 32-bit: a batch beyond them could not be described.
  if (dataSize > 0xFFFFFFFFull - 3) return nullptr;
  uint64_t blockSize = kHeadSize + dataSize + kArrayBytesPerEntry * nCapacity;
  if (blockSize < CHUNK_BATCH_MIN_BLOCK) blockSize = CHUNK_BATCH_MIN_BLOCK;
  if (blockSize > SIZE_MAX) return nullptr;
  void* pBlock = std::calloc(1, static_cast<size_t>(blockSize));
  if (!pBlock) return nullptr;
  auto* pBatch = static_cast<ChunkBatch*>(pBlock);
  BYTE* pBytes = static_cast<BYTE*>(pBlock);
  pBatch->dwCapacity = nCapacity;
  pBatch->pData = pBytes + kHeadSize;
  pBatch->dwDataSize = static_cast<DWORD>(dataSize);
  pBatch->pdwLengths = reinterpret_cast<DWORD*>(pBatch->pData + dataSize);
  pBatch->pdwTimes = pBatch->pdwLengths + nCapacity;
  pBatch->pdwFlags = pBatch->pdwTimes + nCapacity;
  return pBatch;
}

void FreeChunkBatch(ChunkBatch* pBatch) {
  std::free(pBatch);
}
