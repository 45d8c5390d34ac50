// URL-encoded forms (see forms.h).
#include "script/forms.h"

#include <string.h>

#include "core/heap.h"
#include "core/player.h"
#include "script/conversions.h"
#include "script/str.h"
#include "script/strbuf.h"
#include "script/url_escape.h"
#include "script/variables.h"
#include "swf/movie.h"
#include "swf/sprite.h"

bool Var_EncodeForm(Player* player, StrBuf* buffer, VarEntry* first)
{
    EngineHeap* heap = player->hostContext->heap;
    bool any = false;
    for (VarEntry* e = first; e; e = e->next) {
        if (!e->name || e->name[0] == '$' || (e->flags & VAR_HIDDEN))
            continue;
        char* text = ScriptValue_ToString(player, &e->value);
        if (!text)
            continue;
        // The separator goes before a pair, and only once a pair has been written, so skipped
        // entries leave no stray '&'. On failure the buffer keeps what was already appended.
        bool ok = (!any || StrBuf_AppendChar(buffer, heap, '&')) &&
                  StrBuf_AppendUrlEncoded(buffer, heap, e->name, true) && StrBuf_AppendChar(buffer, heap, '=') &&
                  StrBuf_AppendUrlEncoded(buffer, heap, text, true);
        Heap_Delete(text);
        if (!ok)
            return false;
        any = true;
    }
    return true;
}

const char* Url_DecodeChar(EngineHeap* heap, const char* text, const char* end, StrBuf* buffer)
{
    char c = *text;
    if (c == '+') {
        StrBuf_AppendChar(buffer, heap, ' ');
        return text + 1;
    }
    if (c != '%') {
        StrBuf_AppendChar(buffer, heap, c);
        return text + 1;
    }
    // '%' at the end of the text ends decoding there, as does a single hex
    // digit before it: nothing past the terminator is read.
    if (text + 1 >= end)
        return end;
    // Decoding resumes right after the bad character: '%G1' drops '%G' and continues at '1', and
    // '%4Gx' below continues at 'x'.
    if (Str_HexDigitValue((uint8_t)text[1]) < 0)
        return text + 2;
    if (text + 2 >= end)
        return end;
    if (Str_HexDigitValue((uint8_t)text[2]) < 0)
        return text + 3;
    StrBuf_AppendChar(buffer, heap, (char)Str_HexPairValue(text + 1));
    return text + 3;
}

void Var_DecodeForm(EngineHeap* heap, Sprite* clip, const char* text)
{
    if (!text || !clip)
        return;
    const char* end = text + strlen(text);
    Player* player = clip->movie ? clip->movie->player : nullptr;
    // These three bytes are the UTF-8 byte order mark. Left in place they would become part of the
    // first variable's name.
    if (player && player->encodingIndex == 9 && end - text >= 3 && (uint8_t)text[0] == 0xEF &&
        (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF)
        text += 3;
    StrBuf name, value;
    StrBuf_Init(&name, 4);
    StrBuf_Init(&value, 4);
    const char* c = text;
    while (c < end) {
        StrBuf_SetN(&name, heap, "", 0);
        StrBuf_SetN(&value, heap, "", 0);
        // Separators are looked for in the raw text, before decoding, so an encoded '%26' or '%3D'
        // becomes data and does not split the pair.
        while (c < end && *c != '=' && *c != '&')
            c = Url_DecodeChar(heap, c, end, &name);
        if (c < end && *c == '=')
            ++c;
        // Only '&' ends a value, so 'a=b=c' sets a to 'b=c'. A name without '=' is set to the
        // empty string.
        while (c < end && *c != '&')
            c = Url_DecodeChar(heap, c, end, &value);
        if (c < end && *c == '&')
            ++c;
        // Pairs without a name, as in '=5' or '&&', set nothing. The two buffers are emptied and
        // reused for each pair and released once after the loop.
        if (name.length > 0)
            ScriptObject_SetVariableString(&clip->variables, name.data, value.data ? value.data : "", false);
    }
    Heap_Delete(name.data);
    Heap_Delete(value.data);
}

void Var_DecodeQuery(EngineHeap* heap, Sprite* clip, const char* url)
{
    // A url without '?' leaves the clip's variables as they are.
    const char* query = url ? Str_FindChar(url, '?') : nullptr;
    if (query)
        Var_DecodeForm(heap, clip, query + 1);
}
