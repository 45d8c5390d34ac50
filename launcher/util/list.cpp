/*
 * Links caller-owned nodes into a ring closed by a sentinel, without allocating.
 */
#include "launcher/util/list.h"

void List_Init(List* list) {
  list->count = 0;
  list->sentinel.next = &list->sentinel;
  list->sentinel.prev = &list->sentinel;
  list->sentinel.owner = list;
}

int32_t List_InsertBefore(ListNode* p, ListNode* q) {
  q->next = p;
  q->prev = p->prev;
  // Needs the old p->prev, so it must run before the next line overwrites it.
  p->prev->next = q;
  p->prev = q;
  q->owner = p->owner;
  return ++q->owner->count;
}

int32_t List_Append(List* list, ListNode* node) { return List_InsertBefore(&list->sentinel, node); }
