// StrBuf: granularity and capacity, set/append semantics, text taken from
// the buffer's own block, and failed reservations leaving the buffer sound.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "script/strbuf.h"

namespace {

// Buffers in these tests take their blocks from this heap, which lives in the vector's memory. The
// vector has to come first, and size must be a multiple of 8 because it is divided by the element
// size.
struct TestHeap {
    std::vector<uint64_t> block;
    EngineHeap* heap;
    explicit TestHeap(uint32_t size = 65536) : block(size / 8) { heap = Heap_Create(block.data(), size); }
};

// Checks the rules a buffer with data keeps: a terminator at length, room for it in capacity, and
// capacity in whole steps. It measures text with strlen, so it can't be used for text with
// embedded zeros. A failed assert here leaves only this helper, and the calling test goes on.
void ExpectSound(const StrBuf& b, const char* text) {
    ASSERT_NE(nullptr, b.data);
    EXPECT_STREQ(text, b.data);
    EXPECT_EQ((int32_t)strlen(text), b.length);
    EXPECT_GE(b.capacity, b.length + 1);
    // The mask is the granularity less one, so the AND is the remainder: 64 & 31 is 0, while 33 &
    // 31 would be 1.
    EXPECT_EQ(0, b.capacity & b.granularityMask) << "capacity is a multiple of the granularity";
}

TEST(StrBufGranularity, MaskAndRoundedCapacity) {
    const struct {
        int32_t n, mask;
    } masks[] = {{0, 0}, {3, 7}, {5, 31}, {9, 511}, {10, 31}, {12, 31}};
    for (auto m : masks) {
        // The argument is a power of two: 3 gives steps of 8 and mask 7, 9 gives 512 and 511. 10
        // and 12 are out of range and fall back to the mask for 5.
        StrBuf b;
        StrBuf_Init(&b, m.n);
        EXPECT_EQ(m.mask, b.granularityMask) << m.n;
        EXPECT_EQ(nullptr, b.data);
    }
    TestHeap h;
    StrBuf b;
    ASSERT_TRUE(StrBuf_InitFrom(&b, h.heap, "x", 5));
    EXPECT_EQ(32, b.capacity);
    ExpectSound(b, "x");
    // One byte more than the 32 there are takes the capacity to the next step, 64, and the text
    // has to survive the move.
    ASSERT_TRUE(StrBuf_Reserve(&b, h.heap, 33));
    EXPECT_EQ(64, b.capacity);
    ExpectSound(b, "x");
    // The tests free the block by hand, as a StrBuf going out of scope is not relied on to do it.
    Heap_Delete(b.data);
}

TEST(StrBufSet, ReplacesFreesAndTruncates) {
    TestHeap h;
    StrBuf b;
    StrBuf_Init(&b, 3);
    ASSERT_TRUE(StrBuf_Set(&b, h.heap, "hello"));
    ExpectSound(b, "hello");
    ASSERT_TRUE(StrBuf_SetN(&b, h.heap, "abcdef", 3));
    ExpectSound(b, "abc");
    // The count is an upper limit. The copy stops at the terminator after 2 characters and does
    // not read on to 10.
    ASSERT_TRUE(StrBuf_SetN(&b, h.heap, "ab", 10));
    ExpectSound(b, "ab");
    // Null with a count leaves an empty string in a block that still exists, while null passed to
    // StrBuf_Set below gives the block up and returns the buffer to its starting state.
    ASSERT_TRUE(StrBuf_SetN(&b, h.heap, nullptr, 4));
    ExpectSound(b, "");
    ASSERT_TRUE(StrBuf_Set(&b, h.heap, nullptr));
    EXPECT_EQ(nullptr, b.data);
    EXPECT_EQ(0, b.length);
    EXPECT_EQ(0, b.capacity);
}

TEST(StrBufSet, FromItsOwnText) {
    TestHeap h;
    StrBuf b;
    StrBuf_InitFrom(&b, h.heap, "path/to/clip", 0);
    char* before = b.data;
    ASSERT_TRUE(StrBuf_Set(&b, h.heap, b.data));
    EXPECT_EQ(before, b.data) << "setting to its own data does nothing";
    ExpectSound(b, "path/to/clip");
    // Source and target overlap in one block: the text from offset 5, "to/clip", moves to the
    // front. From there offset 3 is "clip", and two characters of it leave "cl".
    ASSERT_TRUE(StrBuf_Set(&b, h.heap, b.data + 5));
    ExpectSound(b, "to/clip");
    ASSERT_TRUE(StrBuf_SetN(&b, h.heap, b.data + 3, 2));
    ExpectSound(b, "cl");
    Heap_Delete(b.data);
}

TEST(StrBufAppend, GrowsAndCopiesTerminator) {
    TestHeap h;
    StrBuf b;
    StrBuf_Init(&b, 2);
    ASSERT_TRUE(StrBuf_Append(&b, h.heap, "ab"));
    ASSERT_TRUE(StrBuf_AppendChar(&b, h.heap, 'c'));
    // Null adds nothing and still counts as success.
    ASSERT_TRUE(StrBuf_Append(&b, h.heap, nullptr));
    ASSERT_TRUE(StrBuf_AppendInt(&b, h.heap, -255, 16));
    // The number brings 33 characters, a sign and 32 digits, which is several steps of 4 in one
    // append.
    ASSERT_TRUE(StrBuf_AppendInt(&b, h.heap, (int32_t)0x80000000, 2));
    ExpectSound(b, "abc-ff-10000000000000000000000000000000");
    StrBuf other;
    StrBuf_InitFrom(&other, h.heap, "/z", 0);
    ASSERT_TRUE(StrBuf_AppendBuf(&b, h.heap, &other));
    ExpectSound(b, "abc-ff-10000000000000000000000000000000/z");
    StrBuf empty;
    StrBuf_Init(&empty, 0);
    // This buffer never had a block, so its data is null. It must be taken as empty text.
    ASSERT_TRUE(StrBuf_AppendBuf(&b, h.heap, &empty));
    ExpectSound(b, "abc-ff-10000000000000000000000000000000/z");
    Heap_Delete(b.data);
    Heap_Delete(other.data);
}

TEST(StrBufAppend, FromItsOwnBlockAcrossAGrowth) {
    // Each append here outgrows the block, so the source moves while it is
    // copied: the text must be read from the new block.
    TestHeap h;
    StrBuf b;
    // Granularity 0 rounds capacity to single bytes, so there is no spare room to hide a stale
    // pointer. The length goes 16, 30, 58, 114, 226, each time doubled less the 2 characters
    // skipped.
    StrBuf_InitFrom(&b, h.heap, "0123456789abcdef", 0);
    std::string expect = "0123456789abcdef";
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(StrBuf_Append(&b, h.heap, b.data + 2));
        expect += expect.substr(2);
        ExpectSound(b, expect.c_str());
    }
    // Here the source buffer is also the one that grows, so its length and data change during the
    // call. The result must be exactly twice the old text.
    ASSERT_TRUE(StrBuf_AppendBuf(&b, h.heap, &b));
    expect += expect;
    ExpectSound(b, expect.c_str());
    Heap_Delete(b.data);
}

