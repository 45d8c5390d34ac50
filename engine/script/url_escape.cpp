#include "script/url_escape.h"

#include <stdint.h>

#include "script/str.h"
#include "script/strbuf.h"

bool Url_CharNeedsEscape(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    return !(c == '*' || c == '-' || c == '.' || c == '_');
}

bool StrBuf_AppendUrlEncoded(StrBuf* buffer, EngineHeap* heap, const char* text, bool spaceAsPlus) {
    if (!text) return true;
    int32_t n = Str_Length(text);
    // Text taken from the buffer itself is re-read through its offset, since
    // each append may move the block.
    uintptr_t base = (uintptr_t)buffer->data, p = (uintptr_t)text;
    bool inside = buffer->data && p >= base && p < base + (uint32_t)buffer->capacity;
    int32_t offset = inside ? (int32_t)(p - base) : 0;
    for (int32_t i = 0; i < n; i++) {
        uint8_t c = (uint8_t)(inside ? buffer->data[offset + i] : text[i]);
        bool ok;
        if (!Url_CharNeedsEscape(c)) {
            ok = StrBuf_AppendChar(buffer, heap, (char)c);
        } else if (c == ' ' && spaceAsPlus) {
            ok = StrBuf_AppendChar(buffer, heap, '+');
        } else {
            char esc[4] = {'%', Str_HexDigit(c >> 4u), Str_HexDigit(c), 0};
            ok = StrBuf_Append(buffer, heap, esc);
        }
        if (!ok) return false;
    }
    return true;
}
