/*
 * Tests GWList unlinking at each position, node reuse after clear with a caller's pool, and a list
 * with its own pool growing past its first arena.
 */
#include "support/list.h"

#include <string>

#include <gtest/gtest.h>

#include "support/mempool.h"

namespace {

std::string Walk(const GWList& list) {
  std::string out;
  for (GWListNode* n = list.head(); n; n = GWList::next(n)) {
    // Each data pointer points at one char, so the walk spells out the list.
    out += *static_cast<const char*>(GWList::data(n));
  }
  return out;
}

TEST(GWListTest, RemovesAtHeadMiddleAndTail) {
  static const char a = 'a', b = 'b', c = 'c';
  struct {
    int remove;
    const char* left;
  } const kCases[] = {{0, "bc"}, {1, "ac"}, {2, "ab"}};
  for (const auto& k : kCases) {
    GWList list;
    GWListNode* nodes[] = {list.pushBack(const_cast<char*>(&a)),
                           list.pushBack(const_cast<char*>(&b)),
                           list.pushBack(const_cast<char*>(&c))};
    ASSERT_EQ("abc", Walk(list));
    // The three cases remove the head, the inner node and the tail.
    list.remove(nodes[k.remove]);
    EXPECT_EQ(k.left, Walk(list));
    EXPECT_EQ(2, list.count());
    EXPECT_EQ(nullptr, list.head()->prev) << "the head has no predecessor";
    // Appending after a removal keeps the tail right.
    list.pushBack(const_cast<char*>(&a));
    EXPECT_EQ(std::string(k.left) + "a", Walk(list));
  }
}

TEST(GWListTest, ClearAndReuse) {
  GWUtilMemPool pool;
  pool.poolInit();
  {
    GWList list(&pool);
    char x = 'x';
    GWListNode* first = list.pushBack(&x);
    list.pushBack(&x);
    // used counts bytes handed out from the current block, so it stays equal only if no new node
    // was allocated.
    int usedBefore = pool.used;
    list.clear();
    EXPECT_EQ(0, list.count());
    EXPECT_EQ(nullptr, list.head());
    list.pushBack(&x);
    list.pushBack(&x);
    EXPECT_EQ(usedBefore, pool.used) << "recycled nodes are reused";
    EXPECT_NE(nullptr, first);
    EXPECT_EQ("xx", Walk(list));
  }
  // The list was destroyed at the end of the block above, before the pool it drew from is
  // released.
  pool.poolRelease();
}

TEST(GWListTest, OwnPoolHoldsManyNodes) {
  // Nodes beyond the first arena come from the list's own heap blocks, which
  // the sanitizer run sees released on destruction.
  GWList list;
  static const char d = 'd';
  // On a 64-bit build a node takes 24 bytes: the first arena holds 77 of them, then heap blocks of
  // 8,192 and 16,384 bytes take the rest.
  for (int i = 0; i < 1000; ++i) ASSERT_NE(nullptr, list.pushBack(const_cast<char*>(&d)));
  EXPECT_EQ(1000, list.count());
  EXPECT_EQ(std::string(1000, 'd'), Walk(list));
}

}  // namespace
