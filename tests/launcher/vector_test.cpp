// Vector: growth, ownership through the free callback, editing, sorting, search.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/util/vector.h"
#include "tests/launcher/test_allocator.h"

namespace {

// Tests a growable array of untyped pointers through its growth, ownership, editing, sorting and
// searching. Small integers cast to pointers stand for items in most tests, so nothing may
// dereference them; the sort test uses real entries with keys. A free callback given at
// initialisation makes the vector the owner of its items, and a recording callback shows which
// items were released and in what order. Searches depend on the order that sorting leaves, so both
// must compare items in the same way.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(Vector, GrowsByHalfAgainPlusOne) {
  Vector v;
  ASSERT_EQ(1, Vector_Init(&v, 0, nullptr, nullptr));
  EXPECT_EQ(nullptr, v.items);
  std::vector<int32_t> capacities;
  for (intptr_t i = 1; i <= 17; ++i) {
    ASSERT_EQ(1, Vector_Append(&v, P(i)));
    // Notes a capacity only when it changes. Each step is c + c/2 + 1 in whole numbers, for
    // example 4 + 2 + 1 = 7 and 7 + 3 + 1 = 11.
    if (capacities.empty() || capacities.back() != v.capacity) capacities.push_back(v.capacity);
  }
  EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 7, 11, 17}), capacities);
  for (intptr_t i = 0; i < 17; ++i) EXPECT_EQ(P(i + 1), Vector_Get(&v, static_cast<int32_t>(i)));
  EXPECT_EQ(nullptr, Vector_Get(&v, 17));
  EXPECT_EQ(nullptr, Vector_Get(&v, -1));

  // A request beyond the rule's step is met exactly.
  ASSERT_EQ(1, Vector_Reserve(&v, 100));
  EXPECT_EQ(100, v.capacity);
  Vector_Destroy(&v);
  EXPECT_EQ(0, v.capacity);
}

std::vector<intptr_t> g_freed;
void RecordFree(void* item) { g_freed.push_back(reinterpret_cast<intptr_t>(item)); }

TEST(Vector, HandsEveryItemItLetsGoToTheFreeCallback) {
  g_freed.clear();
  Vector v;
  ASSERT_EQ(1, Vector_Init(&v, 2, nullptr, RecordFree));
  for (intptr_t i = 1; i <= 4; ++i) Vector_Append(&v, P(i));  // 1 2 3 4
  EXPECT_EQ(1, Vector_Remove(&v, 1));                          // 1 3 4
  // Three items remain, so index 3 is just past the end and nothing is freed.
  EXPECT_EQ(0, Vector_Remove(&v, 3));
  Vector_Set(&v, 0, P(1));  // the same pointer: kept
  Vector_Set(&v, 0, P(9));  // 9 3 4
  Vector_Set(&v, 5, P(8));  // outside: nothing, and 8 is not taken
  // 2 was freed by the removal and 1 when 9 took its place. Storing 1 over itself must not free
  // it, or the slot would hold a released item.
  EXPECT_EQ((std::vector<intptr_t>{2, 1}), g_freed);
  EXPECT_EQ(3, Vector_Count(&v));
  EXPECT_EQ(P(3), Vector_Get(&v, 1));

  {
    // A vector that cannot grow: Append leaves the item, Add frees it.
    TestAllocator refuse(0);
    // Still succeeds: the third append raised the capacity from 2 to 4 and only three items are
    // stored, so no allocation is needed. It fills the last slot.
    Vector_Append(&v, P(5));
    Vector_Reserve(&v, v.count);
    ASSERT_EQ(v.count, v.capacity);
    EXPECT_EQ(0, Vector_Append(&v, P(6)));
    EXPECT_EQ(0, Vector_Add(&v, P(7)));
  }
  EXPECT_EQ((std::vector<intptr_t>{2, 1, 7}), g_freed);

  Vector_Destroy(&v);
  // Destroying the vector frees what is left in index order: 9, 3, 4, 5. The item 6 never appears
  // because the failed Vector_Append left it with the caller.
  EXPECT_EQ((std::vector<intptr_t>{2, 1, 7, 9, 3, 4, 5}), g_freed);
}

