// The engine heap: a boundary-tag allocator (fast lists, exact small bins,
// sorted large bins, an unsorted list and a top chunk) laid over a block the
// host hands to the player, growing first inside that block and then, through
// a callback, from host memory. It never shrinks; host blocks go back only
// when the heap's owner releases them at destroy.
//
// Chunk layout (32-bit): [prevSize][size | HEAP_PREV_INUSE][memory...]. The
// memory starts 8 bytes into the chunk; while this chunk is in use the next
// chunk's prevSize word belongs to it, so the usable size is the chunk size
// minus 4. A free chunk keeps its list links in its first two
// memory words and repeats its size in the next chunk's prevSize.
#ifndef LUMARIND_CORE_HEAP_H
#define LUMARIND_CORE_HEAP_H

#include <stdint.h>

enum {
    HEAP_HEADER_SIZE = 912,        // the heap record at the start of the caller's block
    HEAP_MAX_REQUEST = 0x9FFFFF,   // larger requests (10 MiB and up) fail at once
    HEAP_MIN_CHUNK = 16,
    HEAP_MAX_FAST = 72,            // largest chunk kept on a fast list
    HEAP_FAST_LISTS = 8,           // chunk sizes 16, 24, ..., 72
    HEAP_BIN_COUNT = 96,           // bin 1 unsorted, 2..31 small, 32..95 large
    HEAP_UNSORTED_BIN = 1,
    HEAP_FIRST_LARGE_BIN = 32,
    HEAP_SMALL_LIMIT = 256,        // chunks below this size live in exact bins
    HEAP_PAGE_SIZE = 0x1000,       // growth granularity
    HEAP_CONSOLIDATE_SIZE = 0x20000,  // freeing a chunk this large merges the fast lists
    HEAP_FENCE_WORD = 5,           // size word of the two fences closing a region
    HEAP_OBJECT_HEADER_SIZE = 8
};

enum {
    HEAP_PREV_INUSE = 1,           // size-word bit: the previous chunk is in use
    HEAP_FLAG_ANY_FREED = 1,       // maxFast bit: a chunk has been released into the bins
    HEAP_FLAG_FAST_CHUNKS = 2      // maxFast bit: some fast list may hold chunks
};

// Called when an allocation fails (the player raises "Out of memory").
typedef void (*HeapOutOfMemoryFn)(void* data);
// Asked for at least `bytes` of host memory; stores the size obtained in
// *sizeGot and returns the block, or null.
typedef void* (*HeapGrowFn)(void* data, uint32_t bytes, uint32_t* sizeGot);
// Gives a block obtained through HeapGrowFn back.
typedef void (*HeapReleaseFn)(void* data, void* block);

// Array element hooks; destructors get flags 2 (embedded: do not free).
typedef void (*HeapConstructFn)(void* element);
typedef void (*HeapDestructFn)(void* element, uint32_t flags);

struct HeapChunk;

// List links of a free chunk (its first two memory words) and of a bin head.
struct HeapLinks {
    HeapLinks* fd;  // towards newer entries / larger sizes first in large bins
    HeapLinks* bk;
};

struct HeapChunk {
    uint32_t prevSize;  // size of the previous chunk, meaningful only while it is free
    uint32_t size;      // chunk size (multiple of 8) | HEAP_PREV_INUSE
    HeapLinks links;    // free chunks only
};

struct EngineHeap {
    EngineHeap* self;
    uint8_t* brk;                // next unclaimed byte of the caller's block
    uint32_t blockSize;
    uint32_t bytesLeft;          // unclaimed bytes of the caller's block
    uint8_t* hostRegionStart;    // usable region of the last host block
    uint32_t hostRegionSize;
    uint32_t maxFast;            // HEAP_MAX_FAST | flag bits; 0 until initialised
    HeapChunk* fastLists[HEAP_FAST_LISTS];  // singly linked through links.fd, last freed first
    HeapChunk* top;
    HeapChunk* lastRemainder;
    HeapLinks bins[HEAP_BIN_COUNT];         // bin 0 unused; its words are the initial top's header
    uint32_t binMap[3];          // bit i: bin i may be non-empty
    uint32_t pageSize;
    HeapOutOfMemoryFn outOfMemory;
    void* outOfMemoryData;
    HeapGrowFn grow;
    HeapReleaseFn release;
    void* growData;
    void* hostBlocks;            // chain through each block's first word
    uint32_t inHostRegion;       // the last growth came from the host
    uint32_t systemBytes;        // bytes claimed from the caller's block and the host
    uint32_t growCallbacksSet;
    uint8_t reserved[24];
};
static_assert(sizeof(EngineHeap) == HEAP_HEADER_SIZE, "the heap header is 912 bytes");
static_assert(sizeof(HeapChunk) == 16, "a free chunk header is 16 bytes");

