// Byte text to 16-bit text units. Both converters run one tight loop over
// the bytes: the double-byte one classifies each byte through a 256-entry
// table taken from the record in force once per call (a call through the
// record for every byte costs more than the conversion itself).
#include "input/text_convert.h"

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "input/text_ops.h"

enum { BYTE_PLAIN = 0, BYTE_LEAD = 1, BYTE_LINE_END = 2 };

// 10 ^ 13: the other half of a CR LF or LF CR pair.
enum { LINE_END_PAIR_XOR = 0x0A ^ 0x0D };

static uint16_t* Text_NewUnits(EngineHeap* heap, int32_t count)
{
    return (uint16_t*)Heap_NewArray(heap, (uint32_t)count + 1, sizeof(uint16_t), 0, PLAYER_OBJECT_TAG);
}

uint16_t* Text_ToUtf16(const Player* player, const uint8_t* data, int32_t offset, int32_t count, int32_t* unitCount)
{
    if (player->encodingIndex == TEXT_ENCODING_UTF8)
        return Text_Utf8ToUtf16(player->hostContext, data, offset, count, unitCount);
    if (unitCount)
        *unitCount = 0;
    if (count < 0 || !data)
        count = 0;
    uint16_t* units = Text_NewUnits(player->hostContext->heap, count);
    if (!units)
        return nullptr;

    uint8_t kind[256];
    Text_LeadByteTable(player, kind);
    kind[10] = (uint8_t)(kind[10] | BYTE_LINE_END);
    kind[13] = (uint8_t)(kind[13] | BYTE_LINE_END);

    const uint8_t* p = count ? data + offset : nullptr;
    const uint8_t* end = p + count;
    uint16_t* out = units;
    while (p < end) {
        uint8_t b = *p;
        uint8_t k = kind[b];
        if (k == BYTE_PLAIN) {
            *out++ = b;
            p++;
        } else if (k & BYTE_LEAD) {
            if (end - p > 1) {
                *out++ = (uint16_t)(b << 8 | p[1]);
                p += 2;
            } else {
                *out++ = b;  // a lead byte with nothing after it stands alone
                p++;
            }
        } else {
            *out++ = TEXT_LINE_END;
            p += (end - p > 1 && p[1] == (b ^ LINE_END_PAIR_XOR)) ? 2 : 1;
        }
    }
    *out = 0;
    if (unitCount)
        *unitCount = (int32_t)(out - units);
    return units;
}

int32_t Text_Utf8SequenceLength(uint8_t byte)
{
    if (byte < 0x80)
        return 1;
    if ((byte & 0xE0) == 0xC0)
        return 2;
    if ((byte & 0xF0) == 0xE0)
        return 3;
    if ((byte & 0xF8) == 0xF0)
        return 4;
    if ((byte & 0xFC) == 0xF8)
        return 5;
    if (byte == 0xFC || byte == 0xFD)
        return 6;
    return 1;
}

uint16_t* Text_Utf8ToUtf16(HostContext* context, const uint8_t* data, int32_t offset, int32_t count,
                           int32_t* unitCount)
{
    if (unitCount)
        *unitCount = 0;
    if (count < 0 || !data)
        count = 0;
    uint16_t* units = Text_NewUnits(context->heap, count);
    if (!units)
        return nullptr;

    const uint8_t* p = count ? data + offset : nullptr;
    const uint8_t* end = p + count;
    uint16_t* out = units;
    while (p < end) {
        uint8_t b = *p;
        if (b < 0x80) {
            if (b != 10 && b != 13) {
                *out++ = b;
                p++;
            } else {
                *out++ = TEXT_LINE_END;
                p += (end - p > 1 && p[1] == (b ^ LINE_END_PAIR_XOR)) ? 2 : 1;
            }
            continue;
        }
        if ((b & 0xF0) == 0xE0) {
            if (end - p >= 3) {
                *out++ = (uint16_t)((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
                p += 3;
            } else {
                p++;  // a cut sequence: its lead byte goes, what follows is read on its own
            }
        } else if ((b & 0xE0) == 0xC0) {
            if (end - p >= 2) {
                *out++ = (uint16_t)((b & 0x1F) << 6 | (p[1] & 0x3F));
                p += 2;
            } else {
                p++;
            }
        } else {
            // Continuation bytes, 0xFE, 0xFF and the leads of sequences beyond
            // the 16-bit plane stand for themselves.
            *out++ = b;
            p++;
        }
    }
    *out = 0;
    if (unitCount)
        *unitCount = (int32_t)(out - units);
    return units;
}
