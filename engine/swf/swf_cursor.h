// SwfCursor: the one reader of SWF data. It reads tag headers, SWF bit
// fields (most significant bit first), the bit-packed records RECT, MATRIX
// and CXFORM, colours, strings and SOUNDINFO. All multi-byte integers of SWF
// data are little-endian.
//
// Bounds: every byte the cursor hands out lies in [data, end). A read at or
// past end (or before data) yields zero bytes instead and raises "Corrupt
// SWF Data" (error 3) on the cursor's player, once per cursor; `position`
// still advances, so the tag loop's own past-the-end check sees it too. The
// bit reader loads four bytes at a time (fewer in the last bytes of the
// data) and gives back unconsumed whole bytes when a record ends, so only
// bits actually consumed past end count as an overrun.
// Positions and lengths are compared in 64 bits, so no SWF value can wrap a
// bounds test.
//
// A MovieInstance begins with its Sprite and a Sprite with its cursor, so
// the movie's own cursor carries the movie's bounds (end = its data + the
// declared length), its player and its host context; SwfCursor_Init copies
// them from there.
#ifndef LUMARIND_SWF_SWF_CURSOR_H
#define LUMARIND_SWF_SWF_CURSOR_H

#include <stdint.h>

#include "render/cxform.h"
#include "swf/geom.h"

struct EngineHeap;
struct HostContext;
struct MovieInstance;
struct Player;

enum {
    SWF_TAG_END_UNSET = 0x20000000,  // tagEnd before the first tag: copies unrestricted
    SWF_LONG_TAG_LENGTH = 63,        // low six bits of a header word: a u32 length follows
    SWF_SOUND_ENVELOPE_MAX = 8       // envelope points kept from a SOUNDINFO
};

struct SwfCursor {
    uint8_t* data;         // base of the data read
    uint8_t* end;          // one past the last readable byte
    MovieInstance* movie;  // the movie the data belongs to
    int32_t position;      // offset from data of the next byte
    uint32_t bitBuffer;    // unconsumed bits, left-aligned (next bit is bit 31)
    int32_t bitsLeft;      // valid bits in bitBuffer, 0..32
    int32_t tagStart;      // offset of the current tag's header
    int32_t tagEnd;        // offset one past the current tag's body
    int32_t tagCode;       // the raw header word while it is read, then word >> 6
    Player* player;        // receives the corrupt-data error; may be null
    HostContext* hostContext;  // its strictTags flag; null counts as strict
    uint8_t overrun;       // a read went outside the data (error 3 raised once)
};

// SOUNDINFO as read from the data; only the fields its flags announce are
// written, so a caller presets the others (SwfSoundInfo_Init).
struct SwfSoundEnvelopePoint {
    uint32_t position;  // in 44.1 kHz samples
    uint16_t left;
    uint16_t right;
};
struct SwfSoundInfo {
    uint8_t flags;        // the flags byte >> 4: bit 0 no multiple, bit 1 stop
    uint8_t present;      // the flags byte's low four bits: envelope 8, loops 4, out 2, in 1
    uint16_t loopCount;
    uint32_t inPoint;
    uint32_t outPoint;
    int32_t envelopeCount;  // at most SWF_SOUND_ENVELOPE_MAX
    SwfSoundEnvelopePoint envelope[SWF_SOUND_ENVELOPE_MAX];
};

// A cursor over the data of movie (a pointer into the movie's own data) at
// position; end, player and host context come from the movie's own cursor.
// Data outside the movie's data leaves nothing readable (use
// SwfCursor_InitOver for other bytes). With a null movie nothing is
// readable. The bit state is left alone; tagEnd is SWF_TAG_END_UNSET.
void SwfCursor_Init(SwfCursor* cursor, MovieInstance* movie, uint8_t* data, int32_t position);
// A cursor over length bytes at data, with its own bounds, player and host
// context (a movie's own cursor, copied data, tests). Clears the bit state.
void SwfCursor_InitOver(SwfCursor* cursor, MovieInstance* movie, Player* player, HostContext* hostContext,
                        uint8_t* data, int32_t length, int32_t position);

// Offset of end from data.
int32_t SwfCursor_EndOffset(const SwfCursor* cursor);
// True when n bytes at position lie inside [data, end).
bool SwfCursor_HasBytes(const SwfCursor* cursor, int32_t n);

// Reads the tag header at position; limit is the offset up to which data may
// be read (the loaded length, or the end of a sprite body; never beyond
// end). Returns the tag code with position at the body and tagEnd set, or -1:
// without a movie; with an error 3 for a position past end or a negative
// length; without an error when fewer than 2 header bytes (or 4 long-length
// bytes) are there yet; for a body running past limit (error 3 only with the
// strict-tag flag). After an incomplete header or body position is back at
// the tag start.
int32_t SwfCursor_NextTag(SwfCursor* cursor, int32_t limit);

// Copies min(n, tagEnd - position) bytes and advances; 0 and no copy when
// that count or position is negative or the bytes would pass end.
int32_t SwfCursor_CopyBytes(SwfCursor* cursor, void* out, int32_t n);

