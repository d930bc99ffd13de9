// An arena allocator: many small allocations, no individual frees, and
// everything released at once. The pool object is one 2,000-byte block whose
// tail is the first arena, so a pool needs no heap memory until it outgrows
// itself; it can live on the stack or inside another object.
#ifndef SUPPORT_MEMPOOL_H_
#define SUPPORT_MEMPOOL_H_

#include <cstdint>

struct GWUtilMemPool {
  static constexpr int kObjectSize = 2000;
  static constexpr int kMaxBlocks = 14;

  // Sets up an empty pool whose first arena is the rest of this object.
  void poolInit();

  // Returns `size` bytes aligned to 8, valid until poolRelease, or null when
  // the pool already holds 14 heap blocks or the heap refuses. A negative
  // size stops the program.
  void* allocate(int size);

  // Like allocate, then copies the first `count` bytes of `old` into the new
  // area. The old area is not reclaimed.
  void* allocateCopy(int size, const void* old, int count);

  // Frees the heap blocks. The first arena goes with the pool object.
  void poolRelease();

  int32_t blockCount;
  int32_t used;  // bytes handed out from the current block
  int32_t blockSize;
  char* current;
  char* blocks[kMaxBlocks];
  alignas(8) char arena[1864];
};

static_assert(sizeof(GWUtilMemPool) == GWUtilMemPool::kObjectSize,
              "a pool object is one 2,000-byte block");

#endif  // SUPPORT_MEMPOOL_H_
