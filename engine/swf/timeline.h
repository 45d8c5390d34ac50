// The timeline tag loop (Sprite_RunTags) and the placement tags. Definition
// tags run for every sprite; control tags change the display list, queue
// frame actions and start sounds (skipped in the own timeline of a
// definitions-only movie).
//
// The sound tags and JPEGTables are the sound and bitmap modules' work: the
// loop hands them to the stage's TimelineHooks at the points where they
// apply (a StartSound is never handed on while seeking or while the sprite
// has a stream sound; a SoundStreamBlock never while seeking).
#ifndef LUMARIND_SWF_TIMELINE_H
#define LUMARIND_SWF_TIMELINE_H

#include <stdint.h>

struct Sprite;

enum SwfTagCode {
    SWF_TAG_END = 0,
    SWF_TAG_SHOW_FRAME = 1,
    SWF_TAG_DEFINE_SHAPE = 2,
    SWF_TAG_FREE_CHARACTER = 3,
    SWF_TAG_PLACE_OBJECT = 4,
    SWF_TAG_REMOVE_OBJECT = 5,
    SWF_TAG_DEFINE_BITS = 6,
    SWF_TAG_DEFINE_BUTTON = 7,
    SWF_TAG_JPEG_TABLES = 8,
    SWF_TAG_SET_BACKGROUND_COLOR = 9,
    SWF_TAG_DEFINE_FONT = 10,
    SWF_TAG_DEFINE_TEXT = 11,
    SWF_TAG_DO_ACTION = 12,
    SWF_TAG_DEFINE_FONT_INFO = 13,
    SWF_TAG_DEFINE_SOUND = 14,
    SWF_TAG_START_SOUND = 15,
    SWF_TAG_DEFINE_BUTTON_SOUND = 17,
    SWF_TAG_SOUND_STREAM_HEAD = 18,
    SWF_TAG_SOUND_STREAM_BLOCK = 19,
    SWF_TAG_DEFINE_BITS_LOSSLESS = 20,
    SWF_TAG_DEFINE_BITS_JPEG2 = 21,
    SWF_TAG_DEFINE_SHAPE2 = 22,
    SWF_TAG_DEFINE_BUTTON_CXFORM = 23,
    SWF_TAG_PLACE_OBJECT2 = 26,
    SWF_TAG_REMOVE_OBJECT2 = 28,
    SWF_TAG_DEFINE_SHAPE3 = 32,
    SWF_TAG_DEFINE_TEXT2 = 33,
    SWF_TAG_DEFINE_BUTTON2 = 34,
    SWF_TAG_DEFINE_BITS_JPEG3 = 35,
    SWF_TAG_DEFINE_BITS_LOSSLESS2 = 36,
    SWF_TAG_DEFINE_EDIT_TEXT = 37,
    SWF_TAG_DEFINE_SPRITE = 39,
    SWF_TAG_FRAME_LABEL = 43,
    SWF_TAG_SOUND_STREAM_HEAD2 = 45,
    SWF_TAG_DEFINE_MORPH_SHAPE = 46,
    SWF_TAG_DEFINE_FONT2 = 48,
    SWF_TAG_EXPORT_ASSETS = 56,
    SWF_TAG_IMPORT_ASSETS = 57,
    SWF_TAG_RAW_BITMAP = 199
};

// Each hook is called with the sprite whose cursor stands at the tag body;
// a null hook does nothing.
struct TimelineHooks {
    void (*defineSound)(Sprite* sprite);     // DefineSound, after the dictionary entry is made
    void (*startSound)(Sprite* sprite);      // StartSound
    void (*streamHead)(Sprite* sprite);      // SoundStreamHead, SoundStreamHead2
    void (*streamBlock)(Sprite* sprite);     // SoundStreamBlock
    void (*jpegTables)(Sprite* sprite);      // JPEGTables, after its body is recorded
    void (*stopStream)(Sprite* sprite);      // the timeline stopped or was destroyed
    void (*stopSprite)(Sprite* sprite);      // the mixer stops every sound the sprite started
};

// The hooks a stage starts with.
extern const TimelineHooks Timeline_DefaultHooks;

// True when tagCode is a definition tag (run for every sprite).
bool Timeline_IsDefinitionTag(int32_t tagCode);

// The placement tags, at the cursor's tag body.
void Sprite_PlaceObject(Sprite* sprite);
void Sprite_PlaceObject2(Sprite* sprite);
void Sprite_RemoveObject(Sprite* sprite);

// The stage's stream-sound stop for sprite (through its hooks).
void Timeline_StopStream(Sprite* sprite);

#endif
