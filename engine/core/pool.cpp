// Fixed-size pools (see pool.h). A chunk is a 24-byte PoolChunk followed by
// perChunk elements; free elements are threaded through their first word.
//
// An allocation always comes from the first chunk in list order that has
// room (a new chunk is made only when none has). currentChunk remembers that
// chunk: a free into an older chunk makes the older one current, and a full
// current chunk sends the next allocation looking for the first one with
// room. With an index the look-ups are constant time; without one they walk
// the list, which stays short.
#include "core/pool.h"

#include <string.h>

#include "core/heap.h"
#include "core/page_heap.h"

enum {
    POOL_INDEX_MIN_CAPACITY = 32,
    POOL_INDEX_MAX_CAPACITY = 1 << 24,  // order numbers fit the chunk's 24 bits
    POOL_INDEX_MAX_LEVELS = 6
};

// The index of a pool with many chunks, in one engine-heap block: this
// header, then byOrder, the hash slots and the bitmap levels.
//
// Every chunk has an order number that grows with its place in the list;
// numbers of released chunks are not reused until the index is rebuilt,
// which numbers the chunks densely again. bits[0] has one bit per number, set
// while that chunk may have room (see PoolIndex_FirstWithRoom); each higher level has one bit per word of the
// level below, set while that word is not zero, up to a single word, so the
// first chunk with room is found by descending from the top word.
//
// The hash holds the chunks keyed by the window of their start address, a
// window being the smallest power of two that holds a whole chunk: an
// element lies in the window of its chunk's start or in the next one, and at
// most two chunks of a pool start in one window.
struct PoolIndex {
    uint32_t capacity;   // order numbers 0..capacity-1, a power of two
    uint32_t nextOrder;  // the number of the next chunk made
    uint32_t hashMask;   // hash slots - 1
    uint8_t hashBits;    // log2 of the hash slots
    uint8_t shift;       // log2 of the window
    uint8_t levels;      // bitmap levels
    uint8_t pad;
    PoolChunk** byOrder;
    PoolChunk** slots;   // open addressing, linear probing; null: empty
    uint32_t* bits[POOL_INDEX_MAX_LEVELS];
};

static inline uint8_t* Pool_Elements(PoolChunk* chunk) { return (uint8_t*)(chunk + 1); }

static inline uint32_t Pool_Span(const Pool* pool) { return pool->elementSize * pool->perChunk; }

static inline bool Pool_Holds(const Pool* pool, PoolChunk* chunk, const void* element)
{
    return (uintptr_t)element - (uintptr_t)Pool_Elements(chunk) < Pool_Span(pool);
}

static inline uint32_t PoolChunk_Order(const PoolChunk* chunk)
{
    return (uint32_t)chunk->order[0] | (uint32_t)chunk->order[1] << 8 | (uint32_t)chunk->order[2] << 16;
}

static inline void PoolChunk_SetOrder(PoolChunk* chunk, uint32_t order)
{
    chunk->order[0] = (uint8_t)order;
    chunk->order[1] = (uint8_t)(order >> 8);
    chunk->order[2] = (uint8_t)(order >> 16);
}

// --- index: hash of chunks by address ---

static inline uintptr_t PoolIndex_Key(const PoolIndex* ix, const void* p) { return (uintptr_t)p >> ix->shift; }

static inline uint32_t PoolIndex_Home(const PoolIndex* ix, uintptr_t key)
{
    return ((uint32_t)key * 2654435761u) >> (32 - ix->hashBits);
}

static void PoolIndex_Insert(PoolIndex* ix, PoolChunk* chunk)
{
    uint32_t i = PoolIndex_Home(ix, PoolIndex_Key(ix, chunk));
    while (ix->slots[i])
        i = (i + 1) & ix->hashMask;
    ix->slots[i] = chunk;
}

// The chunk whose element area holds element, or null.
static PoolChunk* PoolIndex_FindElement(const Pool* pool, const PoolIndex* ix, const void* element)
{
    uintptr_t key = PoolIndex_Key(ix, element);
    for (int k = 0; k < 2; k++, key--) {
        for (uint32_t i = PoolIndex_Home(ix, key); ix->slots[i]; i = (i + 1) & ix->hashMask) {
            PoolChunk* chunk = ix->slots[i];
            if (PoolIndex_Key(ix, chunk) == key && Pool_Holds(pool, chunk, element))
                return chunk;
        }
    }
    return 0;
}

// Removes chunk, moving later slots of the probe run back into the hole so
// that no search stops early.
static void PoolIndex_Remove(PoolIndex* ix, PoolChunk* chunk)
{
    uint32_t i = PoolIndex_Home(ix, PoolIndex_Key(ix, chunk));
    while (ix->slots[i] && ix->slots[i] != chunk)
        i = (i + 1) & ix->hashMask;
    if (!ix->slots[i])
        return;
    uint32_t j = i;
    for (;;) {
        j = (j + 1) & ix->hashMask;
        PoolChunk* other = ix->slots[j];
        if (!other)
            break;
        uint32_t home = PoolIndex_Home(ix, PoolIndex_Key(ix, other));
        // other may fill the hole unless its home lies after the hole, up to j.
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            ix->slots[i] = other;
            i = j;
        }
    }
    ix->slots[i] = 0;
}

