// Load streams: loading a movie or variables into a level or a clip (the
// loadMovie, unloadMovie and loadVariables requests of the URL queue), and
// the four events of a stream the host delivers through its load request:
// opened, data, done, failed. Each event runs at once while the player is
// free and is queued as a player event while it is busy, so that a stream's
// events always reach the movie in arrival order.
#ifndef LUMARIND_CORE_LOAD_STREAM_H
#define LUMARIND_CORE_LOAD_STREAM_H

#include <stdint.h>

struct HostEventRecord;
struct LoadRequest;
struct ScriptValue;
struct Player;
struct UrlRequest;

// Loads into the target value of a URL request: a clip path (emptied first
// unless variables are loaded), or a level number (an empty URL unloads
// the level at once).
void Player_LoadMovie(Player* player, const UrlRequest* request, const ScriptValue* target);
// Null when a clip path does not resolve or no load request can be made.
LoadRequest* Player_OpenLoadStream(Player* player, const char* url, const HostEventRecord* event,
                                   const ScriptValue* target, const char* data, int32_t flags,
                                   const char* data2);

// The stream events, from the load requests. owned: data is an engine-heap
// block handed over.
bool Player_OnStreamNew(Player* player, LoadRequest* stream);
void Player_OnStreamData(Player* player, LoadRequest* stream, uint8_t* data, int32_t length, bool owned);
void Player_OnStreamDone(Player* player, LoadRequest* stream);
void Player_OnStreamFailed(Player* player, LoadRequest* stream);

// What the events do, at once or from the queue.
bool Player_BeginStream(Player* player, LoadRequest* stream);
void Player_FeedStream(Player* player, LoadRequest* stream, uint8_t* data, int32_t length, bool owned);
void Player_FinishStream(Player* player, LoadRequest* stream);
void Player_FailStream(Player* player, LoadRequest* stream);
void Player_EndStream(Player* player, LoadRequest* stream, bool ok);

#endif
