/*
 * Walks an EngineHeap from outside and reports the first broken rule as text. HeapWalk_Check
 * compares the header fields, then has Walker cut the caller's block and the linked host blocks
 * into one shared vector of chunk records. Only when that walk succeeds does it check neighbours,
 * sort the records by address and follow the bins and fast lists, marking each record it meets.
 * That order matters, since lookups need sorted records and the neighbour checks need walk order.
 * HostBlockSource is the other half: it supplies the host blocks a heap grows into, logs requests
 * and releases, and can be told to refuse or misreport.
 */
#include "engine/core/heap_walker.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

struct ChunkRec {
    // Start of the chunk header. The size word sits at addr + 4 and the caller's memory starts at
    // addr + 8.
    const uint8_t* addr;
    uint32_t size;
    // Known only once the following header is read, because a chunk's state is stored in its
    // successor's HEAP_PREV_INUSE bit.
    bool inUse;
    // Set when a bin or a fast list reaches the chunk, so a second visit from either kind of list
    // is an error.
    bool seen;
};

uint32_t Word(const uint8_t* p)
{
    // memcpy keeps the read valid whatever the alignment or the declared type of the memory.
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

const uint8_t* AlignUp(const uint8_t* p, uintptr_t a)
{
    // The mask works only when a is a power of two. With a = 8, 0x1004 becomes 0x1008 and 0x1008
    // stays as it is.
    return (const uint8_t*)(((uintptr_t)p + a - 1) & ~(a - 1));
}

struct Walker {
    const EngineHeap* heap;
    const uint8_t* top;
    uint32_t topSize;
    bool topSeen = false;
    std::vector<ChunkRec> chunks;
    std::vector<size_t> segmentStarts;  // index into chunks where a segment begins
    HeapWalkResult* out;
    std::string err;
    bool failed = false;
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) of each region's chunks

    bool Fail(const char* what, const void* at)
    {
        // The first failure sticks; later ones are usually consequences of it. Returning false
        // lets the walk fail and leave in one statement.
        if (!failed) {
            char where[32];
            snprintf(where, sizeof where, " at %p", at);
            err = std::string(what) + where;
            failed = true;
        }
        return false;
    }

    // Walks one region from start. end is where the region must end, or
    // null when unknown (then limit bounds the walk). multiSegment: the
    // caller's block, where a closed segment may be followed by another.
    bool WalkRegion(const uint8_t* start, const uint8_t* end, const uint8_t* limit, bool multiSegment)
    {
        // A region ends properly in two ways only: at top, or at a fence pair. Every other way out
        // of the loop is a failure.
        const uint8_t* c = start;
        bool segmentFirst = true;
        for (;;) {
            if (end && c == end && multiSegment && !segmentFirst)
                return Fail("region ends inside a segment", c);
            if (c + 8 > limit)
                return Fail("walk ran past the region", c);
            if (segmentFirst) {
                segmentStarts.push_back(chunks.size());
                if ((uintptr_t)c & 7)
                    return Fail("segment start not 8-aligned", c);
            }
            uint32_t word = Word(c + 4);
            bool prevInUse = (word & HEAP_PREV_INUSE) != 0;
            if (segmentFirst && !prevInUse)
                return Fail("first chunk of a segment claims a free predecessor", c);
            // This header settles the state of the chunk before it. The header of top or of a
            // fence does the same for the last chunk of a segment.
            if (!segmentFirst)
                chunks.back().inUse = prevInUse;
            // Top is recognised by address and must be tested before the size is parsed, as it has
            // no following header to step to.
            if (c == top) {
                topSeen = true;
                // A free chunk next to top should have been merged into it, so the predecessor
                // must be in use.
                if (!prevInUse)
                    return Fail("top follows a free chunk", c);
                if (topSize < HEAP_MIN_CHUNK)
                    return Fail("top below 16 bytes", c);
                const uint8_t* topEnd = c + topSize;
                if (topEnd > limit || (end && topEnd != end))
                    return Fail("top does not end at its region's end", c);
                return true;
            }
            // A fence has size word 4, with or without the in-use bit. It must be caught here, or
            // the stray bits test below would reject it.
            if ((word & ~1u) == 4) {
                if (c + 12 > limit || Word(c + 8) != HEAP_FENCE_WORD)
                    return Fail("broken fence pair", c);
                out->fences++;
                // The fence pair takes 16 bytes, and in the caller's block the next segment starts
                // straight after it.
                const uint8_t* segEnd = c + 16;
                if (multiSegment && segEnd < limit) {
                    c = segEnd;
                    segmentFirst = true;
                    continue;
                }
                if (segEnd > limit || (end && segEnd != end))
                    return Fail("fenced segment does not end at its region's end", c);
                return true;
            }
            uint32_t size = word & ~7u;
            if (word & 6)
                return Fail("stray size bits", c);
            if (size < 8)
                return Fail("chunk smaller than 8", c);
            // The extra 8 bytes guarantee that the next header can be read on the next turn of the
            // loop.
            if (c + size + 8 > limit)
                return Fail("chunk runs past its region", c);
            // In use is a placeholder, overwritten when the next header is reached.
            chunks.push_back({c, size, true, false});
            segmentFirst = false;
            c += size;
        }
    }

    ChunkRec* Find(const uint8_t* addr)
    {
        // Binary search, valid only once HeapWalk_Check has put chunks in address order.
        auto it = std::lower_bound(chunks.begin(), chunks.end(), addr,
                                   [](const ChunkRec& r, const uint8_t* a) { return r.addr < a; });
        return it != chunks.end() && it->addr == addr ? &*it : nullptr;
    }
};

}  // namespace

