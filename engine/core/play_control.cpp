// Play control, display rect, frame clock and the sprite-wide helpers (see
// play_control.h).
#include "core/play_control.h"

#include "core/driver.h"
#include "core/driver_hooks.h"
#include "core/host_call.h"
#include "core/player.h"
#include "script/str.h"
#include "swf/sprite.h"
#include "swf/timeline.h"

namespace {

// Clearing the flag after the host call means a pause followed by a rewind asks the host to stop
// only once.
void StopVibration(Player* player)
{
    if (player->vibrating) {
        HostCall_StopVibrate(player);
        player->vibrating = 0;
    }
}

// Only step state 5 leaves rects behind. Going back to state 0 after requeueing them makes the
// next step start a new render rather than continue the old one.
void GiveUpStalledRender(Player* player)
{
    if (player->stepState == 5) {
        Player_RequeueUnrenderedRects(player);
        player->stepState = 0;
    }
}

}  // namespace

void Player_Pause(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    player->stopped = 1;
    if (hooks->mixerStopOutput)
        hooks->mixerStopOutput(player);
    if (hooks->pauseDeviceSound)
        hooks->pauseDeviceSound(player);
    StopVibration(player);
    GiveUpStalledRender(player);
    Player_OnPause(player);
    // With the next frame due at tick 1050 and a pause at 1000, 50 ms are kept; a resume at 9000
    // then makes the frame due at 9050. Zero or less means the frame was already due.
    player->remainingFrameMs = Engine_TickDiff(player->nextFrameTick, Host_GetTickCount());
}

void Player_Resume(Player* player)
{
    if (!player->stopped)
        return;
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->mixerStartOutput)
        hooks->mixerStartOutput(player);
    // An overdue frame keeps its old tick and so is due straight away.
    if (player->remainingFrameMs > 0)
        player->nextFrameTick = Host_GetTickCount() + (uint32_t)player->remainingFrameMs;
    player->remainingFrameMs = 0;
    player->stopped = 0;
}

// This only sets the request flag and stops what is playing. Unlike a resume it does not restore
// the frame's remaining time.
void Player_RequestRewind(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    player->rewindPending = 1;
    if (player->stopped) {
        // Rewinding ends a pause; the output a pause stopped must run again,
        // or a later play finds the player unpaused and leaves it silent.
        player->stopped = 0;
        if (hooks->mixerStartOutput)
            hooks->mixerStartOutput(player);
    }
    if (hooks->stopDeviceSound)
        hooks->stopDeviceSound(player);
    StopVibration(player);
    GiveUpStalledRender(player);
}

// Works on a copy because the rects are invalidated again into the same dirty list they come from.
// With resumeIndex 1 and dirtyCount 3, rects 1 and 2 are saved, the list is emptied, and both are
// added back.
void Player_RequeueUnrenderedRects(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    Stage* stage = &player->stage;
    Rect rects[STAGE_DIRTY_RECTS];
    int32_t count = 0;
    for (int32_t i = stage->resumeIndex; i < stage->dirtyCount && i < STAGE_DIRTY_RECTS; ++i)
        rects[count++] = stage->dirtyRects[i];
    // Must be read before rasterClearRows below. Without the hook, RECT_EMPTY leaves the first
    // rect whole. For a rect from row 10 to 90 and a resume row of 40, only 40 to 90 is queued
    // again.
    int32_t resumeRow = hooks->rasterResumeRow ? hooks->rasterResumeRow(player) : RECT_EMPTY;
    // The rows above the resume row of the first rect are already drawn.
    if (count > 0 && resumeRow != RECT_EMPTY && resumeRow > rects[0].ymin && resumeRow < rects[0].ymax)
        rects[0].ymin = resumeRow;
    stage->dirtyCount = 0;
    stage->resumeIndex = 0;
    for (int32_t i = 0; i < count; ++i)
        Player_InvalidateStage(player, &rects[i], true);
    if (hooks->rasterClearRows)
        hooks->rasterClearRows(player);
    player->inputPending = 1;
}

void Player_OnPause(Player* player) { (void)player; }

void Player_GetDisplayRect(const Player* player, Rect* out) { *out = player->displayRect; }

void Player_StoreDisplayRect(Player* player, const Rect* rect)
{
    player->displayRect = *rect;
    const DriverHooks* hooks = player->driverHooks;
    // Mode 0 matters here: in Player_UpdateView mode 1 renders and mode 2 collects the dirty
    // region.
    if (hooks->updateView)
        hooks->updateView(player, 0);
}

bool Player_OnFrameTiming(Player* player, int32_t hundredths, int32_t limit)
{
    (void)player;
    (void)hundredths;
    (void)limit;
    return true;
}

// Tells whether the clock may run, not whether it does: clockRunning is not read. As
// Player_OnFrameTiming accepts every interval, the answer comes down to started.
bool Player_IsClockRunning(const Player* player)
{
    if (!player->started)
        return false;
    // Milliseconds to hundredths, rounded down but at least 1: 83 ms gives 8, and 5 ms gives 1
    // instead of 0.
    int32_t interval = player->root.frameIntervalMs / 10;
    return Player_OnFrameTiming(const_cast<Player*>(player), interval < 1 ? 1 : interval, 400);
}

// A repeated call returns early, so it cannot pull the next frame forward while the clock runs.
void Player_StartClock(Player* player)
{
    if (player->clockRunning || !Player_IsClockRunning(player))
        return;
    player->clockRunning = 1;
    player->nextFrameTick = Host_GetTickCount();
    player->remainingFrameMs = 0;
}

void Player_StopAllSounds(Player* player)
{
    if (!player->clockRunning)
        return;
    // Player_StartClock works again only after this is cleared.
    player->clockRunning = 0;
    Stage* stage = &player->stage;
    for (Sprite* sprite = stage->spriteList; sprite; sprite = sprite->nextSprite) {
        Timeline_StopStream(sprite);
        if (stage->timelineHooks && stage->timelineHooks->stopSprite)
            stage->timelineHooks->stopSprite(sprite);
    }
}

void Player_SetAllLoopFlags(Player* player, bool loop)
{
    for (Sprite* sprite = player->stage.spriteList; sprite; sprite = sprite->nextSprite)
        sprite->looping = loop ? 1 : 0;
}

void Player_SetCurrentEvent(Player* player, uint16_t type, uint16_t key, uint8_t count)
{
    // The serial tells one event from the next, so a call with count 0 changes type and key but
    // stays within the same event. From serial 7, type 16 with count 1 gives 8; type 18 with count
    // 0 then leaves 8.
    if (type != 0 && count)
        player->eventSerial++;
    player->currentEventType = type;
    player->currentEventKey = key;
}
