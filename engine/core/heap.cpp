// The engine heap (see heap.h for the chunk layout).
//
// Allocation order: while nothing has ever been freed, every chunk is cut
// from top. Afterwards: the exact fast list (<= 72 bytes), the exact small
// bin (< 256 bytes), then the unsorted list is drained - an exact fit is
// returned, a small request may split the last remainder when it is the only
// unsorted chunk, everything else is sorted into its bin - then the smallest
// fitting chunk of the request's own large bin, then the first non-empty
// bigger bin, then top, and only then growth. Frees of fast-sized chunks are
// deferred on the fast lists; everything else merges with free neighbours at
// once, so no two free chunks outside the fast lists ever touch.
//
// Regions: the caller's block grows in 4 KB steps behind brk; host blocks
// are separate regions. When the new space does not follow the old top, the
// old top is closed with two fence words (size 4, in use) and its rest freed,
// so that no merge ever crosses a region's end.
#include "core/heap.h"

#include <string.h>

static const uint32_t kSizeMask = ~(uint32_t)7;

static inline uint32_t Heap_SizeOf(const HeapChunk* chunk) { return chunk->size & kSizeMask; }

static inline HeapChunk* Heap_ChunkAt(void* base, uint32_t offset)
{
    return (HeapChunk*)((uint8_t*)base + offset);
}

static inline HeapChunk* Heap_MemToChunk(void* mem) { return (HeapChunk*)((uint8_t*)mem - 8); }

static inline void* Heap_ChunkToMem(HeapChunk* chunk) { return (uint8_t*)chunk + 8; }

static inline HeapChunk* Heap_LinksToChunk(HeapLinks* links) { return (HeapChunk*)((uint8_t*)links - 8); }

// The empty initial top: the pseudo-chunk whose links are the unsorted bin's
// head. Its header words are bin 0, which is never used; its size is never
// read, Heap_TopSize answers 0 for it.
static inline HeapChunk* Heap_InitialTop(EngineHeap* heap)
{
    return Heap_LinksToChunk(&heap->bins[HEAP_UNSORTED_BIN]);
}

static inline uint32_t Heap_TopSize(EngineHeap* heap)
{
    return heap->top == Heap_InitialTop(heap) ? 0 : Heap_SizeOf(heap->top);
}

static inline int Heap_InUseAt(HeapChunk* chunk, uint32_t size)
{
    return Heap_ChunkAt(chunk, size)->size & HEAP_PREV_INUSE;
}

static inline void Heap_SetFoot(HeapChunk* chunk, uint32_t size) { Heap_ChunkAt(chunk, size)->prevSize = size; }

static inline void Heap_Unlink(HeapChunk* chunk)
{
    HeapLinks* fd = chunk->links.fd;
    HeapLinks* bk = chunk->links.bk;
    fd->bk = bk;
    bk->fd = fd;
}

static inline void Heap_MarkBin(EngineHeap* heap, uint32_t index)
{
    heap->binMap[index >> 5] |= (uint32_t)1 << (index & 31);
}

static inline void Heap_PushUnsorted(EngineHeap* heap, HeapChunk* chunk)
{
    HeapLinks* head = &heap->bins[HEAP_UNSORTED_BIN];
    HeapLinks* first = head->fd;
    chunk->links.fd = first;
    chunk->links.bk = head;
    first->bk = &chunk->links;
    head->fd = &chunk->links;
}

uint32_t Heap_LargeBinIndex(uint32_t chunkSize)
{
    if (chunkSize >= 0x1000000)
        return HEAP_BIN_COUNT - 1;
    uint32_t m = 31 - (uint32_t)__builtin_clz(chunkSize >> 8);  // floor(log2(size / 256))
    return HEAP_FIRST_LARGE_BIN + 4 * m + ((chunkSize >> (m + 6)) & 3);
}

