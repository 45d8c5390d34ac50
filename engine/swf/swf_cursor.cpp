// The SWF reader. Every byte is fetched through a bounds test against the
// cursor's [data, end); the tests are done in 64 bits so that neither a
// lying length nor a position near 2^31 can wrap them. The bit functions'
// common paths (bits buffered; the next four bytes inside the data) are
// inline in the header; what is here handles the last bytes of the data and
// reads outside it.
#include "swf/swf_cursor.h"

#include <string.h>

#include "core/host_context.h"
#include "core/player_error.h"
#include "script/str.h"

int32_t SwfCursor_EndOffset(const SwfCursor* cursor) { return (int32_t)SwfCursor_End64(cursor); }

bool SwfCursor_HasBytes(const SwfCursor* cursor, int32_t n) {
    int64_t pos = cursor->position;
    return pos >= 0 && n >= 0 && pos + n <= SwfCursor_End64(cursor);
}

void SwfCursor_RaiseCorrupt(SwfCursor* cursor) {
    if (cursor->player) Player_RaiseFatalError(cursor->player, PLAYER_ERR_CORRUPT_SWF);
}

// A read left the data: zeros were handed out instead.
static void SwfCursor_Overrun(SwfCursor* cursor) {
    if (cursor->overrun) return;
    cursor->overrun = 1;
    SwfCursor_RaiseCorrupt(cursor);
}

void SwfCursor_ResetBits(SwfCursor* cursor) {
    cursor->bitBuffer = 0;
    cursor->bitsLeft = 0;
}

void SwfCursor_InitOver(SwfCursor* cursor, MovieInstance* movie, Player* player, HostContext* hostContext,
                        uint8_t* data, int32_t length, int32_t position) {
    cursor->data = data;
    cursor->end = (data && length > 0) ? data + length : data;
    cursor->movie = movie;
    cursor->position = position;
    cursor->tagStart = 0;
    cursor->tagEnd = SWF_TAG_END_UNSET;
    cursor->tagCode = 0;
    cursor->player = player;
    cursor->hostContext = hostContext;
    cursor->overrun = 0;
    SwfCursor_ResetBits(cursor);
}

void SwfCursor_Init(SwfCursor* cursor, MovieInstance* movie, uint8_t* data, int32_t position) {
    // A movie begins with its sprite, and a sprite with its cursor.
    const SwfCursor* own = (const SwfCursor*)movie;
    uint8_t* end = data;
    if (own && own != cursor) {
        cursor->player = own->player;
        cursor->hostContext = own->hostContext;
        // Only data inside the movie's own bytes is bounded by its end.
        uintptr_t d = (uintptr_t)data, lo = (uintptr_t)own->data, hi = (uintptr_t)own->end;
        if (data && own->data && d >= lo && d <= hi) end = own->end;
    } else if (own == cursor) {
        end = cursor->end;
    } else {
        cursor->player = nullptr;
        cursor->hostContext = nullptr;
    }
    cursor->data = data;
    cursor->end = end;
    cursor->movie = movie;
    cursor->position = position;
    cursor->tagEnd = SWF_TAG_END_UNSET;
    cursor->overrun = 0;
}

// --- plain fields ---

// Byte at offset pos, or 0 outside the data (flagged as an overrun).
static inline uint8_t SwfCursor_ByteAt(SwfCursor* c, int64_t pos) {
    if (pos >= 0 && pos < SwfCursor_End64(c)) return c->data[pos];
    SwfCursor_Overrun(c);
    return 0;
}

static inline void SwfCursor_Advance(SwfCursor* c, int32_t n) {
    c->position = (int32_t)((uint32_t)c->position + (uint32_t)n);
}

uint8_t SwfCursor_ReadU8(SwfCursor* cursor) {
    uint8_t v = SwfCursor_ByteAt(cursor, cursor->position);
    SwfCursor_Advance(cursor, 1);
    return v;
}

uint16_t SwfCursor_ReadU16(SwfCursor* cursor) {
    int64_t p = cursor->position;
    uint16_t v;
    if (SwfCursor_HasBytes(cursor, 2))
        v = (uint16_t)(cursor->data[p] | cursor->data[p + 1] << 8);
    else
        v = (uint16_t)(SwfCursor_ByteAt(cursor, p) | SwfCursor_ByteAt(cursor, p + 1) << 8);
    SwfCursor_Advance(cursor, 2);
    return v;
}

uint32_t SwfCursor_ReadU32(SwfCursor* cursor) {
    int64_t p = cursor->position;
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | SwfCursor_ByteAt(cursor, p + i);
    SwfCursor_Advance(cursor, 4);
    return v;
}

// --- tag headers ---

