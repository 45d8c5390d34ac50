// The player object: construction and destruction, the call guard, the
// host-memory hooks of the engine heap and the page heap, and the small
// lifecycle pieces (quality, capabilities, caches, shutdown).
#include "core/player.h"

#include <string.h>

#include "core/driver_hooks.h"
#include "core/event_queue.h"
#include "core/host_call.h"
#include "core/player_frame_buffer.h"
#include "core/url_request.h"
#include "script/str.h"

bool Player_EnterCall(Player* player)
{
    if (!player || player->dead || player->callDepth > 0)
        return false;
    player->callDepth++;
    player->callErrorFlags = 0;
    return true;
}

void Player_LeaveCall(Player* player)
{
    player->callDepth--;
    if (player->destroyDeferred) {
        player->destroyDeferred = 0;
        Player_Destroy(player);
    }
}

void Player_Construct(Player* player, HostContext* context)
{
    memset(player, 0, sizeof(*player));
    PageHeap_Init(&player->pageHeap, player, Player_AllocPageUnits, Player_FreePageBlock);
    player->hostContext = context;
    // movies and stage
    Movie_Construct(&player->root, context);
    Stage_Construct(&player->stage, player, context);
    Pool_Init(&player->lineRecordPool, context->heap, 12, 32, 0);
    player->soundTransform[0] = 100;
    player->soundTransform[1] = 100;
    player->soundTransform[2] = 0;
    player->soundTransform[3] = 0;
    player->soundTransform[4] = 100;
    player->encodingIndex = -1;
    Arena_Init(&player->scratchArena, ARENA_SCRATCH_SIZE, player->scratchMemory);
    Arena_Init(&player->placementArena, ARENA_PLACEMENT_SIZE, player->placementMemory);
    player->hostObject = nullptr;

    player->soundServiceMs = 0x7FFFFFFF;
    player->quality = PLAYER_QUALITY_HIGH;
    player->notStarted = 1;
    player->soundBufferTime = 5;
    player->frameDone = 1;
    player->firstLoadPending = 1;
    player->userScale = 0x10000;
    player->activitySeconds = Host_GetSeconds();

    if (context->playerCount == 0)
        HostCtx_CreateShared(context);
    context->playerCount++;
    context->pageHeap = &player->pageHeap;
    // movies and stage: the root movie is the main timeline on the stage
    Movie_SetPlayer(&player->root, player);
    player->root.sprite.stage = &player->stage;
    Stage_AddSprite(&player->stage, &player->root.sprite);

    // frame driver
    player->driverHooks = &Driver_DefaultHooks;

    // getTimer counts from here; the tick is the integer part, unsigned.
    Num_SetBits(&player->timerBase, (uint64_t)Host_GetTickCount() << 32);
    Rect_SetEmpty(&player->displayRect);
}

void Player_Destruct(Player* player, uint32_t flags)
{
    if (!player)
        return;
    Heap_Delete(player->hostAnswer);
    player->hostAnswer = nullptr;
    Heap_Delete(player->defaultPersistName);
    player->defaultPersistName = nullptr;
    // frame driver: queued requests and events go unprocessed
    Player_FlushUrlRequests(player, true);
    Player_DiscardEvents(player);

    if (player->frameBuffer) {
        FrameBuffer_Destroy(player->frameBuffer, 3);
        player->frameBuffer = nullptr;
    }

    HostContext* context = player->hostContext;
    if (context) {
        if (--context->playerCount == 0)
            HostCtx_DestroyShared(context);
        if (context->pageHeap == &player->pageHeap)
            context->pageHeap = nullptr;
    }

    Pool_ReleaseAll(&player->lineRecordPool);
    // movies and stage: the root unloads first so that its node and
    // characters go while the stage still exists
    Movie_Unload(&player->root);
    Stage_Destroy(&player->stage, 0);
    Movie_Destroy(&player->root, 0);
    PageHeap_FreeAll(&player->pageHeap);
    if (flags & 1)
        Heap_Delete(player);
}

void Player_OnHeapExhausted(void* data)
{
    Player_RaiseError((Player*)data, PLAYER_ERR_OUT_OF_MEMORY);
}

