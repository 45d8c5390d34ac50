// Seeded random allocation and free on the engine's size mix, with the heap
// walked after every operation and every block's contents checked before it
// is freed.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/heap.h"
#include "engine/core/heap_walker.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Every operation pays for a full walk of the heap, so run time follows this count; the sanitizer
// build does a fifth of it.
const int kOps = 200000;
#else
const int kOps = 1000000;
#endif
// At this many live blocks the loop must free, so the population stays between 0 and 200.
const size_t kMaxLive = 200;

enum HostKind { kNoHost, kAdjacentHost, kScatteredHost };

struct StressCase {
    const char* name;
    uint32_t blockBytes;
    HostKind host;
    bool hostUnits;  // the host answers in 32 KB units, as the player's does
    uint32_t seed;
};

// Mostly records of 16 to 256 bytes, some rows and bitmaps.
uint32_t MixSize(std::mt19937& rng)
{
    // Out of 1000 draws about 50 ask for 0 to 8 bytes, 450 for 9 to 72, 300 for 73 to 255, 160 for
    // 256 to 4096, 36 for 4097 to 64096 and 4 for 65536 to 315535. The last kind cannot fit in a
    // caller's block of 64 KB.
    uint32_t r = rng() % 1000;
    if (r < 50)
        return rng() % 9;
    if (r < 500)
        return 9 + rng() % 64;
    if (r < 800)
        return 73 + rng() % 183;
    if (r < 960)
        return 256 + rng() % 3841;
    if (r < 996)
        return 4097 + rng() % 60000;
    return 65536 + rng() % 250000;
}

// Each word depends on the seed and on its index, so data moved by a word or written through
// another block shows up. The 1 to 3 bytes past the last word take the seed shifted right by 0, 1
// or 2 bits: with n = 10, byte 8 is the low byte of seed and byte 9 that of seed >> 1.
void Fill(uint8_t* p, uint32_t n, uint32_t seed)
{
    uint32_t words = n / 4;
    for (uint32_t i = 0; i < words; i++) {
        uint32_t v = seed + i * 0x9E3779B1u;
        memcpy(p + 4 * i, &v, 4);
    }
    for (uint32_t i = words * 4; i < n; i++)
        p[i] = (uint8_t)(seed >> (i & 3));
}

// Recomputes the pattern of Fill, so the two must change together.
bool Intact(const uint8_t* p, uint32_t n, uint32_t seed)
{
    uint32_t words = n / 4;
    for (uint32_t i = 0; i < words; i++) {
        uint32_t v;
        memcpy(&v, p + 4 * i, 4);
        if (v != seed + i * 0x9E3779B1u)
            return false;
    }
    for (uint32_t i = words * 4; i < n; i++)
        if (p[i] != (uint8_t)(seed >> (i & 3)))
            return false;
    return true;
}

