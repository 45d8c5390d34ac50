// URL requests: what the getURL actions of scripts ask for, queued while the
// scripts run and processed afterwards by the frame driver. A request opens
// a URL through the host, loads a movie or variables into a level or clip,
// or (a URL beginning "FSCommand:") runs a classic fscommand.
//
// One request with a non-empty URL is accepted per script run; the count
// resets when a top-level run of the action queue begins.
#ifndef LUMARIND_CORE_URL_REQUEST_H
#define LUMARIND_CORE_URL_REQUEST_H

#include <stdint.h>

#include "host_table.h"

struct Player;

// Flags: the flags byte of the getURL2 action (0 for getURL).
enum {
    URL_REQUEST_LOAD_VARIABLES = 0x80,  // variables instead of a movie
    URL_REQUEST_TARGET_CLIP = 0x40,     // the target names a clip
    URL_REQUEST_METHOD_MASK = 0x03      // 1 GET, 2 POST
};

// Every string is an engine-heap copy owned by the record.
struct UrlRequest {
    UrlRequest* next;
    char* url;            // the URL, or "FSCommand:" and a command
    char* target;         // window, level name or clip path; an fscommand's arguments
    char* data;           // form-encoded variables sent along, or null
    char* data2;          // the second request string, or null
    uint16_t flags;
    void* targetObject;   // a script object that receives loaded variables, or null
    HostEventRecord event;  // the event whose handlers made the request
    char* callerPath;     // the clip that issued an fscommand, or null
};

// Queues a copy of the record (the queue then owns its strings) stamped
// with the current event; false when refused, and the caller keeps and
// frees the strings.
bool Player_QueueUrlRequest(Player* player, const UrlRequest* request);
// Takes the whole queue, processes each request in order unless discard is
// set, and frees them. Requests queued meanwhile wait for the next flush.
void Player_FlushUrlRequests(Player* player, bool discard);
void Player_ProcessUrlRequest(Player* player, UrlRequest* request);
// Host slot 0x74 with the resolved URL; the host's answer (0 = refused).
uint16_t Player_OpenUrl(Player* player, UrlRequest* request);
// Frees the strings and the record.
void UrlRequest_Free(UrlRequest* request);

// The level a name like "_level3" or "_velvex3" gives, or -1 when the text
// is no level name.
int32_t UrlRequest_ParseLevel(const char* text);

#endif
