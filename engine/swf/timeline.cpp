// The timeline tag loop and the placement tags (see timeline.h).
//
// The loop reads one tag header at a time up to the sprite's dataLength
// (the loaded length of a movie, the end of a DefineSprite body). Every read
// inside a tag goes through the sprite's cursor, which never hands out a
// byte outside the movie's data; after each tag the loop checks that the
// cursor has not run past the data and moves to the tag's end, so a tag's
// body can never make the loop lose its place.
#include "swf/timeline.h"

#include "core/player.h"
#include "core/player_error.h"
#include "script/arena.h"
#include "sound/sound_tag.h"
#include "swf/dictionary.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/placement.h"
#include "swf/sprite.h"
#include "swf/stage.h"

namespace {

// Runs the tags of a sprite's timeline until a wanted frame is reached, the data ends or an error
// stops it. Sprite_RunTags sorts each tag with Timeline_IsDefinitionTag and passes it to
// Timeline_RunDefinition, which mostly feeds the dictionary, or to Timeline_RunControl, which
// works on the stage and the sprite. The placement functions decode a tag into a temporary
// PlacementRecord in the player's scratch arena, hand it to the stage and then release it. Sound
// work leaves through the stage's hook table. Progress lives in the sprite (cursor, currentFrame,
// ended, status), so a later call carries on where the last one stopped.
void Timeline_StartSoundTag(Sprite* sprite) { SoundTag_StartSound(sprite, -1, 0, 0); }

}  // namespace

// The entries are matched to the fields of TimelineHooks by position, so both must keep the same
// order.
const TimelineHooks Timeline_DefaultHooks = {
    SoundTag_DefineSound,     // defineSound
    Timeline_StartSoundTag,   // startSound
    SoundTag_ReadStreamHead,  // streamHead
    SoundTag_StartStream,     // streamBlock
    nullptr,                  // jpegTables
    SoundTag_StopStream,      // stopStream
    SoundTag_StopSprite,      // stopSprite
};

// The stage's player wins, and the movie's is used only for a sprite without a stage. The result
// is null when the sprite has neither.
static Player* Timeline_Player(const Sprite* sprite)
{
    if (sprite->stage)
        return sprite->stage->player;
    return sprite->movie ? sprite->movie->player : nullptr;
}

// Null for a sprite without a stage, and single entries may be null as well, so callers test the
// table and then the entry.
static const TimelineHooks* Timeline_Hooks(const Sprite* sprite)
{
    return sprite->stage ? sprite->stage->timelineHooks : nullptr;
}

void Timeline_StopStream(Sprite* sprite)
{
    const TimelineHooks* hooks = Timeline_Hooks(sprite);
    if (hooks && hooks->stopStream)
        hooks->stopStream(sprite);
}

// This list must agree with the switch in Timeline_RunDefinition: a code handled only there would
// go to Timeline_RunControl and be ignored. End counts as a definition so that it still takes
// effect when control tags are skipped.
bool Timeline_IsDefinitionTag(int32_t code)
{
    switch (code) {
    case SWF_TAG_END:
    case SWF_TAG_DEFINE_SHAPE:
    case SWF_TAG_DEFINE_SHAPE2:
    case SWF_TAG_DEFINE_SHAPE3:
    case SWF_TAG_FREE_CHARACTER:
    case SWF_TAG_DEFINE_BITS:
    case SWF_TAG_DEFINE_BITS_LOSSLESS:
    case SWF_TAG_DEFINE_BITS_JPEG2:
    case SWF_TAG_DEFINE_BITS_JPEG3:
    case SWF_TAG_DEFINE_BITS_LOSSLESS2:
    case SWF_TAG_RAW_BITMAP:
    case SWF_TAG_DEFINE_BUTTON:
    case SWF_TAG_DEFINE_BUTTON2:
    case SWF_TAG_JPEG_TABLES:
    case SWF_TAG_DEFINE_FONT:
    case SWF_TAG_DEFINE_TEXT:
    case SWF_TAG_DEFINE_TEXT2:
    case SWF_TAG_DEFINE_FONT_INFO:
    case SWF_TAG_DEFINE_SOUND:
    case SWF_TAG_DEFINE_BUTTON_SOUND:
    case SWF_TAG_DEFINE_BUTTON_CXFORM:
    case SWF_TAG_DEFINE_EDIT_TEXT:
    case SWF_TAG_DEFINE_SPRITE:
    case SWF_TAG_DEFINE_MORPH_SHAPE:
    case SWF_TAG_DEFINE_FONT2:
    case SWF_TAG_EXPORT_ASSETS:
    case SWF_TAG_IMPORT_ASSETS:
        return true;
    default:
        return false;
    }
}

