// The host context: the record shared by the players of one engine heap. It
// holds the copy of the host table that every HostCall_ wrapper reads, the
// heap everything is allocated from, and the parts the players share (bitmap
// cache, load-request list, mixer, the script's random generator).
#ifndef LUMARIND_CORE_HOST_CONTEXT_H
#define LUMARIND_CORE_HOST_CONTEXT_H

#include <stdint.h>

#include "host_table.h"
#include "script/random.h"

struct EngineHeap;
struct BitmapCache;
struct LoadRequestList;
struct Mixer;
struct PageHeap;

struct HostContext {
    int32_t playerCount;  // players constructed over this context
    EngineHeap* heap;
    BitmapCache* bitmapCache;
    LoadRequestList* loadStreamList;
    Mixer* mixer;
    uint8_t sharedCreated;
    RandomState randomState;  // shared by the players; zero (unseeded) with the shared parts
    PageHeap* pageHeap;       // of the most recently constructed player
    uint8_t alive;
    uint8_t strictTags;       // cleared while stream-fed data is parsed
    uint32_t coreFlags;       // Player_Create's flags without bit 23
    HostTable hostTable;      // a 288-byte table leaves the last 40 bytes alone
    void* ownedBlocks[3];     // freed with the context
};
static_assert(sizeof(HostContext) == 388, "the host context is 388 bytes");

// Sets alive and strictTags, clears coreFlags, the table and the owned blocks.
void HostCtx_Init(HostContext* context);
// Clears playerCount, heap and bitmapCache.
void HostCtx_Clear(HostContext* context);
// Copies a 288- or 328-byte table; any other size is refused and the table
// held so far stays. From a 328-byte table the image slots are kept only with
// core flag 0x10 and the persistent-data slots only with 0x20.
bool HostCtx_SetHostTable(HostContext* context, const HostTable* table);
// Clears alive, frees the owned blocks, and with flag bit 0 the context.
void HostCtx_Destroy(HostContext* context, uint32_t flags);
// Frees object through the engine heap when it is set and flag bit 0 is set.
void HostCtx_DeleteIf(void* object, uint32_t flags);
// The parts the players of the context share, made by its first player and
// destroyed when its last player goes.
void HostCtx_CreateShared(HostContext* context);
void HostCtx_DestroyShared(HostContext* context);

#endif
