// The character dictionary and the definition tags (see dictionary.h).
// A definition reads only the fields its record keeps; every read goes
// through the sprite's cursor, which is bounded by the movie's data, and a
// definition whose own fields run past its tag is corrupt data.
#include "swf/dictionary.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player_error.h"
#include "render/bitmap_tag.h"
#include "render/font_glyph.h"
#include "script/hash.h"
#include "sound/sound.h"
#include "swf/movie.h"
#include "swf/stage.h"
#include "swf/timeline.h"

enum {
    RAW_BITMAP_FIXED_FIELDS = 7,   // 32-bit flag, width, height, hasAlpha, padding length
    FONT_INFO_BOLD = 0x02,
    FONT_INFO_ITALIC = 0x04,
    FONT_INFO_SMALL_TEXT = 0x20
};

static EngineHeap* Dict_Heap(const MovieInstance* movie)
{
    return movie->sprite.hostContext ? movie->sprite.hostContext->heap : nullptr;
}

void Dict_InitCharacter(MovieInstance* movie, CharacterRecord* record)
{
    memset(record, 0, sizeof(*record));
    record->movie = movie;
    Rect_SetEmpty(&record->bounds);
}

// The root placeholder shares the dictionary with the movie's characters
// and may share its id with one of them.
static bool Dict_IsEngineRecord(const CharacterRecord* record)
{
    return record->type == CHAR_ROOT_PLACEHOLDER;
}

CharacterRecord* Dict_FindCharacter(const MovieInstance* movie, int32_t id)
{
    if (!movie)
        return nullptr;
    int16_t wanted = (int16_t)id;
    for (CharacterRecord* r = movie->buckets[(uint16_t)id & DICT_BUCKET_MASK]; r; r = r->bucketNext)
        if ((int16_t)r->id == wanted && !Dict_IsEngineRecord(r))
            return r;
    return nullptr;
}

// A record from the pool linked at its bucket's front.
static CharacterRecord* Dict_LinkNew(MovieInstance* movie, int32_t id)
{
    CharacterRecord* record = (CharacterRecord*)Pool_Alloc(&movie->characterPool);
    if (!record)
        return nullptr;
    Dict_InitCharacter(movie, record);
    record->id = (uint16_t)id;
    CharacterRecord** bucket = &movie->buckets[(uint16_t)id & DICT_BUCKET_MASK];
    record->bucketNext = *bucket;
    *bucket = record;
    return record;
}

CharacterRecord* Dict_AddCharacter(MovieInstance* movie, int32_t id)
{
    if (!movie || Dict_FindCharacter(movie, id))
        return nullptr;
    return Dict_LinkNew(movie, id);
}

CharacterRecord* Dict_RootPlaceholder(MovieInstance* movie)
{
    if (!movie)
        return nullptr;
    for (CharacterRecord* r = movie->buckets[(uint16_t)CHAR_ID_ROOT_PLACEHOLDER & DICT_BUCKET_MASK]; r;
         r = r->bucketNext)
        if (r->type == CHAR_ROOT_PLACEHOLDER)
            return r;
    CharacterRecord* record = Dict_LinkNew(movie, CHAR_ID_ROOT_PLACEHOLDER);
    if (record)
        record->type = CHAR_ROOT_PLACEHOLDER;
    return record;
}

// A bitmap that is locked (a fill paints it) or still decoding keeps its
// pixels through a flush.
static bool Dict_BitmapIsHeld(CharacterRecord* record)
{
    BitmapRecord* bmp = Character_Bitmap(record);
    return Bitmap_IsLocked(bmp) || bmp->jpeg;
}

// Drops a name entry of the font being freed; the walk allows removing the
// entry it is at.
static void Dict_ForgetFontName(const void* key, void* value, void* table, void* font)
{
    if (value == font)
        StrHash_Remove((HashTable*)table, (const char*)key);
}

