// The intrusive circular list.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/util/list.h"

namespace {

// Builds a list of records that embed their links, then walks it from the sentinel both ways, so a
// wrong next, prev or owner pointer shows up as a wrong order of ids or a failed owner check.
struct Record {
  int id;
  ListNode node;
};

// Steps back from the embedded node to the record around it. The offset is needed because node
// follows id. The sentinel sits in no Record, so the loops stop before passing it here.
Record* Of(ListNode* n) {
  return reinterpret_cast<Record*>(reinterpret_cast<char*>(n) - offsetof(Record, node));
}

TEST(List, LinksNodesInBothDirections) {
  List list;
  List_Init(&list);
  EXPECT_EQ(&list.sentinel, list.sentinel.next);
  EXPECT_EQ(&list.sentinel, list.sentinel.prev);
  EXPECT_EQ(&list, list.sentinel.owner);

  Record r[4] = {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
  EXPECT_EQ(1, List_Append(&list, &r[0].node));
  EXPECT_EQ(2, List_Append(&list, &r[2].node));
  EXPECT_EQ(3, List_InsertBefore(&r[2].node, &r[1].node));
  EXPECT_EQ(4, List_Append(&list, &r[3].node));
  EXPECT_EQ(4, list.count);

  std::vector<int> forward, backward;
  for (ListNode* n = list.sentinel.next; n != &list.sentinel; n = n->next) {
    forward.push_back(Of(n)->id);
    EXPECT_EQ(&list, n->owner);
  }
  for (ListNode* n = list.sentinel.prev; n != &list.sentinel; n = n->prev) backward.push_back(Of(n)->id);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), forward);
  EXPECT_EQ((std::vector<int>{4, 3, 2, 1}), backward);
}

}  // namespace
