// Bitmap records, their pixel memory and the bitmap cache (see bitmap_record.h).
#include "render/bitmap_record.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/page_heap.h"
#include "render/jpeg_decoder.h"

// Describes bitmaps, gives them pixel memory and keeps the owners of that memory in a recency
// list. A record gets its block in Bitmap_Create, which links it into the context's cache as the
// last step; Bitmap_Destroy undoes both and clears the record. Readers bracket access with
// Bitmap_Lock and Bitmap_Unlock, whose count keeps BitmapCache_Purge away from a bitmap in use.
// Purging walks from the least recent end, so the order set by link and touch decides what is
// dropped first.
enum { BITMAP_MAX_PIXEL_BYTES = 0x7FFFFFF0 };  // a block's size must fit the allocators' 32 bits

// Packed formats round the pixel count up to whole 32-bit words, and the rest end up at a multiple
// of 4 bytes. A 1-bit row of 33 pixels gives (33 + 31) >> 5 = 2 words, 8 bytes; a 24-bit row of 5
// gives (15 + 3) & ~3 = 16 bytes.
int32_t Bitmap_RowBytes(int32_t format, int32_t width)
{
    switch (format) {
    case BITMAP_PAL1: return ((width + 31) >> 5) * 4;
    case BITMAP_PAL2: return ((width + 15) >> 4) * 4;
    case BITMAP_PAL4: return ((width + 7) >> 3) * 4;
    case BITMAP_PAL8: return (width + 3) & ~3;
    case BITMAP_RGB565: return (2 * width + 3) & ~3;
    case BITMAP_ARGB32: return 4 * width;
    case BITMAP_RGB24: return (3 * width + 3) & ~3;
    default: return 0;
    }
}

// Pointers are dropped without being freed, so a record that owns memory has to go through
// Bitmap_Destroy first.
void Bitmap_Clear(BitmapRecord* bmp)
{
    uint8_t format = bmp->format;
    memset(bmp, 0, sizeof(*bmp));
    bmp->format = format;
}

bool Bitmap_PaletteHasAlpha(const uint8_t* palette)
{
    if (!palette)
        return false;
    uint32_t count;
    memcpy(&count, palette, 4);
    // Without the clamp, a count word above 256 would drive the loop past the end of the table.
    if (count > BITMAP_PALETTE_ENTRIES)
        count = BITMAP_PALETTE_ENTRIES;
    for (uint32_t i = 0; i < count; ++i)
        if (palette[4 + 4 * i + 3] < 255)
            return true;
    return false;
}

uint8_t* Bitmap_AllocPixels(HostContext* context, uint32_t n)
{
    // The cap leaves room for the header added below: 0x7FFFFFF0 + 4 still fits in 31 bits.
    if (!context || n > BITMAP_MAX_PIXEL_BYTES)
        return nullptr;
    uint8_t* block = nullptr;
    PageHeap* pageHeap = context->pageHeap;
    if (pageHeap)
        block = (uint8_t*)PageHeap_Alloc(pageHeap, n + BITMAP_BLOCK_HEADER);
    if (!block) {
        // The object header names the heap, so the block frees without a context.
        block = (uint8_t*)Heap_New(n + BITMAP_BLOCK_HEADER, context->heap, 1);
        // A null header word makes Bitmap_FreePixels hand the block to Heap_Delete instead of the
        // page heap.
        pageHeap = nullptr;
    }
    if (block)
        memcpy(block, &pageHeap, sizeof(pageHeap));
    return block;
}

void Bitmap_FreePixels(uint8_t* block)
{
    if (!block)
        return;
    PageHeap* pageHeap;
    memcpy(&pageHeap, block, sizeof(pageHeap));
    if (pageHeap)
        PageHeap_Free(pageHeap, block);
    else
        Heap_Delete(block);
}

