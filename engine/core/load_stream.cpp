// Load streams and their events (see load_stream.h).
#include "core/load_stream.h"

#include <string.h>

#include "core/driver_hooks.h"
#include "core/event_queue.h"
#include "core/heap.h"
#include "core/player.h"
#include "core/url_request.h"
#include "script/num.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/sprite.h"

namespace {

const DriverHooks* Hooks(const Player* player) { return player->driverHooks; }

int32_t RequestId(const Player* player, const LoadRequest* stream)
{
    return Hooks(player)->requestId ? Hooks(player)->requestId(stream) : 0;
}

MovieInstance* Receiver(const Player* player, LoadRequest* stream, bool resolve)
{
    return Hooks(player)->requestReceiver ? Hooks(player)->requestReceiver(stream, resolve) : nullptr;
}

bool IsLevelMovie(const Player* player, const Sprite* clip)
{
    if (!Sprite_IsMovie(clip))
        return false;
    for (const MovieInstance* level = &player->root; level; level = level->nextLevel) {
        if ((const void*)level == (const void*)clip)
            return true;
    }
    return false;
}

// Before a movie loads into a clip, the clip goes: a level's root clip takes
// its level with it, any other clip leaves an empty placeholder sprite.
void EmptyClip(Player* player, Sprite* clip)
{
    if (IsLevelMovie(player, clip)) {
        if (Hooks(player)->removeLevel)
            Hooks(player)->removeLevel(player, clip->depth);
        return;
    }
    DisplayNode* node = clip->node;
    if (!node || !node->parent || !node->parent->object)
        return;
    Sprite_UnloadChild((Sprite*)node->parent->object, node, true);
}

// A stream event for the queue; null when memory runs out.
PlayerEvent* QueueStreamEvent(Player* player, LoadRequest* stream, int32_t type)
{
    PlayerEvent* event = Player_NewEvent(player, type, RequestId(player, stream));
    if (event)
        Player_QueueEvent(player, event);
    return event;
}

}  // namespace

void Player_LoadMovie(Player* player, const UrlRequest* request, const ScriptValue* target)
{
    bool variables = (request->flags & URL_REQUEST_LOAD_VARIABLES) != 0;
    if (target->type == SCRIPT_STRING) {
        const char* path = target->payload.string;
        Sprite* clip = Hooks(player)->resolveClip ? Hooks(player)->resolveClip(player, path) : nullptr;
        if (!clip)
            return;
        if (!variables)
            EmptyClip(player, clip);
    }
    bool emptyUrl = !request->url || !request->url[0];
    if (emptyUrl && !variables && target->type == SCRIPT_NUMBER) {
        // unloadMovie of a level: no stream.
        if (Hooks(player)->removeLevel)
            Hooks(player)->removeLevel(player, Num_IntPart(&target->payload.number));
        return;
    }
    Player_OpenLoadStream(player, request->url, &request->event, target, request->data, request->flags,
                          request->data2);
}

LoadRequest* Player_OpenLoadStream(Player* player, const char* url, const HostEventRecord* event,
                                   const ScriptValue* target, const char* data, int32_t flags,
                                   const char* data2)
{
    const DriverHooks* hooks = Hooks(player);
    if (target && target->type == SCRIPT_STRING &&
        !(hooks->resolveClip && hooks->resolveClip(player, target->payload.string)))
        return nullptr;
    if (!hooks->openRequest)
        return nullptr;
    return hooks->openRequest(player, url, event, target, data, flags, data2);
}

bool Player_OnStreamNew(Player* player, LoadRequest* stream)
{
    if (Player_IsBusyForEvents(player))
        return QueueStreamEvent(player, stream, PLAYER_EVENT_STREAM_OPENED) != nullptr;
    return Player_BeginStream(player, stream);
}