// A character a placement tag may name: the movie's own, never one of the
// engine's records.
static CharacterRecord* Timeline_FindPlaceable(const Sprite* sprite, uint16_t id)
{
    return Dict_FindCharacter(sprite->movie, id);
}

// Entered with the cursor at the tag's body. A case may leave part of the body unread, since the
// loop moves to the tag's end afterwards.
static void Timeline_RunDefinition(Sprite* sprite, int32_t code)
{
    SwfCursor* c = &sprite->cursor;
    const TimelineHooks* hooks = Timeline_Hooks(sprite);
    switch (code) {
    case SWF_TAG_END:
        // Only marks the sprite; the loop returns SPRITE_RUN_END_TAG on its next pass. As long as
        // the mark stays set, later calls for a further frame stop there too, without reading
        // another tag.
        sprite->ended = 1;
        break;
    case SWF_TAG_DEFINE_SHAPE:
    case SWF_TAG_DEFINE_SHAPE2:
    case SWF_TAG_DEFINE_SHAPE3:
        Dict_DefineShape(sprite, code);
        break;
    case SWF_TAG_FREE_CHARACTER: {
        Dict_RemoveCharacter(sprite->movie, SwfCursor_ReadU16(c));
        break;
    }
    case SWF_TAG_DEFINE_BITS:
    case SWF_TAG_DEFINE_BITS_LOSSLESS:
    case SWF_TAG_DEFINE_BITS_JPEG2:
    case SWF_TAG_DEFINE_BITS_JPEG3:
    case SWF_TAG_DEFINE_BITS_LOSSLESS2:
    case SWF_TAG_RAW_BITMAP:
        Dict_DefineBitmap(sprite, code);
        break;
    case SWF_TAG_DEFINE_BUTTON:
    case SWF_TAG_DEFINE_BUTTON2:
        Dict_DefineButton(sprite, code);
        break;
    case SWF_TAG_JPEG_TABLES:
        // Only the range of the body is noted, as offsets into the movie's data, so the tables can
        // still be found after the cursor has moved on.
        sprite->jpegTablesPos = c->position;
        sprite->jpegTablesEnd = c->tagEnd;
        if (hooks && hooks->jpegTables)
            hooks->jpegTables(sprite);
        break;
    case SWF_TAG_DEFINE_FONT:
        Dict_DefineFont(sprite);
        break;
    case SWF_TAG_DEFINE_TEXT:
    case SWF_TAG_DEFINE_TEXT2:
        Dict_DefineText(sprite, code);
        break;
    case SWF_TAG_DEFINE_FONT_INFO:
        Dict_DefineFontInfo(sprite);
        break;
    case SWF_TAG_DEFINE_SOUND:
        // The hook runs only when the dictionary reports success, so it is not called for a sound
        // that was not entered.
        if (Dict_DefineSound(sprite) && hooks && hooks->defineSound)
            hooks->defineSound(sprite);
        break;
    case SWF_TAG_DEFINE_BUTTON_SOUND:
        Dict_AttachButtonData(sprite, 0);
        break;
    case SWF_TAG_DEFINE_BUTTON_CXFORM:
        Dict_AttachButtonData(sprite, 1);
        break;
    case SWF_TAG_DEFINE_EDIT_TEXT:
        Dict_DefineEditText(sprite);
        break;
    case SWF_TAG_DEFINE_SPRITE:
        Dict_DefineSprite(sprite);
        break;
    case SWF_TAG_DEFINE_MORPH_SHAPE:
        Dict_DefineMorphShape(sprite);
        break;
    case SWF_TAG_DEFINE_FONT2:
        Dict_DefineFont2(sprite);
        break;
    default:  // ExportAssets, ImportAssets
        break;
    }
}

