/*
 * Checks an allocator laid over a block its caller supplies, which grows in pages from that block
 * and, once grow callbacks are set, from a host as well. A typical test builds a TestHeap,
 * allocates and frees, compares addresses, chunk sizes and counters with exact values, then has
 * the walker check the whole heap. The exact addresses hold because every heap starts fresh and
 * nothing else allocates from it. The expected sizes rest on 4-byte size words, 8-byte alignment
 * and 4096-byte pages, so a change to any of these changes the tables too.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "core/heap.h"
#include "engine/core/heap_walker.h"

namespace {

// A caller's block with a heap laid over it, optionally growing from a host.
struct TestHeap {
    // The heap's header lies at the start of block, and the heap keeps this object's address as
    // callback data, so a TestHeap must not be copied or moved. The vector is rounded up to whole
    // 8-byte words, while size keeps the exact figure given to the heap.
    explicit TestHeap(uint32_t blockBytes, HostBlockSource* host = nullptr)
        : block((blockBytes + 7) / 8), size(blockBytes)
    {
        heap = Heap_Create(block.data(), blockBytes);
        Heap_SetOutOfMemoryCallback(heap, &TestHeap::OnOutOfMemory, this);
        if (host)
            Heap_SetGrowCallbacks(heap, &HostBlockSource::Grow, &HostBlockSource::Release, host);
        this->host = host;
    }
    static void OnOutOfMemory(void* data) { static_cast<TestHeap*>(data)->outOfMemory++; }

    ::testing::AssertionResult Valid() const
    {
        HeapWalkResult r = HeapWalk_Check(heap, host ? &host->live : nullptr);
        if (r.error.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << r.error;
    }
    HeapWalkResult Walk() const { return HeapWalk_Check(heap, host ? &host->live : nullptr); }
    bool InBlock(const void* p) const
    {
        return (const uint8_t*)p >= (const uint8_t*)block.data() && (const uint8_t*)p < (const uint8_t*)block.data() + size;
    }

    std::vector<uint64_t> block;
    uint32_t size;
    EngineHeap* heap;
    HostBlockSource* host;
    int outOfMemory = 0;
};

// A block that holds just the header is refused; one byte more is enough to create a heap, though
// not to allocate from it.
TEST(HeapCreate, NeedsMoreThanTheHeader)
{
    std::vector<uint64_t> block(4096 / 8);
    EXPECT_EQ(nullptr, Heap_Create(nullptr, 4096));
    EXPECT_EQ(nullptr, Heap_Create(block.data(), 0));
    EXPECT_EQ(nullptr, Heap_Create(block.data(), HEAP_HEADER_SIZE));

    EngineHeap* heap = Heap_Create(block.data(), HEAP_HEADER_SIZE + 1);
    ASSERT_NE(nullptr, heap);
    EXPECT_EQ(heap, heap->self);
    EXPECT_EQ((uint8_t*)block.data() + HEAP_HEADER_SIZE, heap->brk);
    EXPECT_EQ(1u, Heap_GetBytesLeft(heap));
    EXPECT_EQ(0u, heap->maxFast);  // initialised by the first allocation
    EXPECT_EQ(0u, Heap_GetBytesLeft(nullptr));
}

// Requests are rounded up to 4 bytes before they are compared with what is left: from 100, asking
// 1 leaves 96 and asking 4 leaves 92; 93 becomes 96 and fails without moving the break; 90 becomes
// 92 and takes the rest. A success returns the old break, so 0 just reads it.
TEST(HeapSbrk, ClaimsRoundedBytesOfTheCallersBlock)
{
    TestHeap t(HEAP_HEADER_SIZE + 100);
    uint8_t* start = t.heap->brk;
    struct Case {
        int32_t n;
        bool ok;
        uint32_t leftAfter;
    } cases[] = {
        {-1, false, 100}, {0, true, 100}, {1, true, 96}, {4, true, 92}, {93, false, 92}, {90, true, 0}, {1, false, 0},
    };
    uint8_t* expectBrk = start;
    for (const Case& c : cases) {
        void* r = Heap_Sbrk(t.heap, c.n);
        if (!c.ok) {
            EXPECT_EQ(HEAP_SBRK_FAILED, r) << "n=" << c.n;
        } else {
            EXPECT_EQ(expectBrk, r) << "n=" << c.n;
            expectBrk += (c.n + 3) & ~3;
        }
        EXPECT_EQ(c.leftAfter, Heap_GetBytesLeft(t.heap)) << "n=" << c.n;
        EXPECT_EQ(expectBrk, t.heap->brk);
    }
}

// The chunk size is (request + 11) & ~7, but at least 16: 12 gives 23, cut to 16, while 13 gives
// 24. The table sits on both sides of such steps.
TEST(HeapAlloc, RequestSizesMapToChunkSizes)
{
    struct Case {
        uint32_t request, chunk;
    } cases[] = {
        {0, 16},  {1, 16},  {4, 16},    {5, 16},    {12, 16},   {13, 24},   {20, 24},  {21, 32},
        {68, 72}, {69, 80}, {244, 248}, {245, 256}, {252, 256}, {253, 264}, {4000, 4008},
    };
    TestHeap t(1 << 20);
    std::vector<void*> blocks;
    for (const Case& c : cases) {
        uint8_t* p = (uint8_t*)Heap_Alloc(t.heap, c.request);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p & 7) << c.request;
        EXPECT_EQ(c.chunk, HeapWalk_ChunkSizeOf(p)) << "request " << c.request;
        // The whole usable size (chunk - 4) is the caller's.
        memset(p, 0xA5, c.chunk - 4);
        blocks.push_back(p);
    }
    // The last 4 usable bytes of a chunk overlap the first word of the chunk after it, so this
    // walk also shows that filling them damaged no size word.
    EXPECT_TRUE(t.Valid());
    for (void* p : blocks)
        Heap_Free(t.heap, p);
    EXPECT_TRUE(t.Valid());
}

// The limit applies to the request, not to the chunk: 0xA00000 bytes pass and make a chunk of
// (0xA00000 + 11) & ~7 = 0xA00008, and one byte more is refused.
TEST(HeapAlloc, TenMebibyteLimit)
{
    HostBlockSource host(HostBlockSource::kScattered);
    TestHeap t(64 << 10, &host);
    void* big = Heap_Alloc(t.heap, HEAP_MAX_REQUEST);  // attempted: the host can give it
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0xA00008u, HeapWalk_ChunkSizeOf(big));
    EXPECT_EQ(0, t.outOfMemory);
    EXPECT_TRUE(t.Valid());

    size_t asked = host.asked.size();
    EXPECT_EQ(nullptr, Heap_Alloc(t.heap, HEAP_MAX_REQUEST + 1));
    EXPECT_EQ(1, t.outOfMemory);
    EXPECT_EQ(asked, host.asked.size()) << "a refused size must not reach the host";

    // Sizes that would wrap when headers are added fail the same way.
    EXPECT_EQ(nullptr, Heap_AllocChunk(t.heap, 0xFFFFFFFFu));
    // With the 8-byte object header added, 0xFFFFFFFC would wrap to 4.
    EXPECT_EQ(nullptr, Heap_New(0xFFFFFFFCu, t.heap, 1));
    // 0x40000001 items of 4 bytes would wrap to 4 bytes.
    EXPECT_EQ(nullptr, Heap_NewArray(t.heap, 0x40000001u, 4, 1, 1));
    // The count was 1 before these three calls, so one of them returns null without reaching the
    // callback.
    EXPECT_EQ(3, t.outOfMemory);
    EXPECT_EQ(asked, host.asked.size());
    EXPECT_TRUE(t.Valid());
}

TEST(HeapAlloc, ItemCountsMustNotOverflow)
{
    TestHeap t(256 << 10);
    // 0x10000 * 0x10001 wraps to 0x10000 in 32 bits.
    EXPECT_EQ(nullptr, Heap_AllocItems(t.heap, 0x10000, 0x10001));
    EXPECT_EQ(0, t.outOfMemory);  // the plain item allocator leaves the callback alone
    // The zlib form of the same request does report the failure.
    EXPECT_EQ(nullptr, Heap_ZlibAlloc(t.heap, 0x10000, 0x10001));
    EXPECT_EQ(1, t.outOfMemory);

    void* p = Heap_AllocItems(t.heap, 10, 12);
    ASSERT_NE(nullptr, p);
    EXPECT_GE(HeapWalk_ChunkSizeOf(p) - 4, 120u);
    Heap_Free(t.heap, p);
    EXPECT_TRUE(t.Valid());
}

// Each doubling from 256 up is split into four equal bins. 256 to 511 fills bins 32 to 35 in steps
// of 64, and 512 to 1023 fills 36 to 39 in steps of 128. So 6144, four doublings up and two steps
// of 1024 past 4096, is in 32 + 16 + 2 = 50. Sizes from 0x1000000 up stay in the last bin, 95.
TEST(HeapLargeBins, IndexOfChunkSize)
{
    struct Case {
        uint32_t size, bin;
    } cases[] = {
        {256, 32},      {319, 32},      {320, 33},       {384, 34},       {448, 35},      {511, 35},
        {512, 36},      {1023, 39},     {1024, 40},      {4096, 48},      {6144, 50},     {0x10000, 64},
        {0x800000, 92}, {0xFFFFF8, 95}, {0x1000000, 95}, {0xFFFFFFF8, 95},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bin, Heap_LargeBinIndex(c.size)) << "size " << c.size;
}

// Which chunk a request gets once the heap has seen frees.
TEST(HeapAlloc, ReusePolicy)
{
    TestHeap t(1 << 20);
    void* guard[8];
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    auto alloc = [&](uint32_t n) {
        void* p = Heap_Alloc(t.heap, n);
        EXPECT_NE(nullptr, p);
        return p;
    };

    // Fast lists: last freed first, never merged.
    void* a = alloc(20);
    void* b = alloc(20);
    guard[0] = alloc(20);
    Heap_Free(t.heap, a);
    Heap_Free(t.heap, b);
    EXPECT_EQ(2u, t.Walk().fastChunks);
    EXPECT_EQ(b, alloc(20));
    EXPECT_EQ(a, alloc(20));

    // Small bins: exact size.
    void* s = alloc(150);
    // Without a block in use behind it, the freed 160-byte chunk would merge into top and no
    // longer be there to find.
    guard[1] = alloc(16);
    Heap_Free(t.heap, s);
    EXPECT_EQ(s, alloc(150));

    // A small request with empty exact lists takes a freed larger chunk
    // before cutting top; the rest becomes the last remainder.
    void* big = alloc(400);
    guard[2] = alloc(16);
    Heap_Free(t.heap, big);
    void* small1 = alloc(40);
    EXPECT_EQ(big, small1);
    void* small2 = alloc(40);
    // The 408-byte chunk is cut into 48 and 360, and the second request then takes 48 of those
    // 360, leaving 312.
    EXPECT_EQ((uint8_t*)big + 48, small2);
    EXPECT_TRUE(t.Valid());

    // A large request takes the smallest fitting chunk of its own bin. (The
    // guards are too big for the free rest above, so they come from top.)
    void* c520 = alloc(516);
    guard[3] = alloc(1000);
    void* c632 = alloc(628);
    guard[4] = alloc(1000);
    void* c600 = alloc(596);
    guard[5] = alloc(1000);
    void* c704 = alloc(700);
    guard[6] = alloc(1000);
    // Both sizes are in bin 36, which covers 512 to 639, so the next request has to choose within
    // one bin; 704 is in bin 37.
    ASSERT_EQ(Heap_LargeBinIndex(520), Heap_LargeBinIndex(632));
    for (void* p : {c520, c632, c600, c704})
        Heap_Free(t.heap, p);
    // 530 bytes need a chunk of 536. In bin 36 the 520 is too small, and 600 and 632 both fit, so
    // the smaller one is taken although it was not freed first.
    EXPECT_EQ(c600, alloc(530));
    EXPECT_TRUE(t.Valid());
    (void)guard;
}

TEST(HeapFree, EverythingMergesBackIntoTop)
{
    TestHeap t(1 << 20);
    std::vector<void*> blocks;
    // The 300 sizes all differ and range from 0 to 699, so both small and large chunks take part.
    for (uint32_t i = 0; i < 300; i++)
        blocks.push_back(Heap_Alloc(t.heap, (i * 37) % 700));
    uint32_t systemBefore = t.heap->systemBytes;
    // Free in an order that leaves holes to merge in both directions.
    for (size_t i = 0; i < blocks.size(); i += 2)
        Heap_Free(t.heap, blocks[i]);
    EXPECT_TRUE(t.Valid());
    for (size_t i = 1; i < blocks.size(); i += 2)
        Heap_Free(t.heap, blocks[i]);
    // A large request consolidates the fast lists first.
    void* all = Heap_Alloc(t.heap, 256);
    HeapWalkResult r = t.Walk();
    ASSERT_TRUE(r.error.empty()) << r.error;
    // Getting the very first address back shows that top again begins at the start of the heap.
    EXPECT_EQ(blocks[0], all);
    EXPECT_EQ(0u, r.freeChunks + r.fastChunks);
    EXPECT_EQ(1u, r.inUse.size());
    EXPECT_EQ(systemBefore, t.heap->systemBytes);  // never shrinks, never grew
}

TEST(HeapGrowth, FromTheCallersBlockInPages)
{
    TestHeap t(64 << 10);
    uint8_t* start = t.heap->brk;
    uint32_t left = Heap_GetBytesLeft(t.heap);
    void* p = Heap_Alloc(t.heap, 100);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(start + 8, p);
    EXPECT_EQ(start + 4096, t.heap->brk);
    EXPECT_EQ(left - 4096, Heap_GetBytesLeft(t.heap));

    // 5000 bytes more than top holds: the next pages follow top in place.
    void* q = Heap_Alloc(t.heap, 5000);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ((uint8_t*)p + 104, q);
    // The growth covers the whole request and not just the shortfall: top still held 4096 - 104 =
    // 3992 bytes, yet 5008 + 16 is rounded up to two pages.
    EXPECT_EQ(start + 4096 + 8192, t.heap->brk);
    EXPECT_EQ(4096u + 8192u, t.heap->systemBytes);
    HeapWalkResult r = t.Walk();
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(0u, r.fences);
}

TEST(HeapGrowth, WithoutTheHostTheBlockIsTheLimit)
{
    TestHeap t(409600);  // no grow callback: growth not allowed
    std::vector<void*> blocks;
    void* p;
    while ((p = Heap_Alloc(t.heap, 1000)) != nullptr)
        blocks.push_back(p);
    EXPECT_EQ(1, t.outOfMemory);
    for (void* b : blocks)
        EXPECT_TRUE(t.InBlock(b));
    EXPECT_GT(blocks.size(), 390u);
    // Growth goes by whole pages, so less than a page of the block may stay unclaimed when a
    // request fails.
    EXPECT_LT(Heap_GetBytesLeft(t.heap), 4096u);
    EXPECT_TRUE(t.Valid());
}

TEST(HeapGrowth, FromTheHostWhenTheBlockIsFull)
{
    HostBlockSource host(HostBlockSource::kScattered);
    host.roundToUnits = true;
    TestHeap t(409600, &host);
    // A request of 2000 needs at most one page, so while a page is left the block serves it and
    // the host is not asked.
    while (Heap_GetBytesLeft(t.heap) >= 4096)
        ASSERT_NE(nullptr, Heap_Alloc(t.heap, 2000));
    uint8_t* oldTop = (uint8_t*)t.heap->top;
    uint32_t oldTopSize = HeapWalk_ChunkSizeOf((uint8_t*)oldTop + 8);
    // 40024 is the 40008-byte chunk plus 16. A larger top would serve the request itself and the
    // host would not be reached.
    ASSERT_LT(oldTopSize, 40024u);
    uint32_t systemBefore = t.heap->systemBytes;

    void* p = Heap_Alloc(t.heap, 40000);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(1u, host.asked.size());
    EXPECT_EQ(40968u, host.asked[0]);  // (40000 + 11 & ~7) + 16, in pages, + 8 for the link word
    void* block = t.heap->hostBlocks;
    ASSERT_EQ(65536u, host.live[block]);  // two 32 KB units
    EXPECT_EQ((uint8_t*)block + 16, p);  // region after the link word, chunk header
    // The 8 bytes of the link word belong to the host block but are not counted as heap memory.
    EXPECT_EQ(systemBefore + 65536u - 8u, t.heap->systemBytes);
    EXPECT_EQ(1u, t.heap->inHostRegion);
    EXPECT_EQ((uint8_t*)block + 65536, Heap_Sbrk(t.heap, 0));

    // The old top is closed by two fence words and its rest is free.
    const uint8_t* fence = oldTop + oldTopSize - 16;
    // Each fence is a size word of 4, smaller than any real chunk. Bit 0 says whether the chunk
    // before is in use: it is masked in the first word, which follows the freed rest of top, and
    // must be set in the second, giving 4 + 1 = 5.
    uint32_t w1, w2;
    memcpy(&w1, fence + 4, 4);
    memcpy(&w2, fence + 8, 4);
    EXPECT_EQ(4u, w1 & ~1u);
    EXPECT_EQ(5u, w2);
    HeapWalkResult r = t.Walk();
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(1u, r.fences);
    EXPECT_EQ(0, t.outOfMemory);
}

TEST(HeapGrowth, FirstGrowthStraightToTheHostLeavesTheHeaderAlone)
{
    HostBlockSource host(HostBlockSource::kAdjacent);
    TestHeap t(2000, &host);  // too small for even one page
    void* p = Heap_Alloc(t.heap, 24);
    ASSERT_NE(nullptr, p);
    EXPECT_FALSE(t.InBlock(p));
    HeapWalkResult r = t.Walk();
    ASSERT_TRUE(r.error.empty()) << r.error;
    // Before the first growth there is no real top to close. Closing one anyway would write fence
    // words into the header, which the checks below would notice.
    EXPECT_EQ(0u, r.fences);
    // The header's own fields survived.
    EXPECT_EQ(t.heap, t.heap->self);
    EXPECT_EQ(2000u, t.heap->blockSize);
    EXPECT_EQ(nullptr, t.heap->bins[0].fd);
    EXPECT_EQ(nullptr, t.heap->bins[0].bk);
}

TEST(HeapGrowth, BackToTheCallersBlockAfterTheHost)
{
    HostBlockSource host(HostBlockSource::kAdjacent);
    TestHeap t(64 << 10, &host);
    void* a = Heap_Alloc(t.heap, 40000);  // 40 KB of the block
    ASSERT_TRUE(t.InBlock(a));
    void* b = Heap_Alloc(t.heap, 30000);  // 32 KB more do not fit: host
    ASSERT_NE(nullptr, b);
    ASSERT_FALSE(t.InBlock(b));
    // brk keeps the position in the caller's block even while a host region is current, so c can
    // be expected right behind it. Needing 15008 + 16 bytes, c takes 16384 from the block.
    uint8_t* brk = t.heap->brk;
    void* c = Heap_Alloc(t.heap, 15000);  // the host region's top is short, 16 KB of the block still free
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(brk + 8, c);
    EXPECT_EQ(0u, t.heap->inHostRegion);
    HeapWalkResult r = t.Walk();
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(2u, r.fences);  // the block's first segment and the host region
    Heap_Free(t.heap, a);
    Heap_Free(t.heap, b);
    Heap_Free(t.heap, c);
    EXPECT_TRUE(t.Valid());
}

// The three refusals must look alike to the caller: null, one callback, and no host block linked
// in. A host block reported with size 0 counts as a refusal. 20000 bytes are more than the whole
// 16 KB block, so growth is needed each time.
TEST(HeapGrowth, HostRefusals)
{
    struct Case {
        const char* name;
        bool withCallback, refuse, reportZero;
    } cases[] = {
        {"no callback", false, false, false},
        {"host says no", true, true, false},
        {"host reports size 0", true, false, true},
    };
    for (const Case& c : cases) {
        HostBlockSource host(HostBlockSource::kScattered);
        host.refuse = c.refuse;
        host.reportZero = c.reportZero;
        TestHeap t(16 << 10, c.withCallback ? &host : nullptr);
        void* small = Heap_Alloc(t.heap, 100);
        ASSERT_NE(nullptr, small) << c.name;
        EXPECT_EQ(nullptr, Heap_Alloc(t.heap, 20000)) << c.name;
        EXPECT_EQ(1, t.outOfMemory) << c.name;
        EXPECT_EQ(nullptr, t.heap->hostBlocks) << c.name;
        // Still usable within what it has.
        EXPECT_NE(nullptr, Heap_Alloc(t.heap, 100)) << c.name;
        EXPECT_TRUE(t.Valid()) << c.name;
    }
}

TEST(HeapCallbacks, GrowCallbacksAreSetOnceAndBlocksGoBack)
{
    HostBlockSource first(HostBlockSource::kScattered), second(HostBlockSource::kScattered);
    TestHeap t(4096, &first);
    Heap_SetGrowCallbacks(t.heap, &HostBlockSource::Grow, &HostBlockSource::Release, &second);
    // The 4096-byte block has no full page left after its header, and what a host region has over
    // after 50000 bytes is far too small for the next request, so each allocation needs a host
    // block of its own.
    for (int i = 0; i < 5; i++)
        ASSERT_NE(nullptr, Heap_Alloc(t.heap, 50000));
    EXPECT_EQ(5u, first.live.size());
    EXPECT_TRUE(second.asked.empty());

    // A copy, because the release empties first.live.
    std::map<const void*, uint32_t> given = first.live;
    Heap_ReleaseHostBlocks(t.heap);
    EXPECT_TRUE(first.live.empty());
    EXPECT_EQ(5u, first.released.size());
    for (void* b : first.released)
        EXPECT_EQ(1u, given.count(b));
    Heap_ReleaseHostBlocks(t.heap);  // nothing twice
    EXPECT_EQ(5u, first.released.size());
}

TEST(HeapObjects, NewWritesTheHeaderAndDeleteFindsTheHeap)
{
    TestHeap one(64 << 10), two(64 << 10);
    EXPECT_EQ(nullptr, Heap_New(10, nullptr, 1));
    uint32_t* a = (uint32_t*)Heap_New(10, one.heap, 1);
    uint32_t* b = (uint32_t*)Heap_New(200, two.heap, 7);
    ASSERT_TRUE(a && b);
    // The header sits directly before the object, so one step back from the pointer reaches it.
    const HeapObjectHeader* ha = (const HeapObjectHeader*)a - 1;
    const HeapObjectHeader* hb = (const HeapObjectHeader*)b - 1;
    EXPECT_EQ(one.heap, ha->heap);
    EXPECT_EQ(1u, ha->tag);
    EXPECT_EQ(two.heap, hb->heap);
    EXPECT_EQ(7u, hb->tag);
    EXPECT_GE(HeapWalk_ChunkSizeOf(hb) - 4, 208u);

    Heap_Delete(b);  // no heap named: it comes from the header
    Heap_Delete(a);
    Heap_Delete(nullptr);
    for (TestHeap* t : {&one, &two}) {
        HeapWalkResult r = t->Walk();
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_TRUE(r.inUse.empty());
    }
}

struct Element {
    uint32_t value;
    uint32_t pad[2];
};
// The array callbacks are plain functions without a data argument, so they share their state with
// the test through these globals, which must be set before each run.
std::vector<std::pair<uint32_t, uint32_t>>* g_destroyed;  // (value, flags)
uint32_t g_nextValue;
void ConstructElement(void* e) { static_cast<Element*>(e)->value = g_nextValue++; }
void DestroyElement(void* e, uint32_t flags) { g_destroyed->emplace_back(static_cast<Element*>(e)->value, flags); }

TEST(HeapArrays, ConstructAndDestroyWithAndWithoutCountWord)
{
    for (int countWord = 0; countWord <= 1; countWord++) {
        TestHeap t(64 << 10);
        std::vector<std::pair<uint32_t, uint32_t>> destroyed;
        g_destroyed = &destroyed;
        g_nextValue = 10;
        Element* array = (Element*)Heap_NewArray(t.heap, 5, sizeof(Element), countWord, 1);
        ASSERT_NE(nullptr, array);
        if (countWord) {
            // The count is kept in the 4 bytes directly before the first element.
            EXPECT_EQ(5u, *((uint32_t*)array - 1));
        }
        EXPECT_EQ(array, Heap_ConstructArray(array, 5, sizeof(Element), &ConstructElement));
        for (uint32_t i = 0; i < 5; i++)
            EXPECT_EQ(10 + i, array[i].value);

        // A count of -1 tells the function to read the count word, so it may be passed only for
        // arrays allocated with one. The final 1 also frees the memory, which starts before the
        // array when there is a count word.
        Heap_DestroyArray(array, countWord ? -1 : 5, sizeof(Element), &DestroyElement, 1);
        // Elements are destroyed from last to first, each with flags 2.
        std::vector<std::pair<uint32_t, uint32_t>> expected = {{14, 2}, {13, 2}, {12, 2}, {11, 2}, {10, 2}};
        EXPECT_EQ(expected, destroyed) << "count word " << countWord;
        HeapWalkResult r = t.Walk();
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_TRUE(r.inUse.empty()) << "count word " << countWord;
    }

    // Plain records: nothing to construct; destroy without freeing keeps the memory.
    TestHeap t(64 << 10);
    void* plain = Heap_NewArray(t.heap, 3, 8, 0, 1);
    EXPECT_EQ(plain, Heap_ConstructArray(plain, 3, 8, &Heap_ConstructNothing));
    EXPECT_EQ(nullptr, Heap_ConstructArray(nullptr, 3, 8, &ConstructElement));
    Heap_DestroyArray(plain, 3, 8, nullptr, 0);
    EXPECT_EQ(1u, t.Walk().inUse.size());
    // With a null array, -1 must not lead to a read of the word before it.
    Heap_DestroyArray(nullptr, -1, 8, &DestroyElement, 1);
    Heap_DestroyArray(plain, 3, 8, nullptr, 1);
    EXPECT_TRUE(t.Walk().inUse.empty());
}

TEST(HeapZlib, InflateRunsOnTheEngineHeap)
{
    std::vector<uint8_t> input(20000);
    for (size_t i = 0; i < input.size(); i++)
        input[i] = (uint8_t)(i * i / 7);
    uLongf packedSize = compressBound(input.size());
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(Z_OK, compress(packed.data(), &packedSize, input.data(), input.size()));

    TestHeap t(128 << 10);
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    // The allocator fields must be set before inflateInit, which already allocates its state
    // through them; opaque comes back as the first argument, here the heap.
    zs.zalloc = &Heap_ZlibAlloc;
    zs.zfree = &Heap_ZlibFree;
    zs.opaque = t.heap;
    ASSERT_EQ(Z_OK, inflateInit(&zs));
    EXPECT_FALSE(t.Walk().inUse.empty());
    std::vector<uint8_t> output(input.size());
    zs.next_in = packed.data();
    zs.avail_in = packedSize;
    zs.next_out = output.data();
    zs.avail_out = output.size();
    // All input is present and the output has room for everything, so a single call must reach the
    // end of the stream.
    EXPECT_EQ(Z_STREAM_END, inflate(&zs, Z_NO_FLUSH));
    EXPECT_EQ(Z_OK, inflateEnd(&zs));
    EXPECT_EQ(input, output);
    HeapWalkResult r = t.Walk();
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.inUse.empty());
}

}  // namespace