static inline uint32_t Heap_BinIndex(uint32_t chunkSize)
{
    return chunkSize < HEAP_SMALL_LIMIT ? chunkSize >> 3 : Heap_LargeBinIndex(chunkSize);
}

// Small bins take new chunks at the front; large bins stay sorted largest
// first so that a search from the back finds the smallest fit.
static void Heap_PlaceInBin(EngineHeap* heap, HeapChunk* chunk, uint32_t size)
{
    uint32_t index = Heap_BinIndex(size);
    HeapLinks* head = &heap->bins[index];
    HeapLinks* fwd = head->fd;
    HeapLinks* bck = head;
    if (index >= HEAP_FIRST_LARGE_BIN && fwd != head) {
        if (size < Heap_SizeOf(Heap_LinksToChunk(head->bk))) {
            fwd = head;
            bck = head->bk;
        } else {
            while (size < Heap_SizeOf(Heap_LinksToChunk(fwd)))
                fwd = fwd->fd;
            bck = fwd->bk;
        }
    }
    Heap_MarkBin(heap, index);
    chunk->links.fd = fwd;
    chunk->links.bk = bck;
    fwd->bk = &chunk->links;
    bck->fd = &chunk->links;
}

// Frees a chunk into the bins or top, merging with free neighbours.
// Returns the merged size.
static uint32_t Heap_MergeAndPlace(EngineHeap* heap, HeapChunk* chunk)
{
    uint32_t size = Heap_SizeOf(chunk);
    HeapChunk* next = Heap_ChunkAt(chunk, size);
    if (!(chunk->size & HEAP_PREV_INUSE)) {
        uint32_t prevSize = chunk->prevSize;
        chunk = (HeapChunk*)((uint8_t*)chunk - prevSize);
        size += prevSize;
        Heap_Unlink(chunk);
    }
    if (next == heap->top) {
        size += Heap_SizeOf(next);
        chunk->size = size | HEAP_PREV_INUSE;
        heap->top = chunk;
        return size;
    }
    // A fence reads as size 0; it closes its region and never merges.
    uint32_t nextSize = Heap_SizeOf(next);
    if (nextSize != 0 && !Heap_InUseAt(next, nextSize)) {
        Heap_Unlink(next);
        size += nextSize;
    } else {
        next->size &= ~(uint32_t)HEAP_PREV_INUSE;
    }
    chunk->size = size | HEAP_PREV_INUSE;
    Heap_SetFoot(chunk, size);
    Heap_PushUnsorted(heap, chunk);
    return size;
}

void Heap_InitBins(EngineHeap* heap)
{
    heap->bins[0].fd = 0;
    heap->bins[0].bk = 0;
    for (uint32_t i = 1; i < HEAP_BIN_COUNT; i++) {
        heap->bins[i].fd = &heap->bins[i];
        heap->bins[i].bk = &heap->bins[i];
    }
    memset(heap->binMap, 0, sizeof heap->binMap);
    memset(heap->fastLists, 0, sizeof heap->fastLists);
    heap->top = Heap_InitialTop(heap);
    heap->lastRemainder = 0;
    heap->pageSize = HEAP_PAGE_SIZE;
    heap->maxFast = HEAP_MAX_FAST;
}

void Heap_Consolidate(EngineHeap* heap)
{
    if (heap->maxFast == 0) {
        Heap_InitBins(heap);
        return;
    }
    heap->maxFast &= ~(uint32_t)HEAP_FLAG_FAST_CHUNKS;
    for (uint32_t i = 0; i < HEAP_FAST_LISTS; i++) {
        HeapChunk* chunk = heap->fastLists[i];
        heap->fastLists[i] = 0;
        while (chunk) {
            HeapChunk* next = chunk->links.fd ? Heap_LinksToChunk(chunk->links.fd) : 0;
            Heap_MergeAndPlace(heap, chunk);
            chunk = next;
        }
    }
}