void Dict_FreeCharacter(MovieInstance* movie, CharacterRecord* record)
{
    if (!movie || !record)
        return;
    // A font freed by its id must not stay findable by its names.
    if (record->type == CHAR_FONT)
        Hash_ForEachEntry(&movie->fontNames, Dict_ForgetFontName, &movie->fontNames, record);
    // What a record owns is the drawing and sound modules' data: a decoded
    // bitmap, a font's converted glyphs and glyph cache, a sound's cached
    // device sound (given back through slot 0x48 while the movie has a
    // player) and the mixer's instances of it. Their modules release it
    // here; the record itself only points into the movie.
    switch (record->type) {
    case CHAR_BITMAP:
        Bitmap_Destroy(Character_Bitmap(record));
        break;
    case CHAR_FONT:
        Font_FreeGlyphData(record);
        break;
    case CHAR_SOUND:
        Sound_FreeCharacter(movie->player, record);
        break;
    default:
        break;
    }
    Pool_Free(&movie->characterPool, record);
}

void Dict_RemoveCharacter(MovieInstance* movie, int32_t id)
{
    if (!movie)
        return;
    int16_t wanted = (int16_t)id;
    CharacterRecord** link = &movie->buckets[(uint16_t)id & DICT_BUCKET_MASK];
    while (*link) {
        CharacterRecord* r = *link;
        if ((int16_t)r->id != wanted || Dict_IsEngineRecord(r)) {
            link = &r->bucketNext;
            continue;
        }
        *link = r->bucketNext;
        r->bucketNext = nullptr;
        if (r->useCount > 0)
            r->orphaned = 1;  // nodes still show it: freed with the last of them
        else
            Dict_FreeCharacter(movie, r);
    }
}

void Dict_RetainCharacter(CharacterRecord* record)
{
    if (record && record->useCount < 0xFFFF)
        record->useCount++;
}

void Dict_ReleaseCharacter(CharacterRecord* record)
{
    if (!record)
        return;
    if (record->useCount > 0)
        record->useCount--;
    if (record->useCount > 0 || !record->orphaned)
        return;
    if (record->type == CHAR_LOADED_MOVIE)
        Heap_Delete(record);  // made on the engine heap for one node
    else
        Dict_FreeCharacter(record->movie, record);
}

// --- definition tags ---

// Reads the u16 id and makes its record; null for a duplicate or a full
// pool.
static CharacterRecord* Dict_BeginDefinition(Sprite* sprite, uint8_t type, int32_t tagCode)
{
    uint16_t id = SwfCursor_ReadU16(&sprite->cursor);
    CharacterRecord* record = Dict_AddCharacter(sprite->movie, id);
    if (!record)
        return nullptr;
    record->type = type;
    record->tagCode = (uint8_t)tagCode;
    return record;
}

// data and length: from the cursor to the end of the tag. Fields that ran
// past the tag make the definition corrupt.
static bool Dict_SetRest(Sprite* sprite, CharacterRecord* record)
{
    SwfCursor* c = &sprite->cursor;
    int64_t rest = (int64_t)c->tagEnd - c->position;
    if (rest < 0 || c->position < 0) {
        SwfCursor_RaiseCorrupt(c);
        return false;
    }
    record->data = c->data + c->position;
    record->length = (int32_t)rest;
    return true;
}

void Dict_DefineShape(Sprite* sprite, int32_t tagCode)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_SHAPE, tagCode);
    if (!r)
        return;
    SwfCursor_ReadRect(&sprite->cursor, &r->bounds);
    Dict_SetRest(sprite, r);
}

void Dict_DefineMorphShape(Sprite* sprite)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_MORPH_SHAPE, SWF_TAG_DEFINE_MORPH_SHAPE);
    if (!r)
        return;
    SwfCursor_ReadRect(&sprite->cursor, &r->bounds);
    SwfCursor_ReadRect(&sprite->cursor, &r->typeData.morph.endBounds);
    Dict_SetRest(sprite, r);
}

void Dict_DefineButton(Sprite* sprite, int32_t tagCode)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_BUTTON, tagCode);
    if (!r)
        return;
    if (tagCode == SWF_TAG_DEFINE_BUTTON2)
        r->typeData.button.trackAsMenu = SwfCursor_ReadU8(&sprite->cursor);
    Dict_SetRest(sprite, r);
}

