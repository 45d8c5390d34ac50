// UrlObject: a URL taken apart. The engine never fetches anything itself;
// it only needs to know what a URL names so that the host can be asked for
// it: for http, https and ftp the host part (with its port) and the path,
// for file URLs a local path in the host's own form (drive letter with ':',
// backslashes, %-escapes decoded), for anything else the text as it is.
//
// A text without a scheme is relative: it keeps the scheme of the base it
// is set against (the player's own URL, or a movie's for what it loads).
#ifndef LUMARIND_NET_URL_H
#define LUMARIND_NET_URL_H

#include <stdint.h>

#include "script/strbuf.h"

struct EngineHeap;
struct HostContext;
struct Player;

enum UrlScheme {
    URL_SCHEME_HTTP = 0,  // http and https
    URL_SCHEME_FTP = 1,
    URL_SCHEME_FILE = 2   // also the scheme of a cleared URL
};

enum {
    URL_DEFAULT_PORT = 80,
    URL_TEXT_GRANULARITY = 5  // the parts grow in 32-byte steps
};

struct UrlObject {
    StrBuf url;    // the whole text, unchanged
    StrBuf host;   // network schemes: up to the first '/', port included
    StrBuf path;   // the local path, the text from the first '/', or the whole text
    int32_t port;
    int32_t scheme;  // UrlScheme
    EngineHeap* heap;
    HostContext* owner;
};
static_assert(sizeof(UrlObject) == 64, "a URL object is 64 bytes");

// Empty parts, port 80, file scheme; the heap is the host context's.
void Url_Init(UrlObject* url, HostContext* owner);
// Url_Init, then Url_Set. False when memory ran out.
bool Url_InitParse(UrlObject* url, HostContext* owner, const char* text, const UrlObject* base);
// Frees the three parts; port 80, file scheme.
void Url_Clear(UrlObject* url);
// The text (null: empty) parsed anew; a base hands over its scheme, which a
// text without a scheme keeps. False when memory ran out (the URL is then
// left cleared, with the base's scheme).
bool Url_Set(UrlObject* url, const char* text, const UrlObject* base);
// Takes url->url apart into host, path, port and scheme.
bool Url_Parse(UrlObject* url);
// Owner, heap, parts, scheme and port; a copy onto itself does nothing.
bool Url_Copy(UrlObject* destination, const UrlObject* source);
// Frees the parts; flag bit 0 also frees the object.
void Url_Destroy(UrlObject* url, uint32_t flags);
// The whole text; "" while empty.
const char* Url_Text(const UrlObject* url);

// Parses text relative to the player's base, its own URL. out must have
// been initialised.
bool Player_ResolveUrl(Player* player, UrlObject* out, const char* text);

#endif