static void Timeline_RunControl(Sprite* sprite, int32_t code)
{
    SwfCursor* c = &sprite->cursor;
    Stage* stage = sprite->stage;
    const TimelineHooks* hooks = Timeline_Hooks(sprite);
    switch (code) {
    case SWF_TAG_SHOW_FRAME:
        // The count rises after the frame's other tags have run, so currentFrame is the number of
        // ShowFrame tags passed.
        sprite->currentFrame++;
        break;
    case SWF_TAG_PLACE_OBJECT:
        Sprite_PlaceObject(sprite);
        break;
    case SWF_TAG_REMOVE_OBJECT:
    case SWF_TAG_REMOVE_OBJECT2:
        Sprite_RemoveObject(sprite);
        break;
    case SWF_TAG_SET_BACKGROUND_COLOR:
        if (stage)
            Stage_SetBackgroundColor(stage, SwfCursor_ReadPackedColor(c, false), 1);
        break;
    // Actions are queued here with their sprite, not run. Seeking skips them, so frames that are
    // merely passed over do not queue their scripts.
    case SWF_TAG_DO_ACTION:
        if (!sprite->seeking && stage)
            ActionQueue_Push(&stage->actionQueue, c->data + c->position, sprite);
        break;
    case SWF_TAG_START_SOUND:
        if (!sprite->seeking && !sprite->streamSound && hooks && hooks->startSound)
            hooks->startSound(sprite);
        break;
    case SWF_TAG_SOUND_STREAM_HEAD:
    case SWF_TAG_SOUND_STREAM_HEAD2:
        // Unlike StartSound and SoundStreamBlock, the stream head is handed on while seeking too.
        if (hooks && hooks->streamHead)
            hooks->streamHead(sprite);
        break;
    case SWF_TAG_SOUND_STREAM_BLOCK:
        // The sound module starts the stream only when the sprite has none
        // attached to the mixer yet.
        if (!sprite->seeking && hooks && hooks->streamBlock)
            hooks->streamBlock(sprite);
        break;
    case SWF_TAG_PLACE_OBJECT2:
        Sprite_PlaceObject2(sprite);
        break;
    case SWF_TAG_FRAME_LABEL:
        // ShowFrame does not clear the label, so it carries over into following frames until
        // another FrameLabel tag is run.
        sprite->currentLabel = SwfCursor_ReadStringInPlace(c);
        break;
    default:
        break;
    }
}

// Runs tags until currentFrame reaches frame. From currentFrame 0, a call with frame 2 goes
// through the second ShowFrame and leaves the cursor at the tag after it.
int32_t Sprite_RunTags(Sprite* sprite, int32_t frame)
{
    // The loop only moves forward: a frame already reached returns at once and reads nothing.
    if (frame <= sprite->currentFrame)
        return SPRITE_RUN_REACHED;
    Player* player = Timeline_Player(sprite);
    SwfCursor* c = &sprite->cursor;
    MovieInstance* movie = sprite->movie;
    // ShowFrame is a control tag, so with this set currentFrame never advances in the loop. One
    // call then runs on through the definitions until the End tag, the end of the data or an
    // error.
    bool skipControl = Sprite_IsMovie(sprite) && movie && movie->definitionsOnly;
    for (;;) {
        // Tested on each pass because the tag just run may have killed the player.
        if (!player || player->dead)
            return SPRITE_RUN_REACHED;
        if (sprite->ended)
            return SPRITE_RUN_END_TAG;
        // A negative code means there is no further tag to run within dataLength. Neither ended
        // nor status is set, so a later call tries again, which matters while a movie is still
        // loading.
        int32_t code = SwfCursor_NextTag(c, sprite->dataLength);
        if (code < 0)
            return SPRITE_RUN_DATA_ENDED;
        // Drops bits left over from earlier reads, so the body starts on a byte boundary.
        SwfCursor_ResetBits(c);
        if (Timeline_IsDefinitionTag(code))
            Timeline_RunDefinition(sprite, code);
        else if (!skipControl)
            Timeline_RunControl(sprite, code);
        // This test must come before the cursor is moved to tagEnd, which would hide a body that
        // was read too far.
        if (c->overrun || c->position > SwfCursor_EndOffset(c)) {
            // The read itself already reported an overrun.
            if (!c->overrun)
                Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
            sprite->status = SPRITE_STATUS_CORRUPT;
            return sprite->status;
        }
        c->position = c->tagEnd;
        SwfCursor_ResetBits(c);
        // A tag handler can report failure through the sprite's status. The cursor already stands
        // at the next header by then.
        if (sprite->status != SPRITE_STATUS_OK)
            return sprite->status;
        // The status returned here is SPRITE_STATUS_OK, since any other value has left the loop
        // just above.
        if (sprite->currentFrame >= frame)
            return sprite->status;
    }
}

// A placement record from the scratch arena (error 2 when it is full).
static PlacementRecord* Timeline_NewPlacement(Player* player, int32_t* used)
{
    // The mark is taken before the allocation. A caller that got a record must put the mark back
    // into scratchArena.used on each way out, which releases the record; the pointer must not be
    // used after that.
    Arena* arena = &player->scratchArena;
    *used = arena->used;
    PlacementRecord* p = (PlacementRecord*)Arena_AllocOrRaise(arena, player, sizeof(PlacementRecord));
    if (p)
        Placement_Init(p);
    return p;
}

