// Test-side inspection of an EngineHeap: walks every region chunk by chunk
// and checks the allocator's invariants, and a source of host blocks for the
// heap's grow callback.
#ifndef TESTS_ENGINE_CORE_HEAP_WALKER_H
#define TESTS_ENGINE_CORE_HEAP_WALKER_H

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/heap.h"

struct HeapWalkResult {
    std::string error;  // empty when every invariant holds
    // In-use chunks that are not on a fast list, as (memory, chunk size),
    // sorted by address. Fence leftovers under 16 bytes are not listed.
    std::vector<std::pair<const void*, uint32_t>> inUse;
    uint32_t freeChunks = 0;  // in the bins
    uint32_t fastChunks = 0;
    uint32_t fences = 0;      // closed regions
    uint64_t binnedBytes = 0;
    uint32_t topSize = 0;
};

// Checks: chunks tile each region exactly (the caller's block up to brk, each
// host block up to its end when hostSizes gives the sizes); in-use bits agree
// with the bins and fast lists; every free chunk is in exactly one bin of the
// right size class with a matching foot; no two free chunks outside the fast
// lists touch and none touches top; large bins are sorted; the bin map covers
// every non-empty bin; the header words of the initial top are untouched;
// byte counts add up.
HeapWalkResult HeapWalk_Check(const EngineHeap* heap, const std::map<const void*, uint32_t>* hostSizes = nullptr);

// Chunk size recorded in front of an allocation.
uint32_t HeapWalk_ChunkSizeOf(const void* mem);

// Host memory for the grow callback. Adjacent blocks come back to back from
// one arena (so a careless heap could merge across them); scattered blocks
// are separate allocations.
class HostBlockSource {
public:
    enum Mode { kAdjacent, kScattered };

    HostBlockSource(Mode mode, uint32_t arenaBytes = 64u << 20);
    ~HostBlockSource();
    HostBlockSource(const HostBlockSource&) = delete;
    HostBlockSource& operator=(const HostBlockSource&) = delete;

    // HeapGrowFn / HeapReleaseFn with this as data.
    static void* Grow(void* data, uint32_t bytes, uint32_t* sizeGot);
    static void Release(void* data, void* block);
    // PageHeapAllocFn / PageHeapFreeFn with this as owner.
    static void* AllocUnits(void* owner, uint32_t units);
    static void FreeUnits(void* owner, void* block);

    void* Take(uint32_t bytes, uint32_t* sizeGot);
    void Give(void* block);

    bool roundToUnits = false;   // answer in whole 32 KB units, as the player does
    bool refuse = false;         // every request fails
    bool reportZero = false;     // hand out a block but report size 0
    std::vector<uint32_t> asked; // bytes of every request
    std::vector<void*> released;
    std::map<const void*, uint32_t> live;  // block -> size given

private:
    Mode mode_;
    std::vector<uint8_t> arena_;
    uint32_t used_ = 0;
};

#endif