// --- index: bitmap of chunks with room ---

static void PoolIndex_SetRoom(PoolIndex* ix, uint32_t order)
{
    for (uint32_t l = 0; l < ix->levels; l++) {
        uint32_t* word = &ix->bits[l][order >> 5];
        uint32_t was = *word;
        *word = was | (1u << (order & 31));
        if (was)
            return;
        order >>= 5;
    }
}

static void PoolIndex_ClearRoom(PoolIndex* ix, uint32_t order)
{
    for (uint32_t l = 0; l < ix->levels; l++) {
        uint32_t* word = &ix->bits[l][order >> 5];
        *word &= ~(1u << (order & 31));
        if (*word)
            return;
        order >>= 5;
    }
}

// The first chunk whose bit is set. A chunk's bit is set when a free gives it
// room but cleared only here, when the chunk turns out to be full again, so
// that a chunk filled and freed in turn (the newest records of a frame)
// costs no bitmap work.
static PoolChunk* PoolIndex_FirstWithRoom(PoolIndex* ix)
{
    for (;;) {
        uint32_t top = ix->bits[ix->levels - 1][0];
        if (!top)
            return 0;
        uint32_t i = (uint32_t)__builtin_ctz(top);
        for (int l = (int)ix->levels - 2; l >= 0; l--)
            i = i << 5 | (uint32_t)__builtin_ctz(ix->bits[l][i]);
        PoolChunk* chunk = ix->byOrder[i];
        if (chunk->freeList)
            return chunk;
        PoolIndex_ClearRoom(ix, i);
    }
}

// --- index: building ---

static void Pool_DropIndex(Pool* pool)
{
    if (pool->index)
        Heap_Free(pool->owner, pool->index);
    pool->index = 0;
}

// Builds the index afresh for the chunks in the list (numbering them in list
// order), or leaves the pool without one when it has few chunks or the heap
// has no room: the walks then do the same work more slowly.
static void Pool_Reindex(Pool* pool)
{
    Pool_DropIndex(pool);
    uint32_t n = pool->chunkCount;
    if (n <= POOL_INDEX_MIN_CHUNKS || !pool->owner)
        return;
    // Room for half as many chunks again before the numbers run out.
    uint32_t capacity = POOL_INDEX_MIN_CAPACITY;
    while (capacity < n + n / 2) {
        if (capacity >= POOL_INDEX_MAX_CAPACITY)
            return;
        capacity <<= 1;
    }
    uint32_t hashBits = 1;
    while ((1u << hashBits) < 2 * capacity)
        hashBits++;
    uint32_t shift = 0;
    while ((1u << shift) < POOL_CHUNK_HEADER + Pool_Span(pool))
        shift++;

    uint32_t words[POOL_INDEX_MAX_LEVELS];
    uint32_t levels = 0, bitWords = 0;
    for (uint32_t w = capacity >> 5;; w = (w + 31) >> 5) {
        words[levels++] = w;
        bitWords += w;
        if (w == 1)
            break;
    }
    uint32_t slotCount = 1u << hashBits;
    uint32_t bytes = (uint32_t)sizeof(PoolIndex) + 4 * (capacity + slotCount + bitWords);
    PoolIndex* ix = (PoolIndex*)Heap_AllocChunk(pool->owner, bytes);
    if (!ix)
        return;
    memset(ix, 0, bytes);
    ix->capacity = capacity;
    ix->hashMask = slotCount - 1;
    ix->hashBits = (uint8_t)hashBits;
    ix->shift = (uint8_t)shift;
    ix->levels = (uint8_t)levels;
    ix->byOrder = (PoolChunk**)(ix + 1);
    ix->slots = ix->byOrder + capacity;
    uint32_t* bits = (uint32_t*)(ix->slots + slotCount);
    for (uint32_t l = 0; l < levels; l++) {
        ix->bits[l] = bits;
        bits += words[l];
    }
    for (PoolChunk* chunk = pool->firstChunk; chunk; chunk = chunk->next) {
        uint32_t order = ix->nextOrder++;
        PoolChunk_SetOrder(chunk, order);
        ix->byOrder[order] = chunk;
        PoolIndex_Insert(ix, chunk);
        if (chunk->freeList)
            PoolIndex_SetRoom(ix, order);
    }
    pool->index = ix;
}

// A chunk just appended to the list (it has room).
static void Pool_IndexAdd(Pool* pool, PoolChunk* chunk)
{
    PoolIndex* ix = pool->index;
    if (!ix || ix->nextOrder == ix->capacity) {
        if (ix || pool->chunkCount > POOL_INDEX_MIN_CHUNKS)
            Pool_Reindex(pool);
        return;
    }
    uint32_t order = ix->nextOrder++;
    PoolChunk_SetOrder(chunk, order);
    ix->byOrder[order] = chunk;
    PoolIndex_Insert(ix, chunk);
    PoolIndex_SetRoom(ix, order);
}

