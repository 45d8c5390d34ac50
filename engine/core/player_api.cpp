// The player API entry points: creation and destruction, host registration,
// the header check, and every call a host makes on a player, each behind its
// guard (see player_api.h). Work that belongs to the timeline, stage, input,
// sound and load modules is reached from here through those modules.
#include "player_api.h"

#include <string.h>

#include "core/driver.h"
#include "core/driver_hooks.h"
#include "core/event_queue.h"
#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/play_control.h"
#include "core/play_keys.h"
#include "core/player.h"
#include "core/player_frame_buffer.h"
#include "input/edit_text_content.h"
#include "input/text_ops.h"
#include "sound/device_sound.h"
#include "sound/mixer.h"
#include "swf/fixed.h"
#include "swf/stage_dirty.h"
#include "swf/stage_view.h"
#include "swf/trig.h"

namespace {

// Built byte by byte, so the pointer needs no alignment and the result does not depend on the
// machine's byte order: 0x34 0x12 reads as 0x1234.
uint16_t ReadLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t CoreFlags(const Player* player)
{
    // Without a host context the flags read as 0, so each optional behaviour tested through them
    // is off.
    return player->hostContext ? player->hostContext->coreFlags : 0;
}

// Guard for the entry points that also refuse before the first step.
bool EnterStartedCall(Player* player)
{
    // notStarted is tested before the guard is taken, so this refusal leaves callDepth and
    // callErrorFlags as they were. When the function returns true, the caller owes one
    // Player_LeaveCall.
    if (!player || player->notStarted)
        return false;
    return Player_EnterCall(player);
}

// The refusals of a guarded started call, without taking the guard.
bool MayEnterStartedCall(const Player* player)
{
    // Counts nothing and clears nothing, so no Player_LeaveCall may follow. Player_GetUpdateRect
    // uses it for a plain read, Player_ScaleBy to answer early before it takes the real guard.
    return player && !player->dead && player->callDepth <= 0 && !player->notStarted;
}

void StoreDisplayRect(Player* player, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    Rect r = {xmin, xmax, ymin, ymax};
    Player_StoreDisplayRect(player, &r);
}

// One key event into the key stages; the back tab is tab with the shift mark.
uint16_t DeliverKey(Player* player, uint16_t keyCode, uint16_t eventType)
{
    if (keyCode == KEY_BACK_TAB)
        return Player_DispatchBackTab(player, eventType);
    return Player_DispatchKey(player, keyCode, eventType, 1);
}

Rect DeviceRect(const PlayerRect* rect) { return Rect{rect->xmin, rect->xmax, rect->ymin, rect->ymax}; }

// An empty rect reads as zeros; anything else is cut to 16 bits.
void StoreApiRect(const Rect* r, PlayerRect* out)
{
    // Returning without a write works because Player_GetUpdateRect has already zeroed the output.
    // Any other caller must do the same, or the host reads stale edges.
    if (Rect_IsEmpty(r))
        return;
    out->xmin = (int16_t)r->xmin;
    out->xmax = (int16_t)r->xmax;
    out->ymin = (int16_t)r->ymin;
    out->ymax = (int16_t)r->ymax;
}

// Shared by Player_Stop and Player_Rewind, which leave the player at rest: memory that serves
// rendering is released until it is needed again.
void FreeRenderMemory(Player* player)
{
    // When the heap may not grow, nothing is released here and the caches stay as they are.
    if (!player->heapGrowthAllowed)
        return;
    // The hook table must be set; the single slots in it may be empty and are tested before use.
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->rasterFreeActiveEdges)
        hooks->rasterFreeActiveEdges(player);
    Player_FlushCaches(player);
}

}  // namespace

// Needs no player, so a host can test a file before it creates one. The checks run in reading
// order, and each makes sure that the bytes read by the next ones are there.
uint16_t Player_CheckHeader(const uint8_t* data, uint32_t length)
{
    // Signature, version and declared length take the first eight bytes.
    if (!data || length < 8)
        return 0;
    // The plain FWS signature is the one form accepted; a compressed file, which starts with C, is
    // refused.
    if (data[0] != 'F' || data[1] != 'W' || data[2] != 'S')
        return 0;
    // Version 4 is the highest accepted; there is no lower bound.
    if (data[3] > 4)
        return 0;
    uint32_t declared = ReadLe32(data + 4);
    // The declared length must match the buffer exactly, so both a cut-off file and one with
    // trailing bytes are refused. The minimum of 21 also makes data[8] readable below.
    if (declared < 8 || declared != length || declared < 21)
        return 0;
    // The frame RECT: 5 bits of field width, then four fields of that width.
    uint32_t bits = data[8] >> 3;
    // Adding 7 rounds up to whole bytes. A width of 12 bits gives (5 + 48 + 7) / 8 = 7 bytes,
    // which puts the rate at offset 15 and asks for at least 19 bytes. The widest, 31 bits, takes
    // 17 bytes and asks for 29, more than the minimum tested above.
    uint32_t rectBytes = (5 + 4 * bits + 7) / 8;
    uint32_t ratePos = 8 + rectBytes;
    // A wide RECT may push the rate and count past the data: no header.
    if (length < ratePos + 4)
        return 0;
    uint16_t rate = ReadLe16(data + ratePos);
    // The rate is 8.8 fixed point, so 30720 is 120 frames per second and 2 is 1/128 of a frame per
    // second.
    if (rate < 2 || rate > 30720)
        return 0;
    // The frame count follows the rate directly; a movie without frames is refused.
    if (ReadLe16(data + ratePos + 2) == 0)
        return 0;
    return 1;
}

