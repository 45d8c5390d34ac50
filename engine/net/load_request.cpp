// Load requests and their list (see load_request.h).
#include "net/load_request.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/load_stream.h"
#include "core/player.h"
#include "core/player_levels.h"
#include "script/conversions.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/variables.h"
#include "swf/movie.h"

namespace {

// Keeps the list of running URL loads and carries each from opening to its end.
// LoadRequest_OpenTransfer creates a request, links it into the host context's list and asks the
// host for a stream under the request's id. Data and completion then pass through the On...
// functions to the player, which do nothing more once the request is closed. A closed request
// stays listed while events are pending for it, and a later purge unlinks and frees it.
LoadRequestList* ListOf(const Player* player)
{
    return player && player->hostContext ? player->hostContext->loadStreamList : nullptr;
}

// Guards the casts from node to LoadRequest, which rely on the node lying at the start of the
// request.
bool IsUrlRequest(const LoadRequestNode* node) { return node->type == LOAD_REQUEST_TYPE_URL; }

// Closed with no queued event left to run for it.
bool IsFinished(const LoadRequestNode* node) { return node->done && node->closed && node->pending == 0; }

}  // namespace

// count is the last id handed out, not the length of the list; LoadRequest_Count walks the nodes
// for that.
void LoadRequest_InitList(LoadRequestList* list)
{
    list->head = nullptr;
    list->reserved = 0;
    list->count = 0;
}

void LoadRequest_DestroyList(LoadRequestList* list, uint32_t flags)
{
    if (!list)
        return;
    LoadRequest_PurgeFinished(list);
    // Without bit 0 only finished requests go, and the list itself remains usable.
    if (!(flags & 1))
        return;
    // What is left waited for events of players that are gone.
    while (LoadRequestNode* node = list->head) {
        list->head = node->next;
        if (IsUrlRequest(node))
            LoadRequest_Destroy((LoadRequest*)node, 1);
    }
    Heap_Delete(list);
}

void LoadRequest_InitNode(LoadRequestNode* node, Player* player, int32_t type)
{
    node->player = player;
    node->hostContext = player ? player->hostContext : nullptr;
    // done starts at 1, so setting closed is enough to make a request without pending events ready
    // for the purge.
    node->done = 1;
    node->closed = 0;
    node->pending = 0;
    node->type = type;
    node->id = 0;
    node->next = nullptr;
    LoadRequestList* list = ListOf(player);
    if (!list)
        return;
    // Ids start at 1; a node that found no list keeps 0 and is not linked anywhere.
    node->id = ++list->count;
    node->next = list->head;
    list->head = node;
}

LoadRequestNode* LoadRequest_FindNode(LoadRequestList* list, int32_t id, bool allowClosed)
{
    if (!list)
        return nullptr;
    for (LoadRequestNode* node = list->head; node; node = node->next) {
        if (node->id != id)
            continue;
        // A closed node is found only if the caller allows it and events are still queued: with
        // allowClosed, pending 2 gives the node and pending 0 gives null.
        if (node->closed && !(allowClosed && node->pending > 0))
            return nullptr;
        return node;
    }
    return nullptr;
}

LoadRequest* LoadRequest_Find(LoadRequestList* list, int32_t id, bool allowClosed)
{
    LoadRequestNode* node = LoadRequest_FindNode(list, id, allowClosed);
    return node && IsUrlRequest(node) ? (LoadRequest*)node : nullptr;
}