void Dict_AttachButtonData(Sprite* sprite, int32_t kind)
{
    uint16_t id = SwfCursor_ReadU16(&sprite->cursor);
    CharacterRecord* r = Dict_FindCharacter(sprite->movie, id);
    if (!r || r->type != CHAR_BUTTON)
        return;
    SwfCursor* c = &sprite->cursor;
    int64_t rest = (int64_t)c->tagEnd - c->position;
    if (rest < 0 || c->position < 0)
        return;
    const uint8_t* body = c->data + c->position;
    CharButtonData* b = &r->typeData.button;
    const uint8_t** slot = kind == 0 ? &b->soundData : &b->cxformData;
    if (!*slot) {
        *slot = body;  // the first tag wins
        // Readers of the body stop at its tag's end.
        (kind == 0 ? b->soundLength : b->cxformLength) = (int32_t)rest;
    }
}

void Dict_DefineSprite(Sprite* sprite)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_SPRITE, SWF_TAG_DEFINE_SPRITE);
    if (!r)
        return;
    r->typeData.sprite.frameCount = SwfCursor_ReadU16(&sprite->cursor);
    if (Dict_SetRest(sprite, r))
        r->typeData.sprite.length = r->length;
}

// Tag 199 describes its pixels in place, so they must lie inside the tag.
static bool Dict_RawBitmapFits(SwfCursor* c)
{
    int64_t pos = c->position;
    if (pos < 0 || (int64_t)c->tagEnd - pos < RAW_BITMAP_FIXED_FIELDS)
        return false;
    const uint8_t* p = c->data + pos;
    uint32_t is32 = p[0];
    uint32_t width = (uint32_t)(p[1] | p[2] << 8);
    uint32_t height = (uint32_t)(p[3] | p[4] << 8);
    uint32_t padding = p[6];
    uint64_t rowBytes = is32 ? (uint64_t)width * 4 : (((uint64_t)width * 2 + 3) & ~(uint64_t)3);
    uint64_t need = RAW_BITMAP_FIXED_FIELDS + (uint64_t)padding + rowBytes * height;
    return (uint64_t)((int64_t)c->tagEnd - pos) >= need;
}

void Dict_DefineBitmap(Sprite* sprite, int32_t tagCode)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_BITMAP, tagCode);
    if (!r)
        return;
    SwfCursor* c = &sprite->cursor;
    if (tagCode == SWF_TAG_RAW_BITMAP && !Dict_RawBitmapFits(c)) {
        SwfCursor_RaiseCorrupt(c);
        return;
    }
    // The decoder reads the tag again from its header, whichever form the
    // header has, so the record keeps the tag's real start.
    if (c->tagStart < 0 || c->tagEnd < c->tagStart) {
        SwfCursor_RaiseCorrupt(c);
        return;
    }
    r->data = c->data + c->tagStart;
    r->length = c->tagEnd - c->tagStart;
}

void Dict_DefineFont(Sprite* sprite)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_FONT, SWF_TAG_DEFINE_FONT);
    if (r)
        Dict_SetRest(sprite, r);
}

void Dict_DefineFont2(Sprite* sprite)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_FONT, SWF_TAG_DEFINE_FONT2);
    if (!r)
        return;
    SwfCursor* c = &sprite->cursor;
    r->typeData.font.fontFlags = SwfCursor_ReadU16(c);
    int32_t nameStart = c->position;
    Font_RegisterName(sprite, r);
    r->typeData.font.glyphCount = SwfCursor_ReadU16(c);
    r->typeData.font.nameSize = c->position - nameStart;
    Dict_SetRest(sprite, r);
}

void Dict_DefineFontInfo(Sprite* sprite)
{
    uint16_t id = SwfCursor_ReadU16(&sprite->cursor);
    CharacterRecord* r = Dict_FindCharacter(sprite->movie, id);
    if (!r || r->type != CHAR_FONT)
        return;
    // Readers of the info take its name and flags byte as they stand, so it
    // is kept only when both lie inside the movie's data.
    SwfCursor* c = &sprite->cursor;
    if (!r->typeData.font.fontInfo && c->position >= 0 && SwfCursor_HasBytes(c, 1) &&
        SwfCursor_HasBytes(c, 2 + (int32_t)c->data[c->position]))
        r->typeData.font.fontInfo = c->data + c->position;
    Font_RegisterName(sprite, r);
}

