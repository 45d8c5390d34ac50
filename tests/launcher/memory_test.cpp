// The allocator record and its parent chain.
#include <gtest/gtest.h>

#include "launcher/util/memory.h"

namespace {

struct Counts {
  int mallocs = 0;
  int frees = 0;
};

void* CountingMalloc(void* user, size_t size) {
  static_cast<Counts*>(user)->mallocs++;
  return Alloc_DefaultMalloc(nullptr, size);
}

void CountingFree(void* user, void* block) {
  static_cast<Counts*>(user)->frees++;
  Alloc_DefaultFree(nullptr, block);
}

TEST(Allocator, CallsGoToTheNearestRecordThatHasTheFunction) {
  Counts outer, inner;
  // inner overrides malloc only; outer overrides free only; the default
  // record at the root supplies realloc.
  Allocator outerRecord = {nullptr, nullptr, CountingFree, &outer, Alloc_Default()};
  Allocator innerRecord = {CountingMalloc, nullptr, nullptr, &inner, &outerRecord};
  Alloc_SetCurrent(&innerRecord);

  void* block = Mem_Alloc(16);
  ASSERT_NE(nullptr, block);
  block = Mem_Realloc(block, 4096);
  ASSERT_NE(nullptr, block);
  Mem_Free(block);
  void* fresh = Mem_Realloc(nullptr, 8);  // a realloc of nothing allocates
  ASSERT_NE(nullptr, fresh);
  Mem_Free(fresh);

  Alloc_SetCurrent(nullptr);
  EXPECT_EQ(Alloc_Default(), Alloc_GetCurrent());
  EXPECT_EQ(1, inner.mallocs);
  EXPECT_EQ(0, inner.frees);
  EXPECT_EQ(0, outer.mallocs);
  EXPECT_EQ(2, outer.frees);

  // A chain that ends without the function allocates nothing.
  Allocator empty = {nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(nullptr, Alloc_ChainMalloc(&empty, 8));
  EXPECT_EQ(nullptr, Alloc_ChainRealloc(&empty, nullptr, 8));
}

}  // namespace