TEST(Vector, InsertsAnywhereUpToTheEnd) {
  Vector v;
  Vector_Init(&v, 0, nullptr, nullptr);
  EXPECT_EQ(1, Vector_Insert(&v, 0, P(2)));
  EXPECT_EQ(1, Vector_Insert(&v, 1, P(4)));  // at count: appends
  EXPECT_EQ(1, Vector_Insert(&v, 0, P(1)));
  EXPECT_EQ(1, Vector_Insert(&v, 2, P(3)));
  // The count is 4 here, so index 4 would still append while 5 would leave a gap.
  EXPECT_EQ(0, Vector_Insert(&v, 5, P(9)));  // count + 1
  EXPECT_EQ(0, Vector_Insert(&v, -1, P(9)));
  ASSERT_EQ(4, Vector_Count(&v));
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(P(i + 1), Vector_Get(&v, i));
  Vector_Destroy(&v);
}

// id records the starting position, which tells entries with equal keys apart after a sort.
struct Entry {
  int key;
  int id;
};

// Subtraction is enough here because the keys are small; with far larger ones the difference could
// overflow.
int ByKey(void* a, void* b) { return static_cast<Entry*>(a)->key - static_cast<Entry*>(b)->key; }
int AllEqual(void*, void*) { return 0; }
int SameKey(void* stored, void* given) { return static_cast<Entry*>(stored)->key == static_cast<Entry*>(given)->key; }

std::vector<int> Ids(const Vector& v) {
  std::vector<int> ids;
  for (int32_t i = 0; i < v.count; ++i) ids.push_back(static_cast<Entry*>(v.items[i])->id);
  return ids;
}

TEST(Vector, SortIsStableAndReportsWhetherAnythingMoved) {
  Entry e[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
  Vector v;
  Vector_Init(&v, 0, SameKey, nullptr);
  for (Entry& x : e) Vector_Append(&v, &x);

  // With every comparison equal, a stable sort moves nothing, so the result is 0.
  EXPECT_EQ(0, Vector_Sort(&v, AllEqual));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Ids(v));

  // The end index is exclusive: positions 1 to 3 are sorted, and the entry with key 1 at position
  // 4 stays put.
  EXPECT_EQ(1, Vector_SortRange(&v, 1, 4, ByKey));  // only 1 3 2 -> 1 2 3
  EXPECT_EQ((std::vector<int>{0, 1, 3, 2, 4}), Ids(v));

  EXPECT_EQ(1, Vector_Sort(&v, ByKey));
  // Equal keys keep the order they had: ids 1 and 4 for key 1, then 3 for key 2, then 0 and 2 for
  // key 3.
  EXPECT_EQ((std::vector<int>{1, 4, 3, 0, 2}), Ids(v));
  EXPECT_EQ(0, Vector_Sort(&v, ByKey));

  // The first item whose equality callback matches.
  Entry probe = {3, -1};
  // Two entries have key 3, at positions 3 and 4, and the first one is returned.
  EXPECT_EQ(3, Vector_IndexOf(&v, &probe));
  probe.key = 7;
  EXPECT_EQ(-1, Vector_IndexOf(&v, &probe));
  Vector_Destroy(&v);
}

TEST(Vector, BinarySearchFindsOrGivesTheInsertionPoint) {
  Vector v;
  Vector_Init(&v, 0, nullptr, nullptr);
  EXPECT_EQ(-1, Vector_BinarySearch(&v, P(5), nullptr));  // ~0
  for (intptr_t x : {10, 20, 30, 40}) Vector_Append(&v, P(x));
  struct Case {
    intptr_t key;
    int32_t result;
  };
  // A miss returns the complement of the insertion point, which is always negative, so a place at
  // 0 differs from a find at 0. For 25 the place is 2, between 20 and 30, and the result is ~2 =
  // -3.
  const Case cases[] = {{10, 0}, {40, 3}, {30, 2}, {5, ~0}, {25, ~2}, {45, ~4}};
  for (const Case& c : cases) EXPECT_EQ(c.result, Vector_BinarySearch(&v, P(c.key), nullptr)) << c.key;

  // The default order is by signed pointer value, so a sort then a search agree.
  Vector w;
  Vector_Init(&w, 0, nullptr, nullptr);
  for (intptr_t x : {7, -3, 100, 0}) Vector_Append(&w, P(x));
  Vector_Sort(&w, nullptr);
  // Compared as an unsigned address, -3 would be the largest item and come last. The sorted order
  // is -3, 0, 7, 100, which puts 100 at index 3.
  EXPECT_EQ(P(-3), Vector_Get(&w, 0));
  EXPECT_EQ(3, Vector_BinarySearch(&w, P(100), nullptr));
  Vector_Destroy(&w);
  Vector_Destroy(&v);
}

}  // namespace