void Sprite_PlaceObject(Sprite* sprite)
{
    Player* player = Timeline_Player(sprite);
    // Without a player, node or stage the body stays unread, and the loop steps over it.
    if (!player || !sprite->node || !sprite->stage)
        return;
    SwfCursor* c = &sprite->cursor;
    int32_t used;
    PlacementRecord* p = Timeline_NewPlacement(player, &used);
    if (!p)
        return;
    p->flags = PLACE_CHARACTER | PLACE_MATRIX;
    // An unknown id does not stop the reading: the remaining fields are still decoded, so a
    // damaged tag is noticed either way.
    CharacterRecord* ch = Timeline_FindPlaceable(sprite, SwfCursor_ReadU16(c));
    p->depth = SwfCursor_ReadU16(c);
    SwfCursor_ReadMatrix(c, &p->matrix);
    // PlaceObject has no flags byte, so bytes left over after the matrix are the only sign that a
    // colour transform follows.
    if (c->position < c->tagEnd) {
        SwfCursor_ReadCxform(c, &p->cxform, false);
        p->flags |= PLACE_CXFORM;
    }
    // The reads above can raise a fatal error, so the player is tested again before the stage is
    // touched.
    if (ch && !player->dead) {
        p->character = ch;
        Stage_PlaceObject(sprite->stage, sprite->node, p);
    }
    player->scratchArena.used = used;
}

// The flags byte says which optional fields are present. They lie in the body without offsets, so
// they must be read in exactly this order: character, matrix, colour transform, ratio, name, clip
// depth.
void Sprite_PlaceObject2(Sprite* sprite)
{
    Player* player = Timeline_Player(sprite);
    if (!player || !sprite->node || !sprite->stage)
        return;
    SwfCursor* c = &sprite->cursor;
    uint8_t flags = SwfCursor_ReadU8(c);
    uint16_t depth = SwfCursor_ReadU16(c);
    int32_t used;
    PlacementRecord* p = Timeline_NewPlacement(player, &used);
    if (!p)
        return;
    // Bit 7 (clip actions) is not read.
    p->flags = flags & 0x7F;
    p->depth = depth;
    p->placer = sprite;
    if (flags & PLACE_CHARACTER) {
        p->character = Timeline_FindPlaceable(sprite, SwfCursor_ReadU16(c));
        if (!p->character) {
            // A new object cannot be placed without its character, so the tag is dropped. The mark
            // has to be restored here as well, because this return bypasses the one at the end.
            if (!(flags & PLACE_MOVE)) {
                player->scratchArena.used = used;
                return;
            }
            // A move keeps the node's character rather than losing it.
            p->flags &= ~(uint32_t)PLACE_CHARACTER;
        }
    }
    if (flags & PLACE_MATRIX)
        SwfCursor_ReadMatrix(c, &p->matrix);
    // The last argument differs from PlaceObject's because the colour transform in this tag also
    // carries alpha.
    if (flags & PLACE_CXFORM)
        SwfCursor_ReadCxform(c, &p->cxform, true);
    if (flags & PLACE_RATIO)
        p->ratio = SwfCursor_ReadU16(c);
    if (flags & PLACE_NAME)
        p->name = SwfCursor_ReadStringInPlace(c);
    if (flags & PLACE_CLIP_DEPTH)
        p->clipDepth = SwfCursor_ReadU16(c);
    if (!player->dead) {
        // With the move flag the object already at this depth is changed; without it a new one is
        // placed.
        if (flags & PLACE_MOVE)
            Stage_ModifyObject(sprite->stage, sprite->node, p);
        else
            Stage_PlaceObject(sprite->stage, sprite->node, p);
    }
    player->scratchArena.used = used;
}

void Sprite_RemoveObject(Sprite* sprite)
{
    SwfCursor* c = &sprite->cursor;
    // RemoveObject stores a character id before the depth and RemoveObject2 the depth alone, so
    // the id must be read past to reach the depth.
    if (c->tagCode == SWF_TAG_REMOVE_OBJECT)
        SwfCursor_ReadU16(c);  // the character id says nothing more than the depth
    uint16_t depth = SwfCursor_ReadU16(c);
    // The depth is read even when there is nothing to remove from, so a truncated tag still shows
    // up as an overrun in the loop.
    if (sprite->node && sprite->stage)
        Stage_RemoveDepth(sprite->stage, sprite->node, depth);
}
