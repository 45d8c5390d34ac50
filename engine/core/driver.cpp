// The frame driver (see driver.h), the first-step start-up, recovery after
// an abort, and the render helpers the driver calls.
//
// Order of a step, as the host sees it: start-up on the first step; the
// mixer refills; a pending root switch completes; then either the
// render-only path (resume an interrupted render, redraw a stopped player,
// or run the actions input queued) or the frame path: rewind, run pending
// scripts, drain queued events, check the abort word, wait for the frame's
// due time, advance every timeline (running the frame's actions after each
// advance), process URL requests, sync text fields, render.
#include "core/driver.h"

#include "core/driver_hooks.h"
#include "core/event_queue.h"
#include "core/heap.h"
#include "core/host_call.h"
#include "core/play_control.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/player_frame_buffer.h"
#include "core/url_request.h"
#include "core/watchdog.h"
#include "script/arena.h"
#include "script/str.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/sprite.h"
#include "swf/stage.h"

namespace {

enum {
    ROOT_STATE_NONE = 0,
    ROOT_STATE_RESET = 1,     // the root was reset for a new movie
    ROOT_STATE_LOADED = 2,    // the new root's load completed
    RECOVERY_STACK_DEPTH = 32
};

const uint32_t kStartupPersistFlags = PLAYER_CORE_EXTENDED_HOST | PLAYER_CORE_PERSISTENT_DATA;
const uint32_t kStartupEventFlags = PLAYER_CORE_EXTENDED_HOST | PLAYER_CORE_SHUTDOWN_EVENT;

uint32_t CoreFlags(const Player* player) { return player->hostContext->coreFlags; }

// 4, 5 and 6 become 7, 8 and 9 when an error was raised during the step.
uint16_t WithError(const Player* player, uint16_t status)
{
    return player->errorRaised ? (uint16_t)(status + 3) : status;
}

// Scripts that did not finish: an abort or stall the interpreter's checks
// recorded is what the host hears of, else that the scripts go on.
uint16_t UnfinishedStatus(const Player* player)
{
    if (player->stepState == PLAYER_STEP_STATE_ABORTED)
        return WithError(player, PLAYER_STEP_ABORTED);
    if (player->stepState == PLAYER_STEP_STATE_STALLED)
        return WithError(player, PLAYER_STEP_STALLED);
    return WithError(player, PLAYER_STEP_YIELDED);
}

// The status of an interrupted render, or 0 when it finished.
uint16_t InterruptedStatus(const Player* player)
{
    if (player->stepState == PLAYER_STEP_STATE_ABORTED)
        return WithError(player, PLAYER_STEP_ABORTED);
    if (player->stepState == PLAYER_STEP_STATE_STALLED)
        return WithError(player, PLAYER_STEP_STALLED);
    return 0;
}

// The dirty area in device pixels, with what an interrupted render drew.
void DirtyArea(Player* player, Rect* out)
{
    const Stage* stage = &player->stage;
    *out = stage->dirtyUnion;
    const DriverHooks* hooks = player->driverHooks;
    int32_t shift = hooks->subPixelShift ? hooks->subPixelShift(player) : 0;
    if (shift > 0 && !Rect_IsEmpty(out)) {
        out->xmin >>= shift;
        out->xmax >>= shift;
        out->ymin >>= shift;
        out->ymax >>= shift;
    }
    Rect_Union(out, &stage->drawnUnion, out);
}

bool MayDraw(const Player* player) { return !(player->stopped && !player->redrawOnce); }

// The root goes to frame 0; stream-fed data need not be complete.
bool GotoRootFirstFrame(Player* player)
{
    HostContext* context = player->hostContext;
    uint8_t strict = context->strictTags;
    context->strictTags = 0;
    int32_t result = Sprite_GotoFrame(&player->root.sprite, 0, false);
    context->strictTags = strict;
    return result == SPRITE_RUN_REACHED && player->root.sprite.currentFrame >= 0;
}

void TickBitmapCache(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->tickBitmapCache)
        hooks->tickBitmapCache(player);
}