// A chunk that leaves the list; an index grown large for chunks that have
// gone is built again smaller.
static void Pool_IndexRemove(Pool* pool, PoolChunk* chunk)
{
    PoolIndex* ix = pool->index;
    if (!ix)
        return;
    uint32_t order = PoolChunk_Order(chunk);
    PoolIndex_ClearRoom(ix, order);
    ix->byOrder[order] = 0;
    PoolIndex_Remove(ix, chunk);
}

static void Pool_IndexAfterRemove(Pool* pool)
{
    PoolIndex* ix = pool->index;
    if (!ix)
        return;
    if (pool->chunkCount == 0)
        Pool_DropIndex(pool);
    else if (ix->capacity > POOL_INDEX_MIN_CAPACITY && pool->chunkCount * 8 < ix->capacity)
        Pool_Reindex(pool);
}

// --- pool ---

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
    pool->chunkCount = 0;
    pool->index = 0;
}

void Pool_Construct(Pool* pool, EngineHeap* owner, uint32_t elementSize, uint32_t perChunk, uint8_t keep)
{
    Pool_Init(pool, owner, elementSize, perChunk, keep);
}

PoolChunk* Pool_NewChunk(Pool* pool)
{
    uint32_t bytes = POOL_CHUNK_HEADER + Pool_Span(pool);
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
    PoolChunk_SetOrder(chunk, 0);
    if (pool->lastChunk)
        pool->lastChunk->next = chunk;
    else
        pool->firstChunk = chunk;
    pool->lastChunk = chunk;
    pool->chunkCount++;

    uint8_t* element = Pool_Elements(chunk);
    chunk->freeList = element;
    for (uint32_t i = 1; i < pool->perChunk; i++, element += pool->elementSize)
        *(void**)element = element + pool->elementSize;
    *(void**)element = 0;
    pool->currentChunk = chunk;
    Pool_IndexAdd(pool, chunk);
    return chunk;
}

void* Pool_Alloc(Pool* pool)
{
    PoolChunk* chunk = pool->currentChunk;
    if (!chunk || !chunk->freeList) {
        if (pool->index) {
            chunk = PoolIndex_FirstWithRoom(pool->index);
        } else {
            for (chunk = pool->firstChunk; chunk && !chunk->freeList; chunk = chunk->next) {
            }
        }
        if (!chunk)
            chunk = Pool_NewChunk(pool);
        if (!chunk)
            return 0;
        pool->currentChunk = chunk;
    }
    void* element = chunk->freeList;
    void* next = *(void**)element;
    chunk->freeList = next;
    // The next allocation's element, on its way by then (records are
    // written whole right after they are taken).
    if (next) {
        __builtin_prefetch(next, 1);
        if (pool->elementSize > 64)
            __builtin_prefetch((const char*)next + pool->elementSize - 1, 1);
    }
    chunk->used++;
    pool->inUse++;
    return element;
}

void Pool_ReleaseChunk(Pool* pool, PoolChunk* chunk)
{
    Pool_IndexRemove(pool, chunk);
    if (chunk->prev)
        chunk->prev->next = chunk->next;
    else
        pool->firstChunk = chunk->next;
    if (chunk->next)
        chunk->next->prev = chunk->prev;
    else
        pool->lastChunk = chunk->prev;
    pool->chunkCount--;
    if (pool->currentChunk == chunk)
        pool->currentChunk = pool->firstChunk;
    pool->inUse -= chunk->used;
    if (chunk->fromPageHeap)
        PageHeap_Free(pool->pageHeap, chunk);
    else
        Heap_Delete(chunk);
    Pool_IndexAfterRemove(pool);
}

void Pool_Free(Pool* pool, void* element)
{
    if (!element)
        return;
    PoolChunk* current = pool->currentChunk;
    PoolChunk* chunk;
    bool older = false;  // chunk comes before the current chunk in list order
    if (current && Pool_Holds(pool, current, element)) {
        chunk = current;  // the usual case: one of the newest records
    } else if (pool->index) {
        chunk = PoolIndex_FindElement(pool, pool->index, element);
        older = chunk && current && PoolChunk_Order(chunk) < PoolChunk_Order(current);
    } else {
        bool passedCurrent = false;
        for (chunk = pool->firstChunk; chunk && !Pool_Holds(pool, chunk, element); chunk = chunk->next)
            passedCurrent = passedCurrent || chunk == current;
        older = chunk && current && !passedCurrent;
    }
    if (!chunk)
        return;
    bool wasFull = !chunk->freeList;
    *(void**)element = chunk->freeList;
    chunk->freeList = element;
    chunk->used--;
    pool->inUse--;
    if (chunk->used == 0 && !pool->keep) {
        Pool_ReleaseChunk(pool, chunk);
        return;
    }
    if (wasFull && pool->index)
        PoolIndex_SetRoom(pool->index, PoolChunk_Order(chunk));
    // Filling the oldest chunk first lets the newer ones empty.
    if (!current || older)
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
    Pool_DropIndex(pool);
    while (pool->firstChunk)
        Pool_ReleaseChunk(pool, pool->firstChunk);
    pool->currentChunk = 0;
}