EngineHeap* Heap_Create(void* block, uint32_t size)
{
    if (!block || size <= HEAP_HEADER_SIZE)
        return 0;
    EngineHeap* heap = (EngineHeap*)block;
    memset(heap, 0, sizeof *heap);
    uintptr_t start = ((uintptr_t)block + HEAP_HEADER_SIZE + 7) & ~(uintptr_t)7;
    uintptr_t end = (uintptr_t)block + size;
    heap->self = heap;
    heap->brk = (uint8_t*)start;
    heap->blockSize = size;
    heap->bytesLeft = start < end ? (uint32_t)(end - start) : 0;
    return heap;
}

void* Heap_Sbrk(EngineHeap* heap, int32_t n)
{
    if (n < 0)
        return HEAP_SBRK_FAILED;
    if (n == 0)
        return heap->inHostRegion ? heap->hostRegionStart + heap->hostRegionSize : heap->brk;
    uint32_t bytes = ((uint32_t)n + 3) & ~(uint32_t)3;
    if (bytes > heap->bytesLeft)
        return HEAP_SBRK_FAILED;
    uint8_t* old = heap->brk;
    heap->brk += bytes;
    heap->bytesLeft -= bytes;
    heap->inHostRegion = 0;
    return old;
}

static HeapChunk* Heap_CutTop(EngineHeap* heap, uint32_t nb)
{
    uint32_t topSize = Heap_TopSize(heap);
    if (topSize < nb + HEAP_MIN_CHUNK)
        return 0;
    HeapChunk* victim = heap->top;
    HeapChunk* rest = Heap_ChunkAt(victim, nb);
    rest->size = (topSize - nb) | HEAP_PREV_INUSE;
    victim->size = nb | HEAP_PREV_INUSE;  // top's predecessor is always in use
    heap->top = rest;
    return victim;
}

static HeapChunk* Heap_Take(EngineHeap* heap, uint32_t nb);

static HeapChunk* Heap_GrowTopChunk(EngineHeap* heap, uint32_t nb)
{
    if (heap->maxFast & HEAP_FLAG_FAST_CHUNKS) {
        // The flag is clear after this, so the retry cannot come back here.
        Heap_Consolidate(heap);
        return Heap_Take(heap, nb);
    }
    uint32_t needed = (nb + HEAP_MIN_CHUNK + HEAP_PAGE_SIZE - 1) & ~(uint32_t)(HEAP_PAGE_SIZE - 1);
    HeapChunk* oldTop = heap->top;
    int realOldTop = oldTop != Heap_InitialTop(heap);
    uint32_t oldSize = realOldTop ? Heap_SizeOf(oldTop) : 0;

    uint8_t* space = (uint8_t*)Heap_Sbrk(heap, (int32_t)needed);
    uint32_t spaceSize = needed;
    if (space == HEAP_SBRK_FAILED) {
        if (!heap->grow)
            return 0;
        uint32_t got = 0;
        uint8_t* block = (uint8_t*)heap->grow(heap->growData, (needed + 11) & kSizeMask, &got);
        if (!block || got == 0)
            return 0;
        *(void**)block = heap->hostBlocks;
        heap->hostBlocks = block;
        uintptr_t start = ((uintptr_t)block + sizeof(void*) + 7) & ~(uintptr_t)7;
        uintptr_t end = ((uintptr_t)block + got) & ~(uintptr_t)3;
        uint32_t regionSize = end > start ? (uint32_t)(end - start) : 0;
        heap->hostRegionStart = (uint8_t*)start;
        heap->hostRegionSize = regionSize;
        heap->inHostRegion = 1;
        heap->systemBytes += regionSize;
        space = (uint8_t*)start;
        // Chunk sizes are multiples of 8; a ragged tail stays unused.
        spaceSize = regionSize & kSizeMask;
        if (spaceSize < HEAP_MIN_CHUNK)
            return 0;
    } else {
        heap->systemBytes += needed;
    }

    if (realOldTop && space == (uint8_t*)oldTop + oldSize) {
        oldTop->size = (oldSize + spaceSize) | HEAP_PREV_INUSE;
    } else {
        HeapChunk* newTop = (HeapChunk*)space;
        newTop->size = spaceSize | HEAP_PREV_INUSE;
        heap->top = newTop;
        if (realOldTop) {
            // Top is at least 16 bytes, so the fences fit in its last 16.
            uint32_t keep = oldSize - HEAP_MIN_CHUNK;
            oldTop->size = keep | HEAP_PREV_INUSE;
            HeapChunk* fence = Heap_ChunkAt(oldTop, keep);
            fence->size = HEAP_FENCE_WORD;
            Heap_ChunkAt(fence, 4)->size = HEAP_FENCE_WORD;
            if (keep >= HEAP_MIN_CHUNK)
                Heap_Free(heap, Heap_ChunkToMem(oldTop));
        }
    }
    return Heap_CutTop(heap, nb);
}

