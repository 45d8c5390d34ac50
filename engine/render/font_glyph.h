// Embedded fonts: finding the DefineFont2 font a reference names, mapping
// character codes to glyph indices through its code table, and reading its
// layout metrics, advances and glyph outlines, every read checked against
// the font's data.
//
// The font data (CharacterRecord data/length) starts at the offset table:
// glyphCount + 1 entries (u32 with wide offsets, else u16), each the offset
// of a glyph's SHAPE from the table's start; the last entry is the code
// table's offset. The code table holds glyphCount ascending codes (u16 with
// wide codes, else bytes); with layout follow u16 ascent, u16 descent, u16
// leading and glyphCount u16 advances. Font units are 1/1024 em: a value v
// at a height h (twips) is (v * h) >> 10.
#ifndef LUMARIND_RENDER_FONT_GLYPH_H
#define LUMARIND_RENDER_FONT_GLYPH_H

#include <stdint.h>

struct CharacterRecord;
struct FontRef;
struct GlyphCache;
struct HostContext;
struct MovieInstance;
struct Player;
struct TextDrawContext;

// DefineFont2 flag bits in the low byte of fontFlags.
enum {
    FONT_HAS_LAYOUT = 0x80,
    FONT_SHIFT_JIS = 0x40,
    FONT_WIDE_OFFSETS = 0x08,
    FONT_WIDE_CODES = 0x04,
    FONT_ITALIC = 0x02,
    FONT_BOLD = 0x01
};

enum { FONT_NO_GLYPH = 0xFFFF, FONT_EM_SHIFT = 10 };

// Glyph data held outside the movie (ownsGlyphData): the outlines stay in a
// host file and are read glyph by glyph through a cache; the tables are
// engine-heap copies.
struct GlyphData {
    uint32_t file;             // host file handle
    uint8_t* offsets;          // glyphCount + 1 entries, relative to the glyph area
    uint8_t* codes;
    uint8_t* advances;         // u16 per glyph
    GlyphCache* cache;         // made on first use
    int32_t ascent, descent;   // font units
    uint32_t reserved;
    uint32_t areaStart, areaEnd;  // the glyph area's bytes in the file
};
static_assert(sizeof(GlyphData) == 40, "glyph data is 40 bytes");

// A font character text can use: type 3 with the layout flag.
bool Font_IsLayoutFont(const CharacterRecord* font);
// The code table's offset for an embedded font after checking that the
// whole offset table and the code table lie inside the font data; false
// after error 3 otherwise. Fonts with outside glyph data answer 0.
bool Font_LocateCodeTable(Player* player, const CharacterRecord* font, int32_t* codeTable);
// The layout font the reference names in the movie of the context's field,
// cached in the reference; null when there is none (device fonts serve).
CharacterRecord* Font_FindEmbedded(TextDrawContext* context, FontRef* ref, int32_t* codeTable);
// Bisection over the code table; FONT_NO_GLYPH when the code is missing.
uint16_t Font_FindGlyph(TextDrawContext* context, const CharacterRecord* font, int32_t codeTable, uint16_t code);
// Ascent and descent in font units; false after error 3 when they lie
// beyond the data.
bool Font_LayoutMetrics(Player* player, const CharacterRecord* font, int32_t codeTable, int32_t* ascent,
                        int32_t* descent);
// The advance of a glyph at a height in twips, 0 after error 3 when the
// advance lies beyond the data. Saturates at 0xFFFF.
uint16_t Font_GlyphAdvance(Player* player, const CharacterRecord* font, int32_t codeTable, uint16_t glyph,
                           int32_t height);
// The SHAPE bytes of a glyph for the shape parser: inside the font data, or
// loaded through the glyph cache for outside glyph data. False (error 3 for
// offsets outside the data) when there is none.
bool Font_GlyphShape(Player* player, CharacterRecord* font, uint16_t glyph, const uint8_t** data, int32_t* length);
// (v * h) >> 10 without overflow, limited to the 32-bit range.
int32_t Font_Scale(int64_t value, int64_t height);
// Frees outside glyph data: its three tables, its cache and the block.
void Font_FreeGlyphData(CharacterRecord* font);

#endif
