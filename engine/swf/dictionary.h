// The character dictionary of a movie (64 buckets by id & 0x3F, newest
// first) and the definition tags that fill it. A definition records where
// the character's data lies and what the tag's header gives; the data is
// parsed later by the module that needs it. The first definition of an id
// wins; later ones are ignored.
//
// The font-name registry maps a key (one style byte 0x20 + style bits, then
// the name) to the font character; the first font registered under a key
// keeps it.
#ifndef LUMARIND_SWF_DICTIONARY_H
#define LUMARIND_SWF_DICTIONARY_H

#include <stdint.h>

#include "swf/character.h"

struct MovieInstance;
struct Sprite;

enum {
    DICT_BUCKETS = 64,
    DICT_BUCKET_MASK = 0x3F,
    FONT_STYLE_BOLD = 0x01,
    FONT_STYLE_ITALIC = 0x02,
    FONT_STYLE_SHIFT_JIS = 0x40,     // DefineFont2; small text for DefineFontInfo
    FONT_STYLE_MASK = 0x43,
    FONT_KEY_STYLE_BASE = 0x20,
    EDIT_TEXT_USE_OUTLINES = 0x0100
};

// A new record for id, linked at its bucket's front: null when the id is
// already defined or the pool is empty.
CharacterRecord* Dict_AddCharacter(MovieInstance* movie, int32_t id);
// The field initialisation Dict_AddCharacter uses (id, type and tag code
// are the caller's).
void Dict_InitCharacter(MovieInstance* movie, CharacterRecord* record);
// The movie's own character with id; never one of the engine's records.
CharacterRecord* Dict_FindCharacter(const MovieInstance* movie, int32_t id);
// The movie's root placeholder (type CHAR_ROOT_PLACEHOLDER, id 0xFFFE), made
// when the movie has none yet; null when the pool is empty.
CharacterRecord* Dict_RootPlaceholder(MovieInstance* movie);
// Unlinks every movie record with id; each is freed, or, while display
// nodes still show it, freed when the last of them lets go.
void Dict_RemoveCharacter(MovieInstance* movie, int32_t id);
// Releases what the record owns and returns it to the movie's pool.
void Dict_FreeCharacter(MovieInstance* movie, CharacterRecord* record);
// A display node starts or stops showing record; the last release of an
// orphaned record frees it.
void Dict_RetainCharacter(CharacterRecord* record);
void Dict_ReleaseCharacter(CharacterRecord* record);

// Definition tags, with the sprite's cursor at the tag body.
void Dict_DefineShape(Sprite* sprite, int32_t tagCode);
void Dict_DefineMorphShape(Sprite* sprite);
void Dict_DefineButton(Sprite* sprite, int32_t tagCode);
// kind 0: DefineButtonSound, 1: DefineButtonCxform.
void Dict_AttachButtonData(Sprite* sprite, int32_t kind);
void Dict_DefineSprite(Sprite* sprite);
void Dict_DefineBitmap(Sprite* sprite, int32_t tagCode);
void Dict_DefineFont(Sprite* sprite);
void Dict_DefineFont2(Sprite* sprite);
void Dict_DefineFontInfo(Sprite* sprite);
void Dict_DefineText(Sprite* sprite, int32_t tagCode);
void Dict_DefineEditText(Sprite* sprite);
// The sound character itself; its sound data is the sound module's.
CharacterRecord* Dict_DefineSound(Sprite* sprite);

// Reads the name at the cursor (length byte, bytes) and registers it for
// font under its style key. A name past the data is corrupt data (error 3).
void Font_RegisterName(Sprite* sprite, CharacterRecord* font);

// Decoded bitmaps nobody holds are freed (the bitmap module's records).
void Movie_FlushBitmaps(MovieInstance* movie);
void Movie_FlushIdleBitmaps(MovieInstance* movie);

#endif
