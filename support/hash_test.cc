/*
 * Tests GWHash against the heap and a pool through a bool-parameterized fixture, plus fixed hash
 * values and the bucket growth at the thirteenth entry.
 */
#include "support/hash.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/mempool.h"

namespace {

void* Value(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(GWHashTest, HashOfKnownKeys) {
  // 5381 is 0x1505, so the empty key hashes to just that value with the top bit set.
  EXPECT_EQ(0x80001505u, GWHash::hashOf(""));
  // 5381 * 33 + 'a'
  EXPECT_EQ(0x8002B606u, GWHash::hashOf("a"));
  // Bytes count as signed: 0xFF is -1.
  EXPECT_EQ((5381u * 33u - 1u) | 0x80000000u, GWHash::hashOf("\xff"));
}

// Each case runs with the heap and with a pool.
class GWHashTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { pool_.poolInit(); }
  void TearDown() override { pool_.poolRelease(); }
  // The pool is set up in every run but given to the table only when the parameter is true; each
  // table is a local of the test body, so it is gone before TearDown releases the pool.
  GWUtilMemPool* pool() { return GetParam() ? &pool_ : nullptr; }

  GWUtilMemPool pool_;
};

TEST_P(GWHashTest, PutReplacesAndReturnsThePreviousValue) {
  GWHash h(pool());
  EXPECT_EQ(nullptr, h.put("Cookie", Value(1)));
  EXPECT_EQ(Value(1), h.put("Cookie", Value(2)));
  EXPECT_EQ(nullptr, h.put("cookie", Value(3))) << "case matters";
  EXPECT_EQ(2, h.count());
  EXPECT_EQ(Value(2), h.get("Cookie"));
  EXPECT_EQ(Value(3), h.get("cookie"));
  EXPECT_EQ(nullptr, h.get("COOKIE"));
  EXPECT_EQ(nullptr, h.get(nullptr));
}

TEST_P(GWHashTest, KeysAreCopied) {
  GWHash h(pool());
  char key[] = "name";
  h.put(key, Value(7));
  key[0] = 'g';
  EXPECT_EQ(Value(7), h.get("name"));
  EXPECT_STREQ("name", GWHash::key(h.first()));
}

TEST_P(GWHashTest, GrowsAndKeepsEveryEntry) {
  GWHash h(pool());
  // 300 entries cross three growths: 16 to 64 buckets at the 13th insertion, 64 to 256 at the 61st
  // and 256 to 1024 at the 253rd.
  for (int i = 0; i < 300; ++i) h.put(("key" + std::to_string(i)).c_str(), Value(i + 1));
  EXPECT_EQ(300, h.count());
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Value(i + 1), h.get(("key" + std::to_string(i)).c_str())) << i;
  }
}

TEST_P(GWHashTest, IterationVisitsEachEntryOnce) {
  GWHash h(pool());
  EXPECT_EQ(nullptr, h.first());
  std::set<std::string> expected;
  for (int i = 0; i < 70; ++i) {
    std::string k = "k" + std::to_string(i);
    h.put(k.c_str(), Value(i));
    expected.insert(k);
  }
  std::multiset<std::string> seen;
  // A multiset keeps repeated visits, so equality with the set shows each key is seen exactly once
  // across the 256 buckets 70 entries lead to.
  for (GWHashNode* n = h.first(); n; n = h.next(n)) seen.insert(GWHash::key(n));
  EXPECT_EQ(std::multiset<std::string>(expected.begin(), expected.end()), seen);
  EXPECT_EQ(nullptr, GWHash::key(nullptr));
  EXPECT_EQ(nullptr, GWHash::value(nullptr));
}

TEST_P(GWHashTest, CollidingKeysStayApart) {
  // "AB" and "B!" collide under this hash (65*33+66 == 66*33+33).
  ASSERT_EQ(GWHash::hashOf("AB"), GWHash::hashOf("B!"));
  GWHash h(pool());
  // Both keys land in one chain, so only the strcmp in lookup tells them apart.
  h.put("AB", Value(1));
  h.put("B!", Value(2));
  EXPECT_EQ(Value(1), h.get("AB"));
  EXPECT_EQ(Value(2), h.get("B!"));
  h.remove("AB");
  EXPECT_EQ(nullptr, h.get("AB"));
  EXPECT_EQ(Value(2), h.get("B!"));
}

TEST_P(GWHashTest, RemoveAndClear) {
  GWHash h(pool());
  h.put("a", Value(1));
  h.put("b", Value(2));
  h.remove("absent");
  h.remove("a");
  EXPECT_EQ(1, h.count());
  EXPECT_EQ(nullptr, h.lookup("a"));
  h.put("a", Value(3));  // reuses the recycled node with a pool
  EXPECT_EQ(Value(3), h.get("a"));
  h.clear();
  EXPECT_EQ(0, h.count());
  EXPECT_EQ(nullptr, h.first());
  h.put("c", Value(4));
  EXPECT_EQ(Value(4), h.get("c"));
}

TEST_P(GWHashTest, InsertDoesNotLookForAnExistingKey) {
  GWHash h(pool());
  h.insert("dup", Value(1));
  // The second insertion heads the chain, so remove drops it and the entry left holds Value(1).
  h.insert("dup", Value(2));
  EXPECT_EQ(2, h.count());
  h.remove("dup");
  EXPECT_EQ(1, h.count());
  EXPECT_NE(nullptr, h.get("dup"));
}

INSTANTIATE_TEST_SUITE_P(HeapAndPool, GWHashTest, ::testing::Bool());

// The thirteenth insertion into 16 buckets quadruples them: chains get
// shorter, so a table of 13 keys spreads over more than 16 buckets.
TEST(GWHashGrowthTest, ThirteenthEntrySpreadsOverMoreBuckets) {
  GWHash h;
  std::vector<std::string> keys;
  // Keys whose hashes agree in their low four bits but not in the next two.
  for (int i = 0; keys.size() < 13; ++i) {
    std::string k = "g" + std::to_string(i);
    // A hash whose low four bits are zero indexes bucket 0 of 16.
    if ((GWHash::hashOf(k.c_str()) & 15) == 0) keys.push_back(k);
  }
  for (size_t i = 0; i < 12; ++i) h.put(keys[i].c_str(), Value(1));
  int chainsBefore = 0;
  // A node that ends its chain marks one non-empty bucket, so the sum counts chains.
  for (GWHashNode* n = h.first(); n; n = h.next(n)) chainsBefore += n->next == nullptr;
  EXPECT_EQ(1, chainsBefore) << "16 buckets: all twelve share one";
  // Twelve entries leave count_ / 4 at 2, below 3, so only this insertion grows the table; indexes
  // then take six bits, spreading these keys over buckets 0, 16, 32 and 48.
  h.put(keys[12].c_str(), Value(1));
  int chainsAfter = 0;
  for (GWHashNode* n = h.first(); n; n = h.next(n)) chainsAfter += n->next == nullptr;
  EXPECT_GT(chainsAfter, 1) << "64 buckets split the chain";
  for (const std::string& k : keys) EXPECT_NE(nullptr, h.get(k.c_str()));
}

}  // namespace