int32_t SwfCursor_NextTag(SwfCursor* cursor, int32_t limit) {
    if (!cursor->movie) return -1;
    int64_t endOff = SwfCursor_End64(cursor);
    int64_t pos = cursor->position;
    cursor->tagStart = cursor->position;
    if (pos > endOff) {
        SwfCursor_RaiseCorrupt(cursor);
        return -1;
    }
    // Nothing past the data may be read, whatever limit the caller holds.
    int64_t lim = limit < endOff ? limit : endOff;
    if (pos < 0 || lim - pos < 2) return -1;
    uint32_t word = (uint32_t)(cursor->data[pos] | cursor->data[pos + 1] << 8);
    cursor->tagCode = (int32_t)word;
    pos += 2;
    int64_t length = word & 63;
    if (length == SWF_LONG_TAG_LENGTH) {
        if (lim - pos < 4) {
            cursor->position = cursor->tagStart;
            return -1;
        }
        const uint8_t* p = cursor->data + pos;
        length = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        pos += 4;
    }
    cursor->position = (int32_t)pos;
    if (length < 0) {
        SwfCursor_RaiseCorrupt(cursor);
        return -1;
    }
    if (pos + length > lim) {
        cursor->position = cursor->tagStart;
        if (!cursor->hostContext || cursor->hostContext->strictTags) SwfCursor_RaiseCorrupt(cursor);
        return -1;
    }
    cursor->tagEnd = (int32_t)(pos + length);
    cursor->tagCode = (int32_t)(word >> 6);
    return cursor->tagCode;
}

int32_t SwfCursor_CopyBytes(SwfCursor* cursor, void* out, int32_t n) {
    int64_t count = (int64_t)cursor->tagEnd - cursor->position;
    if (n < count) count = n;
    if (count < 0 || cursor->position < 0) return 0;
    if (cursor->position + count > SwfCursor_End64(cursor)) return 0;
    if (count) memcpy(out, cursor->data + cursor->position, (size_t)count);
    SwfCursor_Advance(cursor, (int32_t)count);
    return (int32_t)count;
}

// --- colours ---

void SwfCursor_ReadColor(SwfCursor* cursor, uint16_t* out, bool withAlpha) {
    uint16_t red = SwfCursor_ReadU8(cursor);
    uint16_t green = SwfCursor_ReadU8(cursor);
    uint16_t blue = SwfCursor_ReadU8(cursor);
    out[0] = blue;
    out[1] = green;
    out[2] = red;
    out[3] = withAlpha ? SwfCursor_ReadU8(cursor) : 255;
}

uint32_t SwfCursor_ReadPackedColor(SwfCursor* cursor, bool withAlpha) {
    uint32_t red = SwfCursor_ReadU8(cursor);
    uint32_t green = SwfCursor_ReadU8(cursor);
    uint32_t blue = SwfCursor_ReadU8(cursor);
    uint32_t alpha = withAlpha ? SwfCursor_ReadU8(cursor) : 0xFF;
    return red | green << 8 | blue << 16 | alpha << 24;
}

// --- bit fields ---

// Loads the next bytes big-endian into the bit buffer: four, or the fewer
// that are left before end. With none left (or a position before data) the
// buffer fills with 32 zero bits and the overrun is raised; position still
// moves on by four, as a full load would.
static void SwfCursor_Refill(SwfCursor* c) {
    int64_t pos = c->position, endOff = SwfCursor_End64(c);
    if (pos >= 0 && pos + 4 <= endOff) {
        const uint8_t* p = c->data + pos;
        c->bitBuffer = SwfCursor_LoadBE32(p);
        c->bitsLeft = 32;
        SwfCursor_Advance(c, 4);
    } else if (pos >= 0 && pos < endOff) {
        int32_t n = (int32_t)(endOff - pos);
        uint32_t v = 0;
        for (int32_t i = 0; i < 4; i++) v = v << 8 | (i < n ? c->data[pos + i] : 0u);
        c->bitBuffer = v;
        c->bitsLeft = 8 * n;
        SwfCursor_Advance(c, n);
    } else {
        SwfCursor_Overrun(c);
        c->bitBuffer = 0;
        c->bitsLeft = 32;
        SwfCursor_Advance(c, 4);
    }
}

uint32_t SwfCursor_ReadBitsSlow(SwfCursor* cursor, int32_t n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint64_t result = 0;
    for (;;) {
        int32_t left = cursor->bitsLeft;
        if (left < 0 || left > 32) left = 0;
        uint32_t bits = cursor->bitBuffer;
        if (left >= n) {
            cursor->bitBuffer = (bits << (n - 1)) << 1;
            cursor->bitsLeft = left - n;
            return (uint32_t)(result << n | bits >> (32 - n));
        }
        if (left) {
            result = result << left | bits >> (32 - left);
            n -= left;
        }
        SwfCursor_Refill(cursor);
    }
}