void ValidateFocus(Player* player, bool checkVisible)
{
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->focusValidate)
        hooks->focusValidate(player, checkVisible);
}

// The first step's start-up; false when it raised an error.
bool StartUp(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    player->sliceStartTick = Host_GetTickCount();
    player->errorRaised = 0;
    if ((CoreFlags(player) & kStartupPersistFlags) == kStartupPersistFlags) {
        // The host names the default persistent data through its answer
        // mailbox while the call is active.
        player->hostCallActive = 1;
        int16_t answer = HostCall_GetPersistentDataName(player);
        if (answer == 1 && player->hostAnswered && player->hostAnswer) {
            Heap_Delete(player->defaultPersistName);
            player->defaultPersistName = nullptr;
            if (player->hostAnswer[0])
                player->defaultPersistName = Str_Dup(player->hostContext->heap, player->hostAnswer);
        }
        player->hostCallActive = 0;
        player->hostAnswered = 0;
        Heap_Delete(player->hostAnswer);
        player->hostAnswer = nullptr;
        if (hooks->loadPersistentData)
            hooks->loadPersistentData(player, nullptr);
    }
    Player_Start(player);
    if ((CoreFlags(player) & kStartupEventFlags) == kStartupEventFlags && hooks->runEventLabel)
        hooks->runEventLabel(player, "Event@StartUp");
    return !player->errorRaised;
}

// Completes the switch to a new root movie; false when the step must end
// with error 13.
bool SwitchRoot(Player* player)
{
    switch (player->rootState) {
    case ROOT_STATE_RESET:
        TickBitmapCache(player);
        if (GotoRootFirstFrame(player)) {
            player->started = 1;
            Player_StartClock(player);
        }
        return true;
    case ROOT_STATE_LOADED:
        if (player->root.sprite.currentFrame >= 0) {
            player->started = 1;
            player->rootState = ROOT_STATE_NONE;
            player->starting = 0;
            Player_StartClock(player);
            if (player->stepState == PLAYER_STEP_STATE_ABORTED)
                Player_RecoverAfterAbort(player);
            player->stepState = PLAYER_STEP_STATE_NORMAL;
            player->scriptsPending = 1;
            player->frameDone = 0;
            return true;
        }
        // The frame is not there yet: a later step completes the switch.
        if (GotoRootFirstFrame(player))
            return true;
        break;
    default:
        break;
    }
    Player_RaiseError(player, PLAYER_ERR_ROOT_MOVIE_UNLOADED);
    return false;
}

uint16_t RenderOnly(Player* player)
{
    if (player->inputPending) {
        player->inputPending = 0;
        player->sliceStartTick = Host_GetTickCount();
        if (player->stepState == PLAYER_STEP_STATE_NORMAL && !Player_RunActions(player))
            return UnfinishedStatus(player);
        Player_FlushUrlRequests(player, false);
    }
    if (player->stepState == PLAYER_STEP_STATE_NORMAL) {
        Rect_SetEmpty(&player->stage.updateRect);
        TickBitmapCache(player);
    }
    bool drawn = Player_Render(player);
    if (uint16_t interrupted = InterruptedStatus(player))
        return interrupted;
    if (player->errorRaised)
        return drawn ? PLAYER_STEP_ERROR_REDRAW : PLAYER_STEP_ERROR;
    player->frameDone = 1;
    return drawn ? PLAYER_STEP_REDRAW : PLAYER_STEP_IDLE;
}

// Every timeline back to its first frame, stopped there and set playing.
void RewindTimelines(Player* player)
{
    for (Sprite* sprite = player->stage.spriteList; sprite;) {
        // A timeline already at frame 0 must still replay it.
        if (sprite->currentFrame == 0)
            sprite->currentFrame = 1;
        Sprite_GotoAndStop(sprite, 0);
        sprite->playing = 1;
        // Read after the goto: sprites it made stand in front and are
        // already at their first frame.
        sprite = sprite->nextSprite;
    }
}