uint32_t HeapWalk_ChunkSizeOf(const void* mem) { return Word((const uint8_t*)mem - 4) & ~7u; }

HeapWalkResult HeapWalk_Check(const EngineHeap* heap, const std::map<const void*, uint32_t>* hostSizes)
{
    HeapWalkResult result;
    Walker w;
    w.heap = heap;
    w.out = &result;
    w.chunks.reserve(1024);
    const uint8_t* base = (const uint8_t*)heap;
    // Until the heap owns a region, top points at bins[0], which serves as an empty chunk inside
    // the header. This is why the bin loop below starts at 1.
    const uint8_t* initialTop = (const uint8_t*)&heap->bins[0];

    if (heap->self != heap)
        w.Fail("self does not name the heap", heap);
    const uint8_t* first = AlignUp(base + HEAP_HEADER_SIZE, 8);
    if (heap->brk < first || heap->brk > base + heap->blockSize)
        w.Fail("brk outside the caller's block", heap->brk);
    if (heap->bytesLeft != (uint32_t)(base + heap->blockSize - heap->brk))
        w.Fail("bytesLeft disagrees with brk", heap->brk);

    // A zero maxFast marks a heap not yet initialised. It must own no memory, and its bins are not
    // examined.
    if (heap->maxFast == 0) {
        if (heap->brk != first || heap->hostBlocks)
            w.Fail("uninitialised heap has memory", heap);
        result.error = w.err;
        return result;
    }
    // The low two bits are masked off because the field carries flags as well as the limit.
    if ((heap->maxFast & ~3u) != HEAP_MAX_FAST)
        w.Fail("maxFast damaged", heap);
    if (heap->bins[0].fd || heap->bins[0].bk)
        w.Fail("header words of the initial top were written", initialTop);
    if (heap->pageSize != HEAP_PAGE_SIZE)
        w.Fail("pageSize damaged", heap);

    w.top = (const uint8_t*)heap->top;
    w.topSize = w.top == initialTop ? 0 : (Word(w.top + 4) & ~7u);
    result.topSize = w.topSize;

    // Sum of the usable bytes of all regions, to be compared with systemBytes after the walk.
    uint64_t expectSystem = (uint64_t)(heap->brk - first);
    bool systemKnown = true;
    if (heap->brk > first && !w.failed) {
        size_t begin = w.chunks.size();
        w.WalkRegion(first, heap->brk, heap->brk, true);
        w.runs.emplace_back(begin, w.chunks.size());
    }
    // Host blocks form a list linked through a pointer stored at the start of each block.
    for (const uint8_t* block = (const uint8_t*)heap->hostBlocks; block && !w.failed;
         block = *(const uint8_t* const*)block) {
        const uint8_t* start = AlignUp(block + 4, 8);
        const uint8_t* end = nullptr;
        // With no sizes given, 64 MB past the block is merely a bound that stops a runaway walk.
        const uint8_t* limit = block + (64u << 20);
        if (hostSizes) {
            auto it = hostSizes->find(block);
            if (it == hostSizes->end()) {
                w.Fail("host block the host never gave", block);
                break;
            }
            // The end is cut to 4 bytes for the byte count but to 8 for the region. A 100-byte
            // block at 0x1000 starts its region at 0x1008 and adds 92 bytes, while the region is
            // 88 long and ends at 0x1060.
            const uint8_t* end4 = (const uint8_t*)(((uintptr_t)block + it->second) & ~(uintptr_t)3);
            if (end4 > start)
                expectSystem += (uint64_t)(end4 - start);
            // Such a block has already been counted in expectSystem; it just holds no chunks to
            // walk.
            if (end4 < start + HEAP_MIN_CHUNK)
                continue;  // too small to have become a region
            end = start + ((end4 - start) & ~(uintptr_t)7);
            limit = end4;
        } else {
            // One block of unknown size makes the total unknowable, so the systemBytes comparison
            // is skipped.
            systemKnown = false;
        }
        size_t begin = w.chunks.size();
        w.WalkRegion(start, end, limit, false);
        w.runs.emplace_back(begin, w.chunks.size());
    }
    if (!w.failed && systemKnown && heap->systemBytes != expectSystem)
        w.Fail("systemBytes does not add up", heap);
    if (!w.failed && w.top != initialTop && !w.topSeen)
        w.Fail("top lies in no region", w.top);
    if (!w.failed && w.top == initialTop && !w.chunks.empty())
        w.Fail("chunks exist but top is the initial chunk", w.top);
    if (w.failed) {
        result.error = w.err;
        return result;
    }

    // Free chunks: foot, neighbours. The walk order is region order; sort for
    // lookups only after the neighbour checks.
    std::vector<size_t> segEnds(w.segmentStarts.begin() + 1, w.segmentStarts.end());
    segEnds.push_back(w.chunks.size());
    // Neighbours are compared within a segment only. The next record after a segment's last chunk
    // lies beyond a fence or in another region, so the two do not touch.
    for (size_t s = 0; s < w.segmentStarts.size(); s++) {
        for (size_t i = w.segmentStarts[s]; i < segEnds[s]; i++) {
            const ChunkRec& r = w.chunks[i];
            if (r.inUse)
                continue;
            if (r.size < HEAP_MIN_CHUNK)
                w.Fail("free chunk below 16 bytes", r.addr);
            else if (Word(r.addr + r.size) != r.size)
                w.Fail("free chunk's foot differs from its size", r.addr);
            if (i + 1 < segEnds[s] && !w.chunks[i + 1].inUse)
                w.Fail("two free chunks touch", r.addr);
        }
    }
    // Each region's chunks are in address order and regions never overlap:
    // ordering the regions orders everything.
    std::sort(w.runs.begin(), w.runs.end(), [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
        // Runs without chunks have no address; null sorts them first and they add nothing to the
        // result.
        const uint8_t* x = a.first < a.second ? w.chunks[a.first].addr : nullptr;
        const uint8_t* y = b.first < b.second ? w.chunks[b.first].addr : nullptr;
        return x < y;
    });
    std::vector<ChunkRec> ordered;
    ordered.reserve(w.chunks.size());
    for (const auto& run : w.runs)
        ordered.insert(ordered.end(), w.chunks.begin() + run.first, w.chunks.begin() + run.second);
    // From here on Find works, but the indexes in segmentStarts and runs no longer match chunks.
    w.chunks.swap(ordered);

    // A list without repeats cannot be longer than the number of chunks, so passing this count
    // means a loop that misses the list's end.
    const size_t guard = w.chunks.size() + 1;
    for (uint32_t i = 1; i < HEAP_BIN_COUNT && !w.failed; i++) {
        const HeapLinks* head = &heap->bins[i];
        const HeapLinks* prev = head;
        uint32_t lastSize = 0xFFFFFFFFu;
        size_t n = 0;
        for (const HeapLinks* p = head->fd; p != head; prev = p, p = p->fd) {
            if (++n > guard) {
                w.Fail("bin list does not close", head);
                break;
            }
            if (p->bk != prev) {
                w.Fail("bin links disagree", p);
                break;
            }
            // Links point at the chunk's memory, 8 bytes past its header.
            ChunkRec* r = w.Find((const uint8_t*)p - 8);
            if (!r || r->inUse || r->seen) {
                w.Fail(!r ? "bin holds an unknown chunk" : r->inUse ? "bin holds a chunk in use" : "chunk in two bins",
                       (const uint8_t*)p - 8);
                break;
            }
            r->seen = true;
            result.freeChunks++;
            result.binnedBytes += r->size;
            // Small bins hold one exact size: bin 5 takes only 40-byte chunks.
            if (i >= 2 && i < HEAP_FIRST_LARGE_BIN && r->size != i * 8)
                w.Fail("small bin holds a chunk of another size", r->addr);
            if (i >= HEAP_FIRST_LARGE_BIN) {
                if (Heap_LargeBinIndex(r->size) != i)
                    w.Fail("large bin holds a chunk of another range", r->addr);
                // Sizes must not increase along the list; equal sizes may follow each other. The
                // starting value lets the first chunk pass.
                if (r->size > lastSize)
                    w.Fail("large bin out of order", r->addr);
                lastSize = r->size;
            }
        }
        if (!w.failed && head->bk != prev)
            w.Fail("bin's last link wrong", head);
        // One bit per bin, 32 to a word: bin 70 is bit 6 of word 2. The test goes one way, so a
        // set bit for an empty bin is accepted.
        if (n && i != HEAP_UNSORTED_BIN && !(heap->binMap[i >> 5] & (1u << (i & 31))))
            w.Fail("non-empty bin missing from the map", head);
    }
    for (const ChunkRec& r : w.chunks)
        if (!w.failed && !r.inUse && !r.seen)
            w.Fail("free chunk in no bin", r.addr);

    bool anyFast = false;
    // Chunks on fast lists keep their in-use bit, so they are never merged with neighbours. List i
    // holds the single size 16 + 8 * i, which makes list 3 the one for 40 bytes, and ends in null.
    for (uint32_t i = 0; i < HEAP_FAST_LISTS && !w.failed; i++) {
        size_t n = 0;
        for (const HeapChunk* c = heap->fastLists[i]; c;
             c = c->links.fd ? (const HeapChunk*)((const uint8_t*)c->links.fd - 8) : nullptr) {
            anyFast = true;
            ChunkRec* r = w.Find((const uint8_t*)c);
            if (++n > guard || !r || !r->inUse || r->seen || r->size != 16 + 8 * i) {
                w.Fail(!r ? "fast list holds an unknown chunk" : "fast list entry wrong", c);
                break;
            }
            r->seen = true;
            result.fastChunks++;
        }
    }
    if (anyFast && !(heap->maxFast & HEAP_FLAG_FAST_CHUNKS))
        w.Fail("fast chunks without the flag", heap);
    if (anyFast && !(heap->maxFast & HEAP_FLAG_ANY_FREED))
        w.Fail("fast chunks without the freed flag", heap);

    // What is in use and on no list belongs to callers. After a failure the marks may be
    // incomplete, so rely on this list only when error is empty.
    for (const ChunkRec& r : w.chunks)
        if (r.inUse && !r.seen && r.size >= HEAP_MIN_CHUNK)
            result.inUse.emplace_back(r.addr + 8, r.size);
    result.error = w.err;
    return result;
}

