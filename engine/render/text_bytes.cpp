// Unit-to-byte conversions for device-font text.
#include "render/text_bytes.h"

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"

// Room for count units of at most perUnit bytes each and the terminator;
// null when that does not fit a heap request.
static char* Text_NewBytes(HostContext* context, int32_t count, uint32_t perUnit)
{
    // Computed in 64 bits, since a large count times three would wrap in 32 bits and give too
    // small a block.
    uint64_t bytes = (uint64_t)(uint32_t)count * perUnit + 1;
    if (bytes > 0x7FFFFFFFu)
        return nullptr;
    return (char*)Heap_New((uint32_t)bytes, context->heap, PLAYER_OBJECT_TAG);
}

char* Text_Ucs2ToUtf8(HostContext* context, const uint16_t* codes, int32_t count, int32_t* byteCount)
{
    // Cleared first, so a failed allocation reports zero bytes.
    if (byteCount)
        *byteCount = 0;
    // Null codes or a negative count give an empty string, not null.
    if (count < 0 || !codes)
        count = 0;
    // Sized for the worst case; shorter output leaves the rest of the block unused.
    char* text = Text_NewBytes(context, count, 3);
    if (!text)
        return nullptr;
    uint8_t* out = (uint8_t*)text;
    for (int32_t i = 0; i < count; i++) {
        uint32_t c = codes[i];
        if (c < 0x80) {
            *out++ = (uint8_t)c;
        } else if (c < 0x800) {
            out[0] = (uint8_t)(0xC0 | c >> 6);
            out[1] = (uint8_t)(0x80 | (c & 0x3F));
            out += 2;
        } else {
            // 0x20AC becomes E2 82 AC: the top four bits, then two groups of six.
            out[0] = (uint8_t)(0xE0 | c >> 12);
            out[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            out[2] = (uint8_t)(0x80 | (c & 0x3F));
            out += 3;
        }
    }
    *out = 0;
    // The terminator is not counted.
    if (byteCount)
        *byteCount = (int32_t)(out - (uint8_t*)text);
    return text;
}

char* Text_Ucs2ToDbcs(HostContext* context, const uint16_t* codes, int32_t count, int32_t* byteCount)
{
    if (byteCount)
        *byteCount = 0;
    if (count < 0 || !codes)
        count = 0;
    char* text = Text_NewBytes(context, count, 2);
    if (!text)
        return nullptr;
    uint8_t* out = (uint8_t*)text;
    for (int32_t i = 0; i < count; i++) {
        uint32_t c = codes[i];
        // 0x82A0 is written as 82 A0 and 0x41 as the single byte 41, so the length depends on the
        // text.
        if (c > 0xFF)
            *out++ = (uint8_t)(c >> 8);
        *out++ = (uint8_t)c;
    }
    *out = 0;
    if (byteCount)
        *byteCount = (int32_t)(out - (uint8_t*)text);
    return text;
}
