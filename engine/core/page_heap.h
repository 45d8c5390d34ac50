// The page heap: a simple sub-allocator over 32 KB host pages, for bitmap
// pixels and the chunks of the renderer's pools, so that what a frame makes
// and drops does not fragment the engine heap. Used only while the host lets
// the engine grow; every refusal sends the caller back to the engine heap.
//
// A page chunk is [PageChunk 16][blocks ...][end marker 12, size 0]. Each
// chunk keeps one free block that requests are cut from (front first); a
// block freed elsewhere is a hole that merges with free neighbours and joins
// the free block once the blocks between them are freed.
#ifndef LUMARIND_CORE_PAGE_HEAP_H
#define LUMARIND_CORE_PAGE_HEAP_H

#include <stdint.h>

enum {
    PAGE_HEAP_UNIT = 32768,        // host allocations come in these units
    PAGE_CHUNK_HEADER = 16,
    PAGE_BLOCK_HEADER = 12,
    PAGE_END_MARKER = 12,
    PAGE_DEDICATED_OVER = 10000,   // larger requests get a chunk of their own
    PAGE_MAX_UNITS = 0xFFFF        // the host answers in 16-bit unit counts
};

// Asks the host for units × 32 KB (null when refused or growth is not allowed).
typedef void* (*PageHeapAllocFn)(void* owner, uint32_t units);
// Gives such a block back.
typedef void (*PageHeapFreeFn)(void* owner, void* block);

struct PageChunk;

struct PageBlock {
    uint32_t prevSize;  // previous block's size | 1 while it is in use (1 for a chunk's first block)
    uint32_t size;      // header included; 0 for the end marker
    void* link;         // while free: the next free block; in use: the owning PageChunk
};
static_assert(sizeof(PageBlock) == PAGE_BLOCK_HEADER, "page block header is 12 bytes");

struct PageChunk {
    PageChunk* next;
    uint32_t size;          // bytes of the host allocation, a multiple of 32768
    PageBlock* freeBlock;   // or null
    uint8_t dedicated;
    uint8_t pad[3];
};
static_assert(sizeof(PageChunk) == PAGE_CHUNK_HEADER, "page chunk header is 16 bytes");

struct PageHeap {
    void* owner;            // the player; passed to the two hooks
    PageChunk* chunks;      // newest first
    uint16_t failed;        // a chunk could not be obtained; cleared when one is given back
    uint16_t pad;
    PageHeapAllocFn allocUnits;
    PageHeapFreeFn freeBlock;
};

void PageHeap_Init(PageHeap* pageHeap, void* owner, PageHeapAllocFn allocUnits, PageHeapFreeFn freeBlock);
// Memory of at least bytes (4-aligned), or null.
void* PageHeap_Alloc(PageHeap* pageHeap, uint32_t bytes);
// Null is ignored.
void PageHeap_Free(PageHeap* pageHeap, void* mem);
// A new chunk at the head of the list, big enough for a request of bytes.
PageChunk* PageHeap_AddChunk(PageHeap* pageHeap, uint32_t bytes);
void PageHeap_ReleaseEmptyChunks(PageHeap* pageHeap);
void PageHeap_FreeAll(PageHeap* pageHeap);
// Gives every chunk back; with flag bit 0 also deletes the page heap (made by Heap_New).
void PageHeap_Destroy(PageHeap* pageHeap, uint32_t flags);
// Sum of the chunks' host allocation sizes.
uint32_t PageHeap_TotalSize(const PageHeap* pageHeap);

#endif
