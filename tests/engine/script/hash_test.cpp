// Hash tables: bucket choice and hash values, growth by the half-full rule,
// iteration order, key ownership, tables past the 16-bit counts, and
// allocation failures that must leave the table usable.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "core/heap.h"
#include "core/host_context.h"
#include "script/hash.h"
#include "script/str.h"

namespace {

struct TestContext {
    std::vector<uint64_t> block;
    HostContext ctx;
    explicit TestContext(uint32_t size = 262144) : block(size / 8) {
        memset(&ctx, 0, sizeof ctx);
        ctx.heap = Heap_Create(block.data(), size);
    }
    EngineHeap* heap() { return ctx.heap; }
    // Takes every block the heap can still give, so the next allocation fails.
    std::vector<void*> Exhaust() {
        std::vector<void*> taken;
        for (uint32_t size = 4096; size >= 1; size /= 2)
            while (void* p = Heap_New(size, ctx.heap, 1)) taken.push_back(p);
        return taken;
    }
};

void* Key(uintptr_t v) { return (void*)v; }

// Bucket index of every entry, in iteration order.
std::vector<std::pair<const void*, uint32_t>> Layout(const HashTable& t) {
    std::vector<std::pair<const void*, uint32_t>> out;
    for (uint32_t i = 0; i < t.bucketCount; i++)
        for (HashEntry* e = t.buckets[i]; e; e = e->next) out.push_back({e->key, i});
    return out;
}

TEST(StrHashString, FoldsLowerCaseAndShifts) {
    const struct {
        const char* text;
        uint32_t hash;
    } cases[] = {{"ab", 0x452}, {"AB", 0x452}, {"_x", 0x5A8}, {"_X", 0x5A8}, {"", 0}, {"\xE9", 0xE9}};
    for (auto c : cases) EXPECT_EQ(c.hash, StrHash_HashString(c.text)) << c.text;
    EXPECT_EQ(0u, StrHash_HashString(nullptr));
    // Past eight characters the top nibble feeds back through h >> 28.
    uint32_t h = 0;
    for (int i = 0; i < 12; i++) h = (h >> 28) ^ (h << 4) ^ (uint32_t)('Z' - i);
    EXPECT_EQ(h, StrHash_HashString("zyxwvutsrqpo"));
}

TEST(StrHash, KeysIgnoreCaseAndTheLastBucketStaysEmpty) {
    TestContext tc;
    HashTable t;
    StrHash_Init(&t, &tc.ctx);
    ASSERT_EQ(7, t.bucketCount);
    int v1 = 1, v2 = 2;
    ASSERT_TRUE(StrHash_Put(&t, "_x", &v1));
    ASSERT_TRUE(StrHash_Put(&t, "_X", &v2));
    EXPECT_EQ(1, t.count) << "'_x' and '_X' name one entry";
    void* got = nullptr;
    ASSERT_TRUE(StrHash_Get(&t, "_x", &got));
    EXPECT_EQ(&v2, got);
    EXPECT_NE(nullptr, t.buckets[2]) << "0x5A8 % 6 is bucket 2";
    // Whatever the keys, a 7-bucket table never uses bucket 6.
    const char* names[] = {"a", "b", "c"};
    for (const char* n : names) StrHash_Put(&t, n, &v1);
    for (auto& kb : Layout(t)) EXPECT_LT(kb.second, (uint32_t)t.bucketCount - 1);
    EXPECT_FALSE(StrHash_Get(&t, "missing", &got));
    StrHash_Destroy(&t, 0);
}

TEST(HashGrowth, DoublesWhenHalfFullEvenForAReplacement) {
    TestContext tc;
    const struct {
        int32_t initial, entriesBeforeGrowth, grown;
    } cases[] = {{7, 3, 14}, {31, 15, 62}};
    for (auto c : cases) {
        HashTable t;
        PtrHash_Init(&t, &tc.ctx, c.initial);
        for (int i = 1; i <= c.entriesBeforeGrowth; i++) ASSERT_TRUE(PtrHash_Put(&t, Key(i), nullptr));
        EXPECT_EQ(c.initial, t.bucketCount) << "no growth until a put finds the table half full";
        // Replacing an existing key still grows the table first.
        ASSERT_TRUE(PtrHash_Put(&t, Key(1), Key(99)));
        EXPECT_EQ(c.grown, t.bucketCount);
        EXPECT_EQ(c.entriesBeforeGrowth, t.count);
        for (int i = 1; i <= c.entriesBeforeGrowth; i++) {
            void* v = nullptr;
            ASSERT_TRUE(PtrHash_Get(&t, Key(i), &v)) << i;
            EXPECT_EQ(i == 1 ? Key(99) : nullptr, v);
        }
        for (auto& kb : Layout(t)) EXPECT_EQ((uintptr_t)kb.first % (uint32_t)(c.grown - 1), kb.second);
        PtrHash_Destroy(&t, 0);
    }
}

TEST(HashIteration, BucketsInOrderNewestFirst) {
    TestContext tc;
    HashTable t;
    PtrHash_Init(&t, &tc.ctx, 31);
    // 1, 31 and 61 share bucket 1 of 30; 2 is alone in bucket 2.
    for (uintptr_t k : {1u, 2u, 31u, 61u}) ASSERT_TRUE(PtrHash_Put(&t, Key(k), Key(k * 10)));
    std::vector<uintptr_t> seen;
    Hash_ForEachValue(
        &t, [](void* v, void* ctx) { ((std::vector<uintptr_t>*)ctx)->push_back((uintptr_t)v); }, &seen);
    EXPECT_EQ((std::vector<uintptr_t>{610, 310, 10, 20}), seen);
    // A callback may remove the entry it is handed.
    struct Ctx {
        HashTable* t;
        int calls;
    } ctx = {&t, 0};
    Hash_ForEachEntry(
        &t,
        [](const void* key, void*, void* c1, void*) {
            Ctx* c = (Ctx*)c1;
            c->calls++;
            PtrHash_Remove(c->t, key);
        },
        &ctx, nullptr);
    EXPECT_EQ(4, ctx.calls);
    EXPECT_EQ(0, t.count);
    PtrHash_Destroy(&t, 0);
}

TEST(PtrHash, HashStringsHashesTheTextButComparesPointers) {
    TestContext tc;
    HashTable t;
    PtrHash_Init(&t, &tc.ctx, 31);
    t.hashStrings = 1;
    char a[] = "Name", b[] = "name";
    EXPECT_EQ(PtrHash_HashKey(&t, a), PtrHash_HashKey(&t, b));
    ASSERT_TRUE(PtrHash_Put(&t, a, Key(1)));
    ASSERT_TRUE(PtrHash_Put(&t, b, Key(2)));
    EXPECT_EQ(2, t.count) << "same text, different pointers: two entries";
    EXPECT_TRUE(PtrHash_Remove(&t, a));
    EXPECT_FALSE(PtrHash_Remove(&t, a));
    void* v = nullptr;
    EXPECT_TRUE(PtrHash_Get(&t, b, &v));
    EXPECT_EQ(Key(2), v);
    PtrHash_Destroy(&t, 0);
}

TEST(StrHashOwnedKeys, FreesTheStoredKeyNotTheOnePassed) {
    TestContext tc;
    HashTable t;
    StrHash_Init(&t, &tc.ctx);
    t.ownsKeys = 1;
    char* stored = Str_Dup(tc.heap(), "Field");
    ASSERT_TRUE(StrHash_Put(&t, stored, Key(1)));
    // Putting the very key it holds must not free it.
    ASSERT_TRUE(StrHash_Put(&t, stored, Key(2)));
    EXPECT_STREQ("Field", (const char*)t.buckets[StrHash_HashString("field") % 6]->key);
    // A remove with another string of the same name frees the stored one.
    char passed[] = "FIELD";
    ASSERT_TRUE(StrHash_Remove(&t, passed));
    EXPECT_STREQ("FIELD", passed);
    // The entry and the key went back to the heap (one size class).
    void* again1 = Heap_New(6, tc.heap(), 1);
    void* again2 = Heap_New(6, tc.heap(), 1);
    EXPECT_TRUE(again1 == stored || again2 == stored) << "the stored key was freed";
    Heap_Delete(again1);
    Heap_Delete(again2);

    // A replacement under a new key string frees the old key.
    char* k1 = Str_Dup(tc.heap(), "v");
    char* k2 = Str_Dup(tc.heap(), "V");
    ASSERT_TRUE(StrHash_Put(&t, k1, Key(1)));
    ASSERT_TRUE(StrHash_Put(&t, k2, Key(2)));
    EXPECT_EQ(1, t.count);
    void* reuse = Heap_New(2, tc.heap(), 1);
    EXPECT_EQ(k1, reuse);
    Heap_Delete(reuse);
    StrHash_Destroy(&t, 0);  // frees k2
}

TEST(HashLimits, ManyEntriesBeyondSixteenBitCounts) {
    // More keys than 16-bit counts can number: the table keeps working, stops
    // doubling at its limit and refuses keys only when full.
    TestContext tc(8u << 20);
    HashTable t;
    PtrHash_Init(&t, &tc.ctx, 7);
    const uintptr_t n = 70000;
    uintptr_t accepted = 0;
    for (uintptr_t k = 1; k <= n; k++)
        if (PtrHash_Put(&t, Key(k * 8), Key(k))) accepted++;
    EXPECT_EQ((uintptr_t)HASH_MAX_ENTRIES, accepted);
    EXPECT_EQ(HASH_MAX_ENTRIES, t.count);
    EXPECT_EQ(7 * 8192, t.bucketCount) << "7 doubled while it fits 16 bits";
    for (uintptr_t k = 1; k <= accepted; k += 997) {
        void* v = nullptr;
        ASSERT_TRUE(PtrHash_Get(&t, Key(k * 8), &v)) << k;
        EXPECT_EQ(Key(k), v);
    }
    void* v = nullptr;
    EXPECT_FALSE(PtrHash_Get(&t, Key((accepted + 1) * 8), &v));
    ASSERT_TRUE(PtrHash_Put(&t, Key(8), Key(5))) << "a full table still replaces values";
    ASSERT_TRUE(PtrHash_Remove(&t, Key(16)));
    EXPECT_TRUE(PtrHash_Put(&t, Key((accepted + 1) * 8), nullptr)) << "room again after a remove";
    PtrHash_Destroy(&t, 0);
}

TEST(HashOutOfMemory, FailedAllocationsLeaveAUsableTable) {
    TestContext tc(32768);
    HashTable t;
    PtrHash_Init(&t, &tc.ctx, 7);
    ASSERT_TRUE(PtrHash_Put(&t, Key(1), Key(10)));
    ASSERT_TRUE(PtrHash_Put(&t, Key(2), Key(20)));
    std::vector<void*> taken = tc.Exhaust();
    EXPECT_FALSE(PtrHash_Put(&t, Key(3), Key(30))) << "no room for a new entry";
    EXPECT_EQ(2, t.count);
    // With a little room the entry fits; the next put must grow the table
    // and cannot get the new bucket array.
    Heap_Delete(taken.front());
    taken.erase(taken.begin());
    ASSERT_TRUE(PtrHash_Put(&t, Key(3), Key(30)));
    std::vector<void*> more = tc.Exhaust();
    EXPECT_FALSE(PtrHash_Put(&t, Key(5), Key(50))) << "growth failed";
    EXPECT_EQ(7, t.bucketCount);
    EXPECT_EQ(3, t.count);
    void* v = nullptr;
    EXPECT_TRUE(PtrHash_Get(&t, Key(3), &v));
    EXPECT_EQ(Key(30), v);
    PtrHash_Destroy(&t, 0);

    // A table whose bucket array could not be made refuses everything.
    HashTable none;
    PtrHash_Init(&none, &tc.ctx, 31);
    EXPECT_EQ(0, none.bucketCount);
    EXPECT_FALSE(PtrHash_Put(&none, Key(1), nullptr));
    EXPECT_FALSE(PtrHash_Get(&none, Key(1), &v));
    EXPECT_FALSE(PtrHash_Remove(&none, Key(1)));
    EXPECT_FALSE(PtrHash_Grow(&none));
    Hash_ForEachEntry(
        &none, [](const void*, void*, void*, void*) { ADD_FAILURE() << "iterated an empty table"; }, nullptr,
        nullptr);
    for (void* p : taken) Heap_Delete(p);
    for (void* p : more) Heap_Delete(p);
}

}  // namespace