void SwfCursor_Realign(SwfCursor* cursor) {
    int32_t left = cursor->bitsLeft;
    if (left > 0 && left <= 32) SwfCursor_Advance(cursor, -(left / 8));
    SwfCursor_ResetBits(cursor);
}

// --- local bit runs ---

SwfBitReader SwfBits_Begin(const SwfCursor* cursor) {
    SwfBitReader reader;
    int32_t left = cursor->bitsLeft;
    if (left < 0 || left > 32) left = 0;
    // The first unread bit; the buffered bits are the data's own bits there.
    int64_t bit = (int64_t)cursor->position * 8 - left;
    int64_t startByte = bit >> 3, endOff = SwfCursor_End64(cursor);
    reader.bitPos = (uint32_t)(bit & 7);
    reader.startByte = (int32_t)startByte;
    if (startByte >= 0 && startByte <= endOff) {
        int64_t avail = endOff - startByte;
        // Bit positions are 32-bit: a run sees at most 256 MB of data.
        if (avail > 0x10000000) avail = 0x10000000;
        reader.base = cursor->data + startByte;
        reader.availBytes = (uint32_t)avail;
    } else {
        reader.base = cursor->data;
        reader.availBytes = 0;
    }
    reader.safeLimit = reader.availBytes >= 5 ? (reader.availBytes - 4) * 8 : 0;
    return reader;
}

uint32_t SwfBits_PeekNear(const uint8_t* base, uint32_t availBytes, uint32_t bitPos) {
    uint32_t first = bitPos >> 3;
    uint64_t w = 0;  // the five bytes holding the 32 bits
    for (uint32_t i = 0; i < 5; i++) w = w << 8 | (first + i < availBytes ? base[first + i] : 0u);
    return (uint32_t)(w >> (8 - (bitPos & 7)));
}

void SwfBits_End(SwfCursor* cursor, SwfBitReader reader) {
    int64_t consumed = (int64_t)reader.startByte * 8 + reader.bitPos;
    int64_t pos = (consumed + 7) >> 3;
    int32_t left = (int32_t)(pos * 8 - consumed);
    cursor->position = (int32_t)pos;
    cursor->bitsLeft = left;
    // The unread low bits of the partly consumed byte, left-aligned.
    uint32_t last = 0;
    if (left && pos - 1 >= 0 && pos - 1 < SwfCursor_End64(cursor)) last = cursor->data[pos - 1];
    cursor->bitBuffer = left ? last << (32 - left) : 0;
    // bitPos only grows, so bits past end were consumed exactly when the run
    // ends past them.
    if ((uint64_t)reader.bitPos > (uint64_t)reader.availBytes * 8) SwfCursor_Overrun(cursor);
}

// --- bit-field records ---

void SwfCursor_ReadRect(SwfCursor* cursor, Rect* out) {
    SwfCursor_ResetBits(cursor);
    SwfBitReader r = SwfBits_Begin(cursor);
    int32_t n = (int32_t)SwfBits_Read(&r, 5);
    out->xmin = SwfBits_ReadSigned(&r, n);
    out->xmax = SwfBits_ReadSigned(&r, n);
    out->ymin = SwfBits_ReadSigned(&r, n);
    out->ymax = SwfBits_ReadSigned(&r, n);
    SwfBits_End(cursor, r);
    SwfCursor_Realign(cursor);
}

void SwfCursor_ReadMatrix(SwfCursor* cursor, Matrix* out) {
    SwfCursor_ResetBits(cursor);
    SwfBitReader r = SwfBits_Begin(cursor);
    out->a = out->d = 0x10000;
    out->b = out->c = 0;
    if (SwfBits_ReadFlag(&r)) {
        int32_t n = (int32_t)SwfBits_Read(&r, 5);
        out->a = SwfBits_ReadSigned(&r, n);
        out->d = SwfBits_ReadSigned(&r, n);
    }
    if (SwfBits_ReadFlag(&r)) {
        int32_t n = (int32_t)SwfBits_Read(&r, 5);
        out->b = SwfBits_ReadSigned(&r, n);
        out->c = SwfBits_ReadSigned(&r, n);
    }
    int32_t n = (int32_t)SwfBits_Read(&r, 5);
    out->tx = SwfBits_ReadSigned(&r, n);
    out->ty = SwfBits_ReadSigned(&r, n);
    SwfBits_End(cursor, r);
    SwfCursor_Realign(cursor);
}

