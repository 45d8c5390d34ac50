// Bitmap tags: a bitmap character is decoded from its defining tag the first
// time it is drawn, and again after the bitmap cache purged it.
//
//   6   DefineBits            JPEG image relying on the movie's JPEGTables
//   20  DefineBitsLossless    u8 format, u16 width, u16 height, [u8 colours - 1],
//                             zlib(colour table of R, G, B; pixels)
//   21  DefineBitsJPEG2       JPEG tables stream, then image stream
//   35  DefineBitsJPEG3       u32 JPEG length, JPEG data, zlib(one alpha byte a pixel)
//   36  DefineBitsLossless2   as 20 with R, G, B, A colour entries
//   199 raw bitmap            u8 32-bit flag, u16 width, u16 height, u8 hasAlpha,
//                             u8 n, n padding bytes, pixels used in place
//
// While a bitmap decodes, running out of memory and bad data are deferred
// player errors: the decoder purges the cache and tries once more, and only
// a failure after that is reported, as error 11 ("BadJPEGData"), which costs
// the bitmap and never the player. Corrupt tag fields are error 3.
#ifndef LUMARIND_RENDER_BITMAP_TAG_H
#define LUMARIND_RENDER_BITMAP_TAG_H

#include <stdint.h>

#include "render/bitmap_record.h"
#include "swf/character.h"

struct MovieInstance;
struct Player;

enum BitmapDecodeResult {
    BITMAP_DECODE_FAILED = -1,
    BITMAP_DECODE_DONE = 0,    // the bitmap has its pixels
    BITMAP_DECODE_PAUSED = 1   // a JPEG decode goes on next time; rows so far are there
};

// The bitmap record a bitmap character carries in its per-type area.
inline BitmapRecord* Character_Bitmap(CharacterRecord* character)
{
    return (BitmapRecord*)(void*)character->typeData.raw;
}
static_assert(sizeof(BitmapRecord) <= CHARACTER_TYPE_AREA_SIZE, "the bitmap record fits the per-type area");

// Decodes the character's bitmap unless it has pixels and no unfinished
// decode; in every case it becomes the cache's most recent.
int32_t BitmapTag_Decode(Player* player, CharacterRecord* character);

// A fill that paints a bitmap character holds it from setup to release: the
// pixels stay locked, and a FreeCharacter meanwhile only unlinks the
// character, which goes when the last holder lets go.
void BitmapTag_HoldForFill(CharacterRecord* character);
void BitmapTag_ReleaseFill(CharacterRecord* character);

// Purges the context's cache (size 0: completely) without touching protect,
// the bitmap being decoded.
void BitmapTag_Purge(Player* player, uint32_t size, BitmapRecord* protect);
// The frame driver's tick: bitmaps used in this or the previous frame
// survive a sized purge.
void BitmapTag_TickCache(Player* player);

// The shared parts of a host context: the cache, and its end. Bitmaps still
// described by the cache forget it before it goes.
BitmapCache* BitmapTag_NewCache(HostContext* context);
void BitmapTag_DeleteCache(BitmapCache* cache);

#endif
