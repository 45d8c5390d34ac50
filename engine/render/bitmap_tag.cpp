// Decoding bitmap characters from their tags (see bitmap_tag.h): dispatch,
// the lossless tags and the JPEG3 alpha plane through zlib, the engine's
// raw bitmap tag in place, and the cache work around them. The JPEG tags
// themselves are jpeg_decoder.cpp's.
#include "render/bitmap_tag.h"

#include <string.h>

#include <zlib.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "render/jpeg_decoder.h"
#include "swf/dictionary.h"
#include "swf/movie.h"
#include "swf/swf_cursor.h"
#include "swf/timeline.h"

// Turns a bitmap character's tag bytes into pixels in its record, or points the record at pixels
// already in the tag. BitmapTag_Decode touches the cache, rereads the tag from its header and
// picks a decoder by tag code, with player errors deferred meanwhile. The lossless and alpha
// decoders start zlib through one helper, which purges the cache and tries once more when memory
// runs out. Purges skip locked bitmaps, so a fill holds a lock, along with a reference to the
// character, for as long as it paints.
enum {
    BITMAP_ALPHA_CHUNK = 2048,     // alpha bytes inflated at a time
    LOSSLESS_MAX_FORMAT = 5
};

// The count is raised directly rather than through Bitmap_Lock, so pixels stays as it was, and the
// count is back at its old value on return.
void BitmapTag_Purge(Player* player, uint32_t size, BitmapRecord* protect)
{
    BitmapCache* cache = player && player->hostContext ? player->hostContext->bitmapCache : nullptr;
    if (!cache)
        return;
    // A lock is all a purge respects; the decode's own bitmap must survive it.
    if (protect)
        protect->lockCount++;
    BitmapCache_Purge(cache, size);
    if (protect)
        protect->lockCount--;
}

void BitmapTag_TickCache(Player* player)
{
    if (player && player->hostContext && player->hostContext->bitmapCache)
        player->hostContext->bitmapCache->tick++;
}

BitmapCache* BitmapTag_NewCache(HostContext* context)
{
    BitmapCache* cache = (BitmapCache*)Heap_New(sizeof(BitmapCache), context->heap, 1);
    if (cache)
        BitmapCache_Init(cache);
    return cache;
}

void BitmapTag_DeleteCache(BitmapCache* cache)
{
    if (!cache)
        return;
    // Detaching clears the cache pointer in each linked record, so a later Bitmap_Destroy does not
    // reach into the freed cache.
    BitmapCache_Detach(cache);
    Heap_Delete(cache);
}

void BitmapTag_HoldForFill(CharacterRecord* character)
{
    if (!character || character->type != CHAR_BITMAP)
        return;
    // Decoding has to come first: locking a record without a block only raises the count, and
    // Bitmap_Create would then reset that count to 0.
    Bitmap_Lock(Character_Bitmap(character));
    Dict_RetainCharacter(character);
}

void BitmapTag_ReleaseFill(CharacterRecord* character)
{
    if (!character || character->type != CHAR_BITMAP)
        return;
    // The record lies inside the character, so it is unlocked before giving up the reference that
    // may be keeping the character alive.
    Bitmap_Unlock(Character_Bitmap(character));
    Dict_ReleaseCharacter(character);
}

// --- zlib over the engine heap ---

// inflateInit with one complete purge when memory runs out.
static bool BitmapTag_InflateInit(Player* player, z_stream* z, const uint8_t* in, int64_t length,
                                  BitmapRecord* protect)
{
    // inflateInit reads the allocator fields and the input pointer, so they need defined values
    // beforehand. Zeroing gives it no input yet; the real input is attached once it succeeds.
    memset(z, 0, sizeof(*z));
    z->zalloc = Heap_ZlibAlloc;
    z->zfree = Heap_ZlibFree;
    z->opaque = player->hostContext->heap;
    int r = inflateInit(z);
    if (r == Z_MEM_ERROR) {
        BitmapTag_Purge(player, 0, protect);
        player->deferredError = 0;
        r = inflateInit(z);
    }
    if (r != Z_OK)
        return false;
    z->next_in = (Bytef*)in;
    // A negative length becomes no input instead of wrapping to a huge unsigned count.
    z->avail_in = length > 0 ? (uInt)length : 0;
    return true;
}