bool Bitmap_Create(BitmapRecord* bmp, HostContext* context, int32_t format, int32_t width, int32_t height,
                   const uint8_t* palette)
{
    Bitmap_Clear(bmp);
    if (!context || width < 1 || height < 1 || width > BITMAP_MAX_SIDE || height > BITMAP_MAX_SIDE)
        return false;
    int32_t rowBytes = Bitmap_RowBytes(format, width);
    if (rowBytes == 0)
        return false;
    bmp->format = (uint8_t)format;
    bmp->width = (int16_t)width;
    bmp->height = (int16_t)height;
    bmp->rowBytes = rowBytes;
    if (format <= BITMAP_PAL8 && palette) {
        bmp->palette = (uint8_t*)Heap_New(BITMAP_PALETTE_BYTES, context->heap, 1);
        if (!bmp->palette)
            return false;
        uint32_t count;
        memcpy(&count, palette, 4);
        if (count > BITMAP_PALETTE_ENTRIES)
            count = BITMAP_PALETTE_ENTRIES;
        // Indexes past the count read as transparent black, never stale memory.
        memset(bmp->palette, 0, BITMAP_PALETTE_BYTES);
        memcpy(bmp->palette, &count, 4);
        memcpy(bmp->palette + 4, palette + 4, (size_t)count * 4);
        bmp->hasAlpha = Bitmap_PaletteHasAlpha(bmp->palette);
    }
    // The product is taken in 64 bits because 32767 rows of 131068 bytes, about 4.29 billion, pass
    // the signed 32-bit range; an oversized request becomes a null block and fails below.
    uint64_t bytes = (uint64_t)rowBytes * (uint64_t)height;
    bmp->block = bytes <= BITMAP_MAX_PIXEL_BYTES ? Bitmap_AllocPixels(context, (uint32_t)bytes) : nullptr;
    if (!bmp->block) {
        Heap_Delete(bmp->palette);
        bmp->palette = nullptr;
        return false;
    }
    // Linking waits until the block exists: Bitmap_Destroy unlinks only records with a block, so a
    // linked record without one would stay in the list after being cleared.
    if (context->bitmapCache)
        BitmapCache_Link(context->bitmapCache, bmp);
    return true;
}

bool Bitmap_CreateOnPixels(BitmapRecord* bmp, HostContext* context, int32_t format, int32_t width,
                           int32_t height, uint8_t* pixels)
{
    (void)context;
    Bitmap_Clear(bmp);
    if (format < BITMAP_RGB565 || format > BITMAP_RGB24)
        return false;
    bmp->format = (uint8_t)format;
    bmp->width = (int16_t)width;
    bmp->height = (int16_t)height;
    bmp->rowBytes = Bitmap_RowBytes(format, width);
    bmp->pixels = pixels;
    // The count starts at 1 and block stays null, so Bitmap_Unlock does not withdraw these pixels
    // even when it brings the count to 0.
    bmp->lockCount = 1;
    return pixels != nullptr;
}

void Bitmap_Destroy(BitmapRecord* bmp)
{
    Heap_Delete(bmp->palette);
    bmp->palette = nullptr;
    if (bmp->block) {
        // Unlinking has to precede Bitmap_Clear, which wipes the neighbour pointers that the list
        // repair needs.
        if (bmp->cache)
            BitmapCache_Unlink(bmp->cache, bmp);
        Bitmap_FreePixels(bmp->block);
        bmp->block = nullptr;
    }
    if (bmp->jpeg) {
        Bitmap_DestroyJpegHolder(bmp->jpeg, 1);
        bmp->jpeg = nullptr;
    }
    Bitmap_Clear(bmp);
}

void Bitmap_Lock(BitmapRecord* bmp)
{
    if (bmp->lockCount++ == 0 && bmp->block)
        bmp->pixels = bmp->block + BITMAP_BLOCK_HEADER;
}

void Bitmap_Unlock(BitmapRecord* bmp)
{
    if (bmp->lockCount <= 0)
        return;
    if (--bmp->lockCount == 0 && bmp->block)
        bmp->pixels = nullptr;
}

static void Bitmap_PaletteEntry(const BitmapRecord* bmp, uint32_t index, uint16_t* wide)
{
    const uint8_t* e = bmp->palette ? bmp->palette + 4 + 4 * (index & 0xFF) : nullptr;
    for (int i = 0; i < 4; ++i)
        wide[i] = e ? e[i] : 0;
}

void Bitmap_GetPixel(const BitmapRecord* bmp, int32_t x, int32_t y, uint16_t* wide)
{
    const uint8_t* pixels = bmp->pixels;
    if (!pixels) {
        if (!bmp->block)
            return;
        pixels = bmp->block + BITMAP_BLOCK_HEADER;
    }
    if (bmp->width < 1 || bmp->height < 1)
        return;
    x = x < 0 ? 0 : (x >= bmp->width ? bmp->width - 1 : x);
    y = y < 0 ? 0 : (y >= bmp->height ? bmp->height - 1 : y);
    const uint8_t* row = pixels + (size_t)y * (size_t)bmp->rowBytes;
    switch (bmp->format) {
    case BITMAP_PAL1:
        // The leftmost pixel sits in the top bit: x = 10 reads byte 1 and shifts it right by 7 - 2
        // = 5.
        Bitmap_PaletteEntry(bmp, (uint32_t)(row[x >> 3] >> (7 - (x & 7))) & 1, wide);
        break;
    case BITMAP_PAL2:
        Bitmap_PaletteEntry(bmp, (uint32_t)(row[x >> 2] >> (6 - 2 * (x & 3))) & 3, wide);
        break;
    case BITMAP_PAL4:
        Bitmap_PaletteEntry(bmp, (uint32_t)(row[x >> 1] >> (4 - 4 * (x & 1))) & 15, wide);
        break;
    case BITMAP_PAL8:
        Bitmap_PaletteEntry(bmp, row[x], wide);
        break;
    case BITMAP_RGB565: {
        uint32_t v = (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
        uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // Widens 5 and 6 bits to 8 by repeating the top bits at the bottom, so that a full channel
        // becomes exactly 255: 31 gives 248 | 7, and 63 gives 252 | 3.
        wide[0] = (uint16_t)(b << 3 | b >> 2);
        wide[1] = (uint16_t)(g << 2 | g >> 4);
        wide[2] = (uint16_t)(r << 3 | r >> 2);
        wide[3] = 255;
        break;
    }
    case BITMAP_ARGB32:
        for (int i = 0; i < 4; ++i)
            wide[i] = row[4 * x + i];
        break;
    case BITMAP_RGB24:
        wide[0] = row[3 * x + 2];
        wide[1] = row[3 * x + 1];
        wide[2] = row[3 * x];
        wide[3] = 255;
        break;
    default:
        break;
    }
}

// Formats other than 4 and 5 pass through untouched, and an incomplete pixel at the end is left as
// it is: of 6 bytes of 32-bit data only the first 4 are reversed.
void Bitmap_SwapBytes(uint8_t* data, uint32_t length, int32_t format)
{
    if (format == BITMAP_RGB565) {
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            uint8_t t = data[i];
            data[i] = data[i + 1];
            data[i + 1] = t;
        }
    } else if (format == BITMAP_ARGB32) {
        for (uint32_t i = 0; i + 3 < length; i += 4) {
            uint32_t v;
            memcpy(&v, data + i, 4);
            v = __builtin_bswap32(v);
            memcpy(data + i, &v, 4);
        }
    }
}