// One frame for every sprite of the list. Sprites made during the pass go
// to the front of the list and wait for the next frame; a sprite's own
// advance only removes sprites made after it, which stand in front.
void AdvanceSprites(Player* player, const Sprite* pacer)
{
    const DriverHooks* hooks = player->driverHooks;
    for (Sprite* sprite = player->stage.spriteList; sprite;) {
        bool held = sprite != pacer && hooks->streamHoldsSprite && hooks->streamHoldsSprite(player, sprite);
        if (!held)
            Sprite_NextFrame(sprite, 1);
        sprite = sprite->nextSprite;
    }
}

uint16_t FramePath(Player* player, uint8_t waitForFrameTime)
{
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    Rect_SetEmpty(&stage->updateRect);

    bool rewound = false;
    if (player->rewindPending) {
        RewindTimelines(player);
        player->rewindPending = 0;
        player->remainingFrameMs = 0;
        player->frameDone = 0;
        waitForFrameTime = 0;
        if (hooks->focusReset)
            hooks->focusReset(player);
        rewound = true;
    }

    player->sliceStartTick = Host_GetTickCount();
    if (player->scriptsPending)
        player->frameDone = 0;
    if ((rewound || player->scriptsPending) && !Player_RunActions(player))
        return UnfinishedStatus(player);
    if (!Player_DrainEvents(player, true))
        return UnfinishedStatus(player);
    ValidateFocus(player, true);
    if (Player_AbortWordSet(player)) {
        player->frameDone = 1;
        return WithError(player, PLAYER_STEP_ABORTED);
    }

    int32_t frames = (player->frameDone && !player->stopped) ? 1 : 0;
    Sprite* pacer = nullptr;
    bool paced = false;
    if (!player->stopped && hooks->mixerRunning && hooks->mixerRunning(player) && hooks->streamPacing) {
        int32_t reached = 0;
        if (hooks->streamPacing(player, &pacer, &reached) && pacer) {
            // A streaming sound sets the pace: as many frames as its
            // playback has moved on, however late the clock says it is.
            int32_t n = reached - pacer->currentFrame;
            if (n <= 0)
                return player->errorRaised ? PLAYER_STEP_ERROR : PLAYER_STEP_IDLE;
            frames = n;
            paced = true;
        }
    }
    uint32_t now = Host_GetTickCount();
    if (!paced && (player->subFrameStep || waitForFrameTime) && Engine_TickDiff(now, player->nextFrameTick) < 0) {
        Player_FlushUrlRequests(player, false);
        return PLAYER_STEP_IDLE;
    }
    player->nextFrameTick = now + (uint32_t)player->root.frameIntervalMs;
    TickBitmapCache(player);

    for (int32_t i = 0; i < frames; ++i) {
        AdvanceSprites(player, pacer);
        if (Player_CheckStall(player, 0)) {
            player->scriptsPending = 1;
            return WithError(player, PLAYER_STEP_STALLED);
        }
        if (!Player_RunActions(player))
            return UnfinishedStatus(player);
        if (Player_CheckStallOrAbort(player, 0)) {
            if (uint16_t interrupted = InterruptedStatus(player))
                return interrupted;
        }
    }

    Player_FlushUrlRequests(player, false);
    Player_SyncTextFields(player);
    if (Player_CheckAbortWord(player, 0))
        return WithError(player, PLAYER_STEP_ABORTED);

    player->frameDone = 1;
    ValidateFocus(player, false);
    bool drawn = Player_Render(player);
    player->inputPending = 0;
    if (hooks->purgeFinishedRequests)
        hooks->purgeFinishedRequests(player);
    if (uint16_t interrupted = InterruptedStatus(player))
        return interrupted;
    if (player->errorRaised)
        return (drawn && !player->outOfMemory) ? PLAYER_STEP_ERROR_REDRAW : PLAYER_STEP_ERROR;
    return drawn ? PLAYER_STEP_REDRAW : PLAYER_STEP_IDLE;
}

}  // namespace

