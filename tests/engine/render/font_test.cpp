// Embedded fonts: glyph lookup through 8- and 16-bit code tables with 16-
// and 32-bit offsets, scaled metrics and advances, glyph shapes, font data
// that lies about its tables, and the glyph cache of outside glyph data.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/render/font_cache.h"
#include "engine/render/font_glyph.h"
#include "engine/render/text_draw.h"
#include "engine/swf/character.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/movie.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

// Glyph i takes codes[i], the advance 512 + 100 * i and the shape bytes 0x10, i + 1, 0x00. The
// tests count on this: glyph 1 advances by 612 units, and the fifth glyph's shape has 5 as its
// second byte.
B::Font2 SampleFont(uint8_t flags, std::vector<uint16_t> codes)
{
    B::Font2 f;
    f.id = 7;
    f.name = "Gothic";
    f.flags = flags;
    f.ascent = 1024;
    f.descent = 256;
    int16_t advance = 512;
    uint8_t mark = 1;
    for (uint16_t c : codes) {
        B::FontGlyph g;
        g.code = c;
        g.advance = advance;
        g.shape = {0x10, mark++, 0x00};  // a distinct body per glyph
        advance = (int16_t)(advance + 100);
        f.glyphs.push_back(g);
    }
    return f;
}

// A player on a fake host plus a text context bound to it. Members are destroyed in reverse order
// and after the destructor's body, so the context is torn down while the host and its player still
// exist.
struct Rig {
    FakeHost host;
    Player* p = host.CreatePlayer();
    SwfBytes bytes;
    TextDrawContext context;
    Rig()
    {
        TextDraw_Init(&context);
        TextDraw_SetPlayer(&context, p);
    }
    ~Rig() { TextDraw_Destroy(&context, 0); }
    // Wraps the font in a one-frame movie, loads and starts it, then looks the font up by its id.
    // The bytes go into a member so that the pointer given to Player_Load outlives this call. Load
    // once per rig, as a second call would replace them.
    CharacterRecord* Load(const B::Font2& font)
    {
        B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
        m.DefineFont2(font).ShowFrame().End();
        bytes = m.Finish();
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot stand
        // in a function that returns a value.
        EXPECT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
        Movie_StartAfterLoad(&p->root);
        return Dict_FindCharacter(&p->root, font.id);
    }
};