// Everything is carved out of the caller's block: first the heap, then the host context, then the
// player. The early returns therefore free nothing, since the block still belongs to the caller.
Player* Player_Create(void* block, uint32_t size, uint32_t coreFlags)
{
    if (!block || size < PLAYER_MIN_BLOCK_SIZE)
        return nullptr;
    EngineHeap* heap = Heap_Create(block, size);
    if (!heap)
        return nullptr;
    // The context comes before the player because Player_Construct takes it as an argument.
    HostContext* context = (HostContext*)Heap_New(sizeof(HostContext), heap, PLAYER_OBJECT_TAG);
    if (!context)
        return nullptr;
    memset(context, 0, sizeof(*context));
    HostCtx_Clear(context);
    // The heap is put in after the clearing, which would wipe it, and before HostCtx_Init runs.
    context->heap = heap;
    HostCtx_Init(context);
    // Written after HostCtx_Init, so the caller's flags stand whatever that call left there. The
    // masked bit cannot be switched on from outside.
    context->coreFlags = coreFlags & ~(uint32_t)PLAYER_CORE_MASKED_BIT;

    Player* player = (Player*)Heap_New(sizeof(Player), heap, PLAYER_OBJECT_TAG);
    if (!player)
        return nullptr;
    Player_Construct(player, context);
    // Set after construction so that the constructor cannot overwrite it. Player_GetUsedMemory
    // measures against this size.
    player->heapSize = size;

    // The callbacks get the player as their data, so they are installed once it is fully built.
    // Until then the heap has no way to ask for more through them, and the context and player must
    // fit in the block.
    Heap_SetOutOfMemoryCallback(heap, Player_OnHeapExhausted, player);
    Heap_SetGrowCallbacks(heap, Player_GrowHeap, Player_FreeHeapBlock, player);
    return player;
}

// Teardown has a fixed order: scripts and saving while the player is alive, then the release of
// what the host holds, then the objects, and last the heap's host blocks.
void Player_Destroy(Player* player)
{
    if (!player)
        return;
    // A host function called from inside Player_Step may ask for destruction. Freeing at once
    // would pull the player from under the running step, so the wish is noted and Player_LeaveCall
    // carries it out.
    if (player->callDepth > 0) {
        player->destroyDeferred = 1;
        return;
    }
    // Never lowered again: every later entry refuses.
    player->callDepth++;
    // Must come before dead is set, because a dead player runs no events and saves nothing. As
    // callDepth is already above 0, a second Player_Destroy from inside these events ends at the
    // deferral above.
    Player_RunShutdownEvents(player);
    player->dead = 1;
    Player_Shutdown(player);

    // Context and heap are fetched now because the player is destructed before their last use.
    HostContext* context = player->hostContext;
    EngineHeap* heap = context->heap;
    HostCtx_DestroyShared(context);
    // Bit 0 is clear in 2, so the player is destructed but its memory is not given back to the
    // heap.
    Player_Destruct(player, 2);
    HostCtx_Destroy(context, 2);
    // The host blocks go back through slot 0x08, which needs the player and
    // the context's table, so both stay whole until this is done. Their own
    // memory lies in the caller's block, which the host frees afterwards;
    // handing it to the heap now would touch bins that may reach into the
    // host blocks just given back.
    Heap_ReleaseHostBlocks(heap);
}

// The host passes in its own function table and gets the engine's filled in. The size field, set
// by the host beforehand, tells how much of the table may be written.
uint16_t Player_RegisterHost(Player* player, const HostTable* hostTable, PlayerApiTable* apiTable)
{
    if (!Player_EnterCall(player))
        return 0;
    uint16_t result = 0;
    // The host table is installed by the last test. A missing or too small API table thus fails
    // first and leaves the context's table unchanged.
    if (player->hostContext && hostTable && apiTable && apiTable->size >= PLAYER_API_TABLE_MIN_SIZE &&
        HostCtx_SetHostTable(player->hostContext, hostTable)) {
        PlayerApiTable* t = apiTable;
        t->checkHeader = Player_CheckHeader;
        t->create = Player_Create;
        t->destroy = Player_Destroy;
        t->getClientData = Player_GetClientData;
        t->setClientData = Player_SetClientData;
        t->setBackgroundColor = Player_SetBackgroundColor;
        t->setEncoding = Player_SetEncoding;
        t->setDisplayRect = Player_SetDisplayRect;
        t->setFrameBuffer = Player_SetFrameBuffer;
        t->setInputText = Player_SetInputText;
        t->setLoop = Player_SetLoop;
        t->setQuality = Player_SetQuality;
        t->load = Player_Load;
        t->step = Player_Step;
        t->stop = Player_Stop;
        t->play = Player_Play;
        t->setClipRect = Player_SetClipRect;
        t->invalidateRect = Player_InvalidateRect;
        t->setDeviceSoundFormats = Player_SetDeviceSoundFormats;
        t->rewind = Player_Rewind;
        t->getCurrentFrame = Player_GetCurrentFrame;
        t->getUpdateRect = Player_GetUpdateRect;
        t->getAbortFlagPtr = Player_GetAbortFlagPtr;
        t->getQuality = Player_GetQuality;
        t->getMovieSize = Player_GetMovieSize;
        t->isPlaying = Player_IsPlaying;
        t->getFrameCount = Player_GetFrameCount;
        t->handleKey = Player_HandleKey;
        t->pressKey = Player_PressKey;
        t->reserved1a = Player_Reserved1;
        t->reserved1b = Player_Reserved1;
        t->reserved2 = Player_Reserved2;
        t->reserved3 = Player_Reserved3;
        t->toBool = Player_ToBool;
        t->onLoadDone = Player_OnLoadDone;
        t->onLoadData = Player_OnLoadData;
        t->initSoundOutput = Player_InitSoundOutput;
        t->onSoundBufferDone = Player_OnSoundBufferDone;
        t->resetSoundQueue = Player_ResetSoundQueue;
        t->returnTrueA = Player_ReturnTrue;
        t->returnTrueB = Player_ReturnTrue;
        t->screenToMovie = Player_ScreenToMovie;
        t->movieToScreen = Player_MovieToScreen;
        t->screenToMovieF = Player_ScreenToMovieF;
        t->movieToScreenF = Player_MovieToScreenF;
        t->canAdjustView = Player_CanAdjustView;
        t->resetView = Player_ResetView;
        t->rotateBy = Player_RotateBy;
        t->scaleBy = Player_ScaleBy;
        t->panBy = Player_PanBy;
        t->getExtension = Player_GetExtension;
        // These three slots lie beyond the minimum table, so they are written on an exact match of
        // the full size. With any other accepted size they are left alone, since writing them
        // could run past the host's structure.
        if (apiTable->size == PLAYER_API_TABLE_FULL_SIZE) {
            t->sendEvent = Player_SendEvent;
            t->setHostAnswer = Player_SetHostAnswer;
            t->setBackgroundAlpha = Player_SetBackgroundAlpha;
        }
        result = 1;
    }
    Player_LeaveCall(player);
    return result;
}