// Inflates into out[0, n) until that is full, the stream ends or nothing
// moves. Z_STREAM_END, Z_OK (full, stream not ended) or the failing result.
static int BitmapTag_InflateInto(z_stream* z, uint8_t* out, uint32_t n)
{
    z->next_out = out;
    z->avail_out = n;
    for (;;) {
        uInt inBefore = z->avail_in, outBefore = z->avail_out;
        int r = inflate(z, Z_NO_FLUSH);
        if (r != Z_OK)
            return r;
        if (z->avail_out == 0)
            return Z_OK;
        if (z->avail_in == inBefore && z->avail_out == outBefore)
            return Z_BUF_ERROR;
    }
}

// --- lossless tags ---

// DefineBitsLossless has no alpha: the first byte of its 32-bit pixels is
// reserved (written as 0), and the bitmap is opaque.
static void BitmapTag_MakeOpaque(uint8_t* px, uint32_t length)
{
    for (uint32_t i = 3; i < length; i += 4)
        px[i] = 255;
}

static int32_t BitmapTag_DecodeLossless(Player* player, CharacterRecord* ch, SwfCursor* c, bool lossless2)
{
    BitmapRecord* bmp = Character_Bitmap(ch);
    int32_t format = SwfCursor_ReadU8(c);
    int32_t width = SwfCursor_ReadU16(c);
    int32_t height = SwfCursor_ReadU16(c);
    if (format > LOSSLESS_MAX_FORMAT || width < 1 || height < 1 || width > BITMAP_MAX_SIDE ||
        height > BITMAP_MAX_SIDE) {
        SwfCursor_RaiseCorrupt(c);
        return BITMAP_DECODE_FAILED;
    }
    // The byte stores the number of colours less one: 0 means 1 colour and 255 means 256, which
    // exactly fills the palette block.
    int32_t colours = format <= BITMAP_PAL8 ? SwfCursor_ReadU8(c) + 1 : 0;
    if (c->overrun || c->position > c->tagEnd)
        return BITMAP_DECODE_FAILED;
    EngineHeap* heap = player->hostContext->heap;
    uint8_t* palette = (uint8_t*)Heap_New(BITMAP_PALETTE_BYTES, heap, 1);
    if (!palette)
        return BITMAP_DECODE_FAILED;
    memset(palette, 0, BITMAP_PALETTE_BYTES);
    z_stream z;
    if (!BitmapTag_InflateInit(player, &z, c->data + c->position, (int64_t)c->tagEnd - c->position, nullptr)) {
        Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
        Heap_Delete(palette);
        return BITMAP_DECODE_FAILED;
    }
    int r = Z_OK;
    if (format <= BITMAP_PAL8) {
        uint32_t count = (uint32_t)colours;
        memcpy(palette, &count, 4);
        uint32_t entryBytes = lossless2 ? 4 : 3;
        for (int32_t i = 0; i < colours && r == Z_OK; ++i) {
            // Alpha starts at 255, and a 3-byte entry leaves it there: bytes 10, 20, 30 are stored
            // as 30, 20, 10, 255.
            uint8_t e[4] = {0, 0, 0, 255};
            r = BitmapTag_InflateInto(&z, e, entryBytes);
            if (r == Z_OK) {
                uint8_t* out = palette + 4 + 4 * i;
                out[0] = e[2];
                out[1] = e[1];
                out[2] = e[0];
                out[3] = e[3];
            }
        }
    }
    int32_t result = BITMAP_DECODE_FAILED;
    if (r == Z_OK || r == Z_STREAM_END) {
        const uint8_t* table = format <= BITMAP_PAL8 ? palette : nullptr;
        bool made = Bitmap_Create(bmp, player->hostContext, format, width, height, table);
        if (!made) {
            // The purge is sized by the pixel rows, so it can stop after freeing one block that
            // large. This record is not in the list, as the failed Bitmap_Create did not link it.
            BitmapTag_Purge(player, (uint32_t)((uint64_t)height * (uint32_t)Bitmap_RowBytes(format, width)), nullptr);
            player->deferredError = 0;
            made = Bitmap_Create(bmp, player->hostContext, format, width, height, table);
        }
        if (made) {
            // Overrides the palette scan in Bitmap_Create: a bitmap from this tag counts as
            // transparent even if each entry is opaque.
            if (lossless2)
                bmp->hasAlpha = 1;
            Bitmap_Lock(bmp);
            uint32_t total = (uint32_t)bmp->rowBytes * (uint32_t)height;
            uint32_t got = 0;
            if (r == Z_OK) {
                r = BitmapTag_InflateInto(&z, bmp->pixels, total);
                // avail_out is what zlib left unfilled: a 400-byte bitmap with 150 left got 250
                // bytes, and the last 150 are zeroed below.
                got = total - z.avail_out;
                if (r == Z_OK)
                    r = inflate(&z, Z_NO_FLUSH);  // every row is there: only the trailer may follow
            }
            // A short stream leaves the rest of the rows blank, not stale memory.
            memset(bmp->pixels + got, 0, total - got);
            // The swap comes before BitmapTag_MakeOpaque because until then byte 3 of a 32-bit
            // pixel holds blue, not alpha.
            Bitmap_SwapBytes(bmp->pixels, got, format);
            if (format == BITMAP_ARGB32 && !lossless2)
                BitmapTag_MakeOpaque(bmp->pixels, got);
            Bitmap_Unlock(bmp);
            result = BITMAP_DECODE_DONE;
        }
    }
    // Damage found after the bitmap was made raises the error yet leaves the result as done, so
    // the rows that did arrive are kept.
    if (result != BITMAP_DECODE_DONE || r != Z_STREAM_END)
        Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
    inflateEnd(&z);
    Heap_Delete(palette);
    return result;
}