TEST(FontGlyphs, LookupFindsFirstAndLastAndMissesWhatTheTableLacks)
{
    // The flags select the table layout: 0x04 gives 16-bit codes and 0x08 gives 32-bit offsets.
    // The missing codes fall once between two entries and once past the last entry for each code
    // width, so a search that stops at a neighbour is caught.
    struct Case {
        uint8_t flags;
        std::vector<uint16_t> codes;
        uint16_t missing;
    } cases[] = {
        {0x80, {0x20, 0x41, 0x42, 0x7A, 0xE9}, 0x43},
        {0x80 | 0x08, {0x20, 0x41, 0x42, 0x7A, 0xE9}, 0xFF},
        {0x80 | 0x04, {0x20, 0x41, 0x3042, 0x82A0, 0xFF10}, 0x3043},
        {0x80 | 0x04 | 0x08, {0x20, 0x41, 0x3042, 0x82A0, 0xFF10}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Rig rig;
        CharacterRecord* font = rig.Load(SampleFont(c.flags, c.codes));
        ASSERT_NE(nullptr, font);
        EXPECT_TRUE(Font_IsLayoutFont(font));
        int32_t table = -1;
        ASSERT_TRUE(Font_LocateCodeTable(rig.p, font, &table));
        for (size_t i = 0; i < c.codes.size(); i++)
            EXPECT_EQ(i, Font_FindGlyph(&rig.context, font, table, c.codes[i])) << std::hex << c.codes[i];
        EXPECT_EQ(FONT_NO_GLYPH, Font_FindGlyph(&rig.context, font, table, c.missing));
        EXPECT_EQ(FONT_NO_GLYPH, Font_FindGlyph(&rig.context, font, table, 0));
        if (!(c.flags & 0x04)) {  // an 8-bit table never matches a code above 255
            // The low byte of 0x0141 is 0x41, which both 8-bit tables hold at index 1, so a lookup
            // that cut the code to a byte would wrongly return 1.
            EXPECT_EQ(FONT_NO_GLYPH, Font_FindGlyph(&rig.context, font, table, 0x0141));
        }

        // Each glyph's shape is its own bytes.
        const uint8_t* shape = nullptr;
        int32_t length = 0;
        // Glyph 4 is the last one, so no further glyph's offset marks its end; the entry after the
        // glyph offsets, which locates the code table, does.
        ASSERT_TRUE(Font_GlyphShape(rig.p, font, 4, &shape, &length));
        EXPECT_EQ(3, length);
        EXPECT_EQ(5, shape[1]);
        // Index 5 equals the glyph count. It is refused without an error, unlike offsets that
        // contradict each other, which the corrupt-data test expects to stop the player.
        EXPECT_FALSE(Font_GlyphShape(rig.p, font, 5, &shape, &length));
        EXPECT_TRUE(rig.host.Errors().empty());
    }
}

TEST(FontGlyphs, OnlyLayoutFontsServeText)
{
    Rig rig;
    CharacterRecord* font = rig.Load(SampleFont(0x00, {0x41}));
    ASSERT_NE(nullptr, font);
    EXPECT_FALSE(Font_IsLayoutFont(font));
    EXPECT_EQ(0, font->typeData.font.codeMapping) << "codes are never mapped before the lookup";
}

TEST(FontGlyphs, MetricsAndAdvancesScaleByTheHeight)
{
    Rig rig;
    CharacterRecord* font = rig.Load(SampleFont(0x80, {0x41, 0x42}));
    ASSERT_NE(nullptr, font);
    int32_t table = 0;
    ASSERT_TRUE(Font_LocateCodeTable(rig.p, font, &table));
    int32_t ascent = 0, descent = 0;
    ASSERT_TRUE(Font_LayoutMetrics(rig.p, font, table, &ascent, &descent));
    EXPECT_EQ(1024, ascent);
    EXPECT_EQ(256, descent);
    // Font units are 1024 to the full height: 1024 * 240 / 1024 = 240, 256 gives 60 and the
    // advance 512 gives 120. The advance 612 gives 143.4, returned as 143.
    EXPECT_EQ(240, Font_Scale(ascent, 240));
    EXPECT_EQ(60, Font_Scale(descent, 240));
    EXPECT_EQ(120, Font_GlyphAdvance(rig.p, font, table, 0, 240));
    EXPECT_EQ(120, Font_GlyphAdvance(rig.p, font, table, 0, -240)) << "fields keep heights negated";
    EXPECT_EQ(143, Font_GlyphAdvance(rig.p, font, table, 1, 240));
    // Large heights neither wrap the product nor the 16-bit advance.
    EXPECT_EQ(0xFFFF, Font_GlyphAdvance(rig.p, font, table, 0, 0x7FFFFFFF));
    // The unclamped result would be 2^40, so the scale has to saturate at the 32-bit limit instead
    // of dropping the high bits.
    EXPECT_EQ(INT32_MAX, Font_Scale(1024, (int64_t)1 << 40));
    EXPECT_TRUE(rig.host.Errors().empty());
}

// A font record over an exact-size copy of the data, so that a read past
// the font is a read past the allocation.
struct LoneFont {
    // Owns the bytes that record.data points to, so the record must not be used after its LoneFont
    // is gone.
    std::unique_ptr<uint8_t[]> data;
    CharacterRecord record;
    // The glyph count and flags are passed apart from the bytes, which lets a test build a record
    // that claims more glyphs or wider entries than the data holds.
    LoneFont(const SwfBytes& tableOn, uint16_t glyphCount, uint16_t flags)
    {
        data.reset(new uint8_t[tableOn.size()]);
        memcpy(data.get(), tableOn.data(), tableOn.size());
        memset(&record, 0, sizeof(record));
        record.type = CHAR_FONT;
        record.tagCode = 48;
        record.data = data.get();
        record.length = (int32_t)tableOn.size();
        record.typeData.font.glyphCount = glyphCount;
        record.typeData.font.fontFlags = flags;
    }
};

// Drops the part of the tag body before the offset table. Index 0 of the result is then the first
// offset entry, which is where a font record's data pointer has to point.
SwfBytes TableOn(const B::Font2& f)
{
    SwfBytes body = B::Font2Body(f).bytes();
    return SwfBytes(body.begin() + (long)B::Font2TableStart(f), body.end());
}

TEST(FontGlyphs, TablesOutsideTheFontDataAreCorrupt)
{
    B::Font2 f = SampleFont(0x80, {0x41, 0x42, 0x43});
    SwfBytes good = TableOn(f);  // offsets 4 x 2 bytes, shapes 9, codes 3, layout
    // With three glyphs the fourth 16-bit entry, at byte 6, holds the code table's offset. The
    // shapes fill bytes 8 to 16, the codes 17 to 19, and the layout values start at 20.
    const size_t codeTableEntry = 3 * 2;
    const size_t codeTable = 8 + 9;
    // The truncated cases sit close to the limit: 7 bytes where the offsets need 8, 12 where
    // 32-bit offsets need 16, 19 where the 8-bit codes end at 20, and 22 where 16-bit codes end at
    // 23.
    struct Case {
        const char* what;
        SwfBytes data;
        uint16_t glyphs;
        uint16_t flags;
    } cases[] = {
        {"offset table longer than the data", SwfBytes(good.begin(), good.begin() + 7), 3, 0x80},
        {"glyph count beyond the data", good, 4000, 0x80},
        {"32-bit offsets beyond the data", SwfBytes(good.begin(), good.begin() + 12), 3, 0x88},
        {"code table offset beyond the data", good, 3, 0x80},
        {"code table running past the tag", SwfBytes(good.begin(), good.begin() + (long)codeTable + 2), 3, 0x80},
        {"16-bit codes running past the tag", SwfBytes(good.begin(), good.begin() + (long)codeTable + 5), 3, 0x84},
    };
    // Entries are stored low byte first, so this makes the code table's offset 0xFFF0, far past
    // the data. The index must follow this case's place in the list.
    cases[3].data[codeTableEntry] = 0xF0;
    cases[3].data[codeTableEntry + 1] = 0xFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        LoneFont font(c.data, c.glyphs, c.flags);
        int32_t table = -1;
        EXPECT_FALSE(Font_LocateCodeTable(rig.p, &font.record, &table));
        EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_CORRUPT_SWF}, rig.host.Errors());
        EXPECT_TRUE(rig.p->dead);
        // Lookups through an unchecked table read nothing outside either.
        if (c.data.size() < good.size() || c.glyphs > 3) {
            // The case with only a bad code table offset is left out: its codes are still intact
            // at byte 17, so a lookup given that position directly would rightly find 0x43.
            EXPECT_EQ(FONT_NO_GLYPH, Font_FindGlyph(&rig.context, &font.record, (int32_t)codeTable, 0x43));
        }
    }

    // Layout values and advances cut off by the end of the data.
    for (size_t keep : {codeTable + 3 + 2, codeTable + 3 + 6 + 3}) {
        // The two lengths are 22 and 29. At 22 the ascent is whole but the descent, bytes 22 and
        // 23, is missing. At 29 both are present, but the advances start at 26 and glyph 2's needs
        // bytes 30 and 31.
        Rig rig;
        LoneFont font(SwfBytes(good.begin(), good.begin() + (long)keep), 3, 0x80);
        int32_t table = -1;
        ASSERT_TRUE(Font_LocateCodeTable(rig.p, &font.record, &table));
        int32_t ascent = 0, descent = 0;
        bool metrics = Font_LayoutMetrics(rig.p, &font.record, table, &ascent, &descent);
        EXPECT_EQ(keep > codeTable + 3 + 4, metrics);
        EXPECT_EQ(0, Font_GlyphAdvance(rig.p, &font.record, table, 2, 240));
        // With 22 bytes both the metrics and the advance fail, yet one error in total is expected.
        EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_CORRUPT_SWF}, rig.host.Errors()) << keep;
    }

    // Glyph offsets out of order.
    Rig rig;
    SwfBytes swapped = good;
    // Changes glyph 1's offset from 11 to 48 while glyph 2 still starts at 14, which would give
    // glyph 1 a negative length.
    swapped[2] = 0x30;  // glyph 1 starts after glyph 2's end
    LoneFont font(swapped, 3, 0x80);
    const uint8_t* shape = nullptr;
    int32_t length = 0;
    EXPECT_FALSE(Font_GlyphShape(rig.p, &font.record, 1, &shape, &length));
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_CORRUPT_SWF}, rig.host.Errors());
}

