/*
 * Keeps a doubly linked list whose nodes come from a pool and, once removed, wait on a free list
 * linked through next for pushBack to reuse, since a pool cannot free single nodes.
 */
#include "support/list.h"

#include "support/mempool.h"

GWList::GWList(GWUtilMemPool* pool) : pool_(pool) {
  if (pool_) return;
  pool_ = new GWUtilMemPool;
  pool_->poolInit();
  ownsPool_ = true;
}

GWList::~GWList() {
  if (!ownsPool_) return;  // Nodes stay with the caller's pool.
  pool_->poolRelease();
  delete pool_;
}

GWListNode* GWList::pushBack(void* data) {
  GWListNode* node = freeNodes_;
  if (node) {
    freeNodes_ = node->next;
  } else {
    node = static_cast<GWListNode*>(pool_->allocate(sizeof(GWListNode)));
    // Null comes from a pool that can give no more memory; the list is left unchanged.
    if (!node) return nullptr;
  }
  node->data = data;
  node->next = nullptr;
  node->prev = tail_;
  if (tail_) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
  return node;
}

void GWList::remove(GWListNode* node) {
  // The node must belong to this list; head_ and tail_ change only when it has no predecessor or
  // no successor.
  if (!node) return;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  node->next = freeNodes_;
  node->prev = nullptr;
  freeNodes_ = node;
  --count_;
}

void GWList::clear() {
  while (head_) remove(head_);
}