void Dict_DefineText(Sprite* sprite, int32_t tagCode)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_TEXT, tagCode);
    if (!r)
        return;
    SwfCursor_ReadRect(&sprite->cursor, &r->bounds);
    Dict_SetRest(sprite, r);
}

void Dict_DefineEditText(Sprite* sprite)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_EDIT_TEXT, SWF_TAG_DEFINE_EDIT_TEXT);
    if (!r)
        return;
    SwfCursor_ReadRect(&sprite->cursor, &r->bounds);
    if (!Dict_SetRest(sprite, r))
        return;
    uint16_t flags = SwfCursor_ReadU16(&sprite->cursor);
    if (!(flags & EDIT_TEXT_USE_OUTLINES) && sprite->stage)
        sprite->stage->deviceText = 1;
}

CharacterRecord* Dict_DefineSound(Sprite* sprite)
{
    CharacterRecord* r = Dict_BeginDefinition(sprite, CHAR_SOUND, SWF_TAG_DEFINE_SOUND);
    if (r && !Dict_SetRest(sprite, r))
        return nullptr;
    return r;
}

void Font_RegisterName(Sprite* sprite, CharacterRecord* font)
{
    SwfCursor* c = &sprite->cursor;
    MovieInstance* movie = sprite->movie;
    if (c->position < 0 || !SwfCursor_HasBytes(c, 1)) {
        SwfCursor_RaiseCorrupt(c);
        return;
    }
    int32_t n = SwfCursor_ReadU8(c);
    if (!SwfCursor_HasBytes(c, n)) {
        SwfCursor_RaiseCorrupt(c);
        return;
    }
    const uint8_t* name = c->data + c->position;
    int64_t inTag = (int64_t)c->tagEnd - c->position;
    int32_t copied = inTag < 0 ? 0 : (inTag < n ? (int32_t)inTag : n);
    c->position += n;

    uint32_t style;
    if (font->tagCode == SWF_TAG_DEFINE_FONT2) {
        style = font->typeData.font.fontFlags & FONT_STYLE_MASK;
    } else {
        uint8_t flags = SwfCursor_ReadU8(c);
        style = ((flags & FONT_INFO_BOLD) ? FONT_STYLE_BOLD : 0) | ((flags & FONT_INFO_ITALIC) ? FONT_STYLE_ITALIC : 0) |
                ((flags & FONT_INFO_SMALL_TEXT) ? FONT_STYLE_SHIFT_JIS : 0);
    }

    EngineHeap* heap = Dict_Heap(movie);
    char* key = (char*)Heap_New((uint32_t)copied + 2, heap, 1);
    if (!key)
        return;
    key[0] = (char)(FONT_KEY_STYLE_BASE + style);
    memcpy(key + 1, name, (size_t)copied);
    key[copied + 1] = 0;
    if (StrHash_Get(&movie->fontNames, key, nullptr) || !StrHash_Put(&movie->fontNames, key, font))
        Heap_Delete(key);  // the first font under a key keeps it
}

void Movie_FlushBitmaps(MovieInstance* movie)
{
    for (int b = 0; b < DICT_BUCKETS; b++) {
        for (CharacterRecord* r = movie->buckets[b]; r; r = r->bucketNext) {
            if (r->type != CHAR_BITMAP || Dict_BitmapIsHeld(r))
                continue;
            Bitmap_Destroy(Character_Bitmap(r));
            if (r->state == 4)
                r->state = 0;
        }
    }
    Pool_Trim(&movie->characterPool);
}

void Movie_FlushIdleBitmaps(MovieInstance* movie)
{
    for (int b = 0; b < DICT_BUCKETS; b++) {
        for (CharacterRecord* r = movie->buckets[b]; r; r = r->bucketNext) {
            if (r->type == CHAR_BITMAP && r->state != 0 && !Dict_BitmapIsHeld(r)) {
                Bitmap_Destroy(Character_Bitmap(r));
                r->state = 0;
            }
        }
    }
}
