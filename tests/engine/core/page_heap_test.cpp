/*
 * Checks a heap that takes chunks from a host in 32 KB units and cuts blocks out of them.
 * TestPageHeap joins the heap to PageHost, which logs requests and releases and can be told to
 * refuse. PageWalk then reads the raw chunk bytes, compares them with the caller's map of live
 * blocks and the host's map of live chunks, and returns an empty string or the first mismatch. The
 * tests pin exact sizes, addresses and host requests, so a change of header sizes or of the split
 * and merge rules has to be carried through the numbers here.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/page_heap.h"

namespace {

// The host's 32 KB-unit allocator, recording every ask and release.
struct PageHost {
    static void* Alloc(void* owner, uint32_t units)
    {
        PageHost* h = static_cast<PageHost*>(owner);
        h->asked.push_back(units);
        if (h->refuse || units > 64)  // the tests never need more; a larger ask is only recorded
            return nullptr;
        void* block = malloc((size_t)units * PAGE_HEAP_UNIT);
        h->live[block] = units;
        return block;
    }
    static void Free(void* owner, void* block)
    {
        PageHost* h = static_cast<PageHost*>(owner);
        h->released.push_back(block);
        EXPECT_EQ(1u, h->live.erase(block)) << "released a block the host never gave";
        free(block);
    }
    ~PageHost()
    {
        for (auto& b : live)
            free(b.first);
    }
    bool refuse = false;
    std::vector<uint32_t> asked;
    std::vector<void*> released;
    std::map<void*, uint32_t> live;
};

// The destructor body runs before the members are destroyed, so PageHeap_FreeAll still has a live
// host to give the chunks to.
struct TestPageHeap {
    TestPageHeap() { PageHeap_Init(&ph, &host, &PageHost::Alloc, &PageHost::Free); }
    ~TestPageHeap() { PageHeap_FreeAll(&ph); }
    PageHost host;
    PageHeap ph;
};

uint32_t Word(const uint8_t* p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// Checks every chunk: blocks tile it up to the end marker, the in-use bits
// agree with the links, no two free blocks touch, the chunk's free block is
// one of its free blocks, and a chunk with nothing in use is one free block
// that is the chunk's free block (so that it can be given back).
// live: the memory handed out with the size asked for each.
std::string PageWalk(const PageHeap& ph, const std::map<void*, uint32_t>& live, const PageHost& host)
{
    std::set<void*> seen;
    uint32_t total = 0, inUse = 0;
    for (const PageChunk* c = ph.chunks; c; c = c->next) {
        const uint8_t* base = (const uint8_t*)c;
        if (!host.live.count((void*)c))
            return "chunk the host does not know";
        if (c->size != host.live.at((void*)c) * PAGE_HEAP_UNIT)
            return "chunk size differs from the host allocation";
        total += c->size;
        const uint8_t* end = base + c->size - PAGE_END_MARKER;
        const uint8_t* b = base + PAGE_CHUNK_HEADER;
        // The first word of a block describes the block before it: bit 0 set means in use,
        // otherwise the word is that block's size. The first block has no predecessor and must say
        // in use, or a merge would run back into the chunk header.
        if (!(Word(b) & 1))
            return "first block claims a free predecessor";
        bool prevFree = false, freeBlockSeen = false;
        uint32_t prevSize = 0, freeBlocks = 0, usedHere = 0;
        for (;;) {
            uint32_t word = Word(b);
            if (b != base + PAGE_CHUNK_HEADER) {
                if (prevFree && word != prevSize)
                    return "prevSize of a block after a free one is not its size";
                if (!prevFree && !(word & 1))
                    return "in-use bit missing";
            }
            // The end marker has passed the checks above like a block, which covers the last real
            // block's state; it ends the walk here.
            if (b == end) {
                if (Word(b + 4) != 0)
                    return "end marker's size is not 0";
                break;
            }
            uint32_t size = Word(b + 4);
            // Besides finding a bad size, this keeps the walk inside the chunk and moving, since a
            // size of 0 would loop for ever. A multiple of 4 leaves bit 0 free for the in-use
            // mark.
            if (size < PAGE_BLOCK_HEADER || (size & 3) || b + size > end)
                return "block size out of the chunk";
            // A block's own state is kept in the first word of the block after it, which is the
            // end marker for the last one.
            bool used = (Word(b + size) & 1) != 0;
            if (used) {
                void* link;
                memcpy(&link, b + 8, sizeof link);
                if (link != c)
                    return "in-use block does not name its chunk";
                void* mem = (void*)(b + PAGE_BLOCK_HEADER);
                auto it = live.find(mem);
                if (it == live.end())
                    return "block in use that nobody holds";
                if (size < it->second + PAGE_BLOCK_HEADER)
                    return "block smaller than its request";
                seen.insert(mem);
                usedHere++;
            } else {
                if (prevFree)
                    return "two free blocks touch";
                freeBlocks++;
                if ((const uint8_t*)c->freeBlock == b)
                    freeBlockSeen = true;
            }
            prevFree = !used;
            prevSize = size;
            b += size;
        }
        inUse += usedHere;
        if (c->freeBlock && !freeBlockSeen)
            return "chunk's free block is not a free block of the chunk";
        // 28 bytes are the chunk header and the end marker together, so one free block filling a
        // 32768-byte chunk is 32740 bytes long.
        if (usedHere == 0 && (!c->freeBlock || c->freeBlock->size != c->size - 28))
            return "chunk with nothing in use is not recognisably empty";
        if (c->dedicated && usedHere != 1)
            return "dedicated chunk not holding exactly one block";
    }
    if (inUse != live.size() || seen.size() != live.size())
        return "live blocks missing from the chunks";
    if (total != PageHeap_TotalSize(&ph))
        return "total size wrong";
    size_t chunks = 0;
    for (const PageChunk* c = ph.chunks; c; c = c->next)
        chunks++;
    if (chunks != host.live.size())
        return "host holds blocks the page heap lost";
    return "";
}

// The request is rounded up to 4 and gets 12 bytes of block header and 28 of chunk overhead, then
// rounds up to whole units. 32726 gives 32728 + 40 = 32768, one unit; 32729 gives 32732 + 40 =
// 32772, two units. 0x7FFF7FD8 + 40 is 0x7FFF8000, which is 0xFFFF units. From 10001 up a chunk is
// dedicated.
TEST(PageHeap, UnitsAskedForARequest)
{
    struct Case {
        uint32_t request;
        uint32_t units;  // 0: refused without asking
        bool dedicated;
    } cases[] = {
        {0, 1, false},           {10000, 1, false},       {10001, 1, true},        {32725, 1, true},
        {32726, 1, true},        {32729, 2, true},        {40000, 2, true},        {65493, 2, true},
        {65497, 3, true},        {0x7FFF7FD8u, 0xFFFF, true},  // the most a 16-bit answer can hold
        {0x7FFF7FDCu, 0, true},  {0xFFFFFFF0u, 0, true},  {0xFFFFFFFFu, 0, true},
    };
    for (const Case& c : cases) {
        TestPageHeap t;
        uint8_t* p = (uint8_t*)PageHeap_Alloc(&t.ph, c.request);
        // Sizes past the 16-bit unit count, including those where the sum would wrap round 32
        // bits, must be turned down before the host is asked, and failed stays 0 so that later
        // requests still reach the host.
        if (c.units == 0) {
            EXPECT_EQ(nullptr, p) << c.request;
            EXPECT_TRUE(t.host.asked.empty()) << c.request;
            EXPECT_EQ(0, t.ph.failed) << "an impossible size is not a host failure: " << c.request;
            continue;
        }
        ASSERT_EQ(1u, t.host.asked.size()) << c.request;
        EXPECT_EQ(c.units, t.host.asked[0]) << c.request;
        if (c.units > 64)
            continue;  // the test host refuses such sizes
        ASSERT_NE(nullptr, p) << c.request;
        EXPECT_EQ(0u, (uintptr_t)p & 3);
        // Writing the full request would damage the next header if the block were too short, and
        // PageWalk would see it.
        memset(p, 0x5A, c.request);
        EXPECT_EQ(c.dedicated, t.ph.chunks->dedicated != 0) << c.request;
        EXPECT_EQ("", PageWalk(t.ph, {{p, c.request}}, t.host)) << c.request;
    }
}

TEST(PageHeap, DedicatedChunksGoBackWhenFreed)
{
    TestPageHeap t;
    void* big = PageHeap_Alloc(&t.ph, 10001);
    ASSERT_NE(nullptr, big);
    PageChunk* dedicated = t.ph.chunks;
    EXPECT_TRUE(dedicated->dedicated);
    EXPECT_EQ(32768u, PageHeap_TotalSize(&t.ph));
    // A dedicated chunk serves nobody else, however much room it has left.
    void* small = PageHeap_Alloc(&t.ph, 100);
    EXPECT_EQ(2u, t.host.asked.size());
    EXPECT_EQ(65536u, PageHeap_TotalSize(&t.ph));
    // Freeing the sole block of a dedicated chunk returns it at once; a shared chunk waits for
    // PageHeap_ReleaseEmptyChunks.
    PageHeap_Free(&t.ph, big);
    ASSERT_EQ(1u, t.host.released.size());
    EXPECT_EQ((void*)dedicated, t.host.released[0]);
    EXPECT_EQ(32768u, PageHeap_TotalSize(&t.ph));
    EXPECT_EQ("", PageWalk(t.ph, {{small, 100}}, t.host));
}

TEST(PageHeap, SharedChunkServesLaterRequests)
{
    TestPageHeap t;
    std::map<void*, uint32_t> live;
    live[PageHeap_Alloc(&t.ph, 10000)] = 10000;
    for (uint32_t n : {100u, 0u, 3000u, 7u})
        live[PageHeap_Alloc(&t.ph, n)] = n;
    EXPECT_EQ(0u, live.count(nullptr));
    EXPECT_EQ(1u, t.host.asked.size());
    EXPECT_FALSE(t.ph.chunks->dedicated);
    EXPECT_EQ("", PageWalk(t.ph, live, t.host));
}

TEST(PageHeap, FreedBlocksMergeAndTheChunkEmpties)
{
    TestPageHeap t;
    void* a = PageHeap_Alloc(&t.ph, 100);
    void* b = PageHeap_Alloc(&t.ph, 100);
    void* c = PageHeap_Alloc(&t.ph, 100);
    void* d = PageHeap_Alloc(&t.ph, 100);
    std::map<void*, uint32_t> live = {{a, 100}, {b, 100}, {c, 100}, {d, 100}};
    // Freeing b opens a hole, c joins the free block in front of it, and a joins the one behind
    // it. d keeps the hole apart from the free rest of the chunk.
    for (void* p : {b, c, a}) {  // a hole that grows both ways
        PageHeap_Free(&t.ph, p);
        live.erase(p);
        EXPECT_EQ("", PageWalk(t.ph, live, t.host));
    }
    PageHeap_ReleaseEmptyChunks(&t.ph);
    EXPECT_EQ(32768u, PageHeap_TotalSize(&t.ph));  // d still holds it
    PageHeap_Free(&t.ph, d);                        // hole, d and the free block become one
    live.clear();
    EXPECT_EQ("", PageWalk(t.ph, live, t.host));
    EXPECT_EQ(t.ph.chunks->size - 28, t.ph.chunks->freeBlock->size);
    EXPECT_EQ(a, PageHeap_Alloc(&t.ph, 100));  // cut from the front again
    PageHeap_Free(&t.ph, a);
    PageHeap_ReleaseEmptyChunks(&t.ph);
    EXPECT_EQ(0u, PageHeap_TotalSize(&t.ph));
    EXPECT_TRUE(t.host.live.empty());
}

TEST(PageHeap, ABlockThatTookTheWholeFreeBlockCanStillEmptyItsChunk)
{
    TestPageHeap t;
    // Dedicated: the request takes the whole area.
    void* whole = PageHeap_Alloc(&t.ph, 32717);
    ASSERT_NE(nullptr, whole);
    // 32717 rounds to 32720 and with the header takes 32732 of the 32740 bytes; the 8 left cannot
    // hold a 12-byte header, so they go to the block and no free block remains.
    EXPECT_EQ(nullptr, t.ph.chunks->freeBlock);
    PageHeap_Free(&t.ph, whole);
    EXPECT_EQ(0u, PageHeap_TotalSize(&t.ph));
    EXPECT_EQ(1u, t.host.released.size());

    // Shared: the second request takes the rest, a 4-byte slack included.
    void* first = PageHeap_Alloc(&t.ph, 10000);
    // The first block takes 10012 bytes and leaves 22728; this one needs 22724, and the last 4
    // bytes go with it.
    void* rest = PageHeap_Alloc(&t.ph, 22712);
    ASSERT_TRUE(first && rest);
    EXPECT_EQ(2u, t.host.asked.size());  // one shared chunk holds both
    EXPECT_EQ(nullptr, t.ph.chunks->freeBlock);
    PageHeap_Free(&t.ph, rest);
    EXPECT_EQ("", PageWalk(t.ph, {{first, 10000}}, t.host));
    void* again = PageHeap_Alloc(&t.ph, 100);
    EXPECT_EQ(rest, again);
    EXPECT_EQ(2u, t.host.asked.size());  // the chunk was usable again
    PageHeap_Free(&t.ph, again);
    PageHeap_Free(&t.ph, first);
    PageHeap_ReleaseEmptyChunks(&t.ph);
    EXPECT_TRUE(t.host.live.empty());
}

TEST(PageHeap, HostRefusalStopsAskingUntilAChunkGoesBack)
{
    TestPageHeap t;
    t.host.refuse = true;
    EXPECT_EQ(nullptr, PageHeap_Alloc(&t.ph, 100));
    // failed is the memory of a refusal: while it is set, a request that needs a new chunk returns
    // null without asking.
    EXPECT_EQ(1, t.ph.failed);
    EXPECT_EQ(nullptr, PageHeap_Alloc(&t.ph, 100));
    EXPECT_EQ(1u, t.host.asked.size());
    PageHeap_FreeAll(&t.ph);
    EXPECT_EQ(0, t.ph.failed);

    t.host.refuse = false;
    void* a = PageHeap_Alloc(&t.ph, 100);
    ASSERT_NE(nullptr, a);
    t.host.refuse = true;
    EXPECT_EQ(nullptr, PageHeap_Alloc(&t.ph, 40000));
    EXPECT_EQ(1, t.ph.failed);
    // 20000 is over the dedicated limit, yet it is cut from the shared chunk here, as 20012 bytes
    // fit into the 32628 left after the first block.
    void* b = PageHeap_Alloc(&t.ph, 20000);  // the chunk it has still serves
    EXPECT_NE(nullptr, b);
    size_t asks = t.host.asked.size();
    EXPECT_EQ(nullptr, PageHeap_Alloc(&t.ph, 40000));
    EXPECT_EQ(asks, t.host.asked.size());
    // Both blocks are still in use, so no chunk goes back, but the call clears failed all the same
    // and the host may be asked again.
    PageHeap_ReleaseEmptyChunks(&t.ph);
    EXPECT_EQ(0, t.ph.failed);
    EXPECT_EQ("", PageWalk(t.ph, {{a, 100}, {b, 20000}}, t.host));
}

TEST(PageHeap, DestroyGivesEverythingBackAndFreesItself)
{
    std::vector<uint64_t> block(64 << 10 >> 3);
    EngineHeap* heap = Heap_Create(block.data(), 64 << 10);
    PageHost host;
    PageHeap* ph = (PageHeap*)Heap_New(sizeof(PageHeap), heap, 1);
    ASSERT_NE(nullptr, ph);
    PageHeap_Init(ph, &host, &PageHost::Alloc, &PageHost::Free);
    for (uint32_t n : {100u, 40000u, 5000u, 50000u})  // one shared chunk, two dedicated
        ASSERT_NE(nullptr, PageHeap_Alloc(ph, n));
    EXPECT_EQ(3u, host.live.size());
    PageHeap_Destroy(ph, 1);
    EXPECT_TRUE(host.live.empty());
    // The page heap's own memory went back to the engine heap: the next
    // object of that size takes its place.
    void* again = Heap_New(sizeof(PageHeap), heap, 1);
    EXPECT_EQ((void*)ph, again);
    PageHeap_Destroy(nullptr, 1);
}

TEST(PageHeap, RandomUseKeepsEveryChunkConsistent)
{
#if defined(__SANITIZE_ADDRESS__)
    const int ops = 40000;
#else
    const int ops = 200000;
#endif
    TestPageHeap t;
    std::mt19937 rng(7);
    std::vector<std::pair<uint8_t*, uint32_t>> order;
    std::map<void*, uint32_t> live;
    for (int op = 0; op < ops; op++) {
        t.host.refuse = rng() % 50 == 0;
        if (order.empty() || (order.size() < 150 && rng() % 2)) {
            uint32_t r = rng() % 100;
            // About 70% are 0 to 599 bytes, 25% are 600 to 5599, and 5% are 10001 to 40000 and ask
            // for a dedicated chunk.
            uint32_t n = r < 70 ? rng() % 600 : r < 95 ? 600 + rng() % 5000 : 10001 + rng() % 30000;
            uint8_t* p = (uint8_t*)PageHeap_Alloc(&t.ph, n);
            if (p) {
                // The fill byte comes from the address, so two overlapping blocks would mostly
                // differ, and the check before the free finds the damage.
                memset(p, (uint8_t)(uintptr_t)p, n);
                order.emplace_back(p, n);
                live[p] = n;
            }
        } else {
            size_t i = rng() % 3 ? order.size() - 1 : rng() % order.size();
            auto [p, n] = order[i];
            uint8_t expect = (uint8_t)(uintptr_t)p;
            ASSERT_TRUE(std::all_of(p, p + n, [&](uint8_t v) { return v == expect; })) << "op " << op;
            PageHeap_Free(&t.ph, p);
            order.erase(order.begin() + i);
            live.erase(p);
        }
        // Besides giving chunks back, this clears failed, so that a random refusal does not keep
        // the host from being asked for the rest of the run.
        if (op % 997 == 0)
            PageHeap_ReleaseEmptyChunks(&t.ph);
        std::string err = PageWalk(t.ph, live, t.host);
        ASSERT_EQ("", err) << "op " << op;
    }
}

}  // namespace
