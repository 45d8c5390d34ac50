/*
 * Checks the fixed-size element pool: how it sizes its chunks, which free slot it hands out next,
 * when a chunk is given back, and whether a chunk comes from the engine heap or the page heap. The
 * fixture supplies both heaps, and its helpers walk the real chunk list and the heap itself rather
 * than rely on the pool's own counters. The first tests trace small cases by hand. The later ones
 * run long random sequences on a pool and on a plain-container model in lockstep, comparing chunk
 * order, use counts and the current chunk after each step. The last fills the heap to cover the
 * pool without its index.
 */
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
    // The block is 1 MiB, counted in 8-byte words, so the engine heap starts on an address aligned
    // for uint64_t.
    PoolFixture() : block((1 << 20) / 8), pages(HostBlockSource::kScattered)
    {
        heap = Heap_Create(block.data(), 1 << 20);
        PageHeap_Init(&pageHeap, &pages, &HostBlockSource::AllocUnits, &HostBlockSource::FreeUnits);
    }
    // The page heap is emptied in the destructor body because members are destroyed only
    // afterwards, so the block source it returns units to is still alive.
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
        // The walk also checks the heap's consistency, so each count taken through this helper
        // reports a damaged heap as well.
        HeapWalkResult r = HeapWalk_Check(heap);
        EXPECT_EQ("", r.error);
        return r.inUse.size();
    }
    // Finds the owner by address: elements start right behind the chunk header and span
    // elementSize * perChunk bytes, end excluded. Gives null when no chunk of the pool holds the
    // element.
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
    // Sizes round up to a multiple of 4 and are at least 4, so 5 becomes 8 and 1025 becomes 1028.
    // A count of 0 becomes 1, and large chunks are cut down: 1000 elements of 100 bytes become
    // 650. An element too big for the bound, such as 70000 bytes, still gets a chunk of one.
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
        // Initialising takes no memory; the first chunk comes with the first allocation.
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
        // Nine elements at eight a chunk fill the first chunk and put one in the second. The heap
        // then holds exactly two objects, so a pool this small has allocated nothing besides its
        // chunks.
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
        // Without keep the pool is already empty here, so this also covers releasing a pool that
        // has no chunks.
        Pool_ReleaseAll(&pool);
        EXPECT_EQ(0u, HeapObjects());
    }
}

TEST_F(PoolFixture, OldestChunkWithSpaceFillsFirst)
{
    Pool pool;
    Pool_Init(&pool, heap, 16, 4, 1);
    std::vector<void*> e;
    // Twelve elements at four a chunk leave three full chunks, so the two frees below open the
    // only slots there are.
    for (int i = 0; i < 12; i++)
        e.push_back(Pool_Alloc(&pool));
    PoolChunk* first = pool.firstChunk;
    PoolChunk* third = pool.lastChunk;
    Pool_Free(&pool, e[10]);  // third chunk
    Pool_Free(&pool, e[1]);   // first chunk: older, so filled before the third
    EXPECT_EQ(e[1], Pool_Alloc(&pool));
    EXPECT_EQ(first, ChunkOf(pool, e[1]));
    // The first chunk is full again and the second never had a free slot, so the search from the
    // front of the list ends at the third.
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
    // 13 bytes round up to 16, and 23 elements at five a chunk need five chunks, the last one
    // holding three.
    Pool_Init(&pool, heap, 13, 5, 0);
    std::vector<uint8_t*> e;
    for (int i = 0; i < 23; i++) {
        uint8_t* p = (uint8_t*)Pool_Alloc(&pool);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p & 3);
        ASSERT_NE(nullptr, ChunkOf(pool, p));
        // Fills all 16 bytes of the rounded element, not just the 13 asked for. The patterns are
        // checked only after the last allocation, so an element or chunk header overlapping an
        // earlier element would show.
        memset(p, i, 16);
        e.push_back(p);
    }
    // Only the first five elements share the first chunk; a header lies between one chunk's
    // elements and the next, so the spacing holds just within a chunk.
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
    // Page-heap memory is used only when a page heap is attached, the pool does not keep its
    // chunks and the host grants the block. In the other three cases the chunk comes from the
    // engine heap and the allocation still succeeds.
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
        // Each case has to end with an empty page heap, otherwise a leftover page could serve the
        // next pool and hide the host's refusal.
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
    // Element 20 lies in the second chunk, which holds 17 to 33. It alone stays live, so the first
    // and third chunks are empty but still held, as the pool keeps its chunks.
    for (int i = 0; i < 51; i++)
        if (i != 20)
            Pool_Free(&pool, e[i]);
    Pool_Trim(&pool);
    EXPECT_EQ(1u, ChunkCount(pool));
    EXPECT_EQ(middle, pool.firstChunk);
    // The frees reached into the first chunk, which the trim then releases, so the current chunk
    // must be moved to one that survives.
    EXPECT_EQ(middle, pool.currentChunk);
    EXPECT_EQ(1u, pool.inUse);
    EXPECT_EQ(1u, HeapObjects());

    // One element is still live here: releasing the pool does not wait for its elements, and
    // pointers to them are invalid afterwards.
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
    // A failed allocation returns null and leaves the pool as it was, with no chunk linked and
    // nothing counted as in use.
    EXPECT_EQ(nullptr, Pool_Alloc(&pool));
    EXPECT_EQ(nullptr, pool.firstChunk);
    EXPECT_EQ(0u, pool.inUse);
}

