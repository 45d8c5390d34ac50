// Fixed-size pools (see pool.h). A chunk is a 24-byte PoolChunk followed by
// perChunk elements; free elements are threaded through their first word.
#include "core/pool.h"

#include "core/heap.h"
#include "core/page_heap.h"

static inline uint8_t* Pool_Elements(PoolChunk* chunk) { return (uint8_t*)(chunk + 1); }

void Pool_Init(Pool* pool, EngineHeap* owner, uint32_t elementSize, uint32_t perChunk, uint8_t keep)
{
    // Every element must hold the free-list link.
    uint32_t size = elementSize ? ((elementSize - 1) & ~(uint32_t)3) + 4 : 4;
    uint32_t most = POOL_MAX_CHUNK_BYTES / size;
    if (perChunk > most)
        perChunk = most;
    if (perChunk < 1)
        perChunk = 1;
    pool->owner = owner;
    pool->elementSize = size;
    pool->perChunk = perChunk;
    pool->chunkSerial = 0;
    pool->keep = keep;
    pool->pad = 0;
    pool->pageHeap = 0;
    pool->firstChunk = 0;
    pool->lastChunk = 0;
    pool->currentChunk = 0;
    pool->inUse = 0;
}

void Pool_Construct(Pool* pool, EngineHeap* owner, uint32_t elementSize, uint32_t perChunk, uint8_t keep)
{
    Pool_Init(pool, owner, elementSize, perChunk, keep);
}

PoolChunk* Pool_NewChunk(Pool* pool)
{
    uint32_t bytes = POOL_CHUNK_HEADER + pool->elementSize * pool->perChunk;
    PoolChunk* chunk = 0;
    uint8_t fromPageHeap = 0;
    // Kept chunks live as long as the pool, so they stay off the pages that
    // are meant to empty and go back.
    if (pool->pageHeap && !pool->keep) {
        chunk = (PoolChunk*)PageHeap_Alloc(pool->pageHeap, bytes);
        fromPageHeap = chunk != 0;
    }
    if (!chunk)
        chunk = (PoolChunk*)Heap_New(bytes, pool->owner, 1);
    if (!chunk)
        return 0;
    chunk->pool = pool;
    chunk->next = 0;
    chunk->prev = pool->lastChunk;
    chunk->used = 0;
    chunk->serial = pool->chunkSerial++;
    chunk->fromPageHeap = fromPageHeap;
    chunk->pad[0] = chunk->pad[1] = chunk->pad[2] = 0;
    if (pool->lastChunk)
        pool->lastChunk->next = chunk;
    else
        pool->firstChunk = chunk;
    pool->lastChunk = chunk;

    uint8_t* element = Pool_Elements(chunk);
    chunk->freeList = element;
    for (uint32_t i = 1; i < pool->perChunk; i++, element += pool->elementSize)
        *(void**)element = element + pool->elementSize;
    *(void**)element = 0;
    pool->currentChunk = chunk;
    return chunk;
}

void* Pool_Alloc(Pool* pool)
{
    PoolChunk* chunk = pool->currentChunk;
    if (!chunk || !chunk->freeList) {
        for (chunk = pool->firstChunk; chunk && !chunk->freeList; chunk = chunk->next) {
        }
        if (!chunk)
            chunk = Pool_NewChunk(pool);
        if (!chunk)
            return 0;
        pool->currentChunk = chunk;
    }
    void* element = chunk->freeList;
    chunk->freeList = *(void**)element;
    chunk->used++;
    pool->inUse++;
    return element;
}

void Pool_ReleaseChunk(Pool* pool, PoolChunk* chunk)
{
    if (chunk->prev)
        chunk->prev->next = chunk->next;
    else
        pool->firstChunk = chunk->next;
    if (chunk->next)
        chunk->next->prev = chunk->prev;
    else
        pool->lastChunk = chunk->prev;
    if (pool->currentChunk == chunk)
        pool->currentChunk = pool->firstChunk;
    pool->inUse -= chunk->used;
    if (chunk->fromPageHeap)
        PageHeap_Free(pool->pageHeap, chunk);
    else
        Heap_Delete(chunk);
}

void Pool_Free(Pool* pool, void* element)
{
    if (!element)
        return;
    uint32_t span = pool->elementSize * pool->perChunk;
    PoolChunk* chunk = pool->firstChunk;
    while (chunk && !((uint8_t*)element >= Pool_Elements(chunk) && (uint8_t*)element < Pool_Elements(chunk) + span))
        chunk = chunk->next;
    if (!chunk)
        return;
    *(void**)element = chunk->freeList;
    chunk->freeList = element;
    chunk->used--;
    pool->inUse--;
    if (chunk->used == 0 && !pool->keep) {
        Pool_ReleaseChunk(pool, chunk);
        return;
    }
    // Filling the oldest chunk first lets the newer ones empty.
    if (!pool->currentChunk || chunk->serial < pool->currentChunk->serial)
        pool->currentChunk = chunk;
}

void Pool_Trim(Pool* pool)
{
    PoolChunk* chunk = pool->firstChunk;
    while (chunk) {
        PoolChunk* next = chunk->next;
        if (chunk->used == 0)
            Pool_ReleaseChunk(pool, chunk);
        chunk = next;
    }
}

void Pool_ReleaseAll(Pool* pool)
{
    while (pool->firstChunk)
        Pool_ReleaseChunk(pool, pool->firstChunk);
    pool->currentChunk = 0;
}
