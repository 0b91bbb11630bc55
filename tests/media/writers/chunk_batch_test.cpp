// ChunkBatch: one block with the data area, then lengths, times and flags; the minimum block size.
#include "media/chunk_batch.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ChunkBatch, DataAreaBehindTheHeadThenLengthsTimesFlags) {
  struct Case {
    DWORD capacity, maxEntry, dataSize;
  };
  for (const Case c : {Case{3, 1001, 3004}, Case{1, 153600, 153600}, Case{25, 5000, 125000}, Case{2, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << c.capacity << " x " << c.maxEntry);
    ChunkBatchPtr batch(CreateChunkBatch(c.capacity, c.maxEntry));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->dwCapacity, c.capacity);
    EXPECT_EQ(batch->dwCount, 0u);
    EXPECT_EQ(batch->dwUsed, 0u);
    EXPECT_EQ(batch->dwDataSize, c.dataSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(batch->pData),
              reinterpret_cast<uintptr_t>(batch.get()) + sizeof(ChunkBatch));
    EXPECT_EQ(reinterpret_cast<BYTE*>(batch->pdwLengths), batch->pData + c.dataSize);
    EXPECT_EQ(batch->pdwTimes, batch->pdwLengths + c.capacity);
    EXPECT_EQ(batch->pdwFlags, batch->pdwTimes + c.capacity);
    // The whole block is usable: the last flag and the last data byte (ASan checks the extent).
    batch->pdwFlags[c.capacity - 1] = 0;
    batch->pData[c.dataSize - 1] = 0xAA;
  }
}

TEST(ChunkBatch, RefusesWhatItCannotDescribe) {
  EXPECT_EQ(CreateChunkBatch(0, 100), nullptr);
  // 65536 x 65536 bytes does not fit the 32-bit data size.
  EXPECT_EQ(CreateChunkBatch(65536, 65536), nullptr);
  EXPECT_EQ(CreateChunkBatch(0xFFFFFFFF, 0xFFFFFFFF), nullptr);
}
