// CharacterRecord: one entry of a movie's character dictionary. A definition
// tag only records where the character's data lies in the movie (and what
// its header gives: bounds, frame count, flags); shapes, glyphs, bitmaps and
// sounds are parsed or decoded by the modules that draw or play them, the
// first time they are needed.
//
// Display nodes point at records, so a record counts its users: a record
// that FreeCharacter (or an engine-made temporary) drops while nodes still
// show it is only unlinked and marked `orphaned`; it goes back to the pool
// when its last node lets go of it.
#ifndef LUMARIND_SWF_CHARACTER_H
#define LUMARIND_SWF_CHARACTER_H

#include <stdint.h>

#include "swf/geom.h"

struct MovieInstance;

enum CharacterType {
    CHAR_SHAPE = 0,
    CHAR_BITMAP = 1,
    CHAR_BUTTON = 2,
    CHAR_FONT = 3,
    CHAR_TEXT = 4,
    CHAR_SOUND = 5,
    CHAR_SPRITE = 6,
    CHAR_MORPH_SHAPE = 7,
    CHAR_EDIT_TEXT = 9,
    CHAR_LOADED_MOVIE = 97,
    CHAR_ROOT_PLACEHOLDER = 98
};

// Ids the engine gives its own records. Movies may define these ids too:
// the engine's records are never found by id (the root placeholder sits in
// the dictionary but is found by its type, the others are not in it), and
// the engine tells them apart by type.
enum {
    CHAR_ID_ROOT_PLACEHOLDER = -2,  // a movie's own root node (0xFFFE)
    CHAR_ID_LOADED_MOVIE = -3,      // a movie loaded into a clip (engine heap)
    CHAR_ID_EMPTY_SPRITE = -4       // the empty sprite left by an unload with keep
};

enum {
    CHARACTER_RECORD_SIZE = 84,
    CHARACTER_TYPE_AREA_SIZE = 44,
    CHARACTER_TYPE_AREA_CLEARED = 29  // bytes of the per-type area cleared at definition
};

// DefineButton / DefineButton2.
struct CharButtonData {
    const uint8_t* soundData;   // DefineButtonSound body after the id, or null
    const uint8_t* cxformData;  // DefineButtonCxform body after the id, or null
    uint8_t trackAsMenu;        // DefineButton2's flags byte; 0 for DefineButton
    uint8_t pad[3];
    int32_t soundLength;        // bytes from soundData to the end of its tag
    int32_t cxformLength;       // bytes from cxformData to the end of its tag
};

// DefineFont / DefineFont2 (and the DefineFontInfo attached to it).
struct CharFontData {
    const uint8_t* fontInfo;  // DefineFontInfo body after the id, or null
    uint32_t reserved;        // 0
    uint16_t glyphCount;      // DefineFont2
    uint16_t fontFlags;       // DefineFont2: flags byte, then language byte
    int32_t nameSize;         // DefineFont2: name-length byte + name + glyph count
    uint8_t codeMapping;      // 0: codes are looked up as they are, never mapped
    uint8_t ownsGlyphData;
    uint8_t pad[2];
    void* glyphData;          // converted glyph data of the font module, or null
};

// DefineSprite.
struct CharSpriteData {
    int32_t frameCount;
    int32_t length;  // body bytes after the frame count: the sprite's own tags
};

// DefineMorphShape.
struct CharMorphData {
    Rect endBounds;
};

// DefineText / DefineText2.
struct CharTextData {
    void* layout;  // null at definition
};

// The per-type area. The bitmap record (bitmap characters) and the sound
// data (sound characters) of the bitmap and sound modules live in `raw`.
union CharacterTypeData {
    uint8_t raw[CHARACTER_TYPE_AREA_SIZE];
    CharButtonData button;
    CharFontData font;
    CharSpriteData sprite;
    CharMorphData morph;
    CharTextData text;
};

struct CharacterRecord {
    CharacterRecord* bucketNext;  // next record of the same dictionary bucket
    MovieInstance* movie;         // the movie that defined it
    uint16_t id;                  // compared as a signed 16-bit value
    uint8_t type;                 // CharacterType
    uint8_t tagCode;              // the defining tag's code
    uint8_t* data;                // the character's own data inside the movie
    int32_t length;               // bytes from data to the end of the tag
    Rect bounds;                  // twips; empty unless the tag has one
    uint8_t state;                // bitmap: decoded for a fill (0 = not)
    uint8_t orphaned;             // out of the dictionary; freed with its last user
    uint16_t useCount;            // display nodes showing it
    CharacterTypeData typeData;
};
static_assert(sizeof(CharButtonData) <= CHARACTER_TYPE_AREA_CLEARED, "button data is cleared at definition");
static_assert(sizeof(CharFontData) <= CHARACTER_TYPE_AREA_SIZE, "font data fits the area");
static_assert(sizeof(CharacterTypeData) == CHARACTER_TYPE_AREA_SIZE, "per-type area is 44 bytes");
static_assert(sizeof(CharacterRecord) == CHARACTER_RECORD_SIZE, "a character record is 84 bytes");

#endif
