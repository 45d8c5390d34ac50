// GlyphCache: the glyph outlines a font with outside glyph data has read
// from its host file, kept in a ring of the most recent ones. With capacity
// n the ring holds at most n - 1 glyphs: the insertion that fills it evicts
// the oldest.
#ifndef LUMARIND_RENDER_FONT_CACHE_H
#define LUMARIND_RENDER_FONT_CACHE_H

#include <stdint.h>

#include "script/hash.h"

struct CharacterRecord;
struct HostContext;
struct MovieInstance;

enum { GLYPH_CACHE_CAPACITY = 51 };

struct GlyphCacheEntry {
    uint32_t glyph;
    uint8_t* data;  // engine heap, owned by the cache
    uint32_t size;
};
static_assert(sizeof(GlyphCacheEntry) == 12, "a cache entry is 12 bytes");

struct GlyphCache {
    HostContext* hostContext;
    GlyphCacheEntry* entries;  // capacity entries, made on the first insertion
    int32_t capacity;
    int32_t count;
    int32_t next;
    HashTable slots;           // glyph index -> ring slot
};
static_assert(sizeof(GlyphCache) == 36, "a glyph cache is 36 bytes");

void GlyphCache_Construct(GlyphCache* cache, HostContext* hostContext, int32_t capacity);
// Frees every cached glyph's data, the ring and the table; flag bit 0 also
// frees the cache.
void GlyphCache_Destroy(GlyphCache* cache, uint32_t flags);
bool GlyphCache_Get(GlyphCache* cache, uint32_t glyph, uint8_t** data, uint32_t* size);
// Takes data (engine heap) on success; false leaves it the caller's.
bool GlyphCache_Put(GlyphCache* cache, uint32_t glyph, uint8_t* data, uint32_t size);
// A glyph of a font with outside glyph data, read through the host's file
// slots on a miss; the data stays the cache's.
bool GlyphCache_LoadGlyph(MovieInstance* movie, CharacterRecord* font, uint32_t glyph, uint8_t** data,
                          uint32_t* size);

#endif
