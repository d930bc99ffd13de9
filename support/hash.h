// GWHash, a table of untyped values keyed by text (case matters). Keys are
// copied; values are not owned. With a pool every bucket array, node and key
// copy comes from the pool, which owns them; without one the table frees its
// own memory. A null key is never stored or found.
#ifndef SUPPORT_HASH_H_
#define SUPPORT_HASH_H_

#include <cstdint>

struct GWUtilMemPool;

struct GWHashNode {
  uint32_t hash;
  char* key;
  int32_t ownsKey;
  void* value;
  GWHashNode* next;
};

class GWHash {
 public:
  explicit GWHash(GWUtilMemPool* pool = nullptr);
  GWHash(const GWHash&) = delete;
  GWHash& operator=(const GWHash&) = delete;
  virtual ~GWHash();

  // Replaces the value of a present key and returns the previous one;
  // otherwise inserts the entry and returns null.
  void* put(const char* key, void* value);
  // Adds an entry without looking for an existing one.
  void insert(const char* key, void* value);
  GWHashNode* lookup(const char* key) const;
  // The value, or null when the key is absent.
  void* get(const char* key) const;
  // Removes the first entry with this key; an absent key is ignored.
  void remove(const char* key);
  // Removes all entries; the bucket array keeps its size.
  void clear();
  int count() const { return count_; }

  // Iteration in bucket order, then chain order. Entries must not be added or
  // removed while iterating. Both return null past the last entry.
  GWHashNode* first();
  GWHashNode* next(GWHashNode* node);
  static const char* key(const GWHashNode* node) { return node ? node->key : nullptr; }
  static void* value(const GWHashNode* node) { return node ? node->value : nullptr; }

  // The hash of a key: djb2 over signed bytes with the top bit set.
  static uint32_t hashOf(const char* key);

 private:
  GWHashNode** newBuckets(int n);
  void grow();
  void release(GWHashNode* node);
  GWHashNode* scanFrom(int bucket);

  GWUtilMemPool* pool_;
  int32_t count_ = 0;
  int32_t bucketCount_ = 16;
  GWHashNode** buckets_;
  GWHashNode* freeNodes_ = nullptr;
  int32_t cursor_ = 0;
};

#endif  // SUPPORT_HASH_H_
