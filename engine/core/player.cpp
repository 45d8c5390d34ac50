// The player object: construction and destruction, the call guard, the
// host-memory hooks of the engine heap and the page heap, and the small
// lifecycle pieces (quality and view, capabilities, caches, shutdown and the
// persistent-data hooks). The level chain is in player_levels.cpp.
#include "core/player.h"

#include <string.h>

#include "core/driver.h"
#include "core/driver_hooks.h"
#include "core/event_queue.h"
#include "core/host_call.h"
#include "core/play_control.h"
#include "core/player_frame_buffer.h"
#include "core/player_levels.h"
#include "core/url_request.h"
#include "input/text_ops.h"
#include "net/load_request.h"
#include "render/bitmap_record.h"
#include "render/display_render.h"
#include "script/identity.h"
#include "script/value_stack.h"
#include "script/str.h"
#include "sound/device_sound.h"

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
    StrHash_Init(&player->boundFields, context);
    player->boundFields.ownsKeys = 1;
    PtrHash_Init(&player->variableRegistry, context, HASH_PTR_BUCKETS);
    player->soundTransform[0] = 100;
    player->soundTransform[1] = 100;
    player->soundTransform[2] = 0;
    player->soundTransform[3] = 0;
    player->soundTransform[4] = 100;
    TextOps_InstallAll(player);
    Url_Init(&player->playerUrl, context);
    Arena_Init(&player->scratchArena, ARENA_SCRATCH_SIZE, player->scratchMemory);
    Arena_Init(&player->placementArena, ARENA_PLACEMENT_SIZE, player->placementMemory);
    Focus_Construct(&player->focus);
    ShapeParser_Construct(&player->shapeParsers[0], context);
    ShapeParser_Construct(&player->shapeParsers[1], context);
    StrHash_Init(&player->frameLabelCache, context);
    PersistStore_Init(&player->persistStore, context);
    player->hostObject = nullptr;
    // The display renderer draws the stage's tree.
    player->stage.renderOps = &Render_StageOps;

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
    Focus_Attach(&player->focus, player);
    // movies and stage: the root movie is the main timeline on the stage
    Movie_SetPlayer(&player->root, player);
    player->root.sprite.stage = &player->stage;
    Stage_AddSprite(&player->stage, &player->root.sprite);

    // frame driver
    player->driverHooks = &Driver_DefaultHooks;

    // getTimer counts from here; the tick is the integer part, unsigned.
    Num_SetBits(&player->timerBase, (uint64_t)Host_GetTickCount() << 32);
    Rect_SetEmpty(&player->displayRect);
    Player_SetVersionVariable(player, &player->root);
}

void Player_Destruct(Player* player, uint32_t flags)
{
    if (!player)
        return;
    Heap_Delete(player->hostAnswer);
    player->hostAnswer = nullptr;
    Heap_Delete(player->defaultPersistName);
    player->defaultPersistName = nullptr;
    LoadRequest_CloseForPlayer(player->hostContext ? player->hostContext->loadStreamList : nullptr, player);
    ValueStack_Clear(player);
    Heap_Delete(player->valueStack);
    player->valueStack = nullptr;
    player->valueCapacity = 0;
    // Levels go while the stage they stand on still exists.
    Player_RemoveAllLevels(player);
    // frame driver: queued requests and events go unprocessed
    Player_FlushUrlRequests(player, true);
    Player_DiscardEvents(player);

    if (player->frameBuffer) {
        player->stage.frameBuffer = nullptr;
        FrameBuffer_Destroy(player->frameBuffer, 3);
        player->frameBuffer = nullptr;
    }

    HostContext* context = player->hostContext;
    if (context) {
        // Requests kept only by the events just dropped go now.
        LoadRequest_PurgeFinished(context->loadStreamList);
        if (--context->playerCount == 0)
            HostCtx_DestroyShared(context);
        if (context->pageHeap == &player->pageHeap)
            context->pageHeap = nullptr;
    }

    PersistStore_Destroy(&player->persistStore, 0);
    StrHash_Destroy(&player->frameLabelCache, 0);
    Url_Destroy(&player->playerUrl, 0);
    ShapeParser_Destroy(&player->shapeParsers[0], 0);
    ShapeParser_Destroy(&player->shapeParsers[1], 0);
    Focus_Destruct(&player->focus);
    PtrHash_Destroy(&player->variableRegistry, 0);
    StrHash_Destroy(&player->boundFields, 0);
    Pool_ReleaseAll(&player->lineRecordPool);
    // The root was unloaded with the levels, so its node and characters
    // went while the stage existed.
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
    Player_UpdateView(player, 2);
    const DriverHooks* hooks = player->driverHooks;
    if (hooks && hooks->focusRefreshRect)
        hooks->focusRefreshRect(player);
}

void Player_UpdateView(Player* player, int32_t mode)
{
    // The view module recomputes the matrix and renders or collects as the
    // mode says; without it only the render or the collection remains.
    const DriverHooks* hooks = player->driverHooks;
    if (hooks && hooks->updateView) {
        hooks->updateView(player, mode);
        return;
    }
    if (mode == 1)
        Player_Render(player);
    else if (mode == 2)
        Player_UpdateDirtyRegion(player);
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
    Stage_FlushCaches(&player->stage);
    Movie_FlushBitmaps(&player->root);
    if (player->hostContext && player->hostContext->bitmapCache)
        BitmapCache_Flush(player->hostContext->bitmapCache);
    PageHeap_ReleaseEmptyChunks(&player->pageHeap);
}

void Player_ReleaseDeviceSounds(Player* player)
{
    // Cached device sounds live in the sound characters of every level.
    if (player->deviceSoundsCached) {
        for (MovieInstance* movie = &player->root; movie; movie = movie->nextLevel)
            Sound_ReleaseCachedSounds(movie, player);
    }
    player->deviceSoundsCached = 0;
}

void Player_Shutdown(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    Player_RequestRewind(player);
    if (player->softKeysSet) {
        HostCall_ResetSoftKeys(player);
        player->softKeysSet = 0;
    }
    if (hooks->stopDeviceSound)
        hooks->stopDeviceSound(player);
    LoadRequest_CloseForPlayer(player->hostContext->loadStreamList, player);
    Player_ReleaseDeviceSounds(player);
}

void Player_RunShutdownEvents(Player* player)
{
    if (player->dead)
        return;
    const DriverHooks* hooks = player->driverHooks;
    uint32_t flags = player->hostContext->coreFlags;
    if ((flags & PLAYER_CORE_SHUTDOWN_EVENT) && hooks->runEventLabel && !player->shutdownRunning) {
        player->shutdownRunning = 1;
        hooks->runEventLabel(player, "Event@ShutDown");
        player->shutdownRunning = 0;
    }
    // The shutdown frame's scripts may have stored data of their own.
    if (!player->dead && (flags & PLAYER_CORE_PERSISTENT_DATA))
        Persist_SaveAll(player);
}

void Persist_SaveAll(Player* player)
{
    PersistStore_SaveAll(&player->persistStore, player);
}

void Persist_Load(Player* player, const char* name)
{
    const char* key = name ? name : player->defaultPersistName;
    if (key)
        PersistStore_Load(&player->persistStore, player, key);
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
