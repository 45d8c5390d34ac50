// URLs taken apart (see url.h).
#include "net/url.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "script/str.h"

namespace {

void FreeText(StrBuf* text)
{
    Heap_Delete(text->data);
    StrBuf_Init(text, URL_TEXT_GRANULARITY);
}

// The network schemes, with the length of their prefix.
int32_t NetworkScheme(const char* text, int32_t* prefix)
{
    static const struct {
        const char* name;
        int32_t scheme;
    } kSchemes[] = {{"http://", URL_SCHEME_HTTP}, {"https://", URL_SCHEME_HTTP}, {"ftp://", URL_SCHEME_FTP}};
    for (const auto& s : kSchemes) {
        if (Str_SkipPrefixNoCase(text, s.name)) {
            *prefix = Str_Length(s.name);
            return s.scheme;
        }
    }
    return -1;
}

// A file URL's rest as a local path: "/C|/a%20b" gives "C:\a b", while
// "//server/share" keeps its two leading slashes as backslashes. A '%'
// without two hex digits after it ends the path.
bool BuildLocalPath(UrlObject* url, const char* p)
{
    if (p[0] == '/' && p[1] != '/')
        ++p;
    bool driveSeen = false;
    for (; *p; ++p) {
        char c = *p;
        if (c == '|' && !driveSeen) {
            driveSeen = true;
            c = ':';
        } else if (c == '/') {
            c = '\\';
        } else if (c == '%') {
            int32_t high = Str_HexDigitValue((uint8_t)p[1]);
            int32_t low = high < 0 ? -1 : Str_HexDigitValue((uint8_t)p[2]);
            if (low < 0)
                break;
            c = (char)(high * 16 + low);
            p += 2;
        }
        if (!StrBuf_AppendChar(&url->path, url->heap, c))
            return false;
    }
    return true;
}

// The port after the last ':' of the host part; '-' right after the colon
// makes it negative, no digits make it 0.
int32_t PortOf(const char* host, int32_t length, int32_t port)
{
    for (int32_t i = 0; i < length; ++i) {
        if (host[i] != ':')
            continue;
        const char* digits = host + i + 1;
        bool negative = i + 1 < length && *digits == '-';
        if (negative)
            ++digits;
        uint32_t value = Str_ParseUnsigned(digits);
        port = negative ? (int32_t)(0u - value) : (int32_t)value;
    }
    return port;
}

}  // namespace

void Url_Init(UrlObject* url, HostContext* owner)
{
    StrBuf_Init(&url->url, URL_TEXT_GRANULARITY);
    StrBuf_Init(&url->host, URL_TEXT_GRANULARITY);
    StrBuf_Init(&url->path, URL_TEXT_GRANULARITY);
    url->port = URL_DEFAULT_PORT;
    url->scheme = URL_SCHEME_FILE;
    url->owner = owner;
    url->heap = owner ? owner->heap : nullptr;
}

bool Url_InitParse(UrlObject* url, HostContext* owner, const char* text, const UrlObject* base)
{
    Url_Init(url, owner);
    return Url_Set(url, text, base);
}

void Url_Clear(UrlObject* url)
{
    FreeText(&url->url);
    FreeText(&url->host);
    FreeText(&url->path);
    url->port = URL_DEFAULT_PORT;
    url->scheme = URL_SCHEME_FILE;
}

bool Url_Set(UrlObject* url, const char* text, const UrlObject* base)
{
    // The text or the base may be this URL's own: both are read first.
    int32_t scheme = base ? base->scheme : URL_SCHEME_FILE;
    StrBuf copy;
    StrBuf_Init(&copy, URL_TEXT_GRANULARITY);
    bool copied = StrBuf_Set(&copy, url->heap, text ? text : "");
    Url_Clear(url);
    url->scheme = scheme;
    if (!copied)
        return false;
    url->url = copy;
    return Url_Parse(url);
}

bool Url_Parse(UrlObject* url)
{
    FreeText(&url->host);
    FreeText(&url->path);
    url->port = URL_DEFAULT_PORT;
    const char* text = url->url.data ? url->url.data : "";
    if (const char* rest = Str_SkipPrefixNoCase(text, "file://")) {
        url->scheme = URL_SCHEME_FILE;
        return BuildLocalPath(url, rest);
    }
    int32_t prefix = 0;
    int32_t scheme = NetworkScheme(text, &prefix);
    if (scheme < 0)
        return StrBuf_Set(&url->path, url->heap, text);
    url->scheme = scheme;
    const char* host = text + prefix;
    const char* slash = Str_FindChar(host, '/');
    int32_t hostLength = slash ? (int32_t)(slash - host) : Str_Length(host);
    url->port = PortOf(host, hostLength, URL_DEFAULT_PORT);
    return StrBuf_SetN(&url->host, url->heap, host, hostLength) &&
           (!slash || StrBuf_Set(&url->path, url->heap, slash));
}

bool Url_Copy(UrlObject* destination, const UrlObject* source)
{
    if (destination == source)
        return true;
    destination->owner = source->owner;
    destination->heap = source->heap;
    destination->scheme = source->scheme;
    destination->port = source->port;
    EngineHeap* heap = destination->heap;
    return StrBuf_Assign(&destination->url, heap, &source->url) &&
           StrBuf_Assign(&destination->host, heap, &source->host) &&
           StrBuf_Assign(&destination->path, heap, &source->path);
}

void Url_Destroy(UrlObject* url, uint32_t flags)
{
    if (!url)
        return;
    FreeText(&url->url);
    FreeText(&url->host);
    FreeText(&url->path);
    if (flags & 1)
        Heap_Delete(url);
}

const char* Url_Text(const UrlObject* url)
{
    return url && url->url.data ? url->url.data : "";
}

bool Player_ResolveUrl(Player* player, UrlObject* out, const char* text)
{
    // The player keeps no base text of its own, so its URL is the base.
    return Url_Set(out, text, &player->playerUrl);
}