static HeapChunk* Heap_SplitOff(EngineHeap* heap, HeapChunk* victim, uint32_t size, uint32_t nb, int small)
{
    uint32_t restSize = size - nb;
    if (restSize < HEAP_MIN_CHUNK) {
        Heap_ChunkAt(victim, size)->size |= HEAP_PREV_INUSE;
        return victim;
    }
    HeapChunk* rest = Heap_ChunkAt(victim, nb);
    Heap_PushUnsorted(heap, rest);
    if (small)
        heap->lastRemainder = rest;
    victim->size = nb | HEAP_PREV_INUSE;
    rest->size = restSize | HEAP_PREV_INUSE;
    Heap_SetFoot(rest, restSize);
    return victim;
}

static HeapChunk* Heap_Take(EngineHeap* heap, uint32_t nb)
{
    if (!(heap->maxFast & HEAP_FLAG_ANY_FREED)) {
        if (heap->maxFast == 0)
            Heap_Consolidate(heap);
        HeapChunk* chunk = Heap_CutTop(heap, nb);
        return chunk ? chunk : Heap_GrowTopChunk(heap, nb);
    }

    int small = nb < HEAP_SMALL_LIMIT;
    if (nb <= HEAP_MAX_FAST) {
        HeapChunk** list = &heap->fastLists[(nb >> 3) - 2];
        HeapChunk* chunk = *list;
        if (chunk) {
            *list = chunk->links.fd ? Heap_LinksToChunk(chunk->links.fd) : 0;
            return chunk;
        }
    }
    if (small) {
        HeapLinks* head = &heap->bins[nb >> 3];
        if (head->bk != head) {
            HeapChunk* victim = Heap_LinksToChunk(head->bk);
            Heap_Unlink(victim);
            Heap_ChunkAt(victim, nb)->size |= HEAP_PREV_INUSE;
            return victim;
        }
    } else if (heap->maxFast & HEAP_FLAG_FAST_CHUNKS) {
        Heap_Consolidate(heap);
    }

    HeapLinks* unsorted = &heap->bins[HEAP_UNSORTED_BIN];
    while (unsorted->bk != unsorted) {
        HeapChunk* victim = Heap_LinksToChunk(unsorted->bk);
        uint32_t size = Heap_SizeOf(victim);
        if (small && victim->links.bk == unsorted && victim == heap->lastRemainder &&
            size > nb + HEAP_MIN_CHUNK) {
            uint32_t restSize = size - nb;
            HeapChunk* rest = Heap_ChunkAt(victim, nb);
            unsorted->fd = unsorted->bk = &rest->links;
            rest->links.fd = rest->links.bk = unsorted;
            heap->lastRemainder = rest;
            victim->size = nb | HEAP_PREV_INUSE;
            rest->size = restSize | HEAP_PREV_INUSE;
            Heap_SetFoot(rest, restSize);
            return victim;
        }
        unsorted->bk = victim->links.bk;
        victim->links.bk->fd = unsorted;
        if (size == nb) {
            Heap_ChunkAt(victim, size)->size |= HEAP_PREV_INUSE;
            return victim;
        }
        Heap_PlaceInBin(heap, victim, size);
    }

    uint32_t index = Heap_BinIndex(nb);
    if (!small) {
        HeapLinks* head = &heap->bins[index];
        if (head->fd != head && Heap_SizeOf(Heap_LinksToChunk(head->fd)) >= nb) {
            HeapChunk* victim = Heap_LinksToChunk(head->bk);
            uint32_t size;
            while ((size = Heap_SizeOf(victim)) < nb)
                victim = Heap_LinksToChunk(victim->links.bk);
            Heap_Unlink(victim);
            return Heap_SplitOff(heap, victim, size, nb, 0);
        }
    }

    // Every chunk in a higher bin is big enough; take the smallest of the
    // first non-empty one. Map bits may be stale: clear them on the way.
    for (index++; index < HEAP_BIN_COUNT;) {
        uint32_t word = heap->binMap[index >> 5] >> (index & 31);
        if (word == 0) {
            index = (index | 31) + 1;
            continue;
        }
        index += (uint32_t)__builtin_ctz(word);
        HeapLinks* head = &heap->bins[index];
        if (head->bk == head) {
            heap->binMap[index >> 5] &= ~((uint32_t)1 << (index & 31));
            index++;
            continue;
        }
        HeapChunk* victim = Heap_LinksToChunk(head->bk);
        uint32_t size = Heap_SizeOf(victim);
        Heap_Unlink(victim);
        return Heap_SplitOff(heap, victim, size, nb, small);
    }

    HeapChunk* chunk = Heap_CutTop(heap, nb);
    return chunk ? chunk : Heap_GrowTopChunk(heap, nb);
}

