// The pending player events (see event_queue.h).
#include "core/event_queue.h"

#include <string.h>

#include "core/driver.h"
#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/load_stream.h"
#include "core/player.h"
#include "core/url_request.h"
#include "input/edit_text_content.h"
#include "swf/sprite.h"

namespace {

LoadRequest* FindRequest(Player* player, int32_t id)
{
    // Closed requests still count while their queued events wait.
    const DriverHooks* hooks = player->driverHooks;
    return hooks->findRequest ? hooks->findRequest(player, id) : nullptr;
}

}  // namespace

// Broader than the gate in Player_DrainEvents: a waiting event or an unfinished step also counts
// as busy here, while the drain looks only at running or pending scripts and at its own flag.
bool Player_IsBusyForEvents(const Player* player)
{
    return player->scriptDepth > 0 || player->scriptsPending || player->pendingEvents || player->stepState != 0;
}

PlayerEvent* Player_NewEvent(Player* player, int32_t type, int32_t id)
{
    PlayerEvent* event = (PlayerEvent*)Heap_New(sizeof(PlayerEvent), player->hostContext->heap, PLAYER_OBJECT_TAG);
    if (!event)
        return nullptr;
    memset(event, 0, sizeof(*event));
    event->type = type;
    event->id = id;
    return event;
}

// Appends at the tail, so events run in the order they were queued. A null event leaves the queue
// as it is and still returns true.
bool Player_QueueEvent(Player* player, PlayerEvent* event)
{
    if (!event)
        return true;
    // The walk to the tail stops at a null link, so a stale next would splice foreign events into
    // the queue.
    event->next = nullptr;
    PlayerEvent** link = &player->pendingEvents;
    while (*link)
        link = &(*link)->next;
    *link = event;
    return true;
}

// Runs events from the head until the queue is empty or one has to wait. An event stays linked
// while it runs: the first pass marks it started and runs it, the next pass finds it started
// without retry, unlinks it and frees it. With A and B queued the order is run A, free A, run B,
// free B. False means the queue was not finished or the drain could not begin.
bool Player_DrainEvents(Player* player, bool fromStep)
{
    // The draining flag keeps a nested call out; it would find the running event already started
    // at the head and free it under its handler.
    if (player->scriptDepth > 0 || player->scriptsPending || player->draining)
        return false;
    if (!fromStep)
        player->sliceStartTick = Host_GetTickCount();
    player->draining = 1;
    while (PlayerEvent* event = player->pendingEvents) {
        if (event->started && !event->retry) {
            player->pendingEvents = event->next;
            Player_FreeEvent(player, event);
            continue;
        }
        // Both flags are set before the run, so a retry requested by the handler survives and the
        // next pass runs the event again.
        event->started = 1;
        event->retry = 0;
        if (!Player_RunEvent(player, event)) {
            // It stays at the head: freed by the next drain unless it asked
            // to run again.
            player->draining = 0;
            return false;
        }
    }
    // Still under the draining flag, so a drain attempted from within the flush returns at once.
    Player_FlushUrlRequests(player, false);
    player->draining = 0;
    if (fromStep)
        Player_AfterEvents(player);
    return true;
}

bool Player_RunEvent(Player* player, PlayerEvent* event)
{
    const DriverHooks* hooks = player->driverHooks;
    switch (event->type) {
    case PLAYER_EVENT_STREAM_OPENED:
    case PLAYER_EVENT_STREAM_DATA:
    case PLAYER_EVENT_STREAM_DONE:
    case PLAYER_EVENT_STREAM_FAILED: {
        LoadRequest* stream = FindRequest(player, event->id);
        // Without a matching request the event counts as handled and is freed by the drain.
        if (!stream)
            break;
        if (event->type == PLAYER_EVENT_STREAM_OPENED)
            Player_BeginStream(player, stream);
        else if (event->type == PLAYER_EVENT_STREAM_DATA)
            Player_FeedStream(player, stream, event->data, event->length, false);
        else if (event->type == PLAYER_EVENT_STREAM_DONE)
            Player_FinishStream(player, stream);
        else
            Player_FailStream(player, stream);
        break;
    }
    case PLAYER_EVENT_GOTO_ROOT_FRAME:
        Player_GotoRootFrame(player, event->id);
        break;
    case PLAYER_EVENT_PLAY_ROOT:
        Sprite_Play(&player->root.sprite, false);
        break;
    case PLAYER_EVENT_INPUT_TEXT:
        if (player->inputField)
            EditText_TakeInput(player->inputField, event->data, event->length);
        break;
    default:
        // An input event stops the drain when its hook is null or returns false; other unknown
        // types pass as handled.
        if (PlayerEvent_IsInput(event->type) && !(hooks->runInputEvent && hooks->runInputEvent(player, event)))
            return false;
        break;
    }
    // Scripts the event started run before the next event.
    return !(player->scriptDepth > 0 || player->scriptsPending);
}

void Player_FreeEvent(Player* player, PlayerEvent* event)
{
    if (!event)
        return;
    const DriverHooks* hooks = player->driverHooks;
    // These two types each lower their request's pending count when freed, whether they ran or
    // were discarded.
    if (event->type == PLAYER_EVENT_STREAM_DONE || event->type == PLAYER_EVENT_STREAM_FAILED) {
        LoadRequest* stream = FindRequest(player, event->id);
        if (stream && hooks->adjustPending)
            hooks->adjustPending(stream, -1);
    } else if (PlayerEvent_IsInput(event->type) && hooks->freeInputEvent && hooks->freeInputEvent(player, event)) {
        // The hook has already freed the event, so it must not be touched again.
        return;
    }
    Player_FreeEventData(event);
    Heap_Delete(event);
}

void Player_AfterEvents(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->focusAfterEvents)
        hooks->focusAfterEvents(player);
}

// Replaces the event's data with its own copy. The old block goes first, so data must not point
// into it. Null comes back for empty input as well as for a failed allocation, and event->length
// is left to the caller.
uint8_t* Player_CopyEventData(PlayerEvent* event, EngineHeap* heap, int32_t length, const uint8_t* data)
{
    Player_FreeEventData(event);
    if (length <= 0 || !data)
        return nullptr;
    uint8_t* copy = (uint8_t*)Heap_New((uint32_t)length, heap, PLAYER_OBJECT_TAG);
    if (copy)
        memcpy(copy, data, (size_t)length);
    event->data = copy;
    return copy;
}

void Player_FreeEventData(PlayerEvent* event)
{
    Heap_Delete(event->data);
    event->data = nullptr;
}

void Player_DiscardEvents(Player* player)
{
    // Events are unlinked and freed without being run.
    while (PlayerEvent* event = player->pendingEvents) {
        player->pendingEvents = event->next;
        Player_FreeEvent(player, event);
    }
}