// The rules of what a pool hands out, on plain containers: allocation from
// the current chunk while it has room, else from the first chunk in list
// order that has room, else from a new chunk; a free into a chunk older than
// the current one makes it current; an emptied chunk goes unless kept.
struct PoolModel {
    struct Chunk {
        // Names the chunk for as long as it exists. An index would not do, because erasing an
        // earlier chunk shifts those behind it.
        uint16_t serial;
        std::vector<uint32_t> free;  // the back is handed out next
        uint32_t used;
    };
    uint32_t perChunk;
    bool keep;
    std::vector<Chunk> chunks;  // list order
    int current = -1;           // index into chunks
    uint16_t nextSerial = 0;

    // Gives -1 for an unknown serial. Free uses the result directly as an index, so it must be
    // passed a place that Alloc returned and that is still held.
    int Find(uint16_t serial) const
    {
        for (size_t i = 0; i < chunks.size(); i++)
            if (chunks[i].serial == serial)
                return (int)i;
        return -1;
    }
    // True when an allocation needs a new chunk.
    bool AllFull() const
    {
        for (const Chunk& c : chunks)
            if (!c.free.empty())
                return false;
        return true;
    }
    std::pair<uint16_t, uint32_t> Alloc()
    {
        if (current < 0 || chunks[current].free.empty()) {
            // Resetting to -1 lets the loop condition stop the search at the first chunk with
            // room, and leaves -1 behind when there is none.
            current = -1;
            for (size_t i = 0; i < chunks.size() && current < 0; i++)
                if (!chunks[i].free.empty())
                    current = (int)i;
            if (current < 0) {
                Chunk c{nextSerial++, {}, 0};
                // Slots are pushed from high to low so that the back is slot 0. With three a chunk
                // the list is {2, 1, 0} and the slots go out as 0, 1, 2.
                for (uint32_t k = perChunk; k-- > 0;)
                    c.free.push_back(k);
                chunks.push_back(c);
                current = (int)chunks.size() - 1;
            }
        }
        Chunk& c = chunks[current];
        uint32_t slot = c.free.back();
        c.free.pop_back();
        c.used++;
        return {c.serial, slot};
    }
    // Erasing shifts later chunks down by one, so current follows: with current 2, releasing chunk
    // 0 makes it 1. If the current chunk itself goes, the first one in the list takes over, full
    // or not, and Alloc searches on from there if needed.
    void Release(int i)
    {
        bool wasCurrent = i == current;
        chunks.erase(chunks.begin() + i);
        if (wasCurrent)
            current = chunks.empty() ? -1 : 0;
        else if (current > i)
            current--;
    }
    void Free(uint16_t serial, uint32_t slot)
    {
        int i = Find(serial);
        chunks[i].free.push_back(slot);
        chunks[i].used--;
        // Returns before current is compared with i, since after the erase i stands for a
        // different chunk or for none.
        if (chunks[i].used == 0 && !keep) {
            Release(i);
            return;
        }
        if (current < 0 || i < current)
            current = i;
    }
    void Trim()
    {
        // The index moves on only past a chunk that stays; after a release the next chunk has
        // already slid into position i.
        for (size_t i = 0; i < chunks.size();) {
            if (chunks[i].used == 0)
                Release((int)i);
            else
                i++;
        }
    }
};