HostBlockSource::HostBlockSource(Mode mode, uint32_t arenaBytes) : mode_(mode)
{
    // Sized once here and never again, so block addresses handed out from the arena stay valid.
    if (mode == kAdjacent)
        arena_.resize(arenaBytes);
}

HostBlockSource::~HostBlockSource()
{
    // Frees the blocks still out; arena blocks go with the vector.
    if (mode_ == kScattered)
        for (auto& b : live)
            free(const_cast<void*>(b.first));
}

void* HostBlockSource::Take(uint32_t bytes, uint32_t* sizeGot)
{
    // Logged before any test, so refused and failed requests appear too.
    asked.push_back(bytes);
    *sizeGot = 0;
    if (refuse || bytes == 0)
        return nullptr;
    // Rounds up to whole units: 40000 bytes become 65536.
    uint32_t size = roundToUnits ? ((bytes + 32767) / 32768) * 32768 : bytes;
    void* block;
    if (mode_ == kAdjacent) {
        // The sum is made in 64 bits so that a huge request cannot wrap round and seem to fit.
        if ((uint64_t)used_ + size > arena_.size())
            return nullptr;
        block = arena_.data() + used_;
        // Keeps the next block 8-aligned: after a first block of 100 bytes the next starts at
        // offset 104. The offset never goes back, so released arena space is not reused.
        used_ = (used_ + size + 7) & ~7u;
    } else {
        block = malloc(size);
        if (!block)
            return nullptr;
    }
    // Records the real size even when reportZero hides it from the heap.
    live[block] = size;
    *sizeGot = reportZero ? 0 : size;
    return block;
}

void HostBlockSource::Give(void* block)
{
    // Logged even if the block is unknown or was given back before; such a release then has no
    // further effect.
    released.push_back(block);
    auto it = live.find(block);
    if (it == live.end())
        return;
    // Erased before the free so that the destructor cannot free the block a second time.
    live.erase(it);
    if (mode_ == kScattered)
        free(block);
}

void* HostBlockSource::Grow(void* data, uint32_t bytes, uint32_t* sizeGot)
{
    return static_cast<HostBlockSource*>(data)->Take(bytes, sizeGot);
}

void HostBlockSource::Release(void* data, void* block) { static_cast<HostBlockSource*>(data)->Give(block); }

void* HostBlockSource::AllocUnits(void* owner, uint32_t units)
{
    // The unit interface returns only the pointer, so the size is dropped here, though it remains
    // in live.
    uint32_t got;
    return static_cast<HostBlockSource*>(owner)->Take(units * 32768u, &got);
}

void HostBlockSource::FreeUnits(void* owner, void* block) { static_cast<HostBlockSource*>(owner)->Give(block); }
