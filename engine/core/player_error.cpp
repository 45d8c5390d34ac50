// Raising player errors: which are fatal, which are held back while a bitmap
// decodes, and error 5 reported once per guarded call.
#include "core/player_error.h"

#include "core/host_call.h"
#include "core/player.h"

void Player_RaiseError(Player* player, int32_t code)
{
    if (!player || player->dead)
        return;
    player->errorRaised = 1;
    switch (code) {
    case PLAYER_ERR_OUT_OF_MEMORY:
        if (player->errorDeferral) {
            // Running out while one bitmap decodes costs the bitmap, not the player.
            player->deferredError = 1;
            return;
        }
        player->outOfMemory = 1;
        player->dead = 1;
        break;
    case PLAYER_ERR_BAD_JPEG:
        if (player->errorDeferral) {
            player->deferredError = 1;
            return;
        }
        break;
    case PLAYER_ERR_STACK_LIMIT:
    case PLAYER_ERR_CORRUPT_SWF:
    case PLAYER_ERR_ROOT_MOVIE_UNLOADED:
        player->dead = 1;
        break;
    case PLAYER_ERR_SCRIPT_PROCESSING:
        if (player->callErrorFlags & PLAYER_CALL_REPORTED_SCRIPT_ERROR)
            return;
        player->callErrorFlags |= PLAYER_CALL_REPORTED_SCRIPT_ERROR;
        break;
    default:
        break;
    }
    HostCall_ReportError(player, code);
}

void Player_RaiseFatalError(Player* player, int32_t code)
{
    if (!player)
        return;
    HostContext* context = player->hostContext;
    if (code == PLAYER_ERR_CORRUPT_SWF && context && (context->coreFlags & PLAYER_CORE_EXTENDED_HOST) &&
        !player->starting && player->loaded) {
        // A broken movie loaded into a running player does not stop the player.
        Player_RaiseError(player, PLAYER_ERR_SUB_MOVIE_CORRUPT);
        return;
    }
    Player_RaiseError(player, code);
    player->dead = 1;
}

void Player_SetErrorDeferral(Player* player, int on)
{
    if (!player)
        return;
    if (on) {
        player->errorDeferral = 1;
        return;
    }
    if (player->deferredError) {
        player->deferredError = 0;
        HostCall_ReportError(player, PLAYER_ERR_BAD_JPEG);
    }
    player->errorDeferral = 0;
}