void Player_OnStreamData(Player* player, LoadRequest* stream, uint8_t* data, int32_t length, bool owned)
{
    if (!Player_IsBusyForEvents(player)) {
        player->sliceStartTick = Host_GetTickCount();
        Player_FeedStream(player, stream, data, length, owned);
        return;
    }
    PlayerEvent* event = Player_NewEvent(player, PLAYER_EVENT_STREAM_DATA, RequestId(player, stream));
    if (event) {
        event->length = length;
        if (owned) {
            event->data = data;
            owned = false;
        } else if (length > 0 && !Player_CopyEventData(event, player->hostContext->heap, length, data)) {
            // Without a copy the data is lost; the event goes with it.
            Player_FreeEvent(player, event);
            event = nullptr;
        }
    }
    if (event)
        Player_QueueEvent(player, event);
    if (owned)
        Heap_Delete(data);
}

void Player_OnStreamDone(Player* player, LoadRequest* stream)
{
    if (!Player_IsBusyForEvents(player)) {
        player->sliceStartTick = Host_GetTickCount();
        Player_FinishStream(player, stream);
        return;
    }
    // The request must outlive the queued event.
    if (QueueStreamEvent(player, stream, PLAYER_EVENT_STREAM_DONE) && Hooks(player)->adjustPending)
        Hooks(player)->adjustPending(stream, 1);
}

void Player_OnStreamFailed(Player* player, LoadRequest* stream)
{
    if (!Player_IsBusyForEvents(player)) {
        player->sliceStartTick = Host_GetTickCount();
        Player_FailStream(player, stream);
        return;
    }
    if (QueueStreamEvent(player, stream, PLAYER_EVENT_STREAM_FAILED) && Hooks(player)->adjustPending)
        Hooks(player)->adjustPending(stream, 1);
}

bool Player_BeginStream(Player* player, LoadRequest* stream)
{
    const DriverHooks* hooks = Hooks(player);
    if (Receiver(player, stream, true))
        return true;
    if (hooks->requestLoadsVariables && hooks->requestLoadsVariables(stream) && hooks->newVariablesLoader) {
        // The variables load fails as a load, so that its target hears of it.
        MovieInstance* loader = hooks->newVariablesLoader(player, stream);
        if (loader)
            Movie_FinishLoad(loader, false);
    }
    if (hooks->closeRequest)
        hooks->closeRequest(stream);
    return false;
}

void Player_FeedStream(Player* player, LoadRequest* stream, uint8_t* data, int32_t length, bool owned)
{
    MovieInstance* movie = Receiver(player, stream, false);
    if (!movie) {
        if (owned)
            Heap_Delete(data);
        return;
    }
    // Stream data arrives in pieces: the movie may not demand the whole
    // movie in one chunk.
    HostContext* context = player->hostContext;
    uint8_t strict = context->strictTags;
    context->strictTags = 0;
    bool taken = Movie_ReceiveFirstData(movie, data, length, owned);
    if (owned && !taken)
        Heap_Delete(data);
    context->strictTags = strict;
}

void Player_FinishStream(Player* player, LoadRequest* stream) { Player_EndStream(player, stream, true); }

void Player_FailStream(Player* player, LoadRequest* stream) { Player_EndStream(player, stream, false); }

void Player_EndStream(Player* player, LoadRequest* stream, bool ok)
{
    if (!ok) {
        // A movie keeps what it received. A variables collector belongs to
        // no level or clip, so its load is finished as failed here, or it
        // would never be freed; the request, closed first, is over.
        const DriverHooks* hooks = Hooks(player);
        MovieInstance* loader = hooks->requestLoadsVariables && hooks->requestLoadsVariables(stream)
                                    ? Receiver(player, stream, false)
                                    : nullptr;
        if (loader) {
            if (hooks->closeRequest)
                hooks->closeRequest(stream);
            Movie_FinishLoad(loader, false);
        }
        return;
    }
    MovieInstance* movie = Receiver(player, stream, true);
    if (!movie)
        return;
    bool root = movie == &player->root;
    Movie_FinishLoad(movie, true);
    // The frame driver completes the switch to a new root movie.
    if (player->starting && root)
        player->rootState = 2;
}
