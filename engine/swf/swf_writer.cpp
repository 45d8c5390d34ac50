// The SWF writer (see swf_writer.h).
#include "swf/swf_writer.h"

#include <string.h>

#include "core/heap.h"

// Builds SWF data in memory: bytes and little-endian integers are appended to a buffer that grows
// on demand, while bit fields collect in a pending byte that is appended once it is full or
// flushed. Appends go through SwfWriter_PutBytes, which reserves room first and sets failed when
// it cannot. SwfWriter_BeginTag and SwfWriter_EndTag bracket a tag and share one set of tag
// fields, so tags cannot nest. Byte writes ignore pending bits, so SwfWriter_FlushBits must come
// between a bit field and byte data that follows it.
void SwfWriter_Init(SwfWriter* writer, EngineHeap* heap)
{
    memset(writer, 0, sizeof(*writer));
    writer->bitsFree = 8;
    writer->heap = heap;
}

void SwfWriter_Destroy(SwfWriter* writer)
{
    Heap_Delete(writer->buffer);
    writer->buffer = nullptr;
    writer->length = writer->capacity = 0;
}

bool SwfWriter_Reserve(SwfWriter* writer, int32_t n)
{
    if (n < 0)
        return false;
    int64_t need = (int64_t)writer->length + n;
    if (need <= writer->capacity)
        return true;
    int64_t old = writer->capacity;
    // Capacity 0x10000 still doubles to 0x20000; the step after that adds 0x10000 and gives
    // 0x30000.
    int64_t size = old <= SWF_WRITER_DOUBLING_LIMIT ? old * 2 : old + SWF_WRITER_DOUBLING_LIMIT;
    if (size < SWF_WRITER_MIN_CAPACITY)
        size = SWF_WRITER_MIN_CAPACITY;
    // One large request can outrun a growth step: with capacity 256, length 200 and n 1000,
    // doubling gives 512, short of the 1200 needed, so the size becomes 1456.
    if (size < need)
        size = need + SWF_WRITER_MIN_CAPACITY;
    if (size > 0x7FFFFFFF)
        return false;
    uint8_t* block = (uint8_t*)Heap_New((uint32_t)size, writer->heap, 1);
    if (!block)
        return false;
    if (writer->length > 0)
        memcpy(block, writer->buffer, (size_t)writer->length);
    // The old block goes only after the copy, so a failed allocation above loses nothing. Pointers
    // into the buffer go stale here; the open tag is therefore kept as an offset.
    Heap_Delete(writer->buffer);
    writer->buffer = block;
    writer->capacity = (int32_t)size;
    return true;
}

void SwfWriter_PutBytes(SwfWriter* writer, const void* data, int32_t n)
{
    if (n <= 0)
        return;
    if (!SwfWriter_Reserve(writer, n)) {
        writer->failed = 1;
        return;
    }
    // Null data appends n zero bytes.
    if (data)
        memcpy(writer->buffer + writer->length, data, (size_t)n);
    else
        memset(writer->buffer + writer->length, 0, (size_t)n);
    writer->length += n;
}

void SwfWriter_PutU8(SwfWriter* writer, uint32_t v)
{
    uint8_t b = (uint8_t)v;
    SwfWriter_PutBytes(writer, &b, 1);
}

void SwfWriter_PutU16(SwfWriter* writer, uint32_t v)
{
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    SwfWriter_PutBytes(writer, b, 2);
}

void SwfWriter_PutU32(SwfWriter* writer, uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    SwfWriter_PutBytes(writer, b, 4);
}

void SwfWriter_BeginTag(SwfWriter* writer, int32_t code, bool longHeader)
{
    writer->tagCode = code;
    writer->tagStart = writer->length;
    writer->longHeader = longHeader ? 1 : 0;
    SwfWriter_PutU16(writer, 0);
    if (longHeader)
        SwfWriter_PutU32(writer, 0);
}