void* Heap_GrowTop(uint32_t chunkSize, EngineHeap* heap)
{
    if (heap->maxFast == 0)
        Heap_Consolidate(heap);
    HeapChunk* chunk = Heap_GrowTopChunk(heap, chunkSize);
    return chunk ? Heap_ChunkToMem(chunk) : 0;
}

void* Heap_AllocChunk(EngineHeap* heap, uint32_t bytes)
{
    if (!heap || bytes > HEAP_MAX_REQUEST)
        return 0;
    uint32_t nb = (bytes + 11) & kSizeMask;
    if (nb < HEAP_MIN_CHUNK)
        nb = HEAP_MIN_CHUNK;
    HeapChunk* chunk = Heap_Take(heap, nb);
    return chunk ? Heap_ChunkToMem(chunk) : 0;
}

void* Heap_Alloc(EngineHeap* heap, uint32_t bytes)
{
    if (!heap)
        return 0;
    void* mem = Heap_AllocChunk(heap, bytes);
    if (!mem && heap->outOfMemory)
        heap->outOfMemory(heap->outOfMemoryData);
    return mem;
}

void Heap_Free(EngineHeap* heap, void* mem)
{
    if (!mem || !heap)
        return;
    HeapChunk* chunk = Heap_MemToChunk(mem);
    uint32_t size = Heap_SizeOf(chunk);
    if (size <= HEAP_MAX_FAST) {
        HeapChunk** list = &heap->fastLists[(size >> 3) - 2];
        chunk->links.fd = *list ? &(*list)->links : 0;
        *list = chunk;
        heap->maxFast |= HEAP_FLAG_ANY_FREED | HEAP_FLAG_FAST_CHUNKS;
        return;
    }
    heap->maxFast |= HEAP_FLAG_ANY_FREED;
    uint32_t merged = Heap_MergeAndPlace(heap, chunk);
    if (merged >= HEAP_CONSOLIDATE_SIZE && (heap->maxFast & HEAP_FLAG_FAST_CHUNKS))
        Heap_Consolidate(heap);
}

