// StrBuf: growable engine strings. Growth copies into a new block and frees
// the old one, so text that lies inside the buffer's own block is located by
// offset before any reservation and read from the new block afterwards.
#include "script/strbuf.h"

#include <stdint.h>
#include <string.h>

#include "core/heap.h"
#include "script/str.h"

static inline bool StrBuf_Holds(const StrBuf* buffer, const char* text) {
    if (!buffer->data || !text) return false;
    uintptr_t base = (uintptr_t)buffer->data, p = (uintptr_t)text;
    return p >= base && p < base + (uint32_t)buffer->capacity;
}

void StrBuf_SetGranularity(StrBuf* buffer, int32_t n) {
    if (n >= 10)
        buffer->granularityMask = 31;
    else if (n <= 0)
        buffer->granularityMask = 0;
    else
        buffer->granularityMask = (int32_t)((1u << n) - 1);
}

void StrBuf_Init(StrBuf* buffer, int32_t n) {
    buffer->data = nullptr;
    buffer->length = 0;
    buffer->capacity = 0;
    StrBuf_SetGranularity(buffer, n);
}

bool StrBuf_Reserve(StrBuf* buffer, EngineHeap* heap, int32_t needed) {
    if (buffer->data && buffer->capacity >= needed) return true;
    if (needed < 1) needed = 1;  // a block always has room for the terminator
    int64_t mask = (uint32_t)buffer->granularityMask;
    int64_t size = ((int64_t)needed + mask) & ~mask;
    if (size > INT32_MAX) return false;
    char* block = (char*)Heap_New((uint32_t)size, heap, 1);
    if (!block) return false;
    if (buffer->data) {
        memcpy(block, buffer->data, (size_t)buffer->length + 1);
        Heap_Delete(buffer->data);
    } else {
        buffer->length = 0;
        block[0] = 0;
    }
    buffer->data = block;
    buffer->capacity = (int32_t)size;
    return true;
}

static void StrBuf_Free(StrBuf* buffer) {
    Heap_Delete(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
    buffer->capacity = 0;
}

// Replaces the contents with n bytes of text (n within text).
static bool StrBuf_ReplaceBytes(StrBuf* buffer, EngineHeap* heap, const char* text, int32_t n) {
    if (text == buffer->data) return true;
    if (StrBuf_Holds(buffer, text)) {
        // A tail of its own text: move it down rather than free it first.
        memmove(buffer->data, text, (size_t)n);
        buffer->data[n] = 0;
        buffer->length = n;
        return true;
    }
    StrBuf_Free(buffer);
    if (n == INT32_MAX || !StrBuf_Reserve(buffer, heap, n + 1)) return false;
    memcpy(buffer->data, text, (size_t)n);
    buffer->data[n] = 0;
    buffer->length = n;
    return true;
}

bool StrBuf_Set(StrBuf* buffer, EngineHeap* heap, const char* text) {
    if (!text) {
        StrBuf_Free(buffer);
        return true;
    }
    return StrBuf_ReplaceBytes(buffer, heap, text, Str_Length(text));
}

bool StrBuf_SetN(StrBuf* buffer, EngineHeap* heap, const char* text, int32_t n) {
    if (!text) text = "";
    int32_t len = 0;
    while (len < n && text[len]) len++;
    return StrBuf_ReplaceBytes(buffer, heap, text, len);
}

bool StrBuf_InitFrom(StrBuf* buffer, EngineHeap* heap, const char* text, int32_t n) {
    StrBuf_Init(buffer, n);
    return StrBuf_Set(buffer, heap, text);
}

bool StrBuf_Assign(StrBuf* buffer, EngineHeap* heap, const StrBuf* other) {
    if (other == buffer) return true;
    if (!other->data) {
        StrBuf_Free(buffer);
        return true;
    }
    return StrBuf_ReplaceBytes(buffer, heap, other->data, other->length);
}

static bool StrBuf_AppendBytes(StrBuf* buffer, EngineHeap* heap, const char* bytes, int32_t n) {
    bool inside = StrBuf_Holds(buffer, bytes);
    int32_t offset = inside ? (int32_t)(bytes - buffer->data) : 0;
    int64_t needed = (int64_t)buffer->length + n + 1;
    if (needed > INT32_MAX || !StrBuf_Reserve(buffer, heap, (int32_t)needed)) return false;
    const char* src = inside ? buffer->data + offset : bytes;
    memmove(buffer->data + buffer->length, src, (size_t)n);
    buffer->length += n;
    buffer->data[buffer->length] = 0;
    return true;
}

bool StrBuf_Append(StrBuf* buffer, EngineHeap* heap, const char* text) {
    if (!text) return true;
    return StrBuf_AppendBytes(buffer, heap, text, Str_Length(text));
}

bool StrBuf_AppendChar(StrBuf* buffer, EngineHeap* heap, char c) { return StrBuf_AppendBytes(buffer, heap, &c, 1); }

bool StrBuf_AppendBuf(StrBuf* buffer, EngineHeap* heap, const StrBuf* other) {
    if (other->length == 0) return true;
    return StrBuf_AppendBytes(buffer, heap, other->data, other->length);
}

bool StrBuf_AppendInt(StrBuf* buffer, EngineHeap* heap, int32_t value, int32_t radix) {
    char digits[40];
    return StrBuf_Append(buffer, heap, Str_FormatInt(value, radix, digits, (int32_t)sizeof digits));
}
