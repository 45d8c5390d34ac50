/*
 * Reads the record tables stored in a button's tag and turns them into display-list changes,
 * queued actions or a sound. Each lookup opens a fresh cursor over the tag, so no parse position
 * is kept between calls; the current state in the node is what lasts. Records vary in length, so a
 * wanted one is reached only by stepping over those before it. DefineButton and DefineButton2 data
 * differ in layout, and the code branches on the tag wherever that matters.
 */
#include "input/button.h"

#include "core/player.h"
#include "core/player_error.h"
#include "render/cxform.h"
#include "script/arena.h"
#include "sound/sound_tag.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/placement.h"
#include "swf/stage.h"
#include "swf/stage_actions.h"
#include "swf/swf_cursor.h"
#include "swf/timeline.h"

namespace {

bool Button_Is(const DisplayNode* node)
{
    return node && node->character && node->character->type == CHAR_BUTTON;
}

bool Button_IsTwo(const CharacterRecord* ch)
{
    return ch->tagCode == SWF_TAG_DEFINE_BUTTON2;
}

// A reader over length bytes at data that raises on stage's player; every
// read stops at the end of the tag the bytes came from.
void Button_OpenReader(SwfCursor* c, Stage* stage, MovieInstance* movie, const uint8_t* data, int32_t length,
                       int32_t position)
{
    HostContext* hc = movie ? movie->sprite.cursor.hostContext : nullptr;
    // A null data pointer gets length 0, so the first read overruns instead of touching memory.
    SwfCursor_InitOver(c, movie, stage->player, hc, (uint8_t*)data, data ? length : 0, position);
}

void Button_OpenRecords(SwfCursor* c, Stage* stage, const CharacterRecord* ch)
{
    // DefineButton2 data begins with the 16-bit offset of its condition actions, so its button
    // records start at byte 2, not 0.
    Button_OpenReader(c, stage, ch->movie, ch->data, ch->length, Button_IsTwo(ch) ? 2 : 0);
}

// One pass over the button records: 0 removes the children of records
// leaving the state, 1 places those entering it. False when the data ran
// past its tag (the reader raised error 3).
bool Button_Pass(Stage* stage, DisplayNode* node, PlacementRecord* p, int32_t newState, int32_t oldState,
                 int32_t pass)
{
    CharacterRecord* ch = node->character;
    bool two = Button_IsTwo(ch);
    const CharButtonData* b = &ch->typeData.button;
    SwfCursor c, cx;
    Button_OpenRecords(&c, stage, ch);
    // DefineButton keeps its colour transforms in a separate table, one per record in the same
    // order. The second cursor must therefore advance for every record, even one that the pass
    // ignores.
    bool hasCx = !two && b->cxformData;
    if (hasCx)
        Button_OpenReader(&cx, stage, ch->movie, b->cxformData, b->cxformLength, 0);
    for (;;) {
        uint8_t flags = SwfCursor_ReadU8(&c);
        if (c.overrun)
            return false;
        if (flags == 0)
            return true;
        Placement_Init(p);
        p->flags = PLACE_CHARACTER | PLACE_MATRIX | PLACE_CXFORM;
        uint16_t id = SwfCursor_ReadU16(&c);
        // Record depths are relative to the button: record depth 3 in a node at depth 100 gives
        // 103. Both passes compute it alike, so a removal finds what an earlier placement put
        // there.
        p->depth = (int32_t)SwfCursor_ReadU16(&c) + node->depth;
        SwfCursor_ReadMatrix(&c, &p->matrix);
        if (two)
            SwfCursor_ReadCxform(&c, &p->cxform, true);
        else if (hasCx)
            SwfCursor_ReadCxform(&cx, &p->cxform, false);
        else
            Cxform_SetIdentity(&p->cxform);
        if (c.overrun || (hasCx && cx.overrun))
            return false;
        bool inNew = (flags & newState) != 0;
        bool inOld = (flags & oldState) != 0;
        // Going from up (1) to over (2), a record with flags 1 is removed in pass 0, one with
        // flags 2 is placed in pass 1, and one with flags 3 matches neither test.
        if (pass == 0 && inOld && !inNew) {
            Stage_RemoveDepth(stage, node, p->depth);
        } else if (pass == 1 && inNew && !inOld) {
            p->character = Dict_FindCharacter(ch->movie, id);
            if (p->character)
                Stage_PlaceObject(stage, node, p);
        }
    }
}

}  // namespace

void Button_SetState(Stage* stage, DisplayNode* button, int32_t newState, int32_t oldState)
{
    Player* player = stage->player;
    Arena* arena = &player->placementArena;
    // The mark taken here is restored at the end, which gives back the record and anything
    // allocated after it.
    int32_t used = arena->used;
    PlacementRecord* p = (PlacementRecord*)Arena_AllocOrRaise(arena, player, PLACEMENT_RECORD_SIZE);
    if (!p)
        return;
    button->buttonState = (uint8_t)newState;
    if (Button_Is(button) && newState != oldState) {
        // Removal comes first because an entering record may use the depth of a leaving one.
        if (Button_Pass(stage, button, p, newState, oldState, 0))
            Button_Pass(stage, button, p, newState, oldState, 1);
    }
    arena->used = used;
}