void* Player_GrowHeap(void* data, uint32_t bytes, uint32_t* sizeGot)
{
    Player* player = (Player*)data;
    if (sizeGot)
        *sizeGot = 0;
    if (!player || bytes == 0 || !player->heapGrowthAllowed)
        return nullptr;
    uint32_t units = bytes / HOST_MEMORY_UNIT + (bytes % HOST_MEMORY_UNIT != 0);
    // The host answers in 16-bit unit counts; a larger request cannot be
    // described to it without recording a block smaller than asked for.
    if (units > 0xFFFF)
        return nullptr;
    void* block = HostCall_Malloc(player, units);
    if (!block)
        return nullptr;
    uint32_t size = (units & 0xFFFF) * HOST_MEMORY_UNIT;
    player->heapGrown += size;
    if (sizeGot)
        *sizeGot = size;
    return block;
}

void Player_FreeHeapBlock(void* data, void* block)
{
    Player* player = (Player*)data;
    if (!player || !block)
        return;
    HostCall_Free(player, block);
}

void* Player_AllocPageUnits(void* data, uint32_t units)
{
    Player* player = (Player*)data;
    if (!player || !player->heapGrowthAllowed || units == 0 || units > 0xFFFF)
        return nullptr;
    return HostCall_Malloc(player, units);
}

void Player_FreePageBlock(void* data, void* block)
{
    Player_FreeHeapBlock(data, block);
}

void Player_QueryMemoryGrowth(Player* player)
{
    player->firstLoadPending = 0;
    // An empty slot answers 0xFFFFFFFF: growth allowed.
    player->heapGrowthAllowed = HostCall_GetMaxAvailablePlayerMemory(player) != 0;
}

void Player_ApplyQuality(Player* player, int32_t quality)
{
    player->quality = quality == 2 ? PLAYER_QUALITY_HIGH : quality;
    // The view update (collecting the dirty area) and the focus rectangle
    // refresh follow once the stage exists.
}

bool Player_SetSoundCap(Player* player, uint16_t bit, bool on)
{
    switch (bit) {
    case PLAYER_SOUND_CAP_MFI:
    case PLAYER_SOUND_CAP_CMIDI:
    case PLAYER_SOUND_CAP_MIDI:
    case PLAYER_SOUND_CAP_SMAF:
    case PLAYER_SOUND_CAP_MP3:
    case PLAYER_SOUND_CAP_STREAM:
        break;
    default:
        return false;
    }
    if (on)
        player->soundCaps = (uint16_t)(player->soundCaps | bit);
    else
        player->soundCaps = (uint16_t)(player->soundCaps & ~bit);
    return true;
}

void Player_FlushCaches(Player* player)
{
    // The bitmap cache is ticked and purged here too once it exists.
    Stage_FlushCaches(&player->stage);
    Movie_FlushBitmaps(&player->root);
    PageHeap_ReleaseEmptyChunks(&player->pageHeap);
}

void Player_ReleaseDeviceSounds(Player* player)
{
    // Cached device sounds live in the dictionaries' sound characters; with
    // none loaded there is nothing to give back through slot 0x48.
    player->deviceSoundsCached = 0;
}

void Player_Shutdown(Player* player)
{
    if (player->softKeysSet) {
        HostCall_ResetSoftKeys(player);
        player->softKeysSet = 0;
    }
    Player_ReleaseDeviceSounds(player);
}

void Player_RunShutdownEvents(Player* player)
{
    // "Event@ShutDown" (core flag 0x40) and saving persistent data (core
    // flag 0x20) run here once frame labels and the persistent store are
    // part of the player; both are skipped for a dead player.
    (void)player;
}

bool Player_StoreHostAnswer(Player* player, const char* text)
{
    Heap_Delete(player->hostAnswer);
    player->hostAnswer = nullptr;
    if (!player->hostCallActive)
        return false;
    player->hostAnswer = Str_Dup(player->hostContext->heap, text ? text : "");
    player->hostAnswered = 1;
    return true;
}

static uint8_t Player_ClampChannel(int16_t value)
{
    if (value < 0)
        return 0;
    if (value > 255)
        return 255;
    return (uint8_t)value;
}

uint32_t Player_HostBackgroundColour(int16_t red, int16_t green, int16_t blue)
{
    return 0xFF000000u | ((uint32_t)Player_ClampChannel(red) << 16) | ((uint32_t)Player_ClampChannel(green) << 8) |
           Player_ClampChannel(blue);
}