// Tests for null alone, so the value can still be read from a dead player while its memory exists;
// the setter refuses a dead one.
uint32_t Player_GetClientData(Player* player) { return player ? player->clientData : 0; }

void Player_SetClientData(Player* player, uint32_t value)
{
    if (Player_IsAlive(player))
        player->clientData = value;
}

// Returns 0 on success and the error code on failure, the reverse of most calls here. A refused
// guard also gives 0.
uint16_t Player_SetEncoding(Player* player, int32_t index)
{
    if (!Player_EnterCall(player))
        return 0;
    uint16_t result = 0;
    // The encoding is fixed once the movie has started.
    if (!Text_SelectEncoding(player, index)) {
        // The error is raised on the player as well as returned, so a host that ignores the result
        // can still learn of it.
        Player_RaiseError(player, PLAYER_ERR_ENCODING_NOT_SET);
        result = PLAYER_ERR_ENCODING_NOT_SET;
    }
    Player_LeaveCall(player);
    return result;
}

// Returns 1 once the new descriptor is in use. A zero width or height raises an error; a failed
// allocation gives 0 and raises none here.
uint16_t Player_SetFrameBuffer(Player* player, void* pixels, uint16_t width, uint16_t height)
{
    if (!Player_EnterCall(player))
        return 0;
    uint16_t result = 0;
    if (width == 0 || height == 0) {
        Player_RaiseError(player, PLAYER_ERR_INVALID_FRAME_BUFFER);
    } else {
        // Both ends are cut, so that a display rect beyond the new buffer
        // becomes an empty one at its edge rather than an inverted one.
        Rect* r = &player->displayRect;
        // With a new width of 176, a display range of 0..240 becomes 0..176, while 200..240
        // becomes 176..176. The emptiness test near the end then replaces such a rect by the whole
        // buffer.
        if (!Rect_IsEmpty(r) && (r->xmin > width || r->xmax > width || r->ymin > height || r->ymax > height))
            StoreDisplayRect(player, r->xmin > width ? width : r->xmin, r->xmax > width ? width : r->xmax,
                             r->ymin > height ? height : r->ymin, r->ymax > height ? height : r->ymax);
        // Allocated before the old descriptor is touched, so when memory runs out the player keeps
        // drawing into the buffer it had.
        FrameBufferDesc* fb =
            (FrameBufferDesc*)Heap_New(sizeof(FrameBufferDesc), player->hostContext->heap, PLAYER_OBJECT_TAG);
        if (fb) {
            FrameBuffer_Init(fb, player, pixels, 32, width, height);
            // The stage lets go of the old descriptor before it is freed.
            FrameBufferDesc* old = player->frameBuffer;
            player->frameBuffer = fb;
            Stage_SetFrameBuffer(&player->stage, fb);
            FrameBuffer_Destroy(old, 3);
            // Covers the first buffer, when no display rect has been set, as well as a rect that
            // the cut above left empty. A display rect that still fits is kept.
            if (Rect_IsEmpty(r))
                StoreDisplayRect(player, 0, width, 0, height);
            result = 1;
        }
    }
    Player_LeaveCall(player);
    return result;
}

uint16_t Player_SetDisplayRect(Player* player, const PlayerRect* rect)
{
    if (!Player_EnterCall(player))
        return 0;
    uint16_t result = 0;
    // Both axes need a strictly positive extent, so 10..10 is refused. The rect is not compared
    // with the frame buffer here.
    if (!rect || !(rect->xmin < rect->xmax && rect->ymin < rect->ymax)) {
        Player_RaiseError(player, PLAYER_ERR_INVALID_DISPLAY_RECT);
    } else {
        const Rect* r = &player->displayRect;
        // Setting the same rect again succeeds without a view change or a redraw, so a host may
        // repeat the call freely.
        if (r->xmin != rect->xmin || r->xmax != rect->xmax || r->ymin != rect->ymin || r->ymax != rect->ymax) {
            StoreDisplayRect(player, rect->xmin, rect->xmax, rect->ymin, rect->ymax);
            if (player->driverHooks->focusRefreshRect)
                player->driverHooks->focusRefreshRect(player);
            // A stopped player would otherwise go on showing the picture laid out for the old
            // rect.
            player->redrawOnce = 1;
        }
        result = 1;
    }
    Player_LeaveCall(player);
    return result;
}

void Player_SetQuality(Player* player, int16_t quality)
{
    if (!Player_EnterCall(player))
        return;
    // Out-of-range values are pulled in rather than refused: -5 becomes 0 and 7 becomes 2.
    // Player_ApplyQuality stores 2 as 1, so Player_GetQuality then reports 1.
    int32_t q = quality < 0 ? 0 : (quality > 2 ? 2 : quality);
    Player_ApplyQuality(player, q);
    Player_LeaveCall(player);
}