// Runs a real pool and the model side by side. A place, meaning chunk serial and slot, is what
// both can name, as the model has no addresses.
struct PoolAgreement : PoolFixture {
    // Where element lies: its chunk's serial and its slot in that chunk.
    std::pair<uint16_t, uint32_t> Place(const Pool& pool, void* element)
    {
        PoolChunk* c = ChunkOf(pool, element);
        EXPECT_NE(nullptr, c);
        // The EXPECT above does not stop the function, so this return keeps a missing chunk from
        // being dereferenced.
        if (!c)
            return {0xFFFF, 0};
        uint32_t offset = (uint32_t)((uint8_t*)element - (uint8_t*)(c + 1));
        EXPECT_EQ(0u, offset % pool.elementSize);
        return {c->serial, offset / pool.elementSize};
    }
    // The chunk list, chunk by chunk, and the current chunk agree.
    void Agree(const Pool& pool, const PoolModel& model, const char* where)
    {
        std::vector<std::pair<uint16_t, uint32_t>> real, want;
        uint32_t inUse = 0;
        // Serials are collected in list order, so the comparison covers the order of the chunks as
        // well as how full each one is.
        for (PoolChunk* c = pool.firstChunk; c; c = c->next)
            real.push_back({c->serial, c->used});
        for (const PoolModel::Chunk& c : model.chunks) {
            want.push_back({c.serial, c.used});
            inUse += c.used;
        }
        ASSERT_EQ(want, real) << where;
        ASSERT_EQ(inUse, pool.inUse) << where;
        ASSERT_EQ(model.chunks.size(), pool.chunkCount) << where;
        // The current chunk matters only while it has room.
        if (model.current >= 0 && !model.chunks[model.current].free.empty()) {
            ASSERT_NE(nullptr, pool.currentChunk) << where;
            ASSERT_EQ(model.chunks[model.current].serial, pool.currentChunk->serial) << where;
        }
    }

    // Random allocations and frees that grow the pool to `peak` live
    // elements and shrink it again, with trims; every step is checked.
    void Run(Pool& pool, PoolModel& model, uint32_t seed, size_t peak, bool* sawIndex)
    {
        std::vector<void*> live;
        std::vector<std::pair<uint16_t, uint32_t>> where;
        uint32_t rng = seed;
        // A fixed seed makes each run repeatable. The low eight bits are dropped because in a
        // generator modulo a power of two they repeat after short periods.
        auto next = [&rng]() {
            rng = rng * 1664525u + 1013904223u;
            return rng >> 8;
        };
        for (int phase = 0; phase < 6; phase++) {
            bool growing = phase % 2 == 0;
            size_t target = growing ? peak : peak / 10;
            // A growing phase allocates 65 times in 100 and frees 35, a net gain of about 0.3
            // elements a step. The 4000-step limit thus allows roughly 1200 more, and a peak such
            // as 3000 may not be reached in one phase.
            for (int step = 0; step < 4000 && (growing ? live.size() < target : live.size() > target); step++) {
                bool alloc = live.empty() || next() % 100 < (growing ? 65u : 35u);
                if (alloc) {
                    void* e = Pool_Alloc(&pool);
                    // Running out of memory is accepted only where a new chunk was needed. The
                    // model is not advanced then, so both sides still agree.
                    if (!e) {
                        ASSERT_TRUE(model.AllFull()) << "no element although a chunk has room";
                        continue;
                    }
                    std::pair<uint16_t, uint32_t> got = Place(pool, e), want = model.Alloc();
                    ASSERT_EQ(want, got) << "allocation " << step << " of phase " << phase;
                    live.push_back(e);
                    where.push_back(got);
                } else {
                    // Mostly the newest, often a random one.
                    size_t i = next() % 3 ? live.size() - 1 : next() % live.size();
                    Pool_Free(&pool, live[i]);
                    model.Free(where[i].first, where[i].second);
                    // Both vectors fill the gap with their last entry, which keeps live[i] and
                    // where[i] describing the same element.
                    live[i] = live.back();
                    live.pop_back();
                    where[i] = where.back();
                    where.pop_back();
                }
                if (pool.index)
                    *sawIndex = true;
                Agree(pool, model, "after a step");
                // A failed ASSERT in Agree returns only from Agree, so the run has to stop itself
                // here.
                if (HasFatalFailure())
                    return;
            }
            // Phase 3 is a shrinking one, so a pool that keeps its chunks is likely to hold empty
            // ones for the trim to release.
            if (phase == 3) {
                Pool_Trim(&pool);
                model.Trim();
                Agree(pool, model, "after a trim");
            }
        }
        for (size_t i = 0; i < live.size(); i++) {
            Pool_Free(&pool, live[i]);
            model.Free(where[i].first, where[i].second);
        }
        Agree(pool, model, "at the end");
    }
};

