// Fixed-size pools for records made and dropped by the hundred (display
// nodes, edges, fill instances, characters, raster runs). Elements come from
// chunks of perChunk elements; a chunk comes from the attached page heap when
// there is one (and the pool does not keep its chunks), else from the engine
// heap. The oldest chunk with space is filled first so that newer chunks can
// empty and go back.
//
// A pool with more than a few chunks also keeps an index beside its chunks
// (one engine-heap block): a hash of the chunks by address, so that freeing
// finds an element's chunk at once, and a bitmap of the chunks with room in
// list order, so that allocating finds the oldest of them at once. The index
// changes only the cost: without it (few chunks, or no memory for it) the
// same chunks are found by walking the list.
#ifndef LUMARIND_CORE_POOL_H
#define LUMARIND_CORE_POOL_H

#include <stdint.h>

struct EngineHeap;
struct PageHeap;
struct Pool;
struct PoolIndex;

enum {
    POOL_CHUNK_HEADER = 24,
    POOL_MAX_CHUNK_BYTES = 65000,  // bounds elementSize × perChunk
    POOL_INDEX_MIN_CHUNKS = 8      // up to this many chunks a walk costs no more than the index
};

struct PoolChunk {
    Pool* pool;
    PoolChunk* next;
    PoolChunk* prev;
    void* freeList;         // a free element's first word links to the next
    uint16_t used;
    uint16_t serial;
    uint8_t fromPageHeap;
    uint8_t order[3];       // place in list order while the pool has an index (24 bits)
};
static_assert(sizeof(PoolChunk) == POOL_CHUNK_HEADER, "pool chunk header is 24 bytes");

struct Pool {
    EngineHeap* owner;      // the heap of the host context the pool belongs to
    uint32_t elementSize;   // multiple of 4
    uint32_t perChunk;
    uint16_t chunkSerial;   // serial of the next chunk
    uint8_t keep;           // empty chunks stay allocated
    uint8_t pad;
    PageHeap* pageHeap;     // attach after init to take chunks from it
    PoolChunk* firstChunk;
    PoolChunk* lastChunk;
    PoolChunk* currentChunk;
    uint32_t inUse;         // elements handed out
    uint32_t chunkCount;    // chunks in the list
    PoolIndex* index;       // lookup tables of a pool with many chunks, or null
};

void Pool_Init(Pool* pool, EngineHeap* owner, uint32_t elementSize, uint32_t perChunk, uint8_t keep);
void Pool_Construct(Pool* pool, EngineHeap* owner, uint32_t elementSize, uint32_t perChunk, uint8_t keep);
// An element, or null when no chunk could be made.
// Declared hidden, as defined, so that a 32-bit PIC caller in a hot loop
// needs no GOT register for it.
__attribute__((visibility("hidden"))) void* Pool_Alloc(Pool* pool);
// element must come from this pool.
void Pool_Free(Pool* pool, void* element);
// Releases every chunk without elements in use, in kept pools too: this is
// how the caches give their memory back.
void Pool_Trim(Pool* pool);
// Releases every chunk, in use or not.
void Pool_ReleaseAll(Pool* pool);
PoolChunk* Pool_NewChunk(Pool* pool);
void Pool_ReleaseChunk(Pool* pool, PoolChunk* chunk);

#endif
