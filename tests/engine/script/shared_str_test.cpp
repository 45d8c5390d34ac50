// Shared strings: counting, release on the last handle, and setters and
// assignment that take their text or block from the handle itself.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "script/shared_str.h"

namespace {

// A heap inside memory owned by the vector, whose 64-bit elements keep it aligned. block is
// declared first because the heap is created from it. Size must be a multiple of 8, or the heap
// would be told of more bytes than the vector has. Don't copy a TestHeap: the copy's heap pointer
// would still refer to the first one's memory.
struct TestHeap {
    std::vector<uint64_t> block;
    EngineHeap* heap;
    explicit TestHeap(uint32_t size = 65536) : block(size / 8) { heap = Heap_Create(block.data(), size); }
};

// A freed block of this size comes back first from the heap's fast list.
bool BlockWasFreed(EngineHeap* heap, void* block, uint32_t size) {
    // Only reliable straight after the release, since another allocation or free in between could
    // change which block comes back.
    void* again = Heap_New(size, heap, 1);
    bool same = again == block;
    Heap_Delete(again);
    return same;
}

TEST(SharedStr, SharingCountsAndLastReleaseFrees) {
    TestHeap h;
    SharedStr a = nullptr, b = nullptr;
    ASSERT_TRUE(SharedStr_Set(&a, h.heap, "clip"));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(4, a->length);
    EXPECT_EQ(1, a->refCount);
    SharedStr_Assign(&b, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->refCount);
    // Releasing a handle sets it to null, so the address is kept apart for the final check. It is
    // only compared, never read.
    SharedStrBlock* block = a;
    SharedStr_Release(&a);
    EXPECT_EQ(nullptr, a);
    EXPECT_STREQ("clip", SharedStr_Text(b)) << "the other handle keeps the text";
    EXPECT_EQ(1, b->refCount);
    SharedStr_Release(&b);
    EXPECT_TRUE(BlockWasFreed(h.heap, block, sizeof(SharedStrBlock)));
}

TEST(SharedStr, SetsFromItsOwnTextAndBlock) {
    TestHeap h;
    SharedStr a = nullptr;
    ASSERT_TRUE(SharedStr_Set(&a, h.heap, "_level0/clip"));
    // Skipping the 8 characters of "_level0/" leaves "clip". The source lies in the block this
    // call gives up, so the text must be copied before that block is released.
    ASSERT_TRUE(SharedStr_Set(&a, h.heap, a->data + 8));
    EXPECT_STREQ("clip", a->data);
    EXPECT_EQ(1, a->refCount);
    // The count is 1 here. Releasing the old block before taking the new reference would bring it
    // to 0 and free the text.
    SharedStr_Assign(&a, a);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->refCount) << "assigning a handle its own block keeps it alive";
    EXPECT_STREQ("clip", a->data);
    ASSERT_TRUE(SharedStr_SetN(&a, h.heap, "a\0b", 3));
    EXPECT_EQ(3, a->length);
    // Four bytes are compared, three of text and the terminator, because the embedded zero would
    // stop a string comparison early.
    EXPECT_EQ(0, memcmp(a->data, "a\0b", 4));
    // Null text counts as success and releases the block, so no release is needed at the end.
    ASSERT_TRUE(SharedStr_Set(&a, h.heap, nullptr));
    EXPECT_EQ(nullptr, a);
}

TEST(SharedStr, EqualsNoCaseNeedsTheSameLength) {
    TestHeap h;
    SharedStr a = nullptr;
    SharedStr_Set(&a, h.heap, "Name");
    EXPECT_TRUE(SharedStr_EqualsNoCase(a, "nAME"));
    EXPECT_FALSE(SharedStr_EqualsNoCase(a, "Names"));
    EXPECT_FALSE(SharedStr_EqualsNoCase(a, nullptr));
    EXPECT_FALSE(SharedStr_EqualsNoCase(nullptr, "Name"));
    // The block is 3 long and its third character is a zero, while "ab" is 2 long. A comparison
    // that stopped at the zero would call them equal.
    SharedStr_SetN(&a, h.heap, "ab\0", 3);
    EXPECT_FALSE(SharedStr_EqualsNoCase(a, "ab")) << "the block's length counts";
    SharedStr_Release(&a);
}

TEST(SharedStr, OutOfMemoryLeavesTheHandleNull) {
    TestHeap h(16384);
    SharedStr a = nullptr;
    ASSERT_TRUE(SharedStr_Set(&a, h.heap, "old"));
    std::string big(20000, 'z');
    // The copy needs 20001 bytes and the whole heap has 16384. The old text is not kept when a set
    // fails.
    EXPECT_FALSE(SharedStr_Set(&a, h.heap, big.c_str()));
    EXPECT_EQ(nullptr, a);
}

}  // namespace