uint16_t Player_Advance(Player* player, uint8_t waitForFrameTime)
{
    if (player->dead || (player->stopped && !player->redrawOnce))
        return PLAYER_STEP_IDLE;
    player->activitySeconds = Host_GetSeconds();
    if (player->notStarted && !StartUp(player))
        return PLAYER_STEP_ERROR;
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->mixerRefill)
        hooks->mixerRefill(player);
    if (player->starting && !SwitchRoot(player))
        return PLAYER_STEP_ERROR;
    if (!player->started || player->scriptDepth > 0)
        return PLAYER_STEP_IDLE;
    if (player->stepState == PLAYER_STEP_STATE_ABORTED)
        Player_RecoverAfterAbort(player);
    player->errorRaised = 0;
    bool renderOnly = player->stepState != PLAYER_STEP_STATE_NORMAL || player->stopped ||
                      (player->inputPending && !player->scriptsPending);
    return renderOnly ? RenderOnly(player) : FramePath(player, waitForFrameTime);
}

void Player_Start(Player* player)
{
    if (!player->loaded || !player->notStarted)
        return;
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->setCapabilityVariables)
        hooks->setCapabilityVariables(player);
    player->notStarted = 0;
    player->starting = 1;
    Movie_StartAfterLoad(&player->root);
    player->starting = 0;
    // The first step runs the first frame's actions and renders it.
    player->scriptsPending = 1;
    player->inputPending = 1;
}

void Player_GotoRootFrame(Player* player, int32_t frame)
{
    Sprite_GotoAndStop(&player->root.sprite, frame);
    if (Player_AbortWordSet(player)) {
        player->scriptsPending = 1;
    } else if (player->scriptDepth == 0) {
        Player_RunActions(player);
        Player_UpdateDirtyRegion(player);
    }
}

bool Player_RunActions(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->runActions)
        return hooks->runActions(player);
    // No interpreter: the queued action lists are consumed unread, with the
    // bookkeeping of a finished run.
    if (player->dead || player->scriptDepth > 0)
        return true;
    if (!player->scriptsPending) {
        player->urlRequestsThisRun = 0;
        player->vibrateRequested = 0;
    }
    ActionQueue* queue = &player->stage.actionQueue;
    queue->head = queue->tail;
    player->scriptsPending = 0;
    Player_SyncTextFields(player);
    Player_SetCurrentEvent(player, 0, 0, 0);
    return true;
}

void Player_SyncTextFields(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->syncTextFields)
        hooks->syncTextFields(player);
}

void Player_RecoverAfterAbort(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    player->stepState = PLAYER_STEP_STATE_NORMAL;
    Player_ReaddDirtyRects(player);

    if (hooks->unbuildNode) {
        // Depth first; the stack holds the siblings still to visit.
        Arena* arena = &player->scratchArena;
        int32_t used = arena->used;
        DisplayNode** stack = (DisplayNode**)Arena_AllocOrRaise(arena, player,
                                                                RECOVERY_STACK_DEPTH * (int32_t)sizeof(DisplayNode*));
        if (stack) {
            int32_t depth = 0;
            DisplayNode* node = &stage->rootNode;
            while (node) {
                hooks->unbuildNode(stage, node);
                DisplayNode* next = nullptr;
                if (node->firstChild) {
                    if (node->nextSibling) {
                        if (depth < RECOVERY_STACK_DEPTH)
                            stack[depth++] = node->nextSibling;
                        else
                            Player_RaiseError(player, PLAYER_ERR_STACK_LIMIT);
                    }
                    next = node->firstChild;
                } else if (node->nextSibling) {
                    next = node->nextSibling;
                } else if (depth > 0) {
                    next = stack[--depth];
                }
                node = next;
            }
        }
        arena->used = used;
    }

    if (hooks->flushIdleBitmaps)
        hooks->flushIdleBitmaps(&player->root);
    if (hooks->rasterFreeActiveEdges)
        hooks->rasterFreeActiveEdges(player);
    if (hooks->rasterClearRows)
        hooks->rasterClearRows(player);
    stage->redrawRequested = 1;
    player->inputPending = 1;
    player->frameDone = 0;
}