void Heap_SetOutOfMemoryCallback(EngineHeap* heap, HeapOutOfMemoryFn callback, void* data)
{
    heap->outOfMemory = callback;
    heap->outOfMemoryData = data;
}

void Heap_SetGrowCallbacks(EngineHeap* heap, HeapGrowFn grow, HeapReleaseFn release, void* data)
{
    if (heap->growCallbacksSet)
        return;
    heap->growCallbacksSet = 1;
    heap->grow = grow;
    heap->release = release;
    heap->growData = data;
}

void Heap_ReleaseHostBlocks(EngineHeap* heap)
{
    if (!heap || !heap->release)
        return;
    void* block = heap->hostBlocks;
    heap->hostBlocks = 0;
    while (block) {
        void* next = *(void**)block;  // read before the block goes back
        heap->release(heap->growData, block);
        block = next;
    }
}

uint32_t Heap_GetBytesLeft(const EngineHeap* heap) { return heap ? heap->bytesLeft : 0; }

void* Heap_AllocItems(EngineHeap* heap, uint32_t count, uint32_t size)
{
    if (size && count > 0xFFFFFFFFu / size)
        return 0;
    return Heap_AllocChunk(heap, count * size);
}

void* Heap_ZlibAlloc(void* heap, unsigned int count, unsigned int size)
{
    EngineHeap* h = (EngineHeap*)heap;
    if (size && count > 0xFFFFFFFFu / size) {
        if (h && h->outOfMemory)
            h->outOfMemory(h->outOfMemoryData);
        return 0;
    }
    return Heap_Alloc(h, count * size);
}

void Heap_ZlibFree(void* heap, void* mem) { Heap_Free((EngineHeap*)heap, mem); }

void* Heap_New(uint32_t size, EngineHeap* heap, uint32_t tag)
{
    if (!heap)
        return 0;
    // A size that would wrap must fail like any other oversized request.
    uint32_t total = size > 0xFFFFFFFFu - HEAP_OBJECT_HEADER_SIZE ? 0xFFFFFFFFu : size + HEAP_OBJECT_HEADER_SIZE;
    HeapObjectHeader* header = (HeapObjectHeader*)Heap_Alloc(heap, total);
    if (!header)
        return 0;
    header->heap = heap;
    header->tag = tag;
    return header + 1;
}

void Heap_Delete(void* object)
{
    if (!object)
        return;
    HeapObjectHeader* header = (HeapObjectHeader*)object - 1;
    Heap_Free(header->heap, header);
}

void* Heap_NewArray(EngineHeap* heap, uint32_t count, uint32_t elementSize, int countWord, uint32_t tag)
{
    uint64_t bytes = (uint64_t)count * elementSize + (countWord ? 4 : 0);
    uint8_t* mem = (uint8_t*)Heap_New(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)bytes, heap, tag);
    if (!mem || !countWord)
        return mem;
    *(uint32_t*)mem = count;
    return mem + 4;
}

void* Heap_ConstructArray(void* array, uint32_t count, uint32_t elementSize, HeapConstructFn constructor)
{
    if (!array || !constructor)
        return array;
    uint8_t* element = (uint8_t*)array;
    for (uint32_t i = 0; i < count; i++, element += elementSize)
        constructor(element);
    return array;
}

void Heap_ConstructNothing(void* element) { (void)element; }

void Heap_DestroyArray(void* array, int32_t count, uint32_t elementSize, HeapDestructFn destructor,
                       int freeMemory)
{
    if (!array)
        return;
    void* object = array;
    if (count == -1) {
        count = *((int32_t*)array - 1);
        object = (uint8_t*)array - 4;  // the allocation starts at the count word
    }
    if (destructor) {
        for (int32_t i = count - 1; i >= 0; i--)
            destructor((uint8_t*)array + (uint32_t)i * elementSize, 2);
    }
    if (freeMemory)
        Heap_Delete(object);
}