void BitmapCache_Init(BitmapCache* cache)
{
    cache->tick = 0;
    cache->mostRecent = nullptr;
    cache->leastRecent = nullptr;
}

void BitmapCache_Link(BitmapCache* cache, BitmapRecord* bmp)
{
    bmp->cache = cache;
    bmp->moreRecent = nullptr;
    bmp->lessRecent = cache->mostRecent;
    if (cache->mostRecent)
        cache->mostRecent->moreRecent = bmp;
    else
        cache->leastRecent = bmp;
    cache->mostRecent = bmp;
    bmp->lastUseTick = cache->tick;
}

void BitmapCache_Unlink(BitmapCache* cache, BitmapRecord* bmp)
{
    if (bmp->cache != cache)
        return;
    // A missing neighbour means the record is at that end of the list, so the cache's own end
    // pointer moves instead.
    if (bmp->moreRecent)
        bmp->moreRecent->lessRecent = bmp->lessRecent;
    else
        cache->mostRecent = bmp->lessRecent;
    if (bmp->lessRecent)
        bmp->lessRecent->moreRecent = bmp->moreRecent;
    else
        cache->leastRecent = bmp->moreRecent;
    bmp->moreRecent = bmp->lessRecent = nullptr;
    bmp->cache = nullptr;
}

void BitmapCache_Touch(BitmapCache* cache, BitmapRecord* bmp)
{
    // The most recent record has no moreRecent, so relinking it is skipped. A record outside this
    // list only gets the new stamp below.
    if (bmp->cache == cache && bmp->moreRecent) {
        BitmapCache_Unlink(cache, bmp);
        BitmapCache_Link(cache, bmp);
    }
    bmp->lastUseTick = cache->tick;
}

void BitmapCache_Purge(BitmapCache* cache, uint32_t size)
{
    BitmapRecord* bmp = cache->leastRecent;
    while (bmp) {
        // The successor is read first because Bitmap_Destroy clears the record's links.
        BitmapRecord* next = bmp->moreRecent;
        // Used in this tick or the previous one: so is everything after it.
        if (size && bmp->lastUseTick >= cache->tick - 1)
            return;
        if (Bitmap_HasData(bmp) && !Bitmap_IsLocked(bmp)) {
            // Worked out before Bitmap_Destroy clears the sizes. Freed sizes are not added up:
            // with size 1000, freeing 600 and then 700 bytes goes on, while a single block of 1200
            // ends the walk.
            uint64_t bytes = (uint64_t)bmp->rowBytes * (uint64_t)(bmp->height > 0 ? bmp->height : 0);
            Bitmap_Destroy(bmp);
            if (size && bytes >= size)
                return;
        }
        bmp = next;
    }
}

void BitmapCache_Flush(BitmapCache* cache)
{
    cache->tick++;
    BitmapCache_Purge(cache, 0);
}

void BitmapCache_Detach(BitmapCache* cache)
{
    BitmapRecord* bmp = cache->leastRecent;
    while (bmp) {
        BitmapRecord* next = bmp->moreRecent;
        // Records keep their pixels; with cache null, a later Bitmap_Destroy frees the block
        // without touching a list that may be gone.
        bmp->cache = nullptr;
        bmp->moreRecent = bmp->lessRecent = nullptr;
        bmp = next;
    }
    cache->mostRecent = cache->leastRecent = nullptr;
}