uint16_t Player_GetQuality(Player* player)
{
    return Player_IsAlive(player) ? (uint16_t)player->quality : 0;
}

void Player_SetBackgroundColor(Player* player, int16_t red, int16_t green, int16_t blue)
{
    if (!Player_EnterCall(player))
        return;
    // The stage takes Player_HostBackgroundColour (red, green, blue) as its
    // background with priority -999, over the movie's; the stage keeps
    // colours as 0xAABBGGRR.
    uint32_t argb = Player_HostBackgroundColour(red, green, blue);
    // Swaps the red and blue bytes and leaves green in place: 0xFF112233 becomes 0xFF332211.
    uint32_t abgr = 0xFF000000u | ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
    Stage_SetBackgroundColor(&player->stage, abgr, STAGE_HOST_BACKGROUND_PRIORITY);
    Player_LeaveCall(player);
}

void Player_SetBackgroundAlpha(Player* player, uint16_t alpha, uint8_t transparent)
{
    if (!Player_EnterCall(player))
        return;
    Stage_SetBackgroundAlpha(&player->stage, alpha, transparent);
    Player_LeaveCall(player);
}

void Player_SetClipRect(Player* player, const PlayerRect* rect)
{
    // The call guard is not taken, so a clip can be set before the first step and also from inside
    // a running call.
    if (!Player_IsAlive(player) || !rect)
        return;
    Rect r = DeviceRect(rect);
    Player_StoreExtraClip(player, &r);
}

void Player_InvalidateRect(Player* player, const PlayerRect* rect)
{
    if (!Player_IsAlive(player) || !rect)
        return;
    Rect r = DeviceRect(rect);
    Player_InvalidateDeviceRect(player, &r);
}

void Player_GetUpdateRect(Player* player, PlayerRect* out)
{
    if (!out)
        return;
    // Zeroed ahead of the refusals, so the host reads an empty rect, not its own old values,
    // whenever there is no answer.
    memset(out, 0, sizeof(*out));
    // While another call is running the rect reads as empty, because that call may still be
    // changing it.
    if (!MayEnterStartedCall(player))
        return;
    StoreApiRect(&player->stage.updateRect, out);
}

uint16_t Player_Load(Player* player, const uint8_t* data, uint32_t length, uint32_t ignored, uint16_t copy)
{
    (void)ignored;
    if (!Player_EnterCall(player))
        return 0;
    // Asked before the bytes are handed over, so that growth is already settled when the loader
    // starts to allocate.
    if (player->firstLoadPending)
        Player_QueryMemoryGrowth(player);
    uint16_t result = 0;
    // A player takes one root movie. The length limit keeps the cast to int32_t from turning
    // negative. loaded is set even if the bytes are refused, so each later call returns 0.
    if (!player->loaded) {
        // The root movie's loader takes the bytes (copied when copy is set);
        // loaded is set afterwards, so that a corrupt root movie is fatal.
        bool accepted = data && length <= 0x7FFFFFFFu &&
                        Movie_ReceiveData(&player->root, (uint8_t*)data, (int32_t)length, false, copy != 0);
        result = accepted ? 1 : 0;
        player->loaded = 1;
    }
    Player_LeaveCall(player);
    return result;
}

uint16_t Player_Step(Player* player, uint16_t advanceNow)
{
    if (!player || !player->loaded)
        return 0;
    if (!Player_EnterCall(player))
        return 0;
    // Cleared before the advance, so a stop that is requested while the frame runs is still set
    // afterwards.
    player->stopRequested = 0;
    // The flag is handed on inverted: advanceNow 0 passes 1, anything else passes 0.
    uint16_t status = Player_Advance(player, advanceNow == 0 ? 1 : 0);
    Player_LeaveCall(player);
    return status;
}

void Player_Play(Player* player)
{
    if (!Player_EnterCall(player))
        return;
    Player_Resume(player);
    // Without this Player_IsPlaying would go on answering 0 after a stop.
    player->stopRequested = 0;
    Player_LeaveCall(player);
}

void Player_Stop(Player* player)
{
    if (!Player_EnterCall(player))
        return;
    Player_Pause(player);
    // Makes Player_IsPlaying answer 0 whatever the timelines say, until Player_Step or Player_Play
    // clears it.
    player->stopRequested = 1;
    FreeRenderMemory(player);
    Player_LeaveCall(player);
}

void Player_Rewind(Player* player)
{
    if (!EnterStartedCall(player))
        return;
    // The rewind is requested here, not carried out. The started guard applies because a player
    // that has not run yet has nothing to go back from.
    Player_RequestRewind(player);
    player->stopRequested = 1;
    FreeRenderMemory(player);
    Player_LeaveCall(player);
}

void Player_SetLoop(Player* player, uint16_t loop)
{
    if (!Player_EnterCall(player))
        return;
    Player_SetAllLoopFlags(player, loop != 0);
    Player_LeaveCall(player);
}

