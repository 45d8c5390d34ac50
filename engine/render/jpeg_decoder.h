// JPEG decoding for the bitmap tags, on libjpeg (6.2 interface).
//
// A JpegDecoder block holds one libjpeg decompressor behind its memory
// header (jpeg_mem.h), the engine's error manager (every libjpeg error comes
// back as a failed call through a setjmp wrapper; after one, the
// decompressor is only aborted or destroyed) and a source manager that hands
// libjpeg the bytes of a tag in place and an end marker once they run out,
// so a stream without its EOI still decodes.
//
// SWF JPEG data comes in two streams: a tables stream (possibly empty), read
// when the decoder is opened without requiring an image, then the image
// stream. The empty stream that the image wrapper and some encoders write,
// FF D9 FF D8, is one libjpeg refuses (its first marker must be SOI): the
// source presents it as FF D8 FF D9.
//
// Decoding is time-sliced: after every 51 rows the step's watchdog is asked,
// and when it fires the decode pauses, its bitmap locked, the decoder and
// source position kept in the bitmap's JpegHolder, and goes on from that row
// the next time the bitmap is needed. 32-bit bitmaps (JPEG3) are decoded
// straight into their rows as B, G, R, A; 16-bit ones (RGB565) are packed
// from one decoded row.
#ifndef LUMARIND_RENDER_JPEG_DECODER_H
#define LUMARIND_RENDER_JPEG_DECODER_H

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE declared

#include <jpeglib.h>

#include "render/jpeg_mem.h"

struct BitmapRecord;
struct CharacterRecord;
struct HostContext;
struct MovieInstance;
struct Player;
struct Sprite;

enum {
    JPEG_DECODER_SIZE = 2400,
    JPEG_SOURCE_BUFFER = 4,     // an empty stream presented in place of FF D9 FF D8, or an end marker
    JPEG_SLICE_ROWS = 50       // the watchdog is asked once more rows than this are decoded
};

// How a source presents the first bytes of its data when they are FF D9 FF D8.
enum JpegLeadIn {
    JPEG_LEAD_TABLES = 0,  // before a tables read: as an empty stream, FF D8 FF D9
    JPEG_LEAD_IMAGE = 1    // before an image read: skipped up to the image's SOI
};

struct JpegErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;          // set by each wrapper around a libjpeg call
};

struct JpegSource {
    jpeg_source_mgr pub;
    const uint8_t* data;   // the bytes read: a tag, or a loaded image
    int32_t position;      // offset of the next byte to hand libjpeg
    int32_t end;           // offset the data ends at
    uint8_t swapLead;      // the next fill presents FF D9 FF D8 as FF D8 FF D9
    uint8_t pad[3];
    uint8_t buffer[JPEG_SOURCE_BUFFER];
};

struct JpegDecoder {
    JpegMemHeader mem;             // directly in front of the decompressor
    jpeg_decompress_struct cinfo;
    JpegErrorMgr err;
    JpegSource src;
    uint8_t created;               // cinfo holds a decompressor
    uint8_t inImage;               // started: rows are being output
    uint8_t failed;                // libjpeg raised an error since the last open
    uint8_t pad;
    BitmapRecord* owner;           // the movie's shared decoder: whose decode it holds
    const uint8_t* tables;         // the shared decoder: the JPEGTables body, to read again
    int32_t tablesLength;
};

struct JpegHolder {
    JpegDecoder* decoder;   // owned; null for DefineBits, which uses the movie's decoder
    uint8_t* rowBuffer;     // one decoded row of a 16-bit bitmap, kept between slices
    int32_t savedPosition;  // the source position at the pause
};
static_assert(sizeof(JpegHolder) == 12, "a JPEG holder is 12 bytes");

struct JpegDecodeArgs {
    Player* player;
    JpegDecoder* decoder;
    CharacterRecord* character;
    bool is32;           // format 5 (else 4)
    bool headerRead;     // the image header is already read
    bool purgeAllowed;
};

// A new decoder block on the context's heap with its allocator installed;
// null (error 1 raised) when memory runs out.
JpegDecoder* BitmapTag_NewJpegDecoder(HostContext* context);
// Destroys the decompressor and frees the block; null is ignored.
void BitmapTag_FreeJpegDecoder(JpegDecoder* decoder);
// The three leading words: the context's heap and its functions (null
// without a context).
void BitmapTag_SetJpegAllocator(HostContext* context, JpegDecoder* decoder);
// Creates the decompressor in the block, installs the error and source
// managers over data[start, end) and reads a header without requiring an
// image (a tables stream, or an image's header). 0, or -1 with the
// decompressor destroyed.
int32_t BitmapTag_JpegOpen(JpegDecoder* decoder, const uint8_t* data, int32_t start, int32_t end);
// Points the decoder's source at data[start, end) from its first byte.
void BitmapTag_JpegSetSource(JpegDecoder* decoder, const uint8_t* data, int32_t start, int32_t end,
                             int32_t leadIn);
// One decode call: -1 failed (the bitmap holds no data), 0 finished, 1
// paused with the bitmap locked. The bitmap's holder must exist.
int32_t BitmapTag_JpegDecode(const JpegDecodeArgs* args);
// DefineBitsJPEG2/3 data at data[start, end) with a decoder of its own,
// with one purge and retry when memory ran out. True when finished or
// paused; false after raising error 11.
bool BitmapTag_DecodeJpeg(Player* player, CharacterRecord* character, const uint8_t* data, int32_t start,
                          int32_t end, bool is32, bool purgeAllowed);
// DefineBits data at data[start, end) with the movie's shared decoder.
bool BitmapTag_DecodeDefineBits(Player* player, CharacterRecord* character, const uint8_t* data,
                                int32_t start, int32_t end);

// The movie's shared decoder from a JPEGTables body; nothing when it has
// one. On failure the movie keeps none.
void BitmapTag_LoadJpegTables(Player* player, MovieInstance* movie, const uint8_t* tables, int32_t length);
// The timeline's JPEGTables hook (the sprite's cursor at the tag body).
void BitmapTag_OnJpegTablesTag(Sprite* sprite);
void BitmapTag_FreeJpegTables(MovieInstance* movie);

void Bitmap_InitJpegHolder(JpegHolder* holder, JpegDecoder* decoder);
// Destroys and frees the holder's own decoder and its row buffer; flag bit 0
// also frees the holder.
void Bitmap_DestroyJpegHolder(JpegHolder* holder, uint32_t flags);

#endif
