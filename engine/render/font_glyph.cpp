// Embedded fonts: lookup, code tables, metrics, advances and outlines.
#include "render/font_glyph.h"

#include "core/heap.h"
#include "core/player.h"
#include "core/player_error.h"
#include "render/font_cache.h"
#include "render/font_ref.h"
#include "render/text_draw.h"
#include "render/text_owner.h"
#include "swf/character.h"
#include "swf/movie.h"

// Looks up fonts, maps character codes to glyph indexes, and gives metrics, advances and outlines.
// A font's tables lie either inside font->data or in a separate GlyphData, and most lookups branch
// on which it is. Font_FindEmbedded supplies the font and its code table offset, which is then
// passed to Font_FindGlyph, Font_LayoutMetrics and Font_GlyphAdvance. Inside font->data the order
// is offset table, outlines, codes, three 16-bit layout fields, then advances, so each position is
// computed from the code table offset and the glyph count.
enum { FONT_LAYOUT_FIELDS_BYTES = 6 };  // ascent, descent, leading

static inline uint32_t Font_ReadU16(const uint8_t* p) { return (uint32_t)(p[0] | p[1] << 8); }
static inline uint32_t Font_ReadU32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t Font_OffsetSize(const CharacterRecord* font)
{
    return (font->typeData.font.fontFlags & FONT_WIDE_OFFSETS) ? 4 : 2;
}

static uint32_t Font_CodeSize(const CharacterRecord* font)
{
    return (font->typeData.font.fontFlags & FONT_WIDE_CODES) ? 2 : 1;
}

static uint32_t Font_DataLength(const CharacterRecord* font)
{
    // Missing data or a negative length counts as 0, so the bounds tests in the callers fail
    // before the data is touched.
    return font->data && font->length > 0 ? (uint32_t)font->length : 0;
}

static const GlyphData* Font_OutsideData(const CharacterRecord* font)
{
    return font->typeData.font.ownsGlyphData ? (const GlyphData*)font->typeData.font.glyphData : nullptr;
}

static void Font_RaiseCorrupt(Player* player)
{
    if (player)
        Player_RaiseError(player, PLAYER_ERR_CORRUPT_SWF);
}

bool Font_IsLayoutFont(const CharacterRecord* font)
{
    return font && font->type == CHAR_FONT && (font->typeData.font.fontFlags & FONT_HAS_LAYOUT);
}

bool Font_LocateCodeTable(Player* player, const CharacterRecord* font, int32_t* codeTable)
{
    *codeTable = 0;
    // Separate glyph data has its own code array, so the offset stays 0 and goes unused.
    if (font->typeData.font.ownsGlyphData)
        return true;
    uint64_t glyphs = font->typeData.font.glyphCount;
    uint64_t entry = Font_OffsetSize(font);
    uint64_t length = Font_DataLength(font);
    // The whole offset table, its last entry included, and the whole code
    // table must lie inside the font's data.
    if ((glyphs + 1) * entry > length) {
        Font_RaiseCorrupt(player);
        return false;
    }
    // The extra last entry of the offset table is where the code table starts. With 3 glyphs and
    // 2-byte offsets it lies at byte 6; if it reads 100 and codes take one byte, the data must be
    // at least 103 bytes long.
    const uint8_t* last = font->data + glyphs * entry;
    uint64_t offset = entry == 4 ? Font_ReadU32(last) : Font_ReadU16(last);
    if (offset + glyphs * Font_CodeSize(font) > length) {
        Font_RaiseCorrupt(player);
        return false;
    }
    *codeTable = (int32_t)offset;
    return true;
}

