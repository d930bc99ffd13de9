/*
 * Hands out 8-aligned pieces of the current block by bumping used, first from the tail of the pool
 * object itself and then from up to 14 heap blocks; a request that does not fit abandons the rest
 * of the block.
 */
#include "support/mempool.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "support/check.h"

namespace {

int64_t RoundUp8(int64_t n) { return (n + 7) & ~int64_t{7}; }

}  // namespace

void GWUtilMemPool::poolInit() {
  blockCount = 0;
  // used starts at the arena's offset and current at the object, so the first arena runs to byte
  // 2000 of this object.
  used = offsetof(GWUtilMemPool, arena);
  blockSize = kObjectSize;
  current = reinterpret_cast<char*>(this);
}

void* GWUtilMemPool::allocate(int size) {
  GW_CHECK(size >= 0);
  int64_t step = RoundUp8(size);
  if (used + int64_t{size} > blockSize) {
    if (blockCount == kMaxBlocks) return nullptr;
    // The first heap block is 8,192 bytes and each later one twice the current block; a larger
    // request gets exactly its rounded size, e.g. 20000 gives 20000 and the next block 40000.
    int64_t newSize = blockCount == 0 ? 8192 : 2 * int64_t{blockSize};
    if (newSize < size) newSize = step;
    if (newSize > INT32_MAX) return nullptr;
    char* block = static_cast<char*>(malloc(newSize));
    if (!block) return nullptr;
    blocks[blockCount++] = block;
    current = block;
    blockSize = static_cast<int32_t>(newSize);
    used = 0;
  }
  // Block sizes and `used` are multiples of 8, so the step stays in the block.
  char* result = current + used;
  used += static_cast<int32_t>(step);
  return result;
}

void* GWUtilMemPool::allocateCopy(int size, const void* old, int count) {
  void* area = allocate(size);
  if (area && count > 0) memcpy(area, old, count);
  return area;
}

void GWUtilMemPool::poolRelease() {
  for (int i = 0; i < blockCount; ++i) free(blocks[i]);
  poolInit();  // Leaves no pointer into freed blocks.
}
