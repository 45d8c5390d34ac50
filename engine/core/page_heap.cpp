// The page heap (see page_heap.h). Boundary tags as in the engine heap, but
// simpler: a block's prevSize word carries the previous block's size with
// bit 0 set while that block is in use, and the chunk's end marker (size 0)
// stops every walk. Requests are cut from the front of the chunk's free
// block; a freed block merges with free neighbours at once.
#include "core/page_heap.h"

#include "core/heap.h"

static const uint32_t kChunkOverhead = PAGE_CHUNK_HEADER + PAGE_END_MARKER;

static inline PageBlock* PageHeap_BlockAt(void* base, uint32_t offset)
{
    return (PageBlock*)((uint8_t*)base + offset);
}

void PageHeap_Init(PageHeap* pageHeap, void* owner, PageHeapAllocFn allocUnits, PageHeapFreeFn freeBlock)
{
    pageHeap->owner = owner;
    pageHeap->chunks = 0;
    pageHeap->failed = 0;
    pageHeap->pad = 0;
    pageHeap->allocUnits = allocUnits;
    pageHeap->freeBlock = freeBlock;
}

// Units of 32 KB for a request: the block, its header, the chunk header and
// the end marker. 0 when the count would not fit the host's 16-bit answer.
static uint32_t PageHeap_UnitsFor(uint32_t bytes)
{
    uint64_t total = ((uint64_t)bytes + PAGE_BLOCK_HEADER + kChunkOverhead + 3) & ~(uint64_t)3;
    uint64_t units = (total + PAGE_HEAP_UNIT - 4) >> 15;
    return units > PAGE_MAX_UNITS ? 0 : (uint32_t)units;
}

PageChunk* PageHeap_AddChunk(PageHeap* pageHeap, uint32_t bytes)
{
    if (pageHeap->failed)
        return 0;
    uint32_t units = PageHeap_UnitsFor(bytes);
    if (units == 0)
        return 0;  // no host could give it; not a reason to stop asking for others
    PageChunk* chunk = pageHeap->allocUnits ? (PageChunk*)pageHeap->allocUnits(pageHeap->owner, units) : 0;
    if (!chunk) {
        pageHeap->failed = 1;
        return 0;
    }
    chunk->size = units * PAGE_HEAP_UNIT;
    chunk->dedicated = bytes > PAGE_DEDICATED_OVER;
    chunk->pad[0] = chunk->pad[1] = chunk->pad[2] = 0;
    PageBlock* block = PageHeap_BlockAt(chunk, PAGE_CHUNK_HEADER);
    block->prevSize = 1;
    block->size = chunk->size - kChunkOverhead;
    block->link = 0;
    PageBlock* end = PageHeap_BlockAt(block, block->size);
    end->prevSize = block->size;
    end->size = 0;
    end->link = 0;
    chunk->freeBlock = block;
    chunk->next = pageHeap->chunks;
    pageHeap->chunks = chunk;
    return chunk;
}

void* PageHeap_Alloc(PageHeap* pageHeap, uint32_t bytes)
{
    if (!pageHeap || (pageHeap->failed && !pageHeap->chunks))
        return 0;
    uint64_t wide = ((uint64_t)bytes + PAGE_BLOCK_HEADER + 3) & ~(uint64_t)3;
    if (wide > (uint64_t)PAGE_MAX_UNITS * PAGE_HEAP_UNIT)
        return 0;
    uint32_t blockSize = (uint32_t)wide;

    PageChunk* chunk = pageHeap->chunks;
    while (chunk && (chunk->dedicated || !chunk->freeBlock || chunk->freeBlock->size <= blockSize))
        chunk = chunk->next;
    if (!chunk) {
        chunk = PageHeap_AddChunk(pageHeap, bytes);
        if (!chunk)
            return 0;
    }

    PageBlock* block = chunk->freeBlock;
    uint32_t restSize = block->size - blockSize;
    if (restSize > PAGE_BLOCK_HEADER) {
        PageBlock* rest = PageHeap_BlockAt(block, blockSize);
        rest->prevSize = blockSize | 1;
        rest->size = restSize;
        rest->link = block->link;
        PageHeap_BlockAt(rest, restSize)->prevSize = restSize;
        block->size = blockSize;
        chunk->freeBlock = rest;
    } else {
        chunk->freeBlock = (PageBlock*)block->link;
        PageHeap_BlockAt(block, block->size)->prevSize |= 1;
    }
    block->link = chunk;
    return block + 1;
}

void PageHeap_ReleaseEmptyChunks(PageHeap* pageHeap)
{
    PageChunk** link = &pageHeap->chunks;
    while (*link) {
        PageChunk* chunk = *link;
        if (chunk->freeBlock && chunk->freeBlock->size == chunk->size - kChunkOverhead) {
            *link = chunk->next;
            if (pageHeap->freeBlock)
                pageHeap->freeBlock(pageHeap->owner, chunk);
        } else {
            link = &chunk->next;
        }
    }
    pageHeap->failed = 0;
}

void PageHeap_Free(PageHeap* pageHeap, void* mem)
{
    if (!pageHeap || !mem)
        return;
    PageBlock* block = (PageBlock*)mem - 1;
    PageChunk* chunk = (PageChunk*)block->link;
    uint32_t size = block->size;
    PageBlock* next = PageHeap_BlockAt(block, size);

    // The follower is free when it is a real block whose own follower says so.
    if (next->size != 0 && !(PageHeap_BlockAt(next, next->size)->prevSize & 1)) {
        block->link = next->link;
        if (next == chunk->freeBlock)
            chunk->freeBlock = block;
        size += next->size;
        next = PageHeap_BlockAt(next, next->size);
    }
    block->size = size;
    if (!(block->prevSize & 1)) {
        PageBlock* prev = (PageBlock*)((uint8_t*)block - block->prevSize);
        prev->size += size;
        if (chunk->freeBlock == block) {
            chunk->freeBlock = prev;
            prev->link = block->link;
        }
        block = prev;
        size = prev->size;
    }
    next->prevSize = size;
    // A chunk whose last block took the whole free block has none left; the
    // freed block takes its place so that the chunk can empty and go back.
    if (!chunk->freeBlock) {
        chunk->freeBlock = block;
        block->link = 0;
    }
    if (chunk->dedicated)
        PageHeap_ReleaseEmptyChunks(pageHeap);
}

void PageHeap_FreeAll(PageHeap* pageHeap)
{
    PageChunk* chunk = pageHeap->chunks;
    pageHeap->chunks = 0;
    while (chunk) {
        PageChunk* next = chunk->next;
        if (pageHeap->freeBlock)
            pageHeap->freeBlock(pageHeap->owner, chunk);
        chunk = next;
    }
    pageHeap->failed = 0;
}

void PageHeap_Destroy(PageHeap* pageHeap, uint32_t flags)
{
    if (!pageHeap)
        return;
    PageHeap_FreeAll(pageHeap);
    if (flags & 1)
        Heap_Delete(pageHeap);
}

uint32_t PageHeap_TotalSize(const PageHeap* pageHeap)
{
    uint32_t total = 0;
    for (const PageChunk* chunk = pageHeap ? pageHeap->chunks : 0; chunk; chunk = chunk->next)
        total += chunk->size;
    return total;
}