TEST(StrBufAssign, CopiesSharesNothingAndHandlesSelf) {
    TestHeap h;
    StrBuf a, b;
    StrBuf_InitFrom(&a, h.heap, "alpha", 0);
    StrBuf_InitFrom(&b, h.heap, "beta", 0);
    ASSERT_TRUE(StrBuf_Assign(&b, h.heap, &a));
    ExpectSound(b, "alpha");
    // Each buffer has its own block, so each must be freed separately.
    EXPECT_NE(a.data, b.data);
    ASSERT_TRUE(StrBuf_Assign(&b, h.heap, &b));
    ExpectSound(b, "alpha");
    StrBuf none;
    StrBuf_Init(&none, 0);
    // Assigning a buffer with no block frees the target's block, which is why only a is deleted
    // below.
    ASSERT_TRUE(StrBuf_Assign(&b, h.heap, &none));
    EXPECT_EQ(nullptr, b.data);
    Heap_Delete(a.data);
}

TEST(StrBufOutOfMemory, FailuresLeaveTheBufferSound) {
    TestHeap h(16384);
    std::string big(20000, 'q');
    StrBuf b;
    StrBuf_InitFrom(&b, h.heap, "keep", 0);
    // A failed append or reserve must leave the old block in place, with its text and length
    // unchanged.
    EXPECT_FALSE(StrBuf_Append(&b, h.heap, big.c_str()));
    ExpectSound(b, "keep");
    EXPECT_FALSE(StrBuf_Reserve(&b, h.heap, 100000));
    ExpectSound(b, "keep");
    // The largest int32 must fail as too big and not turn into a small or negative size on the
    // way.
    EXPECT_FALSE(StrBuf_Reserve(&b, h.heap, 0x7FFFFFFF)) << "rounding up must not wrap";
    ExpectSound(b, "keep");
    EXPECT_FALSE(StrBuf_Set(&b, h.heap, big.c_str()));
    EXPECT_EQ(0, b.length) << "a failed set leaves the buffer empty";
    // After a failed set either state is allowed, no block or a block with an empty string. The
    // old text is gone in both, unlike after a failed append.
    EXPECT_TRUE(b.data == nullptr || b.data[0] == 0);
    Heap_Delete(b.data);
}

}  // namespace