// Little-endian fields at position, advancing it.
uint8_t SwfCursor_ReadU8(SwfCursor* cursor);
uint16_t SwfCursor_ReadU16(SwfCursor* cursor);
uint32_t SwfCursor_ReadU32(SwfCursor* cursor);

// RGB(A) bytes into four u16 lanes blue, green, red, alpha (255 without).
void SwfCursor_ReadColor(SwfCursor* cursor, uint16_t* out, bool withAlpha);
// red | green << 8 | blue << 16 | alpha << 24 (alpha 0xFF without).
uint32_t SwfCursor_ReadPackedColor(SwfCursor* cursor, bool withAlpha);

// Bit-field records: each clears the bit state first and realigns to the
// next whole byte at the end.
void SwfCursor_ReadRect(SwfCursor* cursor, Rect* out);
// a = d = 0x10000 without scale, b = c = 0 without rotation.
void SwfCursor_ReadMatrix(SwfCursor* cursor, Matrix* out);
// flags = (hasAdd << 1) | hasMult; multipliers default to 256 and adds to 0;
// the alpha pair is read only in the alpha form.
void SwfCursor_ReadCxform(SwfCursor* cursor, Cxform* out, bool withAlpha);

// The zero-terminated string at position, in place; position moves past its
// zero byte. A string that starts outside the data or has no zero byte
// before end gives "" (error 3) with position at end.
char* SwfCursor_ReadStringInPlace(SwfCursor* cursor);
// The same string copied into the engine heap; null on error or without
// memory.
char* SwfCursor_ReadStringCopy(SwfCursor* cursor, EngineHeap* heap);
// The in-place string, or null: at once for a negative position; with error
// 3 when it starts at or past end or no zero byte comes before end.
char* SwfCursor_ReadStringChecked(SwfCursor* cursor);

// in 0, out 0x7FFFFFFF, no loops, no envelope.
void SwfSoundInfo_Init(SwfSoundInfo* info);
// Reads a SOUNDINFO into info, or only moves past it when info is null.
void SwfCursor_ReadSoundInfo(SwfCursor* cursor, SwfSoundInfo* info);

// Offset of end from data in 64 bits, 0 for a cursor without data; every
// bounds test compares against it, so no position or length can wrap.
inline int64_t SwfCursor_End64(const SwfCursor* cursor) {
    if (!cursor->data || !cursor->end || cursor->end < cursor->data) return 0;
    return cursor->end - cursor->data;
}

// The four bytes at p as one big-endian word (first byte most significant).
inline uint32_t SwfCursor_LoadBE32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The next n bits (n 0..32), most significant first; n <= 0 reads nothing.
// Taking bits already buffered and loading the next four bytes while they
// lie inside the data are inline; everything else (the last bytes of the
// data, reads outside it, odd bit states) is SwfCursor_ReadBitsSlow, which
// the inline paths agree with bit for bit.
uint32_t SwfCursor_ReadBitsSlow(SwfCursor* cursor, int32_t n);
inline uint32_t SwfCursor_ReadBitsRefill(SwfCursor* cursor, int32_t n) {
    uint32_t left = (uint32_t)cursor->bitsLeft;
    int32_t pos = cursor->position;
    // More bits wanted than buffered (so left < 32) and four bytes to load.
    if ((uint32_t)(n - 1) < 32u && (uint32_t)n > left && pos >= 0 && (int64_t)pos + 4 <= SwfCursor_End64(cursor)) {
        uint32_t word = SwfCursor_LoadBE32(cursor->data + pos);
        uint32_t m = (uint32_t)n - left;  // 1..32 bits come from the new word
        // Only the top `left` bits of the buffer are data.
        uint32_t high = left ? (cursor->bitBuffer >> (32 - left)) << m : 0;
        cursor->bitBuffer = (word << (m - 1)) << 1;
        cursor->bitsLeft = (int32_t)(32 - m);
        cursor->position = pos + 4;
        return high | word >> (32 - m);
    }
    return SwfCursor_ReadBitsSlow(cursor, n);
}
inline uint32_t SwfCursor_ReadBits(SwfCursor* cursor, int32_t n) {
    if ((uint32_t)(n - 1) < (uint32_t)cursor->bitsLeft) {
        uint32_t bits = cursor->bitBuffer;
        cursor->bitBuffer = (bits << (n - 1)) << 1;  // n may be 32
        cursor->bitsLeft -= n;
        return bits >> (32 - n);
    }
    return SwfCursor_ReadBitsRefill(cursor, n);
}
// Sign-extended from bit n - 1.
// Sign extension by shifts, not a test of the sign bit: field signs are
// random and a branch on them would mispredict half the time.
inline int32_t SwfCursor_SignExtend(uint32_t v, int32_t n) {
    uint32_t s = (uint32_t)(32 - (n > 32 ? 32 : n)) & 31;  // n <= 0 leaves v (then 0) alone
    return (int32_t)(v << s) >> s;
}
inline int32_t SwfCursor_ReadSignedBits(SwfCursor* cursor, int32_t n) {
    if ((uint32_t)(n - 1) < (uint32_t)cursor->bitsLeft) {
        uint32_t bits = cursor->bitBuffer;
        cursor->bitBuffer = (bits << (n - 1)) << 1;
        cursor->bitsLeft -= n;
        return (int32_t)bits >> (32 - n);
    }
    return SwfCursor_SignExtend(SwfCursor_ReadBitsRefill(cursor, n), n);
}
inline uint32_t SwfCursor_ReadFlag(SwfCursor* cursor) { return SwfCursor_ReadBits(cursor, 1); }
// Gives back the whole bytes loaded but not consumed and drops the bits of a
// partly consumed byte.
void SwfCursor_Realign(SwfCursor* cursor);
void SwfCursor_ResetBits(SwfCursor* cursor);