TEST(GlyphCache, TheRingKeepsFiftyGlyphsAndEvictsTheOldest)
{
    Rig rig;
    GlyphCache cache;
    GlyphCache_Construct(&cache, rig.p->hostContext, GLYPH_CACHE_CAPACITY);
    EngineHeap* heap = rig.p->hostContext->heap;
    // Puts keys 100 to 150, one more than the ring holds, so the last Put has to reuse the slot of
    // key 100. Each buffer comes from the engine heap and is handed over; the test frees none
    // itself.
    for (uint32_t g = 0; g < 51; g++) {
        uint8_t* data = (uint8_t*)Heap_New(4, heap, 1);
        ASSERT_NE(nullptr, data);
        data[0] = (uint8_t)g;
        ASSERT_TRUE(GlyphCache_Put(&cache, 100 + g, data, 4));
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(GlyphCache_Get(&cache, 100, &data, &size)) << "the first glyph is evicted";
    EXPECT_EQ(50, cache.count);
    for (uint32_t g = 1; g < 51; g++) {
        ASSERT_TRUE(GlyphCache_Get(&cache, 100 + g, &data, &size)) << g;
        EXPECT_EQ(g, data[0]);
        EXPECT_EQ(4u, size);
    }
    GlyphCache_Destroy(&cache, 0);
}

TEST(GlyphCache, OutsideGlyphsAreReadFromTheHostFileOnce)
{
    Rig rig;
    std::vector<uint8_t> file(64);
    // Each byte equals its own file position, so the first byte of a loaded glyph shows where it
    // was read from.
    for (size_t i = 0; i < file.size(); i++)
        file[i] = (uint8_t)i;
    uint32_t position = 0;
    // This call sets the position and the next one copies from it without moving it, so each read
    // depends on a seek made before it.
    rig.host.OnCall(0x114, [&](FakeHost&, const FakeHostCall& c) {
        position = c.args[1];
        return 1u;
    });
    rig.host.OnCall(0x110, [&](FakeHost&, const FakeHostCall& c) {
        uint32_t n = c.args[2];
        memcpy(c.Ptr(1), file.data() + position, n);
        return n;
    });
    EngineHeap* heap = rig.p->hostContext->heap;
    GlyphData* glyphs = (GlyphData*)Heap_New(sizeof(GlyphData), heap, 1);
    memset(glyphs, 0, sizeof(*glyphs));
    // Read as 16-bit values, low byte first, these are 0, 5, 12 and 9, relative to areaStart.
    // Glyph 1 therefore takes 12 - 5 = 7 bytes from file position 20 + 5 = 25.
    const uint8_t offsets[] = {0, 0, 5, 0, 12, 0, 9, 0};  // glyph 2 ends before it starts
    glyphs->offsets = (uint8_t*)Heap_New(sizeof(offsets), heap, 1);
    memcpy(glyphs->offsets, offsets, sizeof(offsets));
    glyphs->file = 9;
    glyphs->areaStart = 20;
    glyphs->areaEnd = 40;
    CharacterRecord font;
    memset(&font, 0, sizeof(font));
    font.type = CHAR_FONT;
    font.typeData.font.glyphCount = 3;
    font.typeData.font.ownsGlyphData = 1;
    font.typeData.font.glyphData = glyphs;

    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(GlyphCache_LoadGlyph(&rig.p->root, &font, 1, &data, &size));
    EXPECT_EQ(7u, size);
    EXPECT_EQ(25, data[0]);
    ASSERT_TRUE(GlyphCache_LoadGlyph(&rig.p->root, &font, 1, &data, &size));
    EXPECT_EQ(1u, rig.host.CountCalls(0x110)) << "the second load comes from the cache";
    const uint8_t* shape = nullptr;
    int32_t length = 0;
    EXPECT_TRUE(Font_GlyphShape(rig.p, &font, 0, &shape, &length));
    EXPECT_EQ(5, length);
    EXPECT_EQ(20, shape[0]);
    EXPECT_TRUE(rig.host.Errors().empty());
    EXPECT_FALSE(GlyphCache_LoadGlyph(&rig.p->root, &font, 2, &data, &size));
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_CORRUPT_SWF}, rig.host.Errors());
    // Releases the glyph data allocated above on the engine heap and clears the pointer, so the
    // record cannot reach it afterwards.
    Font_FreeGlyphData(&font);
    EXPECT_EQ(nullptr, font.typeData.font.glyphData);
}

}  // namespace
