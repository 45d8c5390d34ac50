// An intrusive circular doubly linked list: each node is embedded in the
// structure it links, and the list owns nothing.
#pragma once

#include <stdint.h>

struct List;

struct ListNode {
  ListNode* next;
  ListNode* prev;
  List* owner;
};

struct List {
  int32_t count;
  ListNode sentinel;  // an empty list's sentinel points to itself both ways
};

static_assert(sizeof(ListNode) == 12 && sizeof(List) == 16, "List layout is 32-bit words");

void List_Init(List* list);
// Links q in front of p, in p's list; the list's new count.
int32_t List_InsertBefore(ListNode* p, ListNode* q);
// The node becomes the last.
int32_t List_Append(List* list, ListNode* node);
