// The step's watchdogs (see watchdog.h).
#include "core/watchdog.h"

#include "core/player.h"

uint32_t Player_ElapsedSeconds(const Player* player)
{
    uint32_t now = Host_GetSeconds();
    uint32_t since = player->activitySeconds;
    if (now >= since)
        return now - since;
    // The clock wrapped after the activity was stamped. A stamp beyond the
    // clock's range cannot be measured against, so the clock counts alone.
    if (since <= PLAYER_SECONDS_WRAP)
        return now + PLAYER_SECONDS_WRAP - since;
    return now;
}

bool Player_CheckStall(Player* player, int setState)
{
    if (Player_ElapsedSeconds(player) < PLAYER_STEP_LIMIT_SECONDS)
        return false;
    player->frameDone = 0;
    player->stepState = setState ? PLAYER_STEP_STATE_STALLED : PLAYER_STEP_STATE_NORMAL;
    return true;
}

bool Player_CheckAbortWord(Player* player, int setState)
{
    if (!Player_AbortWordSet(player))
        return false;
    player->frameDone = 0;
    player->stepState = setState ? PLAYER_STEP_STATE_ABORTED : PLAYER_STEP_STATE_NORMAL;
    return true;
}

bool Player_CheckStallOrAbort(Player* player, int setState)
{
    bool aborted = Player_AbortWordSet(player);
    if (!aborted && Player_ElapsedSeconds(player) < PLAYER_STEP_LIMIT_SECONDS)
        return false;
    if (setState)
        player->stepState = aborted ? PLAYER_STEP_STATE_ABORTED : PLAYER_STEP_STATE_STALLED;
    player->frameDone = 0;
    return true;
}
