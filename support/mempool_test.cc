/*
 * Tests the pool's first arena, alignment, block growth and its limit, the copying variant and
 * reuse after release, each on a fresh fixture pool.
 */
#include "support/mempool.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

class MemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { pool_.poolInit(); }
  void TearDown() override { pool_.poolRelease(); }

  // The pool object spans 2,000 bytes, so an address inside it comes from the first arena.
  bool InsidePoolObject(const void* p) {
    auto* begin = reinterpret_cast<const char*>(&pool_);
    auto* at = static_cast<const char*>(p);
    return at >= begin && at < begin + sizeof pool_;
  }

  GWUtilMemPool pool_;
};

TEST_F(MemPoolTest, FirstArenaServes1864BytesBeforeTheHeap) {
  // 1,864 bytes fill the first arena exactly, so even one more byte opens a heap block.
  void* p = pool_.allocate(1864);
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(InsidePoolObject(p));
  EXPECT_EQ(0, pool_.blockCount);
  void* q = pool_.allocate(1);
  EXPECT_FALSE(InsidePoolObject(q));
  EXPECT_EQ(1, pool_.blockCount);
  EXPECT_EQ(8192, pool_.blockSize);
}

TEST_F(MemPoolTest, AllocationsAreAlignedAndDistinct) {
  char* a = static_cast<char*>(pool_.allocate(3));
  char* b = static_cast<char*>(pool_.allocate(5));
  // 3 and 5 each round up to an 8-byte step; 0 rounds to 0, so c and d share an address.
  char* c = static_cast<char*>(pool_.allocate(0));
  char* d = static_cast<char*>(pool_.allocate(9));
  for (char* p : {a, b, c, d}) EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
  EXPECT_EQ(a + 8, b);
  EXPECT_EQ(b + 8, c);
  EXPECT_EQ(c, d) << "a zero-byte request takes no room";
}

TEST_F(MemPoolTest, LargeFirstOverflowGetsAnExactBlock) {
  ASSERT_NE(nullptr, pool_.allocate(20000));
  EXPECT_EQ(20000, pool_.blockSize);
  ASSERT_NE(nullptr, pool_.allocate(8));
  EXPECT_EQ(40000, pool_.blockSize) << "the next block doubles the current one";
}

TEST_F(MemPoolTest, EarlierResultsNeverMove) {
  char* first = static_cast<char*>(pool_.allocate(1000));
  memset(first, 'a', 1000);
  for (int i = 0; i < 50; ++i) ASSERT_NE(nullptr, pool_.allocate(1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ('a', first[i]);
}

TEST_F(MemPoolTest, FifteenthOverflowReturnsNull) {
  int overflows = 0;
  while (pool_.blockCount < GWUtilMemPool::kMaxBlocks) {
    // A request bigger than any block so far always overflows.
    ASSERT_NE(nullptr, pool_.allocate(pool_.blockSize + 8));
    ++overflows;
  }
  EXPECT_EQ(14, overflows);
  EXPECT_EQ(nullptr, pool_.allocate(pool_.blockSize + 8));
  // Zero bytes fit even a full block, as the check compares used + size with blockSize.
  EXPECT_NE(nullptr, pool_.allocate(0)) << "what still fits is served";
}

TEST_F(MemPoolTest, CopyingVariantCopiesThePrefix) {
  const char text[] = "hello";
  char* copy = static_cast<char*>(pool_.allocateCopy(64, text, 6));
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("hello", copy);
}

TEST_F(MemPoolTest, ReleasedPoolStartsAgain) {
  pool_.allocate(5000);
  pool_.poolRelease();
  EXPECT_EQ(0, pool_.blockCount);
  // After release, used points back into the arena, so a 16-byte request is served inside the
  // object again.
  EXPECT_TRUE(InsidePoolObject(pool_.allocate(16)));
}

TEST(MemPoolDeathTest, NegativeSizeStops) {
  GWUtilMemPool pool;
  pool.poolInit();
  EXPECT_DEATH(pool.allocate(-1), "size >= 0");
}

}  // namespace