bool Player_Render(Player* player)
{
    if (player->dead)
        return false;
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    if (hooks->applyPendingUpdates)
        hooks->applyPendingUpdates(stage);
    Rect area;
    DirtyArea(player, &area);
    bool drawn = false;
    if (!Rect_IsEmpty(&area) && MayDraw(player)) {
        player->redrawOnce = 0;
        Player_RenderRect(player, &area);
        Rect_SetEmpty(&stage->drawnUnion);
        drawn = true;
    }
    if (player->frameBuffer)
        FrameBuffer_ForceUnlock(player->frameBuffer);
    return drawn;
}

void Player_UpdateDirtyRegion(Player* player)
{
    if (player->dead)
        return;
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    if (hooks->applyPendingUpdates)
        hooks->applyPendingUpdates(stage);
    Rect area;
    DirtyArea(player, &area);
    if (!Rect_IsEmpty(&area) && MayDraw(player)) {
        player->redrawOnce = 0;
        Rect_SetEmpty(&stage->drawnUnion);
    }
}

bool Player_RenderToBuffer(Player* player, bool draw)
{
    if (!player->frameBuffer)
        return false;
    if (draw)
        Player_RenderRect(player, nullptr);
    return true;
}

void Player_RenderRect(Player* player, const Rect* rect)
{
    (void)rect;
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    if (hooks->renderStage) {
        hooks->renderStage(stage);
        return;
    }
    // No renderer: the dirty region counts as drawn.
    Rect_SetEmpty(&stage->dirtyUnion);
    stage->dirtyCount = 0;
    stage->resumeIndex = 0;
}

void Player_StoreExtraClip(Player* player, const Rect* rect)
{
    player->stage.extraClip = *rect;
    player->stage.extraClipOn = 1;
}

void Player_InvalidateDeviceRect(Player* player, const Rect* rect)
{
    const DriverHooks* hooks = player->driverHooks;
    int32_t shift = hooks->subPixelShift ? hooks->subPixelShift(player) : 0;
    Rect r = *rect;
    if (!Rect_IsEmpty(&r) && shift > 0) {
        r.xmin = (int32_t)((uint32_t)r.xmin << shift);
        r.xmax = (int32_t)((uint32_t)r.xmax << shift);
        r.ymin = (int32_t)((uint32_t)r.ymin << shift);
        r.ymax = (int32_t)((uint32_t)r.ymax << shift);
    }
    Player_InvalidateStage(player, &r, false);
}

void Player_InvalidateStage(Player* player, const Rect* rect, bool inflate)
{
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    if (hooks->invalidate) {
        hooks->invalidate(stage, rect, inflate);
        return;
    }
    if (Rect_IsEmpty(rect))
        return;
    Rect r = *rect;
    if (inflate) {
        int32_t shift = hooks->subPixelShift ? hooks->subPixelShift(player) : 0;
        Rect_Inset(-2 * (1 << shift), &r);
    }
    Rect_Union(&stage->dirtyUnion, &r, &stage->dirtyUnion);
}

void Player_ReaddDirtyRects(Player* player)
{
    Stage* stage = &player->stage;
    Rect rects[STAGE_DIRTY_RECTS];
    int32_t count = stage->dirtyCount < STAGE_DIRTY_RECTS ? stage->dirtyCount : STAGE_DIRTY_RECTS;
    for (int32_t i = 0; i < count; ++i)
        rects[i] = stage->dirtyRects[i];
    stage->dirtyCount = 0;
    stage->resumeIndex = 0;
    for (int32_t i = 0; i < count; ++i)
        Player_InvalidateStage(player, &rects[i], true);
}
