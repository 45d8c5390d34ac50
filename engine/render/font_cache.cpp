// The glyph cache: a ring of recently read glyph outlines with a table from
// glyph index to ring slot.
#include "render/font_cache.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "render/font_glyph.h"
#include "swf/character.h"
#include "swf/movie.h"

// Keeps glyph outlines read from a host file in a ring, so that repeated drawing does not read
// them again. GlyphCache_LoadGlyph is the entry: it makes the cache on first use, tries
// GlyphCache_Get, and on a miss reads the bytes and hands them to GlyphCache_Put. The hash table
// maps a glyph index to its ring slot and must change together with the ring. Outline pointers
// given out belong to the cache and last only until their entry is evicted or the cache destroyed.
static inline const void* GlyphCache_Key(uint32_t glyph) { return (const void*)(uintptr_t)glyph; }

void GlyphCache_Construct(GlyphCache* cache, HostContext* hostContext, int32_t capacity)
{
    memset(cache, 0, sizeof(*cache));
    cache->hostContext = hostContext;
    // At least 2, because one slot is emptied after each filling insertion: with a capacity of 1
    // the glyph just stored would be evicted at once.
    cache->capacity = capacity > 1 ? capacity : 2;
    PtrHash_Init(&cache->slots, hostContext, HASH_PTR_BUCKETS);
}

void GlyphCache_Destroy(GlyphCache* cache, uint32_t flags)
{
    if (!cache)
        return;
    if (cache->entries) {
        for (int32_t i = 0; i < cache->capacity; i++)
            Heap_Delete(cache->entries[i].data);
        Heap_Delete(cache->entries);
        cache->entries = nullptr;
    }
    PtrHash_Destroy(&cache->slots, 0);
    cache->count = 0;
    if (flags & 1)
        Heap_Delete(cache);
}

bool GlyphCache_Get(GlyphCache* cache, uint32_t glyph, uint8_t** data, uint32_t* size)
{
    void* slot = nullptr;
    // Slot 0 is stored as a null pointer, so a hit is judged by the return value and not by slot.
    if (!cache->entries || !PtrHash_Get(&cache->slots, GlyphCache_Key(glyph), &slot))
        return false;
    const GlyphCacheEntry* e = &cache->entries[(uintptr_t)slot];
    *data = e->data;
    *size = e->size;
    return true;
}

// The glyph must not be in the ring already: evicting the older entry would remove the key that
// both share.
bool GlyphCache_Put(GlyphCache* cache, uint32_t glyph, uint8_t* data, uint32_t size)
{
    if (!cache->entries) {
        cache->entries = (GlyphCacheEntry*)Heap_NewArray(cache->hostContext->heap, (uint32_t)cache->capacity,
                                                         sizeof(GlyphCacheEntry), 0, PLAYER_OBJECT_TAG);
        if (!cache->entries)
            return false;
        // Zeroed entries let GlyphCache_Destroy walk the full capacity even when few slots were
        // filled.
        memset(cache->entries, 0, (size_t)cache->capacity * sizeof(GlyphCacheEntry));
    }
    int32_t slot = cache->next;
    // The table comes first, so a failure here leaves the ring untouched.
    if (!PtrHash_Put(&cache->slots, GlyphCache_Key(glyph), (void*)(uintptr_t)slot))
        return false;
    GlyphCacheEntry* e = &cache->entries[slot];
    e->glyph = glyph;
    e->data = data;
    e->size = size;
    cache->count++;
    cache->next = (cache->next + 1) % cache->capacity;
    // With capacity 51, the 51st insertion fills slot 50, next wraps to 0, and the first glyph is
    // dropped, leaving 50. The slot at next is thus empty before each insertion.
    if (cache->count >= cache->capacity) {
        // The slot the next insertion takes holds the oldest glyph.
        GlyphCacheEntry* oldest = &cache->entries[cache->next];
        PtrHash_Remove(&cache->slots, GlyphCache_Key(oldest->glyph));
        Heap_Delete(oldest->data);
        oldest->data = nullptr;
        oldest->size = 0;
        cache->count--;
    }
    return true;
}

static uint32_t GlyphCache_Offset(const CharacterRecord* font, const GlyphData* glyphs, uint32_t index)
{
    const uint8_t* p = glyphs->offsets;
    if (font->typeData.font.fontFlags & FONT_WIDE_OFFSETS) {
        // Offsets are little-endian. The table needs glyphCount + 1 entries, since the end of the
        // last glyph is read at index glyphCount.
        p += 4 * index;
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    p += 2 * index;
    return (uint32_t)(p[0] | p[1] << 8);
}

bool GlyphCache_LoadGlyph(MovieInstance* movie, CharacterRecord* font, uint32_t glyph, uint8_t** data,
                          uint32_t* size)
{
    *data = nullptr;
    *size = 0;
    GlyphData* glyphs = (GlyphData*)font->typeData.font.glyphData;
    Player* player = movie ? movie->player : nullptr;
    if (!player || !font->typeData.font.ownsGlyphData || !glyphs || !glyphs->offsets ||
        glyph >= font->typeData.font.glyphCount)
        return false;
    HostContext* context = player->hostContext;
    if (!glyphs->cache) {
        GlyphCache* cache = (GlyphCache*)Heap_New(sizeof(GlyphCache), context->heap, PLAYER_OBJECT_TAG);
        if (!cache)
            return false;
        GlyphCache_Construct(cache, context, GLYPH_CACHE_CAPACITY);
        glyphs->cache = cache;
    }
    if (GlyphCache_Get(glyphs->cache, glyph, data, size))
        return true;

    uint32_t start = GlyphCache_Offset(font, glyphs, glyph);
    uint32_t end = GlyphCache_Offset(font, glyphs, glyph + 1);
    uint32_t area = glyphs->areaEnd > glyphs->areaStart ? glyphs->areaEnd - glyphs->areaStart : 0;
    // Offsets count from areaStart: with areaStart 1000, start 200 and end 260, 60 bytes are read
    // at position 1200. The sum is 64-bit so that it cannot wrap before the INT32_MAX test, which
    // the signed seek position needs.
    uint64_t filePos = (uint64_t)glyphs->areaStart + start;
    if (!(start < end && end <= area) || filePos > INT32_MAX) {
        Player_RaiseError(player, PLAYER_ERR_CORRUPT_SWF);
        return false;
    }
    uint32_t n = end - start;
    uint8_t* buffer = (uint8_t*)Heap_New(n, context->heap, PLAYER_OBJECT_TAG);
    if (!buffer)
        return false;
    // The buffer passes to the cache only when seek, full read and insertion all succeed; a short
    // read counts as failure. Otherwise it is still ours to free.
    if (!HostCall_SeekFile(player, glyphs->file, (int32_t)filePos, 0) ||
        HostCall_ReadFile(player, glyphs->file, buffer, n) != n ||
        !GlyphCache_Put(glyphs->cache, glyph, buffer, n)) {
        Heap_Delete(buffer);
        return false;
    }
    *data = buffer;
    *size = n;
    return true;
}
