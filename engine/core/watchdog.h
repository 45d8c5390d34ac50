// The two watchdogs that long-running work consults: the 10-second limit of
// a step on the whole-seconds clock, counted from the step's start or the
// last key or text input (activitySeconds), and the host's abort word.
//
// Long-running code (rasteriser rows, JPEG rows, shape and text building,
// the stage's render loop, the interpreter) calls them with setState 1, so
// that the step state tells the next step to resume (5) or recover (4);
// the frame driver calls them with 0. Every check that fires clears
// frameDone, so the interrupted frame is finished before a new one starts.
#ifndef LUMARIND_CORE_WATCHDOG_H
#define LUMARIND_CORE_WATCHDOG_H

#include <stdint.h>

#include "core/player.h"

enum {
    PLAYER_STEP_LIMIT_SECONDS = 10,
    PLAYER_SECONDS_WRAP = 4294967,  // the seconds clock is the wrapping tick count / 1000
    PLAYER_STEP_STATE_NORMAL = 0,
    PLAYER_STEP_STATE_ABORTED = 4,
    PLAYER_STEP_STATE_STALLED = 5
};

// Whole seconds since activitySeconds, across one wrap of the clock.
uint32_t Player_ElapsedSeconds(const Player* player);
// 10 seconds or more: frameDone cleared, stepState 5 (setState 1) or 0.
bool Player_CheckStall(Player* player, int setState);
// The abort word is set: frameDone cleared, stepState 4 (setState 1) or 0.
bool Player_CheckAbortWord(Player* player, int setState);
// Either; with setState 1 stepState becomes 4 when the abort word is set,
// else 5; with 0 it is left alone.
bool Player_CheckStallOrAbort(Player* player, int setState);

// The host may write the word while a step runs, so every check reads it
// afresh.
inline bool Player_AbortWordSet(const Player* player)
{
    return *(const volatile uint16_t*)&player->abortWord != 0;
}

#endif
