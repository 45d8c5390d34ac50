// The queue of URL requests scripts make (see url_request.h).
#include "core/url_request.h"

#include <string.h>

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/host_call.h"
#include "core/load_stream.h"
#include "core/player.h"
#include "net/url.h"
#include "script/num.h"
#include "script/str.h"
#include "script/value.h"
#include "swf/movie.h"

// The copy is shallow, so the string pointers pass to the queued record as they are. A null or
// empty URL skips the per-run limit, so such requests can be queued in any number.
bool Player_QueueUrlRequest(Player* player, const UrlRequest* request)
{
    if (!player || !request)
        return false;
    if (request->url && request->url[0]) {
        // One request with a URL per script run; a second one is dropped.
        if (player->urlRequestsThisRun >= 1)
            return false;
        player->urlRequestsThisRun++;
    }
    UrlRequest* copy = (UrlRequest*)Heap_New(sizeof(UrlRequest), player->hostContext->heap, PLAYER_OBJECT_TAG);
    if (!copy)
        return false;
    *copy = *request;
    // The struct copy brought along the caller's next and event. This record becomes the tail, so
    // its link must be null, and the event is restamped from the player's current state.
    copy->next = nullptr;
    copy->event.serial = player->eventSerial;
    copy->event.type = player->currentEventType;
    copy->event.key = player->currentEventKey;
    if (player->urlQueueTail)
        player->urlQueueTail->next = copy;
    else
        player->urlQueueHead = copy;
    player->urlQueueTail = copy;
    return true;
}

// targetObject is not released here; only the strings belong to the record.
void UrlRequest_Free(UrlRequest* request)
{
    if (!request)
        return;
    Heap_Delete(request->url);
    Heap_Delete(request->target);
    Heap_Delete(request->data);
    Heap_Delete(request->data2);
    Heap_Delete(request->callerPath);
    Heap_Delete(request);
}

void Player_FlushUrlRequests(Player* player, bool discard)
{
    UrlRequest* request = player->urlQueueHead;
    // The list is detached before the walk, so a request queued during processing starts a new
    // list instead of being linked behind a record about to be freed.
    player->urlQueueHead = nullptr;
    player->urlQueueTail = nullptr;
    while (request) {
        UrlRequest* next = request->next;
        // A request without a URL, or with neither target nor targetObject, is freed unprocessed.
        // Later code relies on this: when targetObject is null, target is not.
        if (!discard && request->url && (request->target || request->targetObject))
            Player_ProcessUrlRequest(player, request);
        UrlRequest_Free(request);
        request = next;
    }
}

// Scans the whole suffix before converting it: "_level12" gives 12, while "_level" and "_level3x"
// give -1.
int32_t UrlRequest_ParseLevel(const char* text)
{
    const char* rest = Str_SkipPrefixNoCase(text, "_level");
    if (!rest)
        rest = Str_SkipPrefixNoCase(text, "_velvex");
    if (!rest || *rest < '0' || *rest > '9')
        return -1;
    const char* c = rest;
    bool dot = false;
    for (; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            continue;
        // One dot is let through, so "_level1.2" passes this scan but "_level1.2.3" does not.
        if (*c == '.' && !dot) {
            dot = true;
            continue;
        }
        // A slash is accepted only as the last character, as in "_level5/".
        if (*c == '/' && c[1] == 0)
            break;
        return -1;
    }
    uint32_t level = Str_ParseUnsigned(rest);
    // A larger value would turn negative as int32_t, and callers read negative as "no level".
    return level > 0x7FFFFFFFu ? -1 : (int32_t)level;
}

void Player_ProcessUrlRequest(Player* player, UrlRequest* request)
{
    const DriverHooks* hooks = player->driverHooks;
    const char* command = Str_SkipPrefixNoCase(request->url, "FSCommand:");
    if (command) {
        // An fscommand opens nothing.
        if (hooks->runFsCommand)
            hooks->runFsCommand(player, command, request->target, request->callerPath, &request->event);
        return;
    }
    ScriptValue target;
    ScriptValue_Init(&target);
    int32_t level = -1;
    if (request->targetObject) {
        // Borrowed, not counted: the request holds the object meanwhile.
        target.type = SCRIPT_OBJECT;
        // This branch comes first because target may be null when an object is given.
        target.payload.object = (ScriptObject*)request->targetObject;
    } else if ((level = UrlRequest_ParseLevel(request->target)) >= 0) {
        // Level 0 is valid, hence the test for >= 0. A level name wins over the clip flag:
        // "_level2" is passed as the integer 2 even with the flag set.
        ScriptValue_SetInt(&target, level);
    } else if (request->flags & URL_REQUEST_TARGET_CLIP) {
        // The clip path is the string payload, borrowed: the load copies
        // what it keeps.
        target.type = SCRIPT_STRING;
        target.payload.string = request->target;
    }
    if (target.type == SCRIPT_UNDEFINED)
        Player_OpenUrl(player, request);
    else
        Player_LoadMovie(player, request, &target);
}

uint16_t Player_OpenUrl(Player* player, UrlRequest* request)
{
    // Resolving against the player's base keeps the text; the host gets a
    // copy it may keep for the length of the call.
    UrlObject resolved;
    Url_Init(&resolved, player->hostContext);
    char* url = Player_ResolveUrl(player, &resolved, request->url)
                    ? Str_Dup(player->hostContext->heap, Url_Text(&resolved))
                    : nullptr;
    Url_Destroy(&resolved, 0);
    if (!url)
        return 0;
    HostUrlRequest record;
    memset(&record, 0, sizeof(record));
    record.url = url;
    record.urlLength = (uint16_t)Str_Length(url);
    record.data = request->data;
    record.dataLength = Str_Length(request->data);
    // Points into the request, which must therefore outlive the host call; the flush frees it only
    // after processing returns.
    record.event = &request->event;
    uint16_t answer = HostCall_GetUrl(player, &record);
    Heap_Delete(url);
    return answer;
}
