// BitmapRecord: decoded pixels of a bitmap character, as the fills sample
// them, and the bitmap cache: the host context's list of bitmaps that own
// pixel blocks, most recently used first, through which unlocked bitmaps are
// purged when memory runs short. A purged bitmap is simply decoded again
// from its tag the next time it is drawn.
//
// Pixel blocks come from the page heap first (outside the engine heap, so
// large bitmaps neither fragment nor exhaust it), else from the engine heap;
// a 4-byte word in front of the pixels names the page heap or is null.
// `pixels` is set only while the record is locked (or for pixels it does not
// own), so code that reads pixels locks first.
//
// Formats and rows (rows always a multiple of 4 bytes):
//   0  1-bit palette index, most significant bit first
//   1  2-bit palette index, high bits first
//   2  4-bit palette index, high nibble first
//   3  8-bit palette index
//   4  16-bit RGB565 little-endian word (red in the top 5 bits), alpha 255
//   5  32-bit 0xAARRGGBB little-endian word (bytes B, G, R, A), premultiplied
//   6  24-bit bytes R, G, B, alpha 255
// A palette is a 1028-byte block: u32 entry count, then 256 entries of bytes
// B, G, R, A (entries past the count are zero).
#ifndef LUMARIND_RENDER_BITMAP_RECORD_H
#define LUMARIND_RENDER_BITMAP_RECORD_H

#include <stdint.h>

struct BitmapCache;
struct HostContext;
struct JpegHolder;

enum BitmapFormat {
    BITMAP_PAL1 = 0,
    BITMAP_PAL2 = 1,
    BITMAP_PAL4 = 2,
    BITMAP_PAL8 = 3,
    BITMAP_RGB565 = 4,
    BITMAP_ARGB32 = 5,
    BITMAP_RGB24 = 6
};

enum {
    BITMAP_RECORD_SIZE = 44,
    BITMAP_PALETTE_ENTRIES = 256,
    BITMAP_PALETTE_BYTES = 4 + 4 * BITMAP_PALETTE_ENTRIES,  // count word + entries
    BITMAP_BLOCK_HEADER = 4,        // the page-heap word in front of the pixels
    BITMAP_MAX_SIDE = 32767         // widths and heights are signed 16-bit
};

struct BitmapRecord {
    uint8_t* block;          // owned pixel block (header word + pixels), or null
    uint8_t* pixels;         // block + 4 while locked, or pixels owned elsewhere; else null
    uint8_t* palette;        // formats 0-3: owned 1028-byte palette; else null
    int32_t rowBytes;
    int16_t width;
    int16_t height;
    int16_t lockCount;
    uint8_t format;          // BitmapFormat
    uint8_t hasAlpha;        // some pixel may be below 255: fills of it are transparent
    BitmapCache* cache;      // the list it is linked in, or null
    uint32_t lastUseTick;
    BitmapRecord* moreRecent;
    BitmapRecord* lessRecent;
    JpegHolder* jpeg;        // an unfinished JPEG decode, or null
};
static_assert(sizeof(BitmapRecord) == BITMAP_RECORD_SIZE, "a bitmap record is 44 bytes");

struct BitmapCache {
    uint32_t tick;
    BitmapRecord* mostRecent;
    BitmapRecord* leastRecent;
};
static_assert(sizeof(BitmapCache) == 12, "the bitmap cache is 12 bytes");

// Bytes per row by format; 0 for a format outside 0-6.
int32_t Bitmap_RowBytes(int32_t format, int32_t width);
// Every field 0 or null except the format.
void Bitmap_Clear(BitmapRecord* bmp);
// Describes a new bitmap with its own (uninitialised) pixels, linked into
// the context's cache as most recent. palette: formats 0-3 only, a
// 1028-byte palette whose count and entries are copied (null: none). Sides
// must be 1..32767. False when no pixel block could be had (the record then
// holds neither pixels nor palette).
bool Bitmap_Create(BitmapRecord* bmp, HostContext* context, int32_t format, int32_t width, int32_t height,
                   const uint8_t* palette);
// Pixels owned elsewhere (formats 4-6 only): locked once for good and not
// cached, so never purged. False without pixels or for another format.
bool Bitmap_CreateOnPixels(BitmapRecord* bmp, HostContext* context, int32_t format, int32_t width,
                           int32_t height, uint8_t* pixels);
// Frees the palette, the pixel block (leaving the cache) and an unfinished
// JPEG decode; the record stays, cleared, and may be filled again.
void Bitmap_Destroy(BitmapRecord* bmp);
// n bytes of pixels after the header word; null when neither the context's
// page heap nor the engine heap has them.
uint8_t* Bitmap_AllocPixels(HostContext* context, uint32_t n);
void Bitmap_FreePixels(uint8_t* block);
// The first lock of an owned block sets pixels; the last unlock withdraws them.
void Bitmap_Lock(BitmapRecord* bmp);
void Bitmap_Unlock(BitmapRecord* bmp);
inline bool Bitmap_IsLocked(const BitmapRecord* bmp) { return bmp->lockCount > 0; }
inline bool Bitmap_HasData(const BitmapRecord* bmp) { return bmp->block || bmp->pixels; }
// Some of the first count entries has alpha below 255; false for null.
bool Bitmap_PaletteHasAlpha(const uint8_t* palette);
// The pixel at (x, y), both clamped into the bitmap, as four 16-bit lanes
// blue, green, red, alpha. The bitmap must be locked (or own its pixels);
// nothing is written for one without pixels.
void Bitmap_GetPixel(const BitmapRecord* bmp, int32_t x, int32_t y, uint16_t* wide);
// Decoded lossless pixels into the record's byte order: format 4 swaps the
// bytes of each 16-bit pixel, format 5 reverses each 32-bit pixel (the
// tag's A, R, G, B bytes become the word 0xAARRGGBB).
void Bitmap_SwapBytes(uint8_t* data, uint32_t length, int32_t format);

void BitmapCache_Init(BitmapCache* cache);
void BitmapCache_Link(BitmapCache* cache, BitmapRecord* bmp);
// A bitmap in no list is left alone.
void BitmapCache_Unlink(BitmapCache* cache, BitmapRecord* bmp);
// The bitmap is about to be used: most recent, stamped with the tick.
void BitmapCache_Touch(BitmapCache* cache, BitmapRecord* bmp);
// From the least recent on, frees unlocked bitmaps' data. With a size, it
// stops at the first bitmap used in this or the previous tick, and after
// freeing one of at least size bytes; size 0 frees every unlocked bitmap.
void BitmapCache_Purge(BitmapCache* cache, uint32_t size);
// tick + 1, then a complete purge.
void BitmapCache_Flush(BitmapCache* cache);
// The players of a context are gone: their bitmaps forget the list before it goes.
void BitmapCache_Detach(BitmapCache* cache);

#endif