// --- JPEG3 alpha plane ---

// Each alpha byte m becomes the pixel's alpha, and no colour byte may pass
// it (the pixels are premultiplied).
static void BitmapTag_ApplyAlphaBytes(uint8_t* px, const uint8_t* alpha, uint32_t n)
{
    // Colours are capped rather than multiplied: B, G, R of 200, 100, 50 with alpha 128 become
    // 128, 100, 50.
    for (uint32_t i = 0; i < n; ++i, px += 4) {
        uint8_t m = alpha[i];
        if (px[0] > m) px[0] = m;
        if (px[1] > m) px[1] = m;
        if (px[2] > m) px[2] = m;
        px[3] = m;
    }
}

static void BitmapTag_ApplyAlpha(Player* player, BitmapRecord* bmp, const uint8_t* in, int64_t length)
{
    Bitmap_Lock(bmp);
    z_stream z;
    bool ok = BitmapTag_InflateInit(player, &z, in, length, bmp);
    if (ok) {
        // Rows of a 32-bit bitmap are exactly 4 × width bytes: pixels are contiguous.
        uint32_t total = (uint32_t)bmp->width * (uint32_t)bmp->height;
        uint32_t done = 0;
        uint8_t chunk[BITMAP_ALPHA_CHUNK];
        while (done < total) {
            // Taking the plane in pieces lets a small stack buffer do: 100 × 50 pixels go as 2048,
            // 2048 and 904 bytes.
            uint32_t want = total - done < (uint32_t)BITMAP_ALPHA_CHUNK ? total - done : (uint32_t)BITMAP_ALPHA_CHUNK;
            z.next_out = chunk;
            z.avail_out = want;
            int r = inflate(&z, Z_NO_FLUSH);
            // Counted before the result is examined, so bytes delivered by a call that ends or
            // fails are still applied.
            uint32_t got = want - z.avail_out;
            BitmapTag_ApplyAlphaBytes(bmp->pixels + 4 * (size_t)done, chunk, got);
            done += got;
            // A plane that ends early is not an error; the remaining pixels keep the alpha they
            // had before this pass.
            if (r == Z_STREAM_END)
                break;
            if (r != Z_OK) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
        }
        inflateEnd(&z);
    }
    bmp->hasAlpha = 1;
    Bitmap_Unlock(bmp);
    if (ok)
        player->deferredError = 0;
    else
        Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
}

static int32_t BitmapTag_DecodeJpeg3(Player* player, CharacterRecord* ch, SwfCursor* c)
{
    uint32_t jpegLength = SwfCursor_ReadU32(c);
    int64_t jpegStart = c->position;
    // The sum is 64-bit so that a length near 4 GB cannot wrap around to an offset that passes the
    // check against the tag's end.
    int64_t alphaStart = jpegStart + jpegLength;
    if (c->overrun || alphaStart > c->tagEnd) {
        SwfCursor_RaiseCorrupt(c);
        return BITMAP_DECODE_FAILED;
    }
    BitmapRecord* bmp = Character_Bitmap(ch);
    if (!BitmapTag_DecodeJpeg(player, ch, c->data, (int32_t)jpegStart, (int32_t)alphaStart, true, true))
        return BITMAP_DECODE_FAILED;
    if (bmp->jpeg)
        return BITMAP_DECODE_PAUSED;  // the alpha plane waits for the last row
    BitmapTag_ApplyAlpha(player, bmp, c->data + alphaStart, (int64_t)c->tagEnd - alphaStart);
    return BITMAP_DECODE_DONE;
}

// --- raw bitmap (199): pixels in place ---