void SwfCursor_ReadCxform(SwfCursor* cursor, Cxform* out, bool withAlpha) {
    SwfCursor_ResetBits(cursor);
    SwfBitReader r = SwfBits_Begin(cursor);
    uint32_t hasAdd = SwfBits_ReadFlag(&r);
    uint32_t hasMult = SwfBits_ReadFlag(&r);
    int32_t n = (int32_t)SwfBits_Read(&r, 4);
    out->flags = (int32_t)(hasAdd << 1 | hasMult);
    for (int i = 0; i < 4; i++) {
        out->pairs[i].mul = 256;
        out->pairs[i].add = 0;
    }
    // The record's order is red, green, blue, alpha.
    static const int kOrder[4] = {CXFORM_RED, CXFORM_GREEN, CXFORM_BLUE, CXFORM_ALPHA};
    int channels = withAlpha ? 4 : 3;
    if (hasMult)
        for (int i = 0; i < channels; i++) out->pairs[kOrder[i]].mul = (int16_t)SwfBits_ReadSigned(&r, n);
    if (hasAdd)
        for (int i = 0; i < channels; i++) out->pairs[kOrder[i]].add = (int16_t)SwfBits_ReadSigned(&r, n);
    SwfBits_End(cursor, r);
    SwfCursor_Realign(cursor);
}

// --- strings ---

// Length of the string at position when its zero byte lies before end, or
// -1 (no error raised here).
static int32_t SwfCursor_StringLength(const SwfCursor* c) {
    int64_t pos = c->position, endOff = SwfCursor_End64(c);
    if (pos < 0 || pos >= endOff) return -1;
    const void* zero = memchr(c->data + pos, 0, (size_t)(endOff - pos));
    return zero ? (int32_t)((const uint8_t*)zero - (c->data + pos)) : -1;
}

char* SwfCursor_ReadStringInPlace(SwfCursor* cursor) {
    int32_t len = SwfCursor_StringLength(cursor);
    if (len < 0) {
        SwfCursor_Overrun(cursor);
        int32_t endOff = (int32_t)SwfCursor_End64(cursor);
        cursor->position = (cursor->position > endOff ? cursor->position : endOff);
        SwfCursor_Advance(cursor, 1);
        return (char*)"";
    }
    char* s = (char*)cursor->data + cursor->position;
    SwfCursor_Advance(cursor, len + 1);
    return s;
}

char* SwfCursor_ReadStringCopy(SwfCursor* cursor, EngineHeap* heap) {
    int32_t len = SwfCursor_StringLength(cursor);
    char* s = SwfCursor_ReadStringInPlace(cursor);
    return len < 0 ? nullptr : Str_DupN(heap, s, len);
}

char* SwfCursor_ReadStringChecked(SwfCursor* cursor) {
    if (cursor->position < 0) return nullptr;
    int32_t len = SwfCursor_StringLength(cursor);
    if (len < 0) {
        SwfCursor_RaiseCorrupt(cursor);
        return nullptr;
    }
    char* s = (char*)cursor->data + cursor->position;
    SwfCursor_Advance(cursor, len + 1);
    return s;
}

// --- SOUNDINFO ---

void SwfSoundInfo_Init(SwfSoundInfo* info) {
    memset(info, 0, sizeof *info);
    info->outPoint = 0x7FFFFFFF;
}

void SwfCursor_ReadSoundInfo(SwfCursor* cursor, SwfSoundInfo* info) {
    uint8_t flags = SwfCursor_ReadU8(cursor);
    if (!info) {
        int32_t skip = 0;
        if (flags & 1) skip += 4;
        if (flags & 2) skip += 4;
        if (flags & 4) skip += 2;
        SwfCursor_Advance(cursor, skip);
        if (flags & 8) SwfCursor_Advance(cursor, 8 * SwfCursor_ReadU8(cursor));
        return;
    }
    info->flags = (uint8_t)(flags >> 4);
    info->present = (uint8_t)(flags & 15);
    if (flags & 1) info->inPoint = SwfCursor_ReadU32(cursor);
    if (flags & 2) info->outPoint = SwfCursor_ReadU32(cursor);
    if (flags & 4) info->loopCount = SwfCursor_ReadU16(cursor);
    if (flags & 8) {
        int32_t count = SwfCursor_ReadU8(cursor);
        for (int32_t i = 0; i < count; i++) {
            uint32_t position = SwfCursor_ReadU32(cursor);
            uint16_t left = SwfCursor_ReadU16(cursor);
            uint16_t right = SwfCursor_ReadU16(cursor);
            if (i < SWF_SOUND_ENVELOPE_MAX) info->envelope[i] = {position, left, right};
        }
        info->envelopeCount = count < SWF_SOUND_ENVELOPE_MAX ? count : SWF_SOUND_ENVELOPE_MAX;
    }
}
