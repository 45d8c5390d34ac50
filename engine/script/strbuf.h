// StrBuf: a growable byte string in one engine-heap block.
// Invariant: when data is not null, data[length] is 0 and capacity is at
// least length + 1. Capacities are multiples of granularityMask + 1.
// A buffer is released by Heap_Delete(data); there is no destroy function.
// Operations that may allocate take the heap second and return false when
// memory runs out. Text handed in may lie inside the buffer's own block.
#ifndef LUMARIND_SCRIPT_STRBUF_H
#define LUMARIND_SCRIPT_STRBUF_H

#include <stdint.h>

struct EngineHeap;

struct StrBuf {
    char* data;  // null until the first successful reservation
    int32_t length;
    int32_t capacity;
    int32_t granularityMask;
};
static_assert(sizeof(StrBuf) == 16, "StrBuf is 16 bytes");

// Empty, unallocated, with granularity n.
void StrBuf_Init(StrBuf* buffer, int32_t n);
bool StrBuf_InitFrom(StrBuf* buffer, EngineHeap* heap, const char* text, int32_t n);
// Mask 2^n - 1 for n below 10 (0 for n of 0 or less), else 31.
void StrBuf_SetGranularity(StrBuf* buffer, int32_t n);
// Room for needed bytes, terminator included.
bool StrBuf_Reserve(StrBuf* buffer, EngineHeap* heap, int32_t needed);
// A null text empties the buffer and frees its block. On failure the buffer
// is left empty.
bool StrBuf_Set(StrBuf* buffer, EngineHeap* heap, const char* text);
// At most n bytes of text (fewer when it ends sooner); a null text stores "".
bool StrBuf_SetN(StrBuf* buffer, EngineHeap* heap, const char* text, int32_t n);
// Copies other's text; an unallocated other frees the buffer's block.
bool StrBuf_Assign(StrBuf* buffer, EngineHeap* heap, const StrBuf* other);
// Appends leave the contents unchanged when they fail.
bool StrBuf_Append(StrBuf* buffer, EngineHeap* heap, const char* text);
bool StrBuf_AppendChar(StrBuf* buffer, EngineHeap* heap, char c);
bool StrBuf_AppendBuf(StrBuf* buffer, EngineHeap* heap, const StrBuf* other);
bool StrBuf_AppendInt(StrBuf* buffer, EngineHeap* heap, int32_t value, int32_t radix);

#endif