void SwfWriter_EndTag(SwfWriter* writer)
{
    int32_t header = writer->longHeader ? SWF_WRITER_LONG_HEADER : SWF_WRITER_SHORT_HEADER;
    // Negative when the placeholder header itself did not fit; there are then no header bytes to
    // fill in.
    int32_t body = writer->length - writer->tagStart - header;
    if (body < 0 || writer->tagStart + header > writer->length)
        return;
    uint8_t* p = writer->buffer + writer->tagStart;
    // The code sits above a 6-bit length, where 63 means that a 32-bit length follows. Code 9 with
    // a 3-byte body gives 0x243, stored as 43 02.
    uint32_t word = (uint32_t)writer->tagCode << 6 | (writer->longHeader ? 63u : (uint32_t)body);
    p[0] = (uint8_t)word;
    p[1] = (uint8_t)(word >> 8);
    if (writer->longHeader) {
        p[2] = (uint8_t)body;
        p[3] = (uint8_t)(body >> 8);
        p[4] = (uint8_t)(body >> 16);
        p[5] = (uint8_t)(body >> 24);
    }
    writer->tagCode = 0;
}

int32_t SwfWriter_BitsNeeded(uint32_t v)
{
    // __builtin_clz is undefined for 0, hence the separate case.
    return v ? 32 - __builtin_clz(v) : 0;
}

uint32_t SwfWriter_MaxAbs(int32_t a, uint32_t b)
{
    // Negating as unsigned keeps INT32_MIN defined: it yields 0x80000000.
    uint32_t m = a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
    return m > b ? m : b;
}

void SwfWriter_PutBits(SwfWriter* writer, uint32_t value, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; --i) {
        uint32_t bit = i < 32 ? (value >> i) & 1 : 0;
        // Fills the byte from the top: in a fresh byte, value 5 in 3 bits leaves 0xA0 with 5 bits
        // free.
        writer->bitBuffer |= bit << (writer->bitsFree - 1);
        if (--writer->bitsFree == 0) {
            SwfWriter_PutU8(writer, writer->bitBuffer);
            writer->bitBuffer = 0;
            writer->bitsFree = 8;
        }
    }
}

void SwfWriter_FlushBits(SwfWriter* writer)
{
    if (writer->bitsFree < 8)
        SwfWriter_PutU8(writer, writer->bitBuffer);
    writer->bitBuffer = 0;
    writer->bitsFree = 8;
}

void SwfWriter_PutRect(SwfWriter* writer, const Rect* rect)
{
    writer->bitsFree = 8;
    writer->bitBuffer = 0;
    uint32_t m = SwfWriter_MaxAbs(rect->xmin, SwfWriter_MaxAbs(rect->xmax, SwfWriter_MaxAbs(rect->ymin,
                                  SwfWriter_MaxAbs(rect->ymax, 0))));
    // The extra bit is the sign. A largest magnitude of 11000 needs 14 bits, so n is 15; 20000
    // needs 15, so n is 16.
    int32_t n = SwfWriter_BitsNeeded(m) + 1;
    if (n < 15)
        n = 15;
    SwfWriter_PutBits(writer, (uint32_t)n, 5);
    SwfWriter_PutBits(writer, (uint32_t)rect->xmin, n);
    SwfWriter_PutBits(writer, (uint32_t)rect->xmax, n);
    SwfWriter_PutBits(writer, (uint32_t)rect->ymin, n);
    SwfWriter_PutBits(writer, (uint32_t)rect->ymax, n);
    SwfWriter_FlushBits(writer);
}

void SwfWriter_PutAxisEdge(SwfWriter* writer, int32_t delta, bool vertical)
{
    // For delta 100 or -100, k is 7: the count field stores 6 and the delta takes 8 bits, 16 bits
    // for the whole record.
    int32_t k = SwfWriter_BitsNeeded(SwfWriter_MaxAbs(delta, 0));
    SwfWriter_PutBits(writer, 1, 1);             // edge
    SwfWriter_PutBits(writer, 1, 1);             // straight
    SwfWriter_PutBits(writer, (uint32_t)(k - 1), 4);  // k + 1 bits a field, stored less 2
    SwfWriter_PutBits(writer, 0, 1);             // not a general line
    SwfWriter_PutBits(writer, vertical ? 1 : 0, 1);
    SwfWriter_PutBits(writer, (uint32_t)delta, k + 1);
}

void SwfWriter_PutPixelMatrix(SwfWriter* writer)
{
    // scale flag, 22-bit fields of 20.0 in 16.16 (0x140000), no rotation,
    // translation in 0-bit fields.
    static const uint8_t kPixelMatrix[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    // The fields add up to exactly 56 bits, so the matrix needs no padding, but it must start on a
    // byte boundary.
    SwfWriter_PutBytes(writer, kPixelMatrix, 7);
}