// Takes no guard, so it can be asked from inside a running call. The tests go from the player's
// own state to the root timeline and then to the other clips; the first that decides ends the
// search.
uint16_t Player_IsPlaying(Player* player)
{
    if (!player || player->dead || !player->loaded)
        return 0;
    if (player->callDepth > 0)
        return 1;
    if (player->stopRequested)
        return 0;
    // An interrupted render or queued scripts mean that the next step has work to do, even if no
    // timeline moves.
    if (player->stepState != 0 || player->scriptsPending)
        return 1;
    const Sprite* root = &player->root.sprite;
    int32_t last = root->frameCount - 1;
    // Frames count from 0. With 10 frames the last is 9, so a playing root on frame 8 has more to
    // show, while on frame 9 it has more only if it loops.
    if (root->playing && (root->looping || root->currentFrame < last))
        return 1;
    // With more than one sprite listed, the others decide and the answer is final. A list of one
    // falls through to the remaining root tests.
    const Sprite* list = player->stage.spriteList;
    if (list && list->nextSprite) {
        // Clips may still be playing on a root that has come to rest.
        for (const Sprite* s = list; s; s = s->nextSprite) {
            // A frame number below 0 means that the clip has not shown its first frame, so a
            // single-frame clip in that state counts as playing although it will never move on.
            if (s != root && (s->playing || (s->frameCount == 1 && s->currentFrame < 0)))
                return 1;
        }
        return 0;
    }
    // A single-frame root is at rest once frame 0 is reached, looping or not; its playing flag is
    // not asked.
    if (root->frameCount == 1) {
        if (root->currentFrame == 0)
            return 0;
    } else if (!root->playing) {
        return 0;
    }
    if (root->looping)
        return 1;
    // A single-frame root that is stopped before its first frame has last 0 and currentFrame -1,
    // so it still answers 1.
    return root->currentFrame == last ? 0 : 1;
}

uint16_t Player_GetCurrentFrame(Player* player)
{
    if (!Player_IsAlive(player))
        return 0;
    // Hosts count frames from 1. Before the first frame the stored -1 gives 0, the same answer as
    // for a refused player.
    return (uint16_t)(player->root.sprite.currentFrame + 1);
}

uint16_t Player_GetFrameCount(Player* player)
{
    if (!Player_IsAlive(player))
        return 0;
    return (uint16_t)player->root.sprite.frameCount;
}

void Player_GetMovieSize(Player* player, int16_t* width, int16_t* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    // Filled by Movie_GetStageSize and read after it succeeds; otherwise the zeros written above
    // remain. Either output pointer may be null.
    int32_t w, h;
    if (!Player_IsAlive(player) || !Movie_GetStageSize(&player->root, &w, &h))
        return;
    if (width)
        *width = (int16_t)w;
    if (height)
        *height = (int16_t)h;
}

uint16_t* Player_GetAbortFlagPtr(Player* player)
{
    // The address lies inside the player record, so it must not be used once the player is gone.
    // It lets the host signal during a step, when guarded calls are refused.
    return Player_IsAlive(player) ? &player->abortWord : nullptr;
}

uint16_t Player_HandleKey(Player* player, uint16_t keyCode, uint16_t eventType)
{
    // An unknown event type is turned away before the guard, so callErrorFlags keeps its value.
    if (eventType != PLAYER_KEY_DOWN && eventType != PLAYER_KEY_UP && eventType != PLAYER_KEY_PRESS)
        return 0;
    if (!EnterStartedCall(player))
        return 0;
    uint32_t flags = CoreFlags(player);
    uint16_t result = 0;
    // The core flag decides which pair of key codes is ignored; a code refused in one mode is
    // delivered in the other.
    bool refused = (flags & PLAYER_CORE_FOUR_WAY_KEYS) ? (keyCode == 26 || keyCode == 18)
                                                       : (keyCode == 1 || keyCode == 2);
    if (!refused) {
        player->activitySeconds = Host_GetSeconds();
        // Recorded before delivery, so whatever the key sets off already finds this key and event
        // type on the player.
        player->lastKeyCode = keyCode;
        player->lastKeyEventType = eventType;
        // A key down at tick 1000 and its release at 1250 give 250 ms. The unsigned difference
        // stays right when the tick counter wraps between the two.
        if (flags & PLAYER_CORE_EXTENDED_HOST) {
            if (eventType == PLAYER_KEY_DOWN)
                player->keyDownTick = Host_GetTickCount();
            else
                player->keyPressMs = Host_GetTickCount() - player->keyDownTick;
        }
        result = DeliverKey(player, keyCode, eventType);
    }
    Player_LeaveCall(player);
    return result;
}

// Plays a whole keystroke, down, press and up, inside one guarded call. No other guarded call can
// come between the three events.
uint16_t Player_PressKey(Player* player, uint16_t keyCode)
{
    if (!EnterStartedCall(player))
        return 0;
    uint32_t flags = CoreFlags(player);
    // Without the four-way flag, codes 14 and 15 are refused here too, although Player_HandleKey
    // accepts them.
    bool refused = (flags & PLAYER_CORE_FOUR_WAY_KEYS)
                       ? (keyCode == 26 || keyCode == 18)
                       : (keyCode == 1 || keyCode == 2 || keyCode == 14 || keyCode == 15);
    uint16_t result = 0;
    if (!refused) {
        player->activitySeconds = Host_GetSeconds();
        if (flags & PLAYER_CORE_EXTENDED_HOST) {
            // The three events follow one another at once, so there is no holding time to report.
            player->keyDownTick = 0;
            player->keyPressMs = 0;
        }
        static const uint16_t kOrder[3] = {PLAYER_KEY_DOWN, PLAYER_KEY_PRESS, PLAYER_KEY_UP};
        // Keeps the first result other than 1: delivery results of 1, 0 and 1 return 0. A failure
        // does not stop the remaining events, so a key that went down also gets its up.
        uint16_t firstFailure = 1;
        // An event can leave the player dead, and then no further one may be delivered. The record
        // itself stays readable, since a destroy waits for Player_LeaveCall.
        for (int i = 0; i < 3 && !player->dead; ++i) {
            uint16_t r = DeliverKey(player, keyCode, kOrder[i]);
            if (r != 1 && firstFailure == 1)
                firstFailure = r;
        }
        player->lastKeyCode = keyCode;
        player->lastKeyEventType = PLAYER_KEY_UP;
        result = player->dead ? 0 : firstFailure;
    }
    Player_LeaveCall(player);
    return result;
}

