#include "fuzz_player.h"

#include <stdio.h>
#include <stdlib.h>

#include <unordered_map>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "engine/core/heap_walker.h"
#include "host/player_host.h"
#include "player_api.h"
#include "swf/movie.h"

namespace {

uint32_t g_fuzzTicks = 0;
// Milliseconds that pass with each read: scripts yield, get stuck and steps
// stop after a few thousand actions or rows rather than millions.
const uint32_t kMsPerRead = 16;

// The desktop host gives memory without bound; here it gives at most this
// much at once, as a phone would, so that the sizes a movie declares (a
// 20,000-pixel-square bitmap) end in the engine's out-of-memory path rather
// than past the fuzzer's memory limit.
const uint64_t kHostMemoryBudget = 256u << 20;
uint64_t g_hostBytes = 0;
std::unordered_map<void*, uint64_t> g_hostBlocks;
HostMallocFn g_hostMalloc = nullptr;
HostFreeFn g_hostFree = nullptr;

void* FuzzHost_Malloc(Player* player, uint32_t units) {
    uint64_t bytes = (uint64_t)(units & 0xFFFF) * 32768u;
    if (g_hostBytes + bytes > kHostMemoryBudget)
        return nullptr;
    void* block = g_hostMalloc(player, units);
    if (block) {
        g_hostBlocks[block] = bytes;
        g_hostBytes += bytes;
    }
    return block;
}

void FuzzHost_Free(Player* player, void* block) {
    auto it = g_hostBlocks.find(block);
    if (it != g_hostBlocks.end()) {
        g_hostBytes -= it->second;
        g_hostBlocks.erase(it);
    }
    g_hostFree(player, block);
}

}  // namespace

uint32_t Host_GetTickCount(void) {
    return g_fuzzTicks += kMsPerRead;
}

uint32_t Host_GetSeconds(void) {
    return g_fuzzTicks / 1000u;
}

FuzzRunOptions FuzzRun_OptionsFrom(const uint8_t* data, size_t size, size_t* used) {
    FuzzRunOptions o;
    *used = 0;
    if (size < 2)
        return o;
    o.chunk = (data[0] & 0x80) ? 0 : (uint32_t)(data[0] & 0x7F) + 1;
    o.steps = (uint8_t)(1 + (data[1] & 0x07));
    o.controls = (uint8_t)(data[1] >> 3);
    *used = 2;
    return o;
}

void FuzzRun_Movie(const uint8_t* movie, size_t size, const FuzzRunOptions& options) {
    g_fuzzTicks = 0;
    PlayerHost* host = PlayerHost_New(240, 320);
    if (host == nullptr || host->player == nullptr) {
        PlayerHost_Delete(host);
        return;
    }
    Player* p = host->player;
    EngineHeap* heap = p->hostContext->heap;
    HostTable* table = &p->hostContext->hostTable;
    g_hostMalloc = table->malloc_;
    g_hostFree = table->free_;
    table->malloc_ = FuzzHost_Malloc;
    table->free_ = FuzzHost_Free;
    Player_SetQuality(p, (options.controls & 8) ? 0 : 2);
    if (options.chunk == 0) {
        Player_Load(p, movie, (uint32_t)size, 0, 1);
    } else {
        // The first piece through the API, the rest as a host's stream would
        // deliver them.
        size_t at = size < options.chunk ? size : options.chunk;
        bool taken = Player_Load(p, movie, (uint32_t)at, 0, 1) != 0;
        while (taken && at < size && !p->dead) {
            size_t n = size - at < options.chunk ? size - at : options.chunk;
            if (!Movie_ReceiveData(&p->root, (uint8_t*)movie + at, (int32_t)n, false, true))
                break;
            at += n;
        }
    }
    for (int i = 0; i < options.steps && !p->dead; ++i) {
        Player_Step(p, 1);
        if (options.controls & 1)
            Player_Rewind(p);
        if (options.controls & 2)
            Player_Play(p);
        if (options.controls & 4)
            Player_Stop(p);
        Player_SetQuality(p, (uint16_t)((i + ((options.controls & 8) ? 1 : 0)) & 1 ? 0 : 2));
        if ((options.controls & 16) && !p->dead) {
            // The desktop host's two-way keys: the focus moves, buttons are
            // pressed, on(keyPress) handlers run.
            static const uint16_t kKeys[4] = {18, 13, '5', 26};
            Player_PressKey(p, kKeys[i & 3]);
            if (!p->dead)
                Player_HandleKey(p, 15, 18);
        }
    }
    HeapWalkResult before = HeapWalk_Check(heap);
    if (!before.error.empty()) {
        fprintf(stderr, "heap broken before destroy: %s\n", before.error.c_str());
        abort();
    }
    // Host blocks the heap grew into are given back at destroy, so the heap
    // can be walked afterwards only when the host's block was all it had.
    bool grew = p->heapGrown != 0;
    Player_Destroy(p);
    host->player = nullptr;
    if (!g_hostBlocks.empty()) {
        fprintf(stderr, "%u host blocks (%llu bytes) left after destroy\n", (unsigned)g_hostBlocks.size(),
                (unsigned long long)g_hostBytes);
        abort();
    }
    if (!grew) {
        HeapWalkResult after = HeapWalk_Check(heap);
        if (!after.error.empty()) {
            fprintf(stderr, "heap broken after destroy: %s\n", after.error.c_str());
            abort();
        }
    }
    PlayerHost_Delete(host);
}