CharacterRecord* Font_FindEmbedded(TextDrawContext* context, FontRef* ref, int32_t* codeTable)
{
    *codeTable = 0;
    EditText* field = context->owner;
    MovieInstance* movie = field ? TextOwner_FontMovie(field) : nullptr;
    if (!movie)
        return nullptr;
    // A hit skips the search and the checks, which were passed when the pair was stored.
    if (ref->cachedFont) {
        *codeTable = ref->cachedCodeTable;
        return ref->cachedFont;
    }
    bool outlines = TextOwner_UsesOutlines(field);
    if (outlines)
        context->mode = TEXT_DRAW_OUTLINES;
    if (!outlines && context->deviceFontsOff)
        return nullptr;
    CharacterRecord* font =
        Movie_FindFontByName(movie, SharedStr_Text(ref->name), (uint32_t)ref->flags & FONT_REF_STYLE_MASK);
    if (!Font_IsLayoutFont(font))
        return nullptr;
    int32_t offset = 0;
    if (!Font_LocateCodeTable(context->player, font, &offset))
        return nullptr;
    // Font and offset are stored together and only after both checks passed, so a failed lookup is
    // tried again next time.
    ref->cachedFont = font;
    ref->cachedCodeTable = offset;
    *codeTable = offset;
    return font;
}

uint16_t Font_FindGlyph(TextDrawContext* context, const CharacterRecord* font, int32_t codeTable, uint16_t code)
{
    // The mapping byte stays 0 in this product: codes are looked up as the
    // text holds them.
    if (font->typeData.font.codeMapping && context->player && context->player->cachedToUnicode)
        code = context->player->cachedToUnicode(code);
    int32_t count = font->typeData.font.glyphCount;
    uint32_t width = Font_CodeSize(font);
    const uint8_t* table;
    if (const GlyphData* outside = Font_OutsideData(font)) {
        table = outside->codes;
    } else {
        // Tested again here because the offset comes from the caller.
        if (codeTable < 0 || (uint64_t)codeTable + (uint64_t)count * width > Font_DataLength(font))
            return FONT_NO_GLYPH;
        table = font->data + codeTable;
    }
    if (!table)
        return FONT_NO_GLYPH;
    // A binary search, so the codes must be in ascending order. Among 65, 66, 70, 80 a search for
    // 70 probes index 1, then index 2, and returns 2. A font without glyphs starts with high = -1
    // and finds nothing.
    int32_t low = 0, high = count - 1;
    while (low <= high) {
        int32_t probe = (low + high) >> 1;
        // With one-byte codes, a code above 255 never matches.
        uint32_t at = width == 2 ? Font_ReadU16(table + 2 * probe) : table[probe];
        if (at == code)
            return (uint16_t)probe;
        if (at < code)
            low = probe + 1;
        else
            high = probe - 1;
    }
    return FONT_NO_GLYPH;
}