// In front of every object made by Heap_New.
struct HeapObjectHeader {
    EngineHeap* heap;
    uint32_t tag;   // 1 for almost every object
};
static_assert(sizeof(HeapObjectHeader) == HEAP_OBJECT_HEADER_SIZE, "object header is 8 bytes");

#define HEAP_SBRK_FAILED ((void*)(uintptr_t)-1)

// Lays a heap over block; null when size is HEAP_HEADER_SIZE or less.
EngineHeap* Heap_Create(void* block, uint32_t size);
// Allocates; on failure calls the out-of-memory callback and returns null.
void* Heap_Alloc(EngineHeap* heap, uint32_t bytes);
// The allocator core, without the callback.
void* Heap_AllocChunk(EngineHeap* heap, uint32_t bytes);
// Bin of a chunk of HEAP_SMALL_LIMIT bytes or more.
uint32_t Heap_LargeBinIndex(uint32_t chunkSize);
// Grows the heap so that a chunk of chunkSize bytes can be cut from top;
// returns that chunk's memory or null.
void* Heap_GrowTop(uint32_t chunkSize, EngineHeap* heap);
// Null is ignored.
void Heap_Free(EngineHeap* heap, void* mem);
// Merges every fast-list chunk with its free neighbours; initialises an
// uninitialised heap instead.
void Heap_Consolidate(EngineHeap* heap);
// All bins empty, top the empty initial chunk, maxFast HEAP_MAX_FAST.
void Heap_InitBins(EngineHeap* heap);
void Heap_SetOutOfMemoryCallback(EngineHeap* heap, HeapOutOfMemoryFn callback, void* data);
// Only the first call has effect.
void Heap_SetGrowCallbacks(EngineHeap* heap, HeapGrowFn grow, HeapReleaseFn release, void* data);
// Hands every host block to the release callback (nothing without one). The
// heap must not be used for allocation afterwards.
void Heap_ReleaseHostBlocks(EngineHeap* heap);
// Unclaimed bytes of the caller's block; 0 for a null heap.
uint32_t Heap_GetBytesLeft(const EngineHeap* heap);
// Claims n bytes (rounded up to 4) of the caller's block and returns the old
// brk; HEAP_SBRK_FAILED when fewer are left or n is negative. n = 0 returns
// the current end (brk, or the host region's end right after host growth).
void* Heap_Sbrk(EngineHeap* heap, int32_t n);
// count * size bytes; null when the product overflows or memory runs out.
// Like Heap_AllocChunk, it leaves the out-of-memory callback alone.
void* Heap_AllocItems(EngineHeap* heap, uint32_t count, uint32_t size);
// zlib's allocation hooks (opaque = the heap); the alloc hook calls the
// out-of-memory callback on failure.
void* Heap_ZlibAlloc(void* heap, unsigned int count, unsigned int size);
void Heap_ZlibFree(void* heap, void* mem);

// size bytes after an 8-byte {heap, tag} header; null for a null heap or
// when memory runs out (the out-of-memory callback has then been called).
void* Heap_New(uint32_t size, EngineHeap* heap, uint32_t tag);
// Frees an object made by Heap_New through the heap its header names; null
// is ignored.
void Heap_Delete(void* object);

// The chunk size a Heap_New of size bytes takes, and the chunk size of a
// block Heap_New made: a block whose chunk size equals the one a fresh
// request would take can be refilled in place, leaving the heap exactly as
// a free and a new allocation would.
inline uint32_t Heap_ObjectChunkSize(uint32_t size)
{
    if (size > HEAP_MAX_REQUEST)
        return 0;
    uint32_t nb = (size + HEAP_OBJECT_HEADER_SIZE + 11) & ~(uint32_t)7;
    return nb < HEAP_MIN_CHUNK ? (uint32_t)HEAP_MIN_CHUNK : nb;
}
inline uint32_t Heap_ChunkSizeOfObject(const void* object)
{
    const HeapChunk* chunk = (const HeapChunk*)((const uint8_t*)object - HEAP_OBJECT_HEADER_SIZE - 8);
    return chunk->size & ~(uint32_t)7;
}
// The heap a Heap_New block came from.
inline EngineHeap* Heap_OwnerOf(const void* object)
{
    return ((const HeapObjectHeader*)object - 1)->heap;
}

// An array of count elements through Heap_New; with countWord the count is
// stored in the word before the array (destroy it with count -1). Null on
// overflow or when memory runs out. The elements are not constructed.
void* Heap_NewArray(EngineHeap* heap, uint32_t count, uint32_t elementSize, int countWord, uint32_t tag);
// Calls constructor on each element in order; returns array.
void* Heap_ConstructArray(void* array, uint32_t count, uint32_t elementSize, HeapConstructFn constructor);
void Heap_ConstructNothing(void* element);
// count -1 reads the count word. Destroys the elements last to first with
// flags 2, then, when freeMemory is nonzero, deletes the array.
void Heap_DestroyArray(void* array, int32_t count, uint32_t elementSize, HeapDestructFn destructor,
                       int freeMemory);

#endif
