// Key delivery: from the API's key code to the key stages (see play_keys.h).
#include "core/play_keys.h"

#include <string.h>

#include "core/driver_hooks.h"
#include "core/player.h"
#include "core/player_error.h"

namespace {

// Everything not set here starts at zero, including the code and the shift mark.
KeyRecord NewKeyRecord()
{
    KeyRecord record;
    memset(&record, 0, sizeof(record));
    record.reserved = -1;
    record.pressed = 1;
    return record;
}

// A driver hook replaces the default acceptance entirely. False means the code was refused, and
// each caller decides whether that is an error.
bool AcceptCode(Player* player, KeyRecord* record, int32_t code, int32_t eventType, int32_t value)
{
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->acceptKeyCode)
        return hooks->acceptKeyCode(record, code, eventType, value, player);
    return Driver_AcceptKeyCode(record, code, eventType, value, player);
}

// Without a hook the mode reads as 0, which differs from KEY_NAVIGATION_MODE, so
// EnterNavigationMode still tries to set it.
int32_t FocusMode(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    return hooks->focusMode ? hooks->focusMode(player) : 0;
}

void EnterNavigationMode(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    if (FocusMode(player) != KEY_NAVIGATION_MODE && hooks->focusSetMode)
        hooks->focusSetMode(player, KEY_NAVIGATION_MODE);
}

// The two key sets differ in more than left and right: with four-way keys, tab no longer counts as
// navigation.
bool IsNavigationKey(const Player* player, int32_t code)
{
    if (player->hostContext->coreFlags & PLAYER_CORE_FOUR_WAY_KEYS)
        return code == KEY_LEFT || code == KEY_RIGHT || code == KEY_UP || code == KEY_DOWN;
    return code == KEY_TAB || code == KEY_UP || code == KEY_DOWN;
}

}  // namespace

uint16_t Player_DispatchKey(Player* player, int32_t keyCode, int32_t eventType, int32_t value)
{
    KeyRecord record = NewKeyRecord();
    if (!AcceptCode(player, &record, keyCode, eventType, value)) {
        Player_RaiseError(player, PLAYER_ERR_INVALID_KEY);
        return 0;
    }
    // Comes after acceptance so that a refused code leaves the focus mode alone, and only a press
    // switches it, not a down or up event.
    if (eventType == PLAYER_KEY_PRESS && IsNavigationKey(player, keyCode))
        EnterNavigationMode(player);
    return Player_DeliverKeyEvent(player, &record, eventType);
}

uint16_t Player_DispatchBackTab(Player* player, int32_t eventType)
{
    // Unlike Player_DispatchKey, the mode is switched before acceptance and for every event type.
    EnterNavigationMode(player);
    KeyRecord record = NewKeyRecord();
    // The mark is what sets back tab apart, since the code passed on is plain KEY_TAB.
    record.flags[1] = 1;
    if (!AcceptCode(player, &record, KEY_TAB, eventType, 0))
        return KEY_DELIVERED;
    return Player_DeliverKeyEvent(player, &record, eventType);
}

uint16_t Player_DeliverKeyEvent(Player* player, KeyRecord* record, int32_t eventType)
{
    const DriverHooks* hooks = player->driverHooks;
    // Cleared first so that the result reports only errors raised during this delivery.
    player->errorRaised = 0;
    player->sliceStartTick = Host_GetTickCount();
    // State 1 is set before the key is posted and read back afterwards; any other value then means
    // the key has work left for a later step.
    if (hooks->focusSetAbortState)
        hooks->focusSetAbortState(player, 1);
    if (eventType == PLAYER_KEY_DOWN || eventType == PLAYER_KEY_UP || eventType == PLAYER_KEY_PRESS) {
        player->inputPending = 1;
        if (hooks->postKey)
            hooks->postKey(player, record, eventType);
    }
    bool error = player->errorRaised != 0;
    // The abort word is tested before the abort state, so an aborted key gives 2, or 4 with an
    // error, even if work was left over.
    if (player->abortWord)
        return error ? 4 : KEY_ABORTED;
    int32_t abortState = hooks->focusAbortState ? hooks->focusAbortState(player) : 1;
    if (abortState == 1)
        return error ? 0 : KEY_DELIVERED;
    return error ? 5 : KEY_CONTINUES;
}