// Raises error 3 on the cursor's player (every call, unlike a read overrun).
void SwfCursor_RaiseCorrupt(SwfCursor* cursor);

// SwfBitReader: the cursor's bit state copied into a local record for long
// runs of bit fields (shape records, glyph outlines, the records above).
// Begin returns it by value and End takes it by value, so the record never
// escapes its caller and the compiler keeps it in registers. The reader
// holds no buffer: a field is read straight from the data at its bit
// position, one bounds test (which fails only in the last bytes of the data)
// and one unaligned load, so consecutive fields do not wait on each other.
// Bits past end read as zero, as with the cursor; consuming any of them is
// the overrun, which SwfBits_End raises. The cursor must not be used between
// SwfBits_Begin and SwfBits_End.
//
// A parser that learns a record's layout from its first bits peeks them
// (SwfBits_Peek, SwfBits_Peek25), takes its fields from the peeked word
// and consumes them with SwfBits_Skip.
struct SwfBitReader {
    const uint8_t* base;  // the byte holding the first unread bit at SwfBits_Begin
    uint32_t bitPos;      // bits consumed from base (a run reads far fewer than 2^32)
    uint32_t safeLimit;   // below this bitPos five bytes at base + bitPos / 8 are inside the data
    uint32_t availBytes;  // bytes of the data from base on (at most 256 MB)
    int32_t startByte;    // offset of base from the cursor's data
};

SwfBitReader SwfBits_Begin(const SwfCursor* cursor);
// Writes the state back (as SwfCursor_ReadBits would leave it) and raises
// the overrun when bits past end were consumed.
void SwfBits_End(SwfCursor* cursor, SwfBitReader reader);
// The 32 bits at bitPos, zeros outside the data (the slow path).
uint32_t SwfBits_PeekNear(const uint8_t* base, uint32_t availBytes, uint32_t bitPos);

// The next 32 bits, left-aligned, not consumed.
inline uint32_t SwfBits_Peek(const SwfBitReader* r) {
    uint32_t pos = r->bitPos;
    if (__builtin_expect(pos < r->safeLimit, 1)) {
        const uint8_t* p = r->base + (pos >> 3);
        uint32_t s = pos & 7;
        return SwfCursor_LoadBE32(p) << s | ((uint32_t)p[4] << s) >> 8;  // the top s bits of the fifth byte
    }
    return SwfBits_PeekNear(r->base, r->availBytes, pos);
}

// The next 25 bits, left-aligned, not consumed; the low 7 bits of the word
// are not to be used. One load fewer than SwfBits_Peek: every field of a
// shape edge (at most 17 bits after a head of at most 8) fits.
inline uint32_t SwfBits_Peek25(const SwfBitReader* r) {
    uint32_t pos = r->bitPos;
    if (__builtin_expect(pos < r->safeLimit, 1)) return SwfCursor_LoadBE32(r->base + (pos >> 3)) << (pos & 7);
    return SwfBits_PeekNear(r->base, r->availBytes, pos);
}

// Consumes n bits (any count, peeked or not).
inline void SwfBits_Skip(SwfBitReader* r, uint32_t n) { r->bitPos += n; }

// The next n bits (n 0..32; n <= 0 reads nothing).
inline uint32_t SwfBits_Read(SwfBitReader* r, int32_t n) {
    uint32_t v;
    if (__builtin_expect((uint32_t)n - 1u < 25u, 1)) {
        v = SwfBits_Peek25(r);
    } else {
        if (n <= 0) return 0;
        if (n > 32) n = 32;
        v = SwfBits_Peek(r);
    }
    r->bitPos += (uint32_t)n;
    return v >> (32 - n);
}

// The same, sign-extended from bit n - 1.
inline int32_t SwfBits_ReadSigned(SwfBitReader* r, int32_t n) {
    uint32_t v;
    if (__builtin_expect((uint32_t)n - 1u < 25u, 1)) {
        v = SwfBits_Peek25(r);
    } else {
        if (n <= 0) return 0;
        if (n > 32) n = 32;
        v = SwfBits_Peek(r);
    }
    r->bitPos += (uint32_t)n;
    return (int32_t)v >> (32 - n);
}

inline uint32_t SwfBits_ReadFlag(SwfBitReader* r) { return SwfBits_Read(r, 1); }

#endif
