// Load requests: one per transfer the engine asks its host for (loadMovie,
// loadVariables, getURL into a level or clip). The requests of a host
// context live in one small list shared by its players; at most 4 exist at
// a time. The host opens a transfer through slot 0x78, delivers it through
// Player_OnLoadData and Player_OnLoadDone, and is told through slot 0x7C
// when the engine gives up a transfer it still has open.
//
// A request is open from its creation until it completes, fails, is refused
// by the host or is closed by its player or its target movie; the first
// purge after that, once the stream events queued for it have run, destroys
// it. Ids count up from 1 and are never reused while the context lives.
#ifndef LUMARIND_NET_LOAD_REQUEST_H
#define LUMARIND_NET_LOAD_REQUEST_H

#include <stdint.h>

#include "host_table.h"
#include "net/url.h"
#include "script/value.h"

struct HostContext;
struct MovieInstance;
struct Player;

enum {
    LOAD_REQUEST_TYPE_URL = 1,
    LOAD_REQUEST_MAX = 4,               // requests alive at a time in one context
    LOAD_REQUEST_VARIABLES = 0x80,      // flags: load variables, not a movie
    LOAD_REQUEST_STATUS_OK = 200
};

struct LoadRequestNode {
    Player* player;
    HostContext* hostContext;
    uint8_t done;      // 1 from creation on
    uint8_t closed;
    int16_t pending;   // queued stream events that keep the request alive
    int32_t id;
    int32_t type;
    LoadRequestNode* next;
};
static_assert(sizeof(LoadRequestNode) == 24, "a load-request node is 24 bytes");

struct LoadRequestList {
    LoadRequestNode* head;
    uint32_t reserved;
    int32_t count;     // nodes ever linked: the last id given
};
static_assert(sizeof(LoadRequestList) == 12, "the load-request list is 12 bytes");

struct LoadRequest {
    LoadRequestNode node;    // first, type 1
    Player* player;
    UrlObject url;
    char* data;              // sent to the host with the URL
    char* data2;             // the request's other text, kept with it
    MovieInstance* receiver; // a clip's movie, a level or a variables collector
    ScriptValue targetValue; // a clip path or a level number
    int32_t flags;           // LOAD_REQUEST_VARIABLES
    uint8_t reserved[2];
    uint8_t started;         // the start of the stream has been accepted
    uint8_t value;
    HostEventRecord requestWords;  // the event whose handlers asked for the load
};
static_assert(sizeof(LoadRequest) == 136, "a load request is 136 bytes");

// The list.
void LoadRequest_InitList(LoadRequestList* list);
// Purges what is finished; flag bit 0 also frees the list and, with it,
// whatever requests are left (no player holds them any more).
void LoadRequest_DestroyList(LoadRequestList* list, uint32_t flags);
// done 1, closed 0, pending 0; linked at the head of the player's list with
// the next id (0 and unlinked when the context has no list).
void LoadRequest_InitNode(LoadRequestNode* node, Player* player, int32_t type);
// The node with the id; a closed one only with allowClosed while events for
// it wait (pending above 0).
LoadRequestNode* LoadRequest_FindNode(LoadRequestList* list, int32_t id, bool allowClosed);
// The same, when the node is a URL load request.
LoadRequest* LoadRequest_Find(LoadRequestList* list, int32_t id, bool allowClosed);
// Unlinks every closed node without pending events, destroying requests.
void LoadRequest_PurgeFinished(LoadRequestList* list);
int32_t LoadRequest_Count(const LoadRequestList* list);
// The movie is going: each request delivering to it forgets it, is closed
// and fails, and keeps no events pending.
void LoadRequest_CloseForTarget(LoadRequestList* list, MovieInstance* movie);
// Shutdown: the player's unfinished requests are closed and marked done and
// closed; then a purge.
void LoadRequest_CloseForPlayer(LoadRequestList* list, Player* player);

// One request.
// Null when 4 requests exist or memory runs out.
LoadRequest* LoadRequest_Create(Player* player);
void LoadRequest_Init(LoadRequest* request, Player* player);
// Copies of the URL (unless it is the request's own), both texts, the
// target value and the event record (zeros for null). False when memory
// ran out.
bool LoadRequest_SetParams(LoadRequest* request, const UrlObject* url, const HostEventRecord* event,
                           const char* data, const char* data2, const ScriptValue* target, int32_t flags,
                           uint8_t value);
// Flag bit 0 also frees the request; it must be unlinked already.
void LoadRequest_Destroy(LoadRequest* request, uint32_t flags);
// The receiving movie, found or made once: a variables collector, a new
// movie in the target clip's place, or the level the number names. The
// request's URL becomes the receiver's own. Null when there is none.
MovieInstance* LoadRequest_ResolveTarget(LoadRequest* request);
// Host slot 0x78; false for an empty URL or a refusal.
bool LoadRequest_Open(LoadRequest* request);
// The player's start of the stream; false when closed or refused.
bool LoadRequest_OnStart(LoadRequest* request);
// False when the request is closed (owned data is then freed).
bool LoadRequest_OnData(LoadRequest* request, uint8_t* data, int32_t length, bool owned);
void LoadRequest_OnDone(LoadRequest* request);
void LoadRequest_OnFail(LoadRequest* request);
// Host slot 0x7C while the host still has the transfer open.
void LoadRequest_Close(LoadRequest* request);

// The driver's entries (driver_hooks.h).
LoadRequest* LoadRequest_FindForPlayer(Player* player, int32_t id);
int32_t LoadRequest_Id(const LoadRequest* request);
void LoadRequest_AdjustPending(LoadRequest* request, int32_t delta);
bool LoadRequest_LoadsVariables(const LoadRequest* request);
MovieInstance* LoadRequest_Receiver(LoadRequest* request, bool resolve);
// Marks the request closed; the host is not told.
void LoadRequest_MarkClosed(LoadRequest* request);
MovieInstance* LoadRequest_NewVariablesLoader(Player* player, LoadRequest* request);
void LoadRequest_PurgeForPlayer(Player* player);
// Player_OnLoadData: starts the stream first when needed, then hands the
// bytes on; false when refused (not started, closed, too long).
bool LoadRequest_ReceiveData(LoadRequest* request, const uint8_t* data, uint32_t length);
// Player_OnLoadDone: 200 completes, any other status fails.
void LoadRequest_Complete(LoadRequest* request, uint16_t status);
// A new transfer: purge, create, resolve the URL against the player's base,
// ask the host; a refused request is closed at once and returned all the
// same. Null when no request could be made.
LoadRequest* LoadRequest_OpenTransfer(Player* player, const char* url, const HostEventRecord* event,
                                      const ScriptValue* target, const char* data, int32_t flags,
                                      const char* data2);
// The URL a movie came from ("" when none).
const char* LoadRequest_MovieUrl(Player* player, MovieInstance* movie);

#endif
