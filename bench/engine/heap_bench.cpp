// The engine heap against the platform allocator on the engine's size mix:
// mostly records of 16 to 256 bytes, some rows and bitmaps, frees that mostly
// take one of the newest blocks. Both run the same pre-generated trace.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "core/heap.h"

namespace {

// A slot is an index into the pointer table that each benchmark keeps, so the trace holds no
// addresses and can be replayed against either allocator.
struct Op {
    uint32_t size;  // 0xFFFFFFFF: free
    uint32_t slot;  // which live block (alloc: where it goes; free: which one)
};

// Plays out only the bookkeeping of live slots; nothing is allocated here. The fixed seed repeats
// the same trace on every run. The closing frees come on top of count.
std::vector<Op> MakeTrace(uint32_t count)
{
    std::mt19937 rng(12345);
    std::vector<Op> ops;
    std::vector<uint32_t> live;  // slots in allocation order
    uint32_t nextSlot = 0;
    std::vector<uint32_t> freeSlots;
    for (uint32_t i = 0; i < count; i++) {
        // With fewer than 2000 blocks live, 52 draws in 100 allocate, so the live set tends to
        // grow; at 2000 a free is forced. An empty set must allocate, since a free needs a block
        // to pick.
        if (live.empty() || (live.size() < 2000 && rng() % 100 < 52)) {
            // Of 1000 draws, 50 ask for under 16 bytes, 800 for 16 to 256, 130 for 257 to 4096 and
            // 20 for 4097 to 64096.
            uint32_t r = rng() % 1000, n;
            if (r < 50)
                n = rng() % 16;
            else if (r < 850)
                n = 16 + rng() % 241;
            else if (r < 980)
                n = 257 + rng() % 3840;
            else
                n = 4097 + rng() % 60000;  // pixel rows and small bitmaps
            uint32_t slot;
            // Taking freed slots first keeps the numbers dense: a new one appears only when all
            // earlier ones are live, so there are at most 2000.
            if (!freeSlots.empty()) {
                slot = freeSlots.back();
                freeSlots.pop_back();
            } else {
                slot = nextSlot++;
            }
            ops.push_back({n, slot});
            live.push_back(slot);
        } else {
            // Three frees in four take one of the newest eight blocks, the rest any block. With
            // five live, the min limits the step back to 0 to 4, which keeps the index in range.
            size_t pick = rng() % 4 ? live.size() - 1 - rng() % std::min<size_t>(live.size(), 8) : rng() % live.size();
            ops.push_back({0xFFFFFFFFu, live[pick]});
            freeSlots.push_back(live[pick]);
            // Erasing in place keeps allocation order, which the pick of the newest blocks relies
            // on.
            live.erase(live.begin() + pick);
        }
    }
    // Freeing the leftovers balances the trace, so it can be replayed without blocks piling up.
    for (uint32_t slot : live)
        ops.push_back({0xFFFFFFFFu, slot});
    return ops;
}

const std::vector<Op>& Trace()
{
    static const std::vector<Op> trace = MakeTrace(200000);
    return trace;
}

uint32_t SlotCount()
{
    uint32_t n = 0;
    for (const Op& op : Trace())
        n = op.slot + 1 > n ? op.slot + 1 : n;
    return n;
}

void BM_EngineHeap(benchmark::State& state)
{
    const std::vector<Op>& ops = Trace();
    std::vector<void*> slots(SlotCount());
    const uint32_t blockBytes = 64u << 20;
    std::vector<uint64_t> block(blockBytes / 8);
    for (auto _ : state) {
        // Creating the heap is part of the timed pass; the malloc benchmark has no such step and
        // carries its allocator's state from pass to pass.
        EngineHeap* heap = Heap_Create(block.data(), blockBytes);
        for (const Op& op : ops) {
            if (op.size == 0xFFFFFFFFu) {
                Heap_Free(heap, slots[op.slot]);
            } else {
                void* p = Heap_Alloc(heap, op.size);
                if (!p)
                    state.SkipWithError("engine heap ran out");
                *(volatile uint8_t*)p = 1;
                slots[op.slot] = p;
            }
        }
        benchmark::DoNotOptimize(heap);
    }
    // An item is one trace step, so frees count as well as allocations.
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_EngineHeap)->Unit(benchmark::kMillisecond);

void BM_PlatformMalloc(benchmark::State& state)
{
    const std::vector<Op>& ops = Trace();
    std::vector<void*> slots(SlotCount());
    for (auto _ : state) {
        for (const Op& op : ops) {
            if (op.size == 0xFFFFFFFFu) {
                free(slots[op.slot]);
            } else {
                void* p = malloc(op.size);
                *(volatile uint8_t*)p = 1;
                slots[op.slot] = p;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_PlatformMalloc)->Unit(benchmark::kMillisecond);

}  // namespace
