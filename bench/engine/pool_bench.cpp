// A pool operation with 10, 1,000 and 100,000 elements in use: the stage's
// node pool layout (124-byte elements, 8 per chunk, chunks kept) on an engine
// heap large enough for the largest case. Each iteration frees one element
// and allocates one again: the newest (LIFO, the common pattern of a frame's
// records) or one picked at random from all that are in use (the worst case
// for finding a chunk). Items are pool operations, two per iteration.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/heap.h"
#include "core/pool.h"

namespace {

const uint32_t kHeapBytes = 32u << 20;

struct PoolBench {
    std::vector<uint64_t> block;
    EngineHeap* heap;
    Pool pool;
    std::vector<void*> live;

    explicit PoolBench(int count) : block(kHeapBytes / 8)
    {
        heap = Heap_Create(block.data(), kHeapBytes);
        Pool_Init(&pool, heap, 124, 8, 1);
        for (int i = 0; i < count; i++)
            live.push_back(Pool_Alloc(&pool));
    }
    ~PoolBench() { Pool_ReleaseAll(&pool); }
    bool Ok() const { return !live.empty() && live.back() && pool.inUse == live.size(); }
};

void BM_PoolFreeAllocLifo(benchmark::State& state)
{
    PoolBench b((int)state.range(0));
    if (!b.Ok()) {
        state.SkipWithError("heap too small");
        return;
    }
    void* e = b.live.back();
    for (auto _ : state) {
        Pool_Free(&b.pool, e);
        e = Pool_Alloc(&b.pool);
        benchmark::DoNotOptimize(e);
    }
    b.live.back() = e;
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_PoolFreeAllocRandom(benchmark::State& state)
{
    PoolBench b((int)state.range(0));
    if (!b.Ok()) {
        state.SkipWithError("heap too small");
        return;
    }
    std::mt19937 rng(7);
    std::vector<uint32_t> picks(4096);
    for (uint32_t& p : picks)
        p = (uint32_t)(rng() % b.live.size());
    size_t k = 0;
    for (auto _ : state) {
        uint32_t i = picks[k++ & 4095];
        Pool_Free(&b.pool, b.live[i]);
        b.live[i] = Pool_Alloc(&b.pool);
        benchmark::DoNotOptimize(b.live[i]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

BENCHMARK(BM_PoolFreeAllocLifo)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PoolFreeAllocRandom)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace
