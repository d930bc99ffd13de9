// GWList, a doubly linked list of untyped values (not owned). Nodes come from
// a pool: the caller's, or one the list makes and releases itself.
#ifndef SUPPORT_LIST_H_
#define SUPPORT_LIST_H_

#include <cstdint>

struct GWUtilMemPool;

struct GWListNode {
  void* data;
  GWListNode* next;
  GWListNode* prev;
};

class GWList {
 public:
  // With a null pool the list makes its own and releases it when destroyed.
  explicit GWList(GWUtilMemPool* pool = nullptr);
  GWList(const GWList&) = delete;
  GWList& operator=(const GWList&) = delete;
  virtual ~GWList();

  // Appends `data`; returns its node, or null when no node could be had.
  GWListNode* pushBack(void* data);
  // Unlinks `node` (first, last or inner) and keeps it for reuse.
  void remove(GWListNode* node);
  // Unlinks every node and keeps them for reuse.
  void clear();

  GWListNode* head() const { return head_; }
  static GWListNode* next(const GWListNode* node) { return node ? node->next : nullptr; }
  static void* data(const GWListNode* node) { return node ? node->data : nullptr; }
  int count() const { return count_; }

 private:
  GWUtilMemPool* pool_;
  bool ownsPool_ = false;
  int32_t count_ = 0;
  GWListNode* freeNodes_ = nullptr;
  GWListNode* head_ = nullptr;
  GWListNode* tail_ = nullptr;
};

#endif  // SUPPORT_LIST_H_