// n is the size asked for, not the chunk's; with seed it is enough to rebuild the expected
// contents.
struct Live {
    uint8_t* p;
    uint32_t n;
    uint32_t seed;
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

class HeapStress : public ::testing::TestWithParam<StressCase> {};

void CountOutOfMemory(void* data) { ++*static_cast<int*>(data); }

TEST_P(HeapStress, WalkerHoldsAfterEveryOperation)
{
    const StressCase& c = GetParam();
    std::unique_ptr<HostBlockSource> host;
    if (c.host != kNoHost) {
        host.reset(new HostBlockSource(c.host == kAdjacentHost ? HostBlockSource::kAdjacent : HostBlockSource::kScattered,
                                       256u << 20));
        host->roundToUnits = c.hostUnits;
    }
    // Whole 8-byte words give the heap an aligned start. The division truncates, so blockBytes
    // must be a multiple of 8, or the heap would be told of bytes the vector lacks.
    std::vector<uint64_t> block(c.blockBytes / 8);
    EngineHeap* heap = Heap_Create(block.data(), c.blockBytes);
    int outOfMemory = 0;
    Heap_SetOutOfMemoryCallback(heap, &CountOutOfMemory, &outOfMemory);
    if (host)
        Heap_SetGrowCallbacks(heap, &HostBlockSource::Grow, &HostBlockSource::Release, host.get());

    std::mt19937 rng(c.seed);
    std::vector<Live> live;  // in allocation order
    std::vector<std::pair<const void*, uint32_t>> byAddress;
    int failures = 0, hostRegions = 0;
    for (int op = 0; op < kOps; op++) {
        // An empty list forces an allocation and a full one a free; in between 52 of 100 draws
        // allocate, so the population drifts upward.
        bool alloc = live.empty() || (live.size() < kMaxLive && rng() % 100 < 52);
        if (alloc) {
            uint32_t n = MixSize(rng);
            int before = outOfMemory;
            uint8_t* p = (uint8_t*)Heap_Alloc(heap, n);
            if (!p) {
                ASSERT_EQ(before + 1, outOfMemory) << "op " << op;
                failures++;
            } else {
                ASSERT_EQ(0u, (uintptr_t)p & 7) << "op " << op;
                uint32_t seed = rng();
                Fill(p, n, seed);
                live.push_back({p, n, seed});
                std::pair<const void*, uint32_t> entry(p, n);
                byAddress.insert(std::lower_bound(byAddress.begin(), byAddress.end(), entry), entry);
            }
        } else {
            // Mostly one of the newest blocks, sometimes any.
            size_t pick = rng() % 4 ? live.size() - 1 - rng() % std::min<size_t>(live.size(), 8) : rng() % live.size();
            // A copy, since the erase shifts the elements while l.p is still needed to find the
            // block in byAddress.
            Live l = live[pick];
            ASSERT_TRUE(Intact(l.p, l.n, l.seed)) << "op " << op << ": block of " << l.n << " overwritten";
            Heap_Free(heap, l.p);
            live.erase(live.begin() + pick);
            // Size 0 sorts no later than the block's real size, so the search lands on the entry
            // with this address.
            byAddress.erase(std::lower_bound(byAddress.begin(), byAddress.end(), std::make_pair((const void*)l.p, 0u)));
        }
        if (op % 10007 == 10006)
            Heap_Consolidate(heap);

        HeapWalkResult r = HeapWalk_Check(heap, host ? &host->live : nullptr);
        ASSERT_TRUE(r.error.empty()) << "op " << op << ": " << r.error;
        // Both lists are in address order: every live block must be exactly
        // one in-use chunk that holds it, and nothing else may be in use.
        ASSERT_EQ(byAddress.size(), r.inUse.size()) << "op " << op;
        for (size_t i = 0; i < byAddress.size(); i++) {
            if (r.inUse[i].first != byAddress[i].first || r.inUse[i].second - 4 < byAddress[i].second)
                FAIL() << "op " << op << ": live block of " << byAddress[i].second << " not in a chunk that holds it";
        }
    }
    for (const Live& l : live) {
        ASSERT_TRUE(Intact(l.p, l.n, l.seed));
        Heap_Free(heap, l.p);
    }
    HeapWalkResult r = HeapWalk_Check(heap, host ? &host->live : nullptr);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.inUse.empty());
    // Counted after the last free: the heap keeps its host blocks until it is told to release
    // them.
    if (host)
        hostRegions = (int)host->live.size();
    // The run must have exercised what its case is about.
    if (c.host == kNoHost)
        EXPECT_GT(failures, 0);
    else
        EXPECT_GT(hostRegions, 1);
    RecordProperty("failures", failures);
    RecordProperty("hostBlocks", hostRegions);
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, HeapStress,
    ::testing::Values(StressCase{"BlockOnly", 409600, kNoHost, false, 1},
                      StressCase{"AdjacentHostUnits", 64 << 10, kAdjacentHost, true, 2},
                      StressCase{"ScatteredHostExact", 64 << 10, kScatteredHost, false, 3},
                      StressCase{"BlockThenHostAndBack", 512 << 10, kScatteredHost, true, 4}),
    [](const ::testing::TestParamInfo<StressCase>& info) { return std::string(info.param.name); });

}  // namespace
