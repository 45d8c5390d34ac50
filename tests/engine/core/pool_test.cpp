#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/heap.h"
#include "core/page_heap.h"
#include "core/pool.h"
#include "engine/core/heap_walker.h"

namespace {

struct PoolFixture : ::testing::Test {
    PoolFixture() : block((1 << 20) / 8), pages(HostBlockSource::kScattered)
    {
        heap = Heap_Create(block.data(), 1 << 20);
        PageHeap_Init(&pageHeap, &pages, &HostBlockSource::AllocUnits, &HostBlockSource::FreeUnits);
    }
    ~PoolFixture() override { PageHeap_FreeAll(&pageHeap); }

    size_t ChunkCount(const Pool& pool)
    {
        size_t n = 0;
        for (PoolChunk* c = pool.firstChunk; c; c = c->next)
            n++;
        return n;
    }
    // Engine-heap chunks in use (pool chunks not taken from the page heap).
    size_t HeapObjects()
    {
        HeapWalkResult r = HeapWalk_Check(heap);
        EXPECT_EQ("", r.error);
        return r.inUse.size();
    }
    PoolChunk* ChunkOf(const Pool& pool, void* element)
    {
        for (PoolChunk* c = pool.firstChunk; c; c = c->next) {
            uint8_t* first = (uint8_t*)(c + 1);
            if ((uint8_t*)element >= first && (uint8_t*)element < first + pool.elementSize * pool.perChunk)
                return c;
        }
        return nullptr;
    }

    std::vector<uint64_t> block;
    EngineHeap* heap;
    HostBlockSource pages;
    PageHeap pageHeap;
};

TEST_F(PoolFixture, InitRoundsTheElementAndBoundsTheChunk)
{
    struct Case {
        uint32_t size, perChunk, wantSize, wantPerChunk;
    } cases[] = {
        {0, 4, 4, 4},          {1, 10, 4, 10},       {4, 0, 4, 1},     {5, 3, 8, 3},
        {124, 8, 124, 8},      {28, 72, 28, 72},     {1025, 1, 1028, 1}, {100, 1000, 100, 650},
        {70000, 5, 70000, 1},
    };
    for (const Case& c : cases) {
        Pool pool;
        Pool_Init(&pool, heap, c.size, c.perChunk, 0);
        EXPECT_EQ(c.wantSize, pool.elementSize) << c.size;
        EXPECT_EQ(c.wantPerChunk, pool.perChunk) << c.size;
        EXPECT_EQ(nullptr, pool.firstChunk);
        EXPECT_EQ(nullptr, pool.pageHeap);
    }
}

TEST_F(PoolFixture, KeptChunksStayAndOthersGoWithTheirLastElement)
{
    for (uint8_t keep = 0; keep <= 1; keep++) {
        Pool pool;
        Pool_Construct(&pool, heap, 124, 8, keep);
        std::vector<void*> elements;
        for (int i = 0; i < 9; i++)
            elements.push_back(Pool_Alloc(&pool));
        EXPECT_EQ(2u, ChunkCount(pool));
        EXPECT_EQ(9u, pool.inUse);
        EXPECT_EQ(2u, HeapObjects());

        Pool_Free(&pool, elements[8]);  // the second chunk's only element
        EXPECT_EQ(keep ? 2u : 1u, ChunkCount(pool)) << "keep " << int(keep);
        for (int i = 0; i < 8; i++)
            Pool_Free(&pool, elements[i]);
        EXPECT_EQ(0u, pool.inUse);
        EXPECT_EQ(keep ? 2u : 0u, ChunkCount(pool)) << "keep " << int(keep);
        EXPECT_EQ(keep ? 2u : 0u, HeapObjects());
        Pool_ReleaseAll(&pool);
        EXPECT_EQ(0u, HeapObjects());
    }
}

TEST_F(PoolFixture, OldestChunkWithSpaceFillsFirst)
{
    Pool pool;
    Pool_Init(&pool, heap, 16, 4, 1);
    std::vector<void*> e;
    for (int i = 0; i < 12; i++)
        e.push_back(Pool_Alloc(&pool));
    PoolChunk* first = pool.firstChunk;
    PoolChunk* third = pool.lastChunk;
    Pool_Free(&pool, e[10]);  // third chunk
    Pool_Free(&pool, e[1]);   // first chunk: older, so filled before the third
    EXPECT_EQ(e[1], Pool_Alloc(&pool));
    EXPECT_EQ(first, ChunkOf(pool, e[1]));
    EXPECT_EQ(e[10], Pool_Alloc(&pool));
    EXPECT_EQ(third, ChunkOf(pool, e[10]));
    EXPECT_EQ(3u, ChunkCount(pool));
    Pool_Alloc(&pool);  // all full: a fourth chunk
    EXPECT_EQ(4u, ChunkCount(pool));
    Pool_ReleaseAll(&pool);
}

TEST_F(PoolFixture, ElementsAreDisjointAlignedAndInAddressOrder)
{
    Pool pool;
    Pool_Init(&pool, heap, 13, 5, 0);
    std::vector<uint8_t*> e;
    for (int i = 0; i < 23; i++) {
        uint8_t* p = (uint8_t*)Pool_Alloc(&pool);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p & 3);
        ASSERT_NE(nullptr, ChunkOf(pool, p));
        memset(p, i, 16);
        e.push_back(p);
    }
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(e[i - 1] + 16, e[i]);
    for (int i = 0; i < 23; i++)
        EXPECT_TRUE(std::all_of(e[i], e[i] + 16, [&](uint8_t v) { return v == i; })) << i;
    EXPECT_EQ(23u, pool.inUse);
    for (uint8_t* p : e)
        Pool_Free(&pool, p);
    EXPECT_EQ(0u, ChunkCount(pool));
    EXPECT_EQ(0u, HeapObjects());
}

TEST_F(PoolFixture, ChunksComeFromThePageHeapWhenOneIsAttached)
{
    struct Case {
        const char* name;
        bool attach;
        uint8_t keep;
        bool hostRefuses;
        bool fromPages;
    } cases[] = {
        {"attached", true, 0, false, true},
        {"kept pool", true, 1, false, false},
        {"page heap refuses", true, 0, true, false},
        {"none attached", false, 0, false, false},
    };
    for (const Case& c : cases) {
        pages.refuse = c.hostRefuses;
        Pool pool;
        Pool_Init(&pool, heap, 28, 72, c.keep);
        if (c.attach)
            pool.pageHeap = &pageHeap;
        void* a = Pool_Alloc(&pool);
        ASSERT_NE(nullptr, a) << c.name;
        EXPECT_EQ(c.fromPages, pool.firstChunk->fromPageHeap != 0) << c.name;
        EXPECT_EQ(c.fromPages ? 32768u : 0u, PageHeap_TotalSize(&pageHeap)) << c.name;
        EXPECT_EQ(c.fromPages ? 0u : 1u, HeapObjects()) << c.name;
        Pool_ReleaseAll(&pool);
        EXPECT_EQ(0u, HeapObjects()) << c.name;
        PageHeap_ReleaseEmptyChunks(&pageHeap);  // the chunk's page is empty again
        EXPECT_EQ(0u, PageHeap_TotalSize(&pageHeap)) << c.name;
        EXPECT_TRUE(pages.live.empty()) << c.name;
    }
}

TEST_F(PoolFixture, TrimReleasesEmptyChunksEvenOfKeptPools)
{
    Pool pool;
    Pool_Init(&pool, heap, 84, 17, 1);
    std::vector<void*> e;
    for (int i = 0; i < 51; i++)
        e.push_back(Pool_Alloc(&pool));
    ASSERT_EQ(3u, ChunkCount(pool));
    PoolChunk* middle = pool.firstChunk->next;
    for (int i = 0; i < 51; i++)
        if (i != 20)
            Pool_Free(&pool, e[i]);
    Pool_Trim(&pool);
    EXPECT_EQ(1u, ChunkCount(pool));
    EXPECT_EQ(middle, pool.firstChunk);
    EXPECT_EQ(middle, pool.currentChunk);
    EXPECT_EQ(1u, pool.inUse);
    EXPECT_EQ(1u, HeapObjects());

    Pool_ReleaseAll(&pool);
    EXPECT_EQ(0u, ChunkCount(pool));
    EXPECT_EQ(nullptr, pool.currentChunk);
    EXPECT_EQ(0u, pool.inUse);
    EXPECT_EQ(0u, HeapObjects());
    EXPECT_NE(nullptr, Pool_Alloc(&pool));  // usable again
    Pool_ReleaseAll(&pool);
}

TEST_F(PoolFixture, ExhaustedHeapGivesNoElement)
{
    std::vector<uint64_t> small(8192 / 8);
    EngineHeap* tiny = Heap_Create(small.data(), 8192);
    Pool pool;
    Pool_Init(&pool, tiny, 1000, 8, 0);  // chunks of 8024 bytes cannot fit
    EXPECT_EQ(nullptr, Pool_Alloc(&pool));
    EXPECT_EQ(nullptr, pool.firstChunk);
    EXPECT_EQ(0u, pool.inUse);
}

}  // namespace