int32_t Font_Scale(int64_t value, int64_t height)
{
    // The product is formed in 64 bits and clamped afterwards, so large heights saturate instead
    // of wrapping. The shift rounds down.
    int64_t v = (value * height) >> FONT_EM_SHIFT;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

bool Font_LayoutMetrics(Player* player, const CharacterRecord* font, int32_t codeTable, int32_t* ascent,
                        int32_t* descent)
{
    *ascent = 0;
    *descent = 0;
    if (const GlyphData* outside = Font_OutsideData(font)) {
        *ascent = outside->ascent;
        *descent = outside->descent;
        return true;
    }
    // The layout fields follow the code table directly. With codeTable 100, 3 glyphs and one-byte
    // codes, the ascent is at 103 and the descent at 105. The cast makes a negative offset
    // harmless in the sum, and the next test rejects it.
    uint64_t at = (uint64_t)(uint32_t)codeTable + (uint64_t)font->typeData.font.glyphCount * Font_CodeSize(font);
    if (codeTable < 0 || at + 4 > Font_DataLength(font)) {
        Font_RaiseCorrupt(player);
        return false;
    }
    *ascent = (int32_t)Font_ReadU16(font->data + at);
    *descent = (int32_t)Font_ReadU16(font->data + at + 2);
    return true;
}

uint16_t Font_GlyphAdvance(Player* player, const CharacterRecord* font, int32_t codeTable, uint16_t glyph,
                           int32_t height)
{
    // Widened before the sign change, because the lowest 32-bit value has no positive counterpart.
    int64_t h = height < 0 ? -(int64_t)height : height;
    uint32_t advance;
    if (const GlyphData* outside = Font_OutsideData(font)) {
        if (!outside->advances || glyph >= font->typeData.font.glyphCount)
            return 0;
        advance = Font_ReadU16(outside->advances + 2 * (uint32_t)glyph);
    } else {
        // Steps over the codes and the layout fields. Continuing with codeTable 100, 3 glyphs and
        // one-byte codes, the advances begin at 109, and glyph 2 has its own at 113.
        uint64_t at = (uint64_t)(uint32_t)codeTable +
                      (uint64_t)font->typeData.font.glyphCount * Font_CodeSize(font) + FONT_LAYOUT_FIELDS_BYTES +
                      2 * (uint64_t)glyph;
        if (codeTable < 0 || at + 2 > Font_DataLength(font)) {
            Font_RaiseCorrupt(player);
            return 0;
        }
        advance = Font_ReadU16(font->data + at);
    }
    int32_t scaled = Font_Scale(advance, h);
    // The result is 16-bit; without the limit, 65536 would come back as 0.
    return scaled > 0xFFFF ? (uint16_t)0xFFFF : (uint16_t)scaled;
}

bool Font_GlyphShape(Player* player, CharacterRecord* font, uint16_t glyph, const uint8_t** data, int32_t* length)
{
    *data = nullptr;
    *length = 0;
    uint32_t glyphs = font->typeData.font.glyphCount;
    if (glyph >= glyphs)
        return false;
    if (font->typeData.font.ownsGlyphData) {
        uint8_t* loaded = nullptr;
        uint32_t size = 0;
        // The movie is needed only to reach the player, so the root serves. The outline belongs to
        // the glyph cache and may go away when later glyphs are loaded.
        if (!player || !GlyphCache_LoadGlyph(&player->root, font, glyph, &loaded, &size))
            return false;
        *data = loaded;
        *length = (int32_t)size;
        return true;
    }
    uint64_t entry = Font_OffsetSize(font);
    uint64_t dataLength = Font_DataLength(font);
    // Entries glyph and glyph + 1 are both read, hence the 2: glyph 4 with 2-byte offsets uses
    // bytes 8 to 11, so 12 must be present.
    if (((uint64_t)glyph + 2) * entry > dataLength) {
        Font_RaiseCorrupt(player);
        return false;
    }
    const uint8_t* at = font->data + glyph * entry;
    uint64_t start = entry == 4 ? Font_ReadU32(at) : Font_ReadU16(at);
    uint64_t end = entry == 4 ? Font_ReadU32(at + 4) : Font_ReadU16(at + 2);
    // Equal offsets are accepted here and give an outline of length 0. Offsets count from the
    // start of font->data, and the returned pointer refers into it.
    if (start > end || end > dataLength) {
        Font_RaiseCorrupt(player);
        return false;
    }
    *data = font->data + start;
    *length = (int32_t)(end - start);
    return true;
}

void Font_FreeGlyphData(CharacterRecord* font)
{
    if (!font || font->type != CHAR_FONT)
        return;
    GlyphData* outside = (GlyphData*)font->typeData.font.glyphData;
    // The arrays and the cache go before the GlyphData that points to them. Data the font does not
    // own is only forgotten.
    if (font->typeData.font.ownsGlyphData && outside) {
        Heap_Delete(outside->offsets);
        Heap_Delete(outside->codes);
        Heap_Delete(outside->advances);
        if (outside->cache)
            GlyphCache_Destroy(outside->cache, 1);
        Heap_Delete(outside);
    }
    // Clearing both fields makes a second call do nothing.
    font->typeData.font.glyphData = nullptr;
    font->typeData.font.ownsGlyphData = 0;
}