// The result is 0 on every path, so it does not tell the host whether the text was taken.
uint16_t Player_SetInputText(Player* player, const uint8_t* text, uint32_t length)
{
    if (!Player_IsAlive(player) || player->notStarted)
        return 0;
    player->activitySeconds = Host_GetSeconds();
    // A null text is accepted with length 0, which means empty input. The upper limit keeps the
    // casts to int32_t below from turning negative.
    if (!player->inputField || (!text && length > 0) || length > 0x7FFFFFFFu)
        return 0;
    // Text that arrives while a guarded call runs waits for the next drain,
    // so that the field does not change under the running call.
    if (player->callDepth > 0) {
        PlayerEvent* event = Player_NewEvent(player, PLAYER_EVENT_INPUT_TEXT, 0);
        if (!event)
            return 0;
        // Empty text needs no data, so the event then carries just its length of 0. If the copy
        // fails the event is still owned here and must be freed; once queued it no longer is.
        if (length > 0 && !Player_CopyEventData(event, player->hostContext->heap, (int32_t)length, text)) {
            Player_FreeEvent(player, event);
            return 0;
        }
        event->length = (int32_t)length;
        Player_QueueEvent(player, event);
        return 0;
    }
    EditText_TakeInput(player->inputField, text, (int32_t)length);
    return 0;
}

uint16_t Player_SetDeviceSoundFormats(Player* player, uint16_t count, const uint32_t* formats)
{
    if (!Player_EnterCall(player))
        return 0;
    bool done = Mixer_SetDeviceFormats(Mixer_OfPlayer(player), player, count, formats);
    Player_LeaveCall(player);
    return done ? 1 : 0;
}

uint16_t Player_InitSoundOutput(Player* player, const SoundOutputFormat* format, const SoundOutputRequest* request)
{
    if (!Player_EnterCall(player))
        return 0;
    bool done = Mixer_Configure(Mixer_OfPlayer(player), player, format, request);
    Player_LeaveCall(player);
    return done ? 1 : 0;
}

void Player_OnSoundBufferDone(Player* player)
{
    // Does not take the guard: a buffer reported done during a running call would be refused by
    // it, and the mixer would not hear of it.
    if (!Player_IsAlive(player))
        return;
    // Called by the host, also from inside its queue slot.
    Mixer_OnBufferDone(Mixer_OfPlayer(player));
}

void Player_ResetSoundQueue(Player* player)
{
    if (!Player_EnterCall(player))
        return;
    // Guarded, unlike Player_OnSoundBufferDone, so the queues are not reset in the middle of
    // another call.
    Mixer_ResetQueues(Mixer_OfPlayer(player));
    Player_LeaveCall(player);
}

uint16_t Player_OnLoadData(Player* player, uint32_t requestId, const uint8_t* data, uint32_t length)
{
    // Only a dead or null player is refused, so the host may deliver data while another call is
    // still running.
    if (!Player_IsAlive(player))
        return 0;
    const DriverHooks* hooks = player->driverHooks;
    // The host names a load by its id. An id that matches no request gives 0, and the data is not
    // looked at.
    LoadRequest* request = hooks->findRequest ? hooks->findRequest(player, (int32_t)requestId) : nullptr;
    if (!request || !hooks->requestReceiveData)
        return 0;
    return hooks->requestReceiveData(request, data, length) ? 1 : 0;
}

uint16_t Player_OnLoadDone(Player* player, uint32_t requestId, uint16_t status)
{
    if (!Player_IsAlive(player))
        return 0;
    const DriverHooks* hooks = player->driverHooks;
    LoadRequest* request = hooks->findRequest ? hooks->findRequest(player, (int32_t)requestId) : nullptr;
    if (!request)
        return 0;
    // The answer is 1 as soon as the request is found, even if no completion hook is installed.
    if (hooks->requestComplete)
        hooks->requestComplete(request, status);
    return 1;
}

uint16_t Player_SendEvent(Player* player, const char* label)
{
    // The null test must come first because CoreFlags reads the player. The flag is checked before
    // the guard, so without the extended host the call changes nothing.
    if (!player || !(CoreFlags(player) & PLAYER_CORE_EXTENDED_HOST))
        return 0;
    if (!EnterStartedCall(player))
        return 0;
    const DriverHooks* hooks = player->driverHooks;
    // A result of 0 can mean a refused call, an empty hook slot or a label that did not run.
    bool ran = hooks->runEventLabel && hooks->runEventLabel(player, label);
    Player_LeaveCall(player);
    return ran ? 1 : 0;
}

uint16_t Player_SetHostAnswer(Player* player, const char* text)
{
    // The guard is not taken, because the host answers from inside its own data call, while the
    // engine call that asked is still running.
    if (!Player_IsAlive(player) || !(CoreFlags(player) & PLAYER_CORE_EXTENDED_HOST))
        return 0;
    return Player_StoreHostAnswer(player, text) ? 1 : 0;
}

// A 16.16 value from an integer, saturated.
static int32_t ToFixedSaturated(int32_t v)
{
    // 100 becomes 0x640000, whereas 40000 does not fit in the upper 16 bits and becomes FIXED_MAX
    // rather than wrapping to a negative value.
    if (v > 0x7FFF)
        return FIXED_MAX;
    if (v < -0x8000)
        return FIXED_MIN;
    // Shifted as unsigned, since a left shift of a negative int is not defined in older C++.
    return (int32_t)((uint32_t)v << 16);
}

// Movie pixels to screen pixels: a scale just below 20 (twips per pixel),
// then the stage's device matrix.
static void MovieToScreenMatrix(const Player* player, Matrix* out)
{
    Matrix device;
    Stage_GetDeviceMatrix(&player->stage, &device);
    Matrix toTwips;
    // 0x13FFB0 is 1310640, against 1310720 for an exact 20, so the scale is about 19.9988.
    Matrix_SetScale(0x13FFB0, 0x13FFB0, &toTwips);
    Matrix_Concat(&toTwips, &device, out);
}