void Button_SetStateFromCurrent(Stage* stage, DisplayNode* button, int32_t newState)
{
    // The old state is read as an argument, before the call overwrites it.
    Button_SetState(stage, button, newState, button->buttonState);
}

void Button_QueueActions(Stage* stage, DisplayNode* button, int32_t transition)
{
    if (!Button_Is(button) || transition < 0 || transition > 15)
        return;
    CharacterRecord* ch = button->character;
    Sprite* target = (Sprite*)button->object;
    SwfCursor c;
    if (!Button_IsTwo(ch)) {
        // A DefineButton has one action list, and it belongs to the release.
        if (transition != BUTTON_OVER_DOWN_TO_OVER_UP)
            return;
        Button_OpenRecords(&c, stage, ch);
        for (;;) {
            uint8_t flags = SwfCursor_ReadU8(&c);
            if (c.overrun)
                return;
            if (flags == 0)
                break;
            // Id, depth and matrix are read only to get past them; the action list starts after
            // the zero byte that ends the records.
            SwfCursor_ReadU16(&c);
            SwfCursor_ReadU16(&c);
            Matrix m;
            SwfCursor_ReadMatrix(&c, &m);
        }
        if (c.overrun || (int64_t)c.position >= SwfCursor_End64(&c)) {
            SwfCursor_RaiseCorrupt(&c);
            return;
        }
        ActionQueue_Push(&stage->actionQueue, c.data + c.position, target);
        return;
    }
    Button_OpenRecords(&c, stage, ch);
    // Back to the offset field: its value counts from the field itself, and 0 means there are no
    // condition actions.
    c.position = 0;
    int64_t pos = SwfCursor_ReadU16(&c);
    if (c.overrun || pos == 0)
        return;
    int64_t end = SwfCursor_End64(&c);
    uint32_t bit = 1u << transition;
    for (;;) {
        // Size and condition word must lie inside the tag.
        if (pos + 4 > end) {
            SwfCursor_RaiseCorrupt(&c);
            return;
        }
        const uint8_t* r = c.data + pos;
        uint32_t size = (uint32_t)r[0] | (uint32_t)r[1] << 8;
        uint32_t cond = (uint32_t)r[2] | (uint32_t)r[3] << 8;
        if (cond & bit)
            ActionQueue_Push(&stage->actionQueue, r + 4, target);
        if (size == 0)
            return;  // the last record
        // The size spans the whole record, so one at 20 with size 12 is followed by one at 32.
        pos += size;
    }
}

const uint8_t* Button_FindKeyPressActions(Stage* stage, DisplayNode* button, int32_t keyCode)
{
    if (!Button_Is(button) || !Button_IsTwo(button->character))
        return nullptr;
    SwfCursor c;
    Button_OpenRecords(&c, stage, button->character);
    c.position = 0;
    int64_t pos = SwfCursor_ReadU16(&c);
    if (c.overrun || pos == 0)
        return nullptr;
    int64_t end = SwfCursor_End64(&c);
    for (;;) {
        if (pos + 4 > end) {
            SwfCursor_RaiseCorrupt(&c);
            return nullptr;
        }
        const uint8_t* r = c.data + pos;
        uint32_t size = (uint32_t)r[0] | (uint32_t)r[1] << 8;
        uint32_t cond = (uint32_t)r[2] | (uint32_t)r[3] << 8;
        // The key code sits in the bits from 9 up: a condition word of 0x1A00 gives 13. Code 0 is
        // refused, as it would match records without a key.
        if ((int32_t)(cond >> 9) == keyCode && keyCode != 0)
            return r + 4;
        if (size == 0)
            return nullptr;
        pos += size;
    }
}

void Button_PlayTransitionSound(Stage* stage, DisplayNode* button, int32_t selector)
{
    if (selector == 0 || !Button_Is(button))
        return;
    CharacterRecord* ch = button->character;
    const CharButtonData* b = &ch->typeData.button;
    if (!b->soundData)
        return;
    SwfCursor c;
    Button_OpenReader(&c, stage, ch->movie, b->soundData, b->soundLength, 0);
    static const int32_t kBelow[3] = {1, 2, 4};
    for (int32_t i = 0; i < 3; i++) {
        // Selector 4 steps over entries 0 and 1 and leaves the cursor at entry 2. An entry with id
        // 0 has no sound info behind it.
        if (kBelow[i] >= selector)
            break;
        if (SwfCursor_ReadU16(&c) != 0)
            SwfCursor_ReadSoundInfo(&c, nullptr);
    }
    uint16_t id = SwfCursor_ReadU16(&c);
    if (c.overrun || id == 0)
        return;
    CharacterRecord* sound = Dict_FindCharacter(ch->movie, id);
    if (!sound || sound->type != CHAR_SOUND)
        return;
    // The cursor now stands just after the id, where this entry's sound info begins.
    SoundTag_StartWithInfo(stage->player, sound, &stage->player->focus, nullptr, &c);
}