static int32_t BitmapTag_DecodeRaw(Player* player, CharacterRecord* ch, SwfCursor* c)
{
    uint8_t is32 = SwfCursor_ReadU8(c);
    int32_t width = SwfCursor_ReadU16(c);
    int32_t height = SwfCursor_ReadU16(c);
    uint8_t hasAlpha = SwfCursor_ReadU8(c);
    int32_t padding = SwfCursor_ReadU8(c);
    int32_t format = is32 ? BITMAP_ARGB32 : BITMAP_RGB565;
    int64_t start = (int64_t)c->position + padding;
    // The sides are 16-bit unsigned and not yet checked here, so up to 65535 rows of 262140 bytes
    // are possible, which needs 64 bits.
    int64_t bytes = (int64_t)Bitmap_RowBytes(format, width) * height;
    if (c->overrun || width < 1 || height < 1 || width > BITMAP_MAX_SIDE || height > BITMAP_MAX_SIDE ||
        start + bytes > c->tagEnd) {
        SwfCursor_RaiseCorrupt(c);
        return BITMAP_DECODE_FAILED;
    }
    BitmapRecord* bmp = Character_Bitmap(ch);
    // The record points into the tag's own bytes, so they must stay in place while it is in use;
    // no block is allocated and the record is not linked into the cache.
    Bitmap_CreateOnPixels(bmp, player->hostContext, format, width, height, c->data + start);
    bmp->hasAlpha = hasAlpha != 0;
    return BITMAP_DECODE_DONE;
}

// --- dispatch ---

int32_t BitmapTag_Decode(Player* player, CharacterRecord* ch)
{
    if (!player || !player->hostContext || !ch || ch->type != CHAR_BITMAP || !ch->data)
        return BITMAP_DECODE_FAILED;
    HostContext* context = player->hostContext;
    BitmapRecord* bmp = Character_Bitmap(ch);
    // Comes before the early return so that a bitmap already decoded also counts as used.
    if (context->bitmapCache)
        BitmapCache_Touch(context->bitmapCache, bmp);
    if (Bitmap_HasData(bmp) && !bmp->jpeg)
        return BITMAP_DECODE_DONE;
    // A paused JPEG decode keeps its holder and rows for resuming; otherwise leftovers such as a
    // palette are freed before decoding anew.
    if (!bmp->jpeg)
        Bitmap_Destroy(bmp);

    // The record spans the whole tag, header included: read it again from there.
    SwfCursor c;
    SwfCursor_InitOver(&c, ch->movie, player, context, ch->data, ch->length, 0);
    int32_t code = SwfCursor_NextTag(&c, ch->length);
    if (code < 0 || code != ch->tagCode) {
        SwfCursor_RaiseCorrupt(&c);
        return BITMAP_DECODE_FAILED;
    }
    SwfCursor_ReadU16(&c);  // the id, already the dictionary's
    // Deferral opens after the last early return, so every path from here reaches the call that
    // ends it.
    Player_SetErrorDeferral(player, 1);
    int32_t result = BITMAP_DECODE_FAILED;
    switch (code) {
    case SWF_TAG_DEFINE_BITS:
        if (BitmapTag_DecodeDefineBits(player, ch, c.data, c.position, c.tagEnd))
            result = bmp->jpeg ? BITMAP_DECODE_PAUSED : BITMAP_DECODE_DONE;
        break;
    case SWF_TAG_DEFINE_BITS_JPEG2:
        if (BitmapTag_DecodeJpeg(player, ch, c.data, c.position, c.tagEnd, false, true))
            result = bmp->jpeg ? BITMAP_DECODE_PAUSED : BITMAP_DECODE_DONE;
        break;
    case SWF_TAG_DEFINE_BITS_JPEG3:
        result = BitmapTag_DecodeJpeg3(player, ch, &c);
        break;
    case SWF_TAG_DEFINE_BITS_LOSSLESS:
    case SWF_TAG_DEFINE_BITS_LOSSLESS2:
        result = BitmapTag_DecodeLossless(player, ch, &c, code == SWF_TAG_DEFINE_BITS_LOSSLESS2);
        break;
    case SWF_TAG_RAW_BITMAP:
        result = BitmapTag_DecodeRaw(player, ch, &c);
        break;
    default:
        SwfCursor_RaiseCorrupt(&c);
        break;
    }
    Player_SetErrorDeferral(player, 0);
    // A decoder's success counts only if the record ended up with pixels, so callers can rely on
    // them for both other results.
    if (result != BITMAP_DECODE_FAILED && !Bitmap_HasData(bmp))
        result = BITMAP_DECODE_FAILED;
    return result;
}
