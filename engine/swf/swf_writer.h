// SwfWriter: a growable byte buffer on the engine heap with SWF's bit writer
// and the few records the engine writes itself (the image-wrapper movie).
// Integers are little-endian; bit fields go most significant bit first.
// A failed reservation leaves the buffer as it was and drops the write, so
// a caller checks once, at the end, whether everything fitted (`failed`).
#ifndef LUMARIND_SWF_SWF_WRITER_H
#define LUMARIND_SWF_SWF_WRITER_H

#include <stdint.h>

#include "swf/geom.h"

struct EngineHeap;

enum {
    SWF_WRITER_MIN_CAPACITY = 0x100,
    SWF_WRITER_DOUBLING_LIMIT = 0x10000,  // beyond this the buffer grows by 64 KB steps
    SWF_WRITER_SHORT_HEADER = 2,
    SWF_WRITER_LONG_HEADER = 6
};

struct SwfWriter {
    int32_t bitsFree;      // free bit positions of the byte being assembled (8: none used)
    uint32_t bitBuffer;    // that byte, its used bits at the top of the low 8 bits
    uint8_t* buffer;       // engine heap
    int32_t length;
    int32_t capacity;
    int32_t tagCode;       // of the open tag
    int32_t tagStart;      // offset of its header
    uint32_t failed;       // some write did not fit
    EngineHeap* heap;
    uint8_t longHeader;    // the open tag has a 6-byte header
};

void SwfWriter_Init(SwfWriter* writer, EngineHeap* heap);
// Frees the buffer.
void SwfWriter_Destroy(SwfWriter* writer);
// capacity >= length + n; false (buffer unchanged) when memory runs out.
bool SwfWriter_Reserve(SwfWriter* writer, int32_t n);
void SwfWriter_PutBytes(SwfWriter* writer, const void* data, int32_t n);
void SwfWriter_PutU8(SwfWriter* writer, uint32_t v);
void SwfWriter_PutU16(SwfWriter* writer, uint32_t v);
void SwfWriter_PutU32(SwfWriter* writer, uint32_t v);
// A placeholder header (2 or 6 zero bytes) that EndTag fills in.
void SwfWriter_BeginTag(SwfWriter* writer, int32_t code, bool longHeader);
// The short form is only for bodies shorter than 63 bytes.
void SwfWriter_EndTag(SwfWriter* writer);
// Significant bits of v as unsigned (0 for 0).
int32_t SwfWriter_BitsNeeded(uint32_t v);
// max(|a|, b).
uint32_t SwfWriter_MaxAbs(int32_t a, uint32_t b);
// The low n bits of value; n <= 0 writes nothing.
void SwfWriter_PutBits(SwfWriter* writer, uint32_t value, int32_t n);
// Completes a partly written byte.
void SwfWriter_FlushBits(SwfWriter* writer);
// A RECT in a fresh bit field with at least 15 bits a field.
void SwfWriter_PutRect(SwfWriter* writer, const Rect* rect);
// A straight horizontal or vertical edge record (delta never 0), continuing
// the current bit field.
void SwfWriter_PutAxisEdge(SwfWriter* writer, int32_t delta, bool vertical);
// A MATRIX scaling pixels to twips (20.0 on both axes, no translation).
void SwfWriter_PutPixelMatrix(SwfWriter* writer);

#endif
