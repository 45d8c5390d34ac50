// Text units back to the byte forms the host's device fonts take: UTF-8, or
// the language's double-byte form (a unit above 0xFF as its high byte, then
// its low byte). Results are new 0-terminated strings from the host
// context's heap (Heap_Delete frees them); null when memory runs out.
#ifndef LUMARIND_RENDER_TEXT_BYTES_H
#define LUMARIND_RENDER_TEXT_BYTES_H

#include <stdint.h>

struct HostContext;

// One to three bytes per unit; units are not combined into pairs.
char* Text_Ucs2ToUtf8(HostContext* context, const uint16_t* codes, int32_t count, int32_t* byteCount);
char* Text_Ucs2ToDbcs(HostContext* context, const uint16_t* codes, int32_t count, int32_t* byteCount);

#endif