TEST_F(PoolAgreement, HandsOutWhatTheListOrderRulesSay)
{
    struct Case {
        uint32_t size, perChunk;
        uint8_t keep;
        bool pages;
        size_t peak;
    } cases[] = {
        {124, 8, 1, false, 1500}, {84, 17, 1, false, 900}, {28, 72, 0, true, 3000},
        {16, 3, 0, false, 1200},  {1032, 1, 0, true, 150}, {12, 32, 0, false, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " x " << c.perChunk << " keep " << int(c.keep));
        Pool pool;
        Pool_Init(&pool, heap, c.size, c.perChunk, c.keep);
        if (c.pages)
            pool.pageHeap = &pageHeap;
        // The chunk size is read back from the pool, because Pool_Init may have changed the one
        // requested.
        PoolModel model{pool.perChunk, c.keep != 0, {}};
        bool sawIndex = false;
        Run(pool, model, c.size * 7 + c.perChunk, c.peak, &sawIndex);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(sawIndex) << "the pool never grew an index";
        Pool_ReleaseAll(&pool);
        EXPECT_EQ(nullptr, pool.index);
        EXPECT_EQ(0u, pool.chunkCount);
        // The index has to be gone from the engine heap too, not only the chunks.
        EXPECT_EQ(0u, HeapObjects());
        PageHeap_ReleaseEmptyChunks(&pageHeap);
        EXPECT_EQ(0u, PageHeap_TotalSize(&pageHeap));
    }
}

// When the heap has no room for the index the pool walks its list instead,
// hands out the same elements, and builds the index once there is room.
TEST_F(PoolAgreement, WorksOnWithoutRoomForTheIndex)
{
    Pool pool;
    Pool_Init(&pool, heap, 124, 8, 1);
    PoolModel model{pool.perChunk, true, {}};
    std::vector<void*> live;
    // Fills exactly POOL_INDEX_MIN_CHUNKS chunks, which is still one too few for an index, so the
    // next allocation is the first that would build one.
    for (int i = 0; i < 8 * POOL_INDEX_MIN_CHUNKS; i++) {
        live.push_back(Pool_Alloc(&pool));
        model.Alloc();
    }
    ASSERT_EQ(nullptr, pool.index);
    // A hole just big enough for one more chunk, and nothing else free.
    uint32_t chunkBytes = POOL_CHUNK_HEADER + 124 * 8 + HEAP_OBJECT_HEADER_SIZE;
    void* hole = Heap_AllocChunk(heap, chunkBytes);
    ASSERT_NE(nullptr, hole);
    std::vector<void*> fillers;
    // Halving the size down to one byte, and repeating each size until it fails, uses up the free
    // space around the hole, which is still allocated at this point.
    for (uint32_t size = 1u << 20; size > 0; size >>= 1)
        while (void* f = Heap_AllocChunk(heap, size))
            fillers.push_back(f);
    Heap_Free(heap, hole);

    live.push_back(Pool_Alloc(&pool));
    ASSERT_NE(nullptr, live.back());
    EXPECT_EQ(model.Alloc(), Place(pool, live.back()));
    EXPECT_EQ(POOL_INDEX_MIN_CHUNKS + 1u, pool.chunkCount);
    EXPECT_EQ(nullptr, pool.index);
    EXPECT_EQ("", HeapWalk_Check(heap).error);

    // Frees and allocations keep the rules while walking.
    for (int i : {3, 64, 12, 40}) {
        std::pair<uint16_t, uint32_t> at = Place(pool, live[i]);
        Pool_Free(&pool, live[i]);
        model.Free(at.first, at.second);
    }
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(model.Alloc(), Place(pool, Pool_Alloc(&pool)));

    for (void* f : fillers)
        Heap_Free(heap, f);
    // The slot left in chunk 8 and the seven free ones in the newest chunk take eight of these
    // allocations. The ninth needs a new chunk, and with the fillers gone the index fits as well.
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(model.Alloc(), Place(pool, Pool_Alloc(&pool)));
    EXPECT_NE(nullptr, pool.index) << "a new chunk builds the index once there is room";
    Pool_ReleaseAll(&pool);
    EXPECT_EQ(0u, HeapObjects());
}

}  // namespace