// Frees the finished URL requests, so a pointer to one must not be kept across this call. Nodes of
// another type are only unlinked.
void LoadRequest_PurgeFinished(LoadRequestList* list)
{
    if (!list)
        return;
    LoadRequestNode** link = &list->head;
    // link addresses the pointer that leads to the current node, so the head needs no special
    // case. After a removal it stays put, because it already leads to the successor.
    while (LoadRequestNode* node = *link) {
        if (!IsFinished(node)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        node->next = nullptr;
        if (IsUrlRequest(node))
            LoadRequest_Destroy((LoadRequest*)node, 1);
    }
}

int32_t LoadRequest_Count(const LoadRequestList* list)
{
    int32_t n = 0;
    for (const LoadRequestNode* node = list ? list->head : nullptr; node; node = node->next)
        ++n;
    return n;
}

void LoadRequest_CloseForTarget(LoadRequestList* list, MovieInstance* movie)
{
    if (!list || !movie)
        return;
    for (LoadRequestNode* node = list->head; node; node = node->next) {
        if (!IsUrlRequest(node))
            continue;
        LoadRequest* request = (LoadRequest*)node;
        if (request->receiver != movie)
            continue;
        // The movie is on its way out: nothing may reach it any more.
        request->receiver = nullptr;
        // The host must be told first: once LoadRequest_OnFail has set closed, LoadRequest_Close
        // returns without a call.
        LoadRequest_Close(request);
        LoadRequest_OnFail(request);
        // Drops the claim of queued events, so that the next purge can take the node.
        node->pending = 0;
    }
}

void LoadRequest_CloseForPlayer(LoadRequestList* list, Player* player)
{
    if (!list)
        return;
    for (LoadRequestNode* node = list->head; node; node = node->next) {
        if (!IsUrlRequest(node) || node->player != player || IsFinished(node))
            continue;
        LoadRequest* request = (LoadRequest*)node;
        // Comes before closed is set, for otherwise the host would not be asked to end the stream.
        LoadRequest_Close(request);
        node->closed = 1;
        node->done = 1;
        // A variables collector belongs to nobody else; its load ends as
        // failed (and the collector forgets the request on its way out).
        if (request->receiver && (request->flags & LOAD_REQUEST_VARIABLES))
            Movie_FinishLoad(request->receiver, false);
    }
    // Purging waits until the walk is over, since it frees nodes the loop would still step
    // through. Requests with pending events survive it.
    LoadRequest_PurgeFinished(list);
}

LoadRequest* LoadRequest_Create(Player* player)
{
    LoadRequestList* list = ListOf(player);
    // The limit counts every listed node, finished ones included, which is why
    // LoadRequest_OpenTransfer purges beforehand.
    if (!list || LoadRequest_Count(list) >= LOAD_REQUEST_MAX)
        return nullptr;
    LoadRequest* request =
        (LoadRequest*)Heap_New(sizeof(LoadRequest), player->hostContext->heap, PLAYER_OBJECT_TAG);
    if (!request)
        return nullptr;
    LoadRequest_Init(request, player);
    return request;
}

void LoadRequest_Init(LoadRequest* request, Player* player)
{
    // Has to precede LoadRequest_InitNode, as clearing afterwards would wipe the id and the link
    // to the rest of the list.
    memset(request, 0, sizeof(*request));
    LoadRequest_InitNode(&request->node, player, LOAD_REQUEST_TYPE_URL);
    request->player = player;
    Url_Init(&request->url, player ? player->hostContext : nullptr);
    ScriptValue_Init(&request->targetValue);
}

// Stores copies of the strings and of the target. It carries on after a failed copy, so that the
// remaining fields are still set, and reports the failure at the end.
bool LoadRequest_SetParams(LoadRequest* request, const UrlObject* url, const HostEventRecord* event,
                           const char* data, const char* data2, const ScriptValue* target, int32_t flags,
                           uint8_t value)
{
    EngineHeap* heap = request->url.heap;
    bool ok = true;
    // LoadRequest_OpenTransfer resolves straight into request->url and passes that same object,
    // which must not be copied onto itself.
    if (url && url != &request->url)
        ok = Url_Copy(&request->url, url);
    // The old strings go before the new ones are copied, so data and data2 must not point at the
    // request's own.
    Heap_Delete(request->data);
    Heap_Delete(request->data2);
    request->data = Str_Dup(heap, data);
    request->data2 = Str_Dup(heap, data2);
    // A null copy counts as a failure only where there was a string to copy.
    ok = ok && (request->data || !data) && (request->data2 || !data2);
    ScriptValue_Reset(&request->targetValue);
    if (target)
        ok = ScriptValue_Copy(&request->targetValue, heap, target, true) && ok;
    request->flags = flags;
    request->value = value;
    if (event)
        request->requestWords = *event;
    else
        memset(&request->requestWords, 0, sizeof(request->requestWords));
    return ok;
}

// Does not unlink the node: a listed request has to be taken out of the list first. Bit 0 of flags
// also frees the request itself.
void LoadRequest_Destroy(LoadRequest* request, uint32_t flags)
{
    if (!request)
        return;
    Heap_Delete(request->data);
    Heap_Delete(request->data2);
    request->data = request->data2 = nullptr;
    ScriptValue_Reset(&request->targetValue);
    Url_Destroy(&request->url, 0);
    if (flags & 1)
        Heap_Delete(request);
}

MovieInstance* LoadRequest_ResolveTarget(LoadRequest* request)
{
    Player* player = request->player;
    if (!player)
        return nullptr;
    // The receiver is looked up or created once and then kept. If a clip path leads nowhere it
    // stays null, and the next call tries again.
    if (!request->receiver) {
        const ScriptValue* target = &request->targetValue;
        if (request->flags & LOAD_REQUEST_VARIABLES) {
            request->receiver = Player_NewVariablesLoader(player, target);
        } else if (target->type == SCRIPT_STRING) {
            Sprite* clip = Path_ResolveClip(player, nullptr, target->payload.string);
            if (clip)
                request->receiver = Player_NewMovieInTarget(player, clip);
        } else {
            // Any target that is not a string is read as a level number.
            request->receiver = Player_GetOrCreateLevel(player, ScriptValue_ToInt(player, target), false);
        }
    }
    MovieInstance* receiver = request->receiver;
    if (!receiver)
        return nullptr;
    // The movie's own URL is the base of the URLs it names.
    Url_Copy(&receiver->url, &request->url);
    return receiver;
}

bool LoadRequest_Open(LoadRequest* request)
{
    if (request->url.url.length <= 0 || !request->player)
        return false;
    HostUrlRequest record;
    memset(&record, 0, sizeof(record));
    record.url = request->url.url.data;
    record.urlLength = (uint16_t)request->url.url.length;
    record.data = request->data;
    record.dataLength = Str_Length(request->data);
    record.event = &request->requestWords;
    uint16_t answer = HostCall_OpenUrlStream(request->player, (uint32_t)request->node.id, &record);
    // Only the low byte of the answer decides: 0x0100 counts as a refusal, 0x0001 as success.
    return (answer & 0xFF) != 0;
}

bool LoadRequest_OnStart(LoadRequest* request)
{
    if (request->node.closed || !request->player)
        return false;
    request->started = Player_OnStreamNew(request->player, request) ? 1 : 0;
    return request->started != 0;
}

bool LoadRequest_OnData(LoadRequest* request, uint8_t* data, int32_t length, bool owned)
{
    // Owned data must be freed even when it is refused, because the caller has given it up.
    if (request->node.closed) {
        if (owned)
            Heap_Delete(data);
        return false;
    }
    Player_OnStreamData(request->player, request, data, length, owned);
    return true;
}

void LoadRequest_OnDone(LoadRequest* request)
{
    if (request->node.closed)
        return;
    // Both flags are set before the player is told, so a nested close or failure for this request
    // does nothing.
    request->node.done = 1;
    request->node.closed = 1;
    Player_OnStreamDone(request->player, request);
}

void LoadRequest_OnFail(LoadRequest* request)
{
    if (request->node.closed)
        return;
    Player_OnStreamFailed(request->player, request);
    // Set after the player has been told, so the request has to outlive Player_OnStreamFailed and
    // still counts as open during it.
    request->node.closed = 1;
}

// Only tells the host; marking the request closed is left to the caller.
void LoadRequest_Close(LoadRequest* request)
{
    // A closed request's transfer is over at the host already: it ended
    // it, refused it, or heard of its end before.
    if (request->node.closed || !request->player)
        return;
    HostCall_CloseUrlStream(request->player, (uint32_t)request->node.id);
}

// Closed requests are allowed, so that events still queued for one can find it.
LoadRequest* LoadRequest_FindForPlayer(Player* player, int32_t id)
{
    return LoadRequest_Find(ListOf(player), id, true);
}

int32_t LoadRequest_Id(const LoadRequest* request) { return request->node.id; }

// Counts queued events, which hold off the purge. The result is kept within 0 to 32767 to fit its
// 16-bit field: pending 1 with delta -3 gives 0.
void LoadRequest_AdjustPending(LoadRequest* request, int32_t delta)
{
    int32_t pending = request->node.pending + delta;
    if (pending < 0)
        pending = 0;
    if (pending > 0x7FFF)
        pending = 0x7FFF;
    request->node.pending = (int16_t)pending;
}

bool LoadRequest_LoadsVariables(const LoadRequest* request)
{
    return (request->flags & LOAD_REQUEST_VARIABLES) != 0;
}

// With resolve set this may create the receiving movie; without it, the call only reports what is
// there.
MovieInstance* LoadRequest_Receiver(LoadRequest* request, bool resolve)
{
    return resolve ? LoadRequest_ResolveTarget(request) : request->receiver;
}

void LoadRequest_MarkClosed(LoadRequest* request) { request->node.closed = 1; }

MovieInstance* LoadRequest_NewVariablesLoader(Player* player, LoadRequest* request)
{
    return Player_NewVariablesLoader(player, &request->targetValue);
}

void LoadRequest_PurgeForPlayer(Player* player) { LoadRequest_PurgeFinished(ListOf(player)); }

bool LoadRequest_ReceiveData(LoadRequest* request, const uint8_t* data, uint32_t length)
{
    if (length > 0x7FFFFFFFu || (!data && length > 0))
        return false;
    // The load starts with the first delivery. If the player declines, started stays 0 and the
    // next delivery asks again.
    if (!request->started && !LoadRequest_OnStart(request))
        return false;
    // Not owned: the bytes stay the host's.
    return LoadRequest_OnData(request, (uint8_t*)data, (int32_t)length, false);
}

void LoadRequest_Complete(LoadRequest* request, uint16_t status)
{
    if (status != LOAD_REQUEST_STATUS_OK) {
        LoadRequest_OnFail(request);
        return;
    }
    const ScriptValue* target = &request->targetValue;
    if (target->type == SCRIPT_STRING && request->player) {
        // The clip is marked before LoadRequest_OnDone, so the variable is already there when the
        // player handles the end of the stream.
        Sprite* clip = Path_ResolveClip(request->player, nullptr, target->payload.string);
        if (clip)
            ScriptObject_SetVariableString(&clip->variables, "_movieClipLoaded", "true", false);
    }
    LoadRequest_OnDone(request);
}

LoadRequest* LoadRequest_OpenTransfer(Player* player, const char* url, const HostEventRecord* event,
                                      const ScriptValue* target, const char* data, int32_t flags,
                                      const char* data2)
{
    LoadRequestList* list = ListOf(player);
    if (!list)
        return nullptr;
    LoadRequest_PurgeFinished(list);
    LoadRequest* request = LoadRequest_Create(player);
    if (!request)
        return nullptr;
    bool ok = Player_ResolveUrl(player, &request->url, url);
    // The call stands before && ok, so the parameters are stored even if the URL could not be
    // resolved.
    ok = LoadRequest_SetParams(request, &request->url, event, data, data2, target, flags, 0) && ok;
    // A request the host never opened stays in the list until the next purge.
    if (!ok || !LoadRequest_Open(request))
        request->node.closed = 1;
    // A request the host refused is returned as well, already closed; null means only that none
    // could be created.
    return request;
}

const char* LoadRequest_MovieUrl(Player* player, MovieInstance* movie)
{
    (void)player;
    return movie ? Url_Text(&movie->url) : "";
}
