// The bump arena: exact capacity edges, refusal without change, and the
// save/restore discipline its callers use.
#include <gtest/gtest.h>

#include <stdint.h>

#include "script/arena.h"

namespace {

// Checks a bump allocator over memory the caller supplies: a successful Arena_Alloc returns the
// address at the current used offset and moves used forward by the size asked. The tests cover the
// exact capacity edge, sizes that must be refused, and callers who rewind by writing an earlier
// offset back into used.
TEST(Arena, AllocatesUpToCapacityExactly) {
    static_assert(ARENA_SCRATCH_SIZE == 6144 && ARENA_PLACEMENT_SIZE == 504, "the player's arena sizes");
    uint8_t memory[ARENA_SCRATCH_SIZE];
    Arena a;
    Arena_Init(&a, ARENA_SCRATCH_SIZE, memory);
    ASSERT_EQ(memory, Arena_Alloc(&a, 6100));
    // 6100 + 128 = 6228 is past 6144, yet the 44 bytes left can still be handed out afterwards.
    EXPECT_EQ(nullptr, Arena_Alloc(&a, 128));
    EXPECT_EQ(6100, a.used) << "a refusal changes nothing";
    EXPECT_EQ(memory + 6100, Arena_Alloc(&a, 44));
    EXPECT_EQ(memory + 6144, Arena_Alloc(&a, 0));
    EXPECT_EQ(nullptr, Arena_Alloc(&a, 1));
}

TEST(Arena, RefusesSizesThatWouldWrap) {
    uint8_t memory[ARENA_PLACEMENT_SIZE];
    Arena a;
    Arena_Init(&a, ARENA_PLACEMENT_SIZE, memory);
    ASSERT_NE(nullptr, Arena_Alloc(&a, 72));
    EXPECT_EQ(nullptr, Arena_Alloc(&a, INT32_MAX));
    EXPECT_EQ(nullptr, Arena_Alloc(&a, -72)) << "a negative size would hand out used memory";
    EXPECT_EQ(72, a.used);
    // Capacity minus used is now -8, so even a zero-size request fails, unlike the one at an
    // exactly full arena.
    a.used = ARENA_PLACEMENT_SIZE + 8;  // a bad restore
    EXPECT_EQ(nullptr, Arena_Alloc(&a, 0));
}

TEST(Arena, NestsLikeAStack) {
    uint8_t memory[ARENA_PLACEMENT_SIZE];
    Arena a;
    Arena_Init(&a, ARENA_PLACEMENT_SIZE, memory);
    int32_t outer = a.used;
    uint8_t* p = (uint8_t*)Arena_Alloc(&a, 72);
    int32_t inner = a.used;
    uint8_t* q = (uint8_t*)Arena_Alloc(&a, 72);
    EXPECT_EQ(p + 72, q);
    a.used = inner;
    EXPECT_EQ(q, Arena_Alloc(&a, 16)) << "restoring used gives the space back";
    a.used = outer;
    EXPECT_EQ(p, Arena_Alloc(&a, 1));
    // Seven 72-byte placement records fill the placement arena exactly.
    a.used = 0;
    for (int i = 0; i < 7; i++) EXPECT_NE(nullptr, Arena_Alloc(&a, 72)) << i;
    EXPECT_EQ(nullptr, Arena_Alloc(&a, 72));
}

}  // namespace
