/*
 * Keeps a chained hash table of copied text keys whose bucket index is the low bits of each key's
 * hash, so the bucket count stays a power of two (16, then times four at each growth). Nodes, key
 * copies and bucket arrays come from the pool when there is one and from malloc otherwise. With a
 * pool, removed nodes wait on freeNodes_ for the next insert; without one they are freed at once.
 * first and next share cursor_, so one walk must end before another starts.
 */
#include "support/hash.h"

#include <cstdlib>
#include <cstring>

#include "support/check.h"
#include "support/mempool.h"

namespace {

// Any allocation failure stops the program through GW_CHECK, so callers never get null from here.
void* Allocate(GWUtilMemPool* pool, size_t size) {
  void* p = pool ? pool->allocate(static_cast<int>(size)) : malloc(size);
  GW_CHECK(p != nullptr);
  return p;
}

}  // namespace

GWHash::GWHash(GWUtilMemPool* pool) : pool_(pool), buckets_(newBuckets(16)) {}

GWHash::~GWHash() {
  if (pool_) return;  // The pool owns everything.
  clear();
  free(buckets_);
}

uint32_t GWHash::hashOf(const char* key) {
  uint32_t h = 5381;
  for (const char* p = key; *p; ++p) h = h * 33 + static_cast<uint32_t>(static_cast<signed char>(*p));
  return h | 0x80000000u;
}

GWHashNode** GWHash::newBuckets(int n) {
  auto* heads = static_cast<GWHashNode**>(Allocate(pool_, sizeof(GWHashNode*) * n));
  memset(heads, 0, sizeof(GWHashNode*) * n);
  return heads;
}

void* GWHash::put(const char* key, void* value) {
  if (!key) return nullptr;
  GWHashNode* node = lookup(key);
  if (!node) {
    insert(key, value);
    return nullptr;
  }
  void* previous = node->value;
  node->value = value;
  return previous;
}

void GWHash::grow() {
  // Times four keeps the count a power of two, which masking with newCount - 1 needs.
  int newCount = bucketCount_ * 4;
  GWHashNode** heads = newBuckets(newCount);
  for (int b = 0; b < bucketCount_; ++b) {
    GWHashNode* node = buckets_[b];
    while (node) {
      GWHashNode* following = node->next;
      // Each node is pushed on the front of its new chain, so order within a chain may reverse; no
      // node or key is copied.
      GWHashNode** head = &heads[node->hash & (newCount - 1)];
      node->next = *head;
      *head = node;
      node = following;
    }
  }
  // With a pool the old array stays in the pool until the pool is released.
  if (!pool_) free(buckets_);
  buckets_ = heads;
  bucketCount_ = newCount;
}

void GWHash::insert(const char* key, void* value) {
  if (!key) return;
  // With 16 buckets the right side is 3, so growth comes when count_ is already 12, on the
  // thirteenth insertion; with 64 buckets, on the sixty-first.
  if (count_ / 4 >= bucketCount_ / 4 - 1) grow();
  // Only a pooled table ever fills freeNodes_; a reused node gets a fresh key copy, as its old one
  // stays in the pool.
  GWHashNode* node = freeNodes_;
  if (node) {
    freeNodes_ = node->next;
  } else {
    node = static_cast<GWHashNode*>(Allocate(pool_, sizeof(GWHashNode)));
  }
  size_t keySize = strlen(key) + 1;
  node->key = static_cast<char*>(Allocate(pool_, keySize));
  memcpy(node->key, key, keySize);
  node->ownsKey = 1;
  node->value = value;
  node->hash = hashOf(key);
  // New nodes go at the chain head, so of duplicate keys added by insert, lookup and remove find
  // the newest first.
  GWHashNode** head = &buckets_[node->hash & (bucketCount_ - 1)];
  node->next = *head;
  *head = node;
  ++count_;
}

GWHashNode* GWHash::lookup(const char* key) const {
  if (!key) return nullptr;
  uint32_t h = hashOf(key);
  for (GWHashNode* node = buckets_[h & (bucketCount_ - 1)]; node; node = node->next) {
    if (node->hash == h && strcmp(node->key, key) == 0) return node;
  }
  return nullptr;
}

void* GWHash::get(const char* key) const { return value(lookup(key)); }

void GWHash::release(GWHashNode* node) {
  --count_;
  if (pool_) {
    node->next = freeNodes_;
    freeNodes_ = node;
    return;
  }
  if (node->ownsKey) free(node->key);
  free(node);
}

void GWHash::remove(const char* key) {
  if (!key) return;
  uint32_t h = hashOf(key);
  // Walking the links rather than the nodes lets a head node and an inner node be unlinked the
  // same way.
  for (GWHashNode** link = &buckets_[h & (bucketCount_ - 1)]; *link; link = &(*link)->next) {
    GWHashNode* node = *link;
    if (node->hash == h && strcmp(node->key, key) == 0) {
      *link = node->next;
      release(node);
      return;
    }
  }
}

void GWHash::clear() {
  for (int b = 0; b < bucketCount_; ++b) {
    GWHashNode* node = buckets_[b];
    while (node) {
      GWHashNode* following = node->next;
      release(node);
      node = following;
    }
    buckets_[b] = nullptr;
  }
}

GWHashNode* GWHash::scanFrom(int bucket) {
  for (int b = bucket; b < bucketCount_; ++b) {
    if (buckets_[b]) {
      // cursor_ names the bucket after the one returned, where next resumes once this chain ends.
      cursor_ = b + 1;
      return buckets_[b];
    }
  }
  cursor_ = bucketCount_;
  return nullptr;
}

GWHashNode* GWHash::first() { return scanFrom(0); }

GWHashNode* GWHash::next(GWHashNode* node) {
  if (node && node->next) return node->next;
  return scanFrom(cursor_);
}