// The device matrix with a, b, c, d per movie pixel, for the float forms.
static void MovieToScreenMatrixF(const Player* player, MatrixF* out)
{
    Matrix device;
    Stage_GetDeviceMatrix(&player->stage, &device);
    const float k = 0.00030517578125f;  // 20 / 65536
    // A device matrix that maps 20 twips to one pixel holds about 3277 here, and 3277 * k is about
    // 1.0. The translation is already in pixels and is not scaled.
    out->a = (float)device.a * k;
    out->b = (float)device.b * k;
    out->c = (float)device.c * k;
    out->d = (float)device.d * k;
    out->tx = (float)device.tx;
    out->ty = (float)device.ty;
}

uint16_t Player_ScreenToMovie(Player* player, int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    if (!EnterStartedCall(player))
        return 0;
    Matrix m, inverse;
    MovieToScreenMatrix(player, &m);
    Matrix_Invert(&m, &inverse);
    // The translation is in whole pixels while the point below is 16.16, so it is raised to the
    // same scale before the transform.
    inverse.tx = ToFixedSaturated(inverse.tx);
    inverse.ty = ToFixedSaturated(inverse.ty);
    Point p = {ToFixedSaturated(x), ToFixedSaturated(y)};
    Point q;
    // True means overflow. The outputs are written even then, and the return value of 0 tells the
    // host not to rely on them.
    bool overflow = Matrix_TransformPointChecked(&inverse, &p, &q);
    if (outX)
        *outX = q.x;
    if (outY)
        *outY = q.y;
    Player_LeaveCall(player);
    return overflow ? 0 : 1;
}

uint16_t Player_MovieToScreen(Player* player, int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    if (!EnterStartedCall(player))
        return 0;
    Matrix m;
    MovieToScreenMatrix(player, &m);
    m.tx = ToFixedSaturated(m.tx);
    m.ty = ToFixedSaturated(m.ty);
    // The input is already 16.16, the form that Player_ScreenToMovie gives out, so its result can
    // be passed straight in.
    Point p = {x, y};
    Point q;
    bool overflow = Matrix_TransformPointChecked(&m, &p, &q);
    // Rounded to whole pixels and kept as 16-bit screen coordinates.
    if (outX)
        *outX = (int16_t)(uint16_t)(((int64_t)q.x + 0x8000) >> 16);
    // The 64-bit sum cannot overflow near the top of the range. Halves go upwards: 1.5 (0x18000)
    // gives 2 and -1.5 gives -1.
    if (outY)
        *outY = (int16_t)(uint16_t)(((int64_t)q.y + 0x8000) >> 16);
    Player_LeaveCall(player);
    return overflow ? 0 : 1;
}

uint16_t Player_ScreenToMovieF(Player* player, float x, float y, float* outX, float* outY)
{
    if (!EnterStartedCall(player))
        return 0;
    MatrixF m, inverse;
    MovieToScreenMatrixF(player, &m);
    // Plain pixels go in and come out. No overflow is tested, so the result is 1 whenever the
    // guard admits the call.
    Matrix_InvertFloat(&m, &inverse);
    PointF p = {x, y};
    PointF q;
    Matrix_TransformPointFloat(&inverse, &p, &q);
    if (outX)
        *outX = q.x;
    if (outY)
        *outY = q.y;
    Player_LeaveCall(player);
    return 1;
}

uint16_t Player_MovieToScreenF(Player* player, float x, float y, float* outX, float* outY)
{
    if (!EnterStartedCall(player))
        return 0;
    MatrixF m;
    MovieToScreenMatrixF(player, &m);
    PointF p = {x, y};
    PointF q;
    Matrix_TransformPointFloat(&m, &p, &q);
    if (outX)
        *outX = q.x;
    if (outY)
        *outY = q.y;
    Player_LeaveCall(player);
    return 1;
}

// Answers 1 even before the first step, although the view calls themselves refuse until the player
// has started.
uint16_t Player_CanAdjustView(Player* player) { return Player_IsAlive(player) ? 1 : 0; }

// A rotated and scaled view keeps one scale on both axes: a, b, c, d are
// made again from the user's scale and the total rotation.
static void RenormaliseView(Player* player)
{
    // Each concatenation rounds, and over many small steps the axes would drift apart. Scale 2 at
    // 90 degrees gives a and d 0, b 0x20000 and c -0x20000. tx and ty are kept, since they hold
    // the centres and pans gathered so far.
    Matrix* base = &player->stage.baseMatrix;
    int32_t cs = Fixed_CosDeg(player->viewRotation, 16, 16);
    int32_t sn = Fixed_SinDeg(player->viewRotation, 16, 16);
    int32_t scale = player->userScale;
    base->a = Fixed_MulRound(scale, cs);
    base->b = Fixed_MulRound(scale, sn);
    base->c = Fixed_MulRound(scale, (int32_t)(0u - (uint32_t)sn));
    base->d = Fixed_MulRound(scale, cs);
}

static bool IsIdentity(const Matrix* m)
{
    // The comparison is exact, so a view that came back to its start with a rounding error of one
    // unit still counts as changed.
    return m->a == FIXED_ONE && m->b == 0 && m->c == 0 && m->d == FIXED_ONE && m->tx == 0 && m->ty == 0;
}

void Player_ResetView(Player* player)
{
    if (!EnterStartedCall(player))
        return;
    player->viewRotation = 0;
    player->userScale = FIXED_ONE;
    Matrix* base = &player->stage.baseMatrix;
    // An untouched view is left alone, so a needless reset marks nothing dirty. The two tracked
    // values above are reset in either case.
    if (!IsIdentity(base)) {
        Matrix_Identity(base);
        Player_UpdateView(player, 2);
    }
    Player_LeaveCall(player);
}

uint16_t Player_RotateBy(Player* player, int32_t angle, int32_t centreX, int32_t centreY)
{
    if (!EnterStartedCall(player))
        return 0;
    if (angle != 0) {
        int32_t previous = player->viewRotation;
        // Added as unsigned so that endless turning wraps instead of overflowing. The sum is not
        // brought back into one turn.
        player->viewRotation = (int32_t)((uint32_t)player->viewRotation + (uint32_t)angle);
        Matrix rotation;
        Matrix_SetRotationAbout(angle, centreX >> 16, centreY >> 16, &rotation);
        Matrix* base = &player->stage.baseMatrix;
        // Joined after the existing matrix, so the turn acts on the view as it now stands and the
        // centre is a point of that view.
        Matrix_Concat(base, &rotation, base);
        // The first turn, or one at scale 1, keeps the concatenated matrix; a rebuild happens when
        // the view was already turned and is also scaled.
        if (previous != 0 && player->userScale != FIXED_ONE)
            RenormaliseView(player);
        Player_UpdateView(player, 2);
    }
    Player_LeaveCall(player);
    return 1;
}

uint16_t Player_ScaleBy(Player* player, int32_t factor, int32_t centreX, int32_t centreY)
{
    // Tested without the guard so that a factor of 1.0 can answer 1 at once, yet still gives 0 in
    // the states where a real scaling would be refused.
    if (!MayEnterStartedCall(player))
        return 0;
    if (factor == FIXED_ONE)
        return 1;
    if (!Player_EnterCall(player))
        return 0;
    uint16_t result = 1;
    int32_t scale = factor;
    if (player->userScale != FIXED_ONE) {
        bool overflow = Fixed_MulChecked(player->userScale, factor, &scale);
        // Judged by size without the sign, so a negative factor meets the same limits. 0x40 is
        // 1/1024 and 0x4000000 is 1024: going from 512 by 4 is refused, from 512 by 2 is allowed.
        uint32_t magnitude = scale < 0 ? 0u - (uint32_t)scale : (uint32_t)scale;
        if (overflow || magnitude < 0x40 || magnitude > 0x4000000)
            result = 0;
    }
    // A refused scale leaves userScale, the matrix and the view as they were.
    if (result) {
        player->userScale = scale;
        // About the whole-pixel centre: there, then scaled, then back.
        int32_t px = centreX >> 16;
        int32_t py = centreY >> 16;
        Matrix step;
        Matrix_SetScale(factor, factor, &step);
        if (px != 0 || py != 0) {
            Matrix there, back, scaled;
            Matrix_SetTranslation((int32_t)(0u - (uint32_t)px), (int32_t)(0u - (uint32_t)py), &there);
            Matrix_SetTranslation(px, py, &back);
            // With centre 100 and factor 2, a point at 110 moves to 10, grows to 20 and returns to
            // 120, while the centre itself stays at 100.
            Matrix_Concat(&there, &step, &scaled);
            Matrix_Concat(&scaled, &back, &step);
        }
        Matrix* base = &player->stage.baseMatrix;
        Matrix_Concat(base, &step, base);
        // Uses the new userScale, stored above, so the rebuilt matrix already contains this step.
        if (player->viewRotation != 0 && player->userScale != FIXED_ONE)
            RenormaliseView(player);
        Player_UpdateView(player, 2);
    }
    Player_LeaveCall(player);
    return result;
}

uint16_t Player_PanBy(Player* player, int32_t dx, int32_t dy)
{
    if (!EnterStartedCall(player))
        return 0;
    if (dx != 0 || dy != 0) {
        Matrix* base = &player->stage.baseMatrix;
        // The offset is 16.16 but the matrix moves in whole pixels, and the shift rounds down:
        // 0x18000 moves by 1 and -0x8000 by -1.
        base->tx = (int32_t)((uint32_t)base->tx + (uint32_t)(dx >> 16));
        base->ty = (int32_t)((uint32_t)base->ty + (uint32_t)(dy >> 16));
        Player_UpdateView(player, 2);
    }
    Player_LeaveCall(player);
    return 1;
}

// Functions without a slot of their own in the API table are found by index. The caller must cast
// the pointer back to the matching function type; an unknown index gives null.
void* Player_GetExtension(Player* player, uint32_t index)
{
    (void)player;
    if (index == 0)
        return reinterpret_cast<void*>(&Player_GetUsedMemory);
    if (index == 1)
        return reinterpret_cast<void*>(&Player_GetTotalMemory);
    return nullptr;
}

uint32_t Player_GetUsedMemory(Player* player)
{
    if (!Player_IsAlive(player) || !player->hostContext)
        return 0;
    return player->heapSize - Heap_GetBytesLeft(player->hostContext->heap);
}

uint32_t Player_GetTotalMemory(Player* player)
{
    if (!Player_IsAlive(player))
        return 0;
    // Adds the host blocks given to the heap to the page heap's total; heapSize does not enter the
    // sum.
    return PageHeap_TotalSize(&player->pageHeap) + player->heapGrown;
}

uint16_t Player_ToBool(Player* player, uint32_t word)
{
    (void)player;
    // Compared rather than cast, because cutting 0x10000 to 16 bits would give 0.
    return word != 0 ? 1 : 0;
}

uint16_t Player_ReturnTrue(Player* player)
{
    (void)player;
    return 1;
}

uint16_t Player_Reserved1(Player* player)
{
    (void)player;
    return 0;
}

void Player_Reserved2(Player* player)
{
    // Does no work of its own, yet passing the guard clears callErrorFlags, and leaving it carries
    // out a pending destroy.
    if (!Player_EnterCall(player))
        return;
    Player_LeaveCall(player);
}

uint16_t Player_Reserved3(Player* player)
{
    if (!Player_EnterCall(player))
        return 0;
    Player_LeaveCall(player);
    return 0;
}
