// Sprites: construction, going to a frame (forward, or backward by a
// rebuild with silent replay), the frame driver's advance, play and stop,
// label search, the script runtime's duplicate and unload, and the cached
// transform values the clip properties read.
#include "swf/sprite.h"

#include <string.h>

#include "core/driver.h"
#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "script/arena.h"
#include "script/str.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/placement.h"
#include "swf/stage.h"
#include "swf/timeline.h"
#include "swf/trig.h"

// Drives a timeline: sets up its state, moves it to a frame, advances it, and copies or replaces
// clips. Sprite_NextFrame and Sprite_GotoAndStop go through Sprite_GotoFrame, which makes sure
// there is a display node and then has Sprite_RunTags read tags through the sprite's cursor. A
// backward move saves the stage's rebuild fields, replays from the first tag and puts them back.
// Code that places a node fills a record in the player's scratch arena, passes it to
// Stage_PlaceObject and then resets the arena to its earlier mark.
static Player* Sprite_Player(const Sprite* sprite)
{
    if (sprite->stage)
        return sprite->stage->player;
    return sprite->movie ? sprite->movie->player : nullptr;
}

static void Sprite_SetPercent(Num* out, int32_t percent)
{
    Num_SetInt(out, percent);
}

void Sprite_Construct(Sprite* sprite, HostContext* hostContext)
{
    // Must come before Sprite_ResetTimeline at the end: that calls Timeline_StopStream, which
    // would otherwise be given a sprite with undefined fields.
    memset(sprite, 0, sizeof(*sprite));
    sprite->hostContext = hostContext;
    sprite->cursor.tagEnd = SWF_TAG_END_UNSET;
    sprite->cursor.hostContext = hostContext;
    sprite->streamFlag = 1;
    sprite->soundTransform[0] = 100;
    sprite->soundTransform[1] = 100;
    sprite->soundTransform[4] = 100;
    ScriptObject_Init(&sprite->variables, hostContext);
    sprite->variables.owner = sprite;
    Sprite_ResetTimeline(sprite);
}

void Sprite_Destruct(Sprite* sprite, uint32_t flags)
{
    if (!sprite)
        return;
    // Both stops come while sprite->stage is still set, because the hook is reached through it. If
    // the stage was destroyed first, it has already nulled the pointer; the hook is then skipped
    // and Stage_RemoveSprite returns at once.
    Timeline_StopStream(sprite);
    if (sprite->stage && sprite->stage->timelineHooks && sprite->stage->timelineHooks->stopSprite)
        sprite->stage->timelineHooks->stopSprite(sprite);
    Stage_RemoveSprite(sprite->stage, sprite);
    sprite->stage = nullptr;
    ScriptObject_Destroy(&sprite->variables, 0);
    if (flags & 1)
        Heap_Delete(sprite);
}

void Sprite_ResetTimeline(Sprite* sprite)
{
    // With -1, frame 0 still lies ahead: an advance by one frame asks for target 0 and runs the
    // first frame's tags.
    sprite->currentFrame = -1;
    sprite->currentLabel = nullptr;
    sprite->ended = 0;
    sprite->seeking = 0;
    sprite->dataLength = 0;
    sprite->cursor.position = 0;
    sprite->cursor.data = nullptr;
    sprite->cursor.end = nullptr;
    SwfCursor_ResetBits(&sprite->cursor);
    sprite->xAxisAngle = 0;
    sprite->yAxisAngle = 0;
    Num_SetInt(&sprite->rotation, 0);
    Sprite_SetPercent(&sprite->xscale, 100);
    Sprite_SetPercent(&sprite->yscale, 100);
    Timeline_StopStream(sprite);
    sprite->streamFormat = SPRITE_STREAM_FORMAT_RESET;
    sprite->frameCount = 0;
    sprite->status = SPRITE_STATUS_OK;
    sprite->playing = 1;
    sprite->looping = 1;
}

bool Sprite_EnsureNode(Sprite* sprite)
{
    if (sprite->node)
        return true;
    Stage* stage = sprite->stage;
    MovieInstance* movie = sprite->movie;
    Player* player = Sprite_Player(sprite);
    if (!stage || !movie || !player)
        return false;
    CharacterRecord* ch = Dict_RootPlaceholder(movie);
    if (!ch)
        return false;
    // The record is needed only during the placement, so the mark is taken here and written back
    // whether or not a node results.
    Arena* arena = &player->scratchArena;
    int32_t used = arena->used;
    PlacementRecord* p = (PlacementRecord*)Arena_AllocOrRaise(arena, player, sizeof(PlacementRecord));
    if (!p)
        return false;
    Placement_Init(p);
    p->flags = PLACE_CHARACTER;
    p->depth = sprite->depth;
    p->character = ch;
    DisplayNode* node = Stage_PlaceObject(stage, &stage->rootNode, p);
    arena->used = used;
    if (!node)
        return false;
    // The link goes both ways. Setting sprite->node also makes later calls return at the top
    // instead of placing a second node.
    node->object = sprite;
    sprite->node = node;
    return true;
}

// Walks the tag headers without moving the sprite's cursor and succeeds only on reaching ShowFrame
// or End. A frame whose tags are cut off by the end of the data gives false, even if its depths
// ascended so far.
bool Sprite_FrameDepthsAscend(const Sprite* sprite, int32_t from)
{
    const SwfCursor* c = &sprite->cursor;
    if (!c->data)
        return false;
    int64_t end = SwfCursor_EndOffset(c);
    if (sprite->dataLength < end)
        end = sprite->dataLength;
    const uint8_t* data = c->data;
    int64_t pos = from;
    int32_t last = -1;
    while (pos >= 0 && end - pos >= 2) {
        // A little-endian word holds the tag code in its upper 10 bits and the body length in the
        // lower 6. Bytes 0x86 0x06 give 0x0686, which is code 26 with a length of 6.
        uint32_t word = (uint32_t)(data[pos] | data[pos + 1] << 8);
        pos += 2;
        int64_t length = word & 63;
        // 63 marks the long form, where the real length follows as 32 bits.
        if (length == 63) {
            if (end - pos < 4)
                return false;
            const uint8_t* p = data + pos;
            length = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
            pos += 4;
        }
        // A long length with its top bit set has become negative and is refused here. The sum is
        // done in 64 bits, so a huge length cannot wrap round and pass.
        if (length < 0 || pos + length > end)
            return false;
        const uint8_t* body = data + pos;
        int32_t depth = -1;
        switch (word >> 6) {
        case SWF_TAG_END:
        case SWF_TAG_SHOW_FRAME:
            return true;
        case SWF_TAG_PLACE_OBJECT:
        case SWF_TAG_REMOVE_OBJECT:
            if (length < 4)
                return false;
            // The depth follows a 16-bit character id in these two tags, a single flags byte in
            // PlaceObject2, and nothing in RemoveObject2, hence the different offsets and minimum
            // lengths.
            depth = body[2] | body[3] << 8;
            break;
        case SWF_TAG_PLACE_OBJECT2:
            if (length < 3)
                return false;
            depth = body[1] | body[2] << 8;
            break;
        case SWF_TAG_REMOVE_OBJECT2:
            if (length < 2)
                return false;
            depth = body[0] | body[1] << 8;
            break;
        default:
            break;
        }
        if (depth >= 0) {
            // An equal depth fails too: 3, 5, 5 stops at the third tag. Starting last at -1 lets
            // depth 0 through as the first one.
            if (depth <= last)
                return false;
            last = depth;
        }
        pos += length;
    }
    return false;
}

// Resets only the reading state and leaves the node's children in place. Sprite_GotoFrame opens a
// rebuild straight afterwards, so that the replayed tags do not simply add to them.
static void Sprite_Rewind(Sprite* sprite)
{
    sprite->cursor.position = sprite->firstTagPos;
    SwfCursor_ResetBits(&sprite->cursor);
    sprite->currentFrame = -1;
    sprite->currentLabel = nullptr;
    sprite->ended = 0;
}

int32_t Sprite_GotoFrame(Sprite* sprite, int32_t frame, bool replay)
{
    if (sprite->status != SPRITE_STATUS_OK)
        return sprite->status;
    MovieInstance* movie = sprite->movie;
    if (!movie || !movie->headerParsed)
        return SPRITE_RUN_DATA_ENDED;
    // Such a movie counts as having arrived without running a tag or getting a node.
    if (Sprite_IsMovie(sprite) && movie->definitionsOnly)
        return SPRITE_RUN_REACHED;
    if (!Sprite_EnsureNode(sprite))
        return SPRITE_RUN_NO_NODE;
    if (!replay)
        return Sprite_RunTags(sprite, frame);

    // Going from frame 9 to 4 rewinds, runs frames 0 to 3 silently and then frame 4 with its
    // actions and sounds. For frame 0 the silent run is asked for -1, which the rewind has already
    // set. A goto to the current frame is not a rebuild and takes the forward path below.
    if (frame < sprite->currentFrame) {
        Stage* stage = sprite->stage;
        // A rebuild begun while another is open (a nested clip going back
        // during a replay) keeps the outer one's state.
        DisplayNode* outerNode = stage->rebuildNode;
        DisplayNode* outerDetached = stage->detachedChildren;
        uint8_t outerEditText = stage->editTextPlaced;
        DisplayNode* outerFinger = stage->detachedFinger;
        uint32_t outerAdopted = stage->adoptedCount;
        uint8_t outerMergeEarly = stage->mergeEarly;
        int32_t outerMergeFrom = stage->mergeFrom;
        Sprite_Rewind(sprite);
        Stage_BeginRebuild(stage, sprite->node);
        sprite->seeking = 1;
        stage->mergeEarly = 0;
        Sprite_RunTags(sprite, frame - 1);
        sprite->seeking = 0;
        stage->mergeEarly = 2;  // looked at when a clip is placed
        // If the silent run got through, the cursor now stands at the target frame's first tag.
        stage->mergeFrom = sprite->cursor.position;
        int32_t r = Sprite_RunTags(sprite, frame);
        stage->mergeEarly = 0;
        Stage_EndRebuild(stage);
        // The outer values return only after Stage_EndRebuild, which is given nothing but the
        // stage and so has to find the inner rebuild's state there.
        stage->rebuildNode = outerNode;
        stage->detachedChildren = outerDetached;
        // Merged rather than restored, so that an edit text placed during the inner rebuild is
        // still known to the outer one.
        stage->editTextPlaced = (uint8_t)(stage->editTextPlaced | outerEditText);
        stage->detachedFinger = outerFinger;
        stage->adoptedCount = outerAdopted;
        stage->mergeEarly = outerMergeEarly;
        stage->mergeFrom = outerMergeFrom;
        return r;
    }
    sprite->seeking = 1;
    Sprite_RunTags(sprite, frame - 1);
    sprite->seeking = 0;
    return Sprite_RunTags(sprite, frame);
}

void Sprite_NextFrame(Sprite* sprite, int32_t frames)
{
    if (!sprite->playing)
        return;
    int32_t target = sprite->currentFrame + frames;
    MovieInstance* movie = sprite->movie;
    if (movie) {
        Movie_CountLoadedFrames(movie);
        // Only a whole movie is held to what has loaded: at frame 4, an advance of 3 with
        // loadedFrames at 5 aims for 5 instead of 7.
        if (Sprite_IsMovie(sprite) && target > movie->loadedFrames)
            target = movie->loadedFrames;
    }
    int32_t r = Sprite_GotoFrame(sprite, target, false);
    // Running out of data is not a stop: playing stays set, so the next advance tries again.
    if (r == SPRITE_RUN_DATA_ENDED)
        return;
    if (r < 0) {
        Timeline_StopStream(sprite);
        sprite->playing = 0;
    } else if (r == SPRITE_RUN_END_TAG) {
        Timeline_StopStream(sprite);
        // A timeline still on frame 0 at its End tag has nothing to loop through, so it stops
        // instead of rebuilding the same frame on each advance. Otherwise the goto is a backward
        // one and takes the rebuild path.
        if (sprite->looping && sprite->currentFrame != 0)
            Sprite_GotoFrame(sprite, 0, true);
        else
            sprite->playing = 0;
    }
}

void Sprite_Play(Sprite* sprite, bool restart)
{
    sprite->streamResync = 1;
    // A restart applies only to a timeline that does not loop and stands on its last frame, such
    // as frame 9 of 10. Sprite_GotoAndStop clears playing, so the flag has to be set after it.
    if (restart && !sprite->looping && sprite->currentFrame >= sprite->frameCount - 1)
        Sprite_GotoAndStop(sprite, 0);
    sprite->playing = 1;
}

void Sprite_Stop(Sprite* sprite)
{
    sprite->playing = 0;
    Timeline_StopStream(sprite);
}

void Sprite_GotoAndStop(Sprite* sprite, int32_t frame)
{
    Sprite_Stop(sprite);
    Sprite_GotoFrame(sprite, frame > 0 ? frame : 0, true);
    Player* player = Sprite_Player(sprite);
    if (player)
        Player_UpdateDirtyRegion(player);
}

// The label at c's position when it is terminated inside the data.
static const char* Sprite_LabelAt(const SwfCursor* c)
{
    int64_t pos = c->position, end = SwfCursor_EndOffset(c);
    if (pos < 0 || pos >= end)
        return nullptr;
    // The search is bounded by the data's end; a label without a terminator there is dropped, as
    // comparing it would read beyond the data.
    const void* zero = memchr(c->data + pos, 0, (size_t)(end - pos));
    return zero ? (const char*)c->data + pos : nullptr;
}

int32_t Sprite_FindLabel(Sprite* sprite, const char* label, int32_t fromFrame)
{
    if (!label)
        return -1;
    // A copy of the cursor: the timeline's own read state stays untouched.
    SwfCursor c = sprite->cursor;
    c.position = sprite->firstTagPos;
    SwfCursor_ResetBits(&c);
    int32_t n = 0;
    for (;;) {
        int32_t code = SwfCursor_NextTag(&c, sprite->dataLength);
        if (code < 0)
            return -1;
        if (code == SWF_TAG_SHOW_FRAME) {
            // Counting the ShowFrame tags passed gives the 0-based frame: a label read after two
            // of them belongs to frame 2.
            n++;
        } else if (code == SWF_TAG_FRAME_LABEL && n >= fromFrame) {
            const char* text = Sprite_LabelAt(&c);
            if (text && Str_EqualsNoCase(text, label))
                return n;
        }
        // Skips whatever is left of the body; the next header is read from there.
        c.position = c.tagEnd;
    }
}

void Sprite_CacheTransformProps(Sprite* sprite, const DisplayNode* node)
{
    if (!sprite || !node || node != sprite->node)
        return;
    const Matrix* m = &node->matrix;
    Point ab = {m->a, m->b};
    Point cd = {m->c, m->d};
    // 16.16 length × 100 as 32.32: wide enough for any scale.
    Num_SetBits(&sprite->xscale, (uint64_t)((int64_t)Vec_Length(&ab) * 100) << 16);
    // An axis of length 1.0 is 65536 in 16.16. Times 100 that is 6553600, and the shift by 16
    // makes it 100 in 32.32. A length has no sign, so mirroring shows only in the angles below.
    Num_SetBits(&sprite->yscale, (uint64_t)((int64_t)Vec_Length(&cd) * 100) << 16);
    sprite->xAxisAngle = Fixed_Atan2Deg(m->b, m->a, 16, 16);
    // A pure rotation has c = -sin and d = cos, so negating c gives the y axis the same angle as
    // the x axis; the two differ only under skew or mirroring. The negation is done unsigned
    // because the lowest int32_t has no positive counterpart.
    sprite->yAxisAngle = Fixed_Atan2Deg((int32_t)(0u - (uint32_t)m->c), m->d, 16, 16);
    Num_SetFixed(sprite->xAxisAngle, &sprite->rotation);
}

DisplayNode* Sprite_DuplicateChild(Sprite* sprite, DisplayNode* child, const char* name, int32_t depth)
{
    Player* player = Sprite_Player(sprite);
    Stage* stage = sprite->stage;
    if (!player || !stage || !child || !child->parent || !child->character)
        return nullptr;
    Arena* arena = &player->scratchArena;
    int32_t used = arena->used;
    PlacementRecord* p = (PlacementRecord*)Arena_AllocOrRaise(arena, player, sizeof(PlacementRecord));
    if (!p)
        return nullptr;
    Placement_Init(p);
    p->flags = PLACE_CHARACTER | PLACE_MATRIX;
    p->depth = depth;
    p->character = child->character;
    p->matrix = child->matrix;
    // A transform without flags changes nothing, so PLACE_CXFORM is left off.
    if (child->cxform.flags) {
        p->cxform = child->cxform;
        p->flags |= PLACE_CXFORM;
    }
    p->ratio = 0xFFFF;
    if (name) {
        p->name = name;
        p->flags |= PLACE_NAME;
    }
    if (child->clipDepth) {
        p->clipDepth = child->clipDepth;
        p->flags |= PLACE_CLIP_DEPTH;
    }
    // A loaded movie gets a character record of its own, because its data pointer is taken from
    // the movie instance running in the child and not from the shared record.
    if (child->character->type == CHAR_LOADED_MOVIE) {
        HostContext* hc = Stage_GetHostContext(stage);
        CharacterRecord* copy = (CharacterRecord*)Heap_New(sizeof(CharacterRecord), hc ? hc->heap : nullptr, 1);
        if (!copy) {
            arena->used = used;
            return nullptr;
        }
        memcpy(copy, child->character, sizeof(*copy));
        // The memcpy also brought over the source's chain link and use count. The copy is in no
        // chain and has no users yet.
        copy->bucketNext = nullptr;
        copy->useCount = 0;
        copy->orphaned = 1;  // belongs to the node that shows it
        copy->id = (uint16_t)CHAR_ID_LOADED_MOVIE;
        if (child->object)
            copy->data = Movie_Data((MovieInstance*)child->object);
        p->character = copy;
        p->flags |= PLACE_SHARED_MOVIE;
    }
    // The new node goes in front of whatever stands at the depth, which is
    // removed only afterwards: the source (which may be that very node) is
    // read while it still exists.
    DisplayNode* parent = child->parent;
    // Looked up before the placement, since afterwards two nodes share the depth and the search
    // could return the new one.
    DisplayNode* previous = Stage_FindDepth(parent, depth, nullptr);
    // Held across the placement: a copy no node took is freed on release.
    CharacterRecord* held = p->character;
    Dict_RetainCharacter(held);
    DisplayNode* node = Stage_PlaceObject(stage, parent, p);
    // If the placement failed, the old node stays. With depth equal to the child's own, the node
    // removed here is the child itself.
    if (node && previous)
        Stage_RemoveChildNode(stage, previous);
    Dict_ReleaseCharacter(held);
    arena->used = used;
    return node;
}

void Sprite_UnloadChild(Sprite* sprite, DisplayNode* child, bool keep)
{
    Stage* stage = sprite->stage;
    Player* player = Sprite_Player(sprite);
    if (!stage || !child || !child->parent)
        return;
    // Without keep the depth is simply left empty.
    if (!keep) {
        Stage_RemoveChildNode(stage, child);
        return;
    }
    if (!player || !sprite->movie)
        return;
    MovieInstance* movie = sprite->movie;
    CharacterRecord* empty = (CharacterRecord*)Pool_Alloc(&movie->characterPool);
    if (!empty)
        return;
    Dict_InitCharacter(movie, empty);
    empty->id = (uint16_t)CHAR_ID_EMPTY_SPRITE;
    empty->type = CHAR_SPRITE;
    empty->data = sprite->cursor.data;
    empty->orphaned = 1;  // not in the dictionary: freed with its last node
    if (child->character)
        empty->bounds = child->character->bounds;

    Arena* arena = &player->scratchArena;
    int32_t used = arena->used;
    PlacementRecord* p = (PlacementRecord*)Arena_AllocOrRaise(arena, player, sizeof(PlacementRecord));
    if (!p) {
        // Nothing has retained the character yet, so it goes straight back to its pool. After the
        // retain below, the release does this.
        Pool_Free(&movie->characterPool, empty);
        return;
    }
    Placement_Init(p);
    p->flags = PLACE_CHARACTER | PLACE_MATRIX;
    if (child->cxform.flags) {
        p->cxform = child->cxform;
        p->flags |= PLACE_CXFORM;
    }
    p->character = empty;
    p->depth = child->depth;
    p->matrix = child->matrix;
    p->ratio = child->ratio;
    // Visibility, parent and a private copy of the name are taken now, because the child must not
    // be read once it has been removed.
    uint32_t visible = child->flags & NODE_VISIBLE;
    DisplayNode* parent = child->parent;
    HostContext* hc = Stage_GetHostContext(stage);
    char* name = child->name ? Str_Dup(hc ? hc->heap : nullptr, child->name) : nullptr;
    if (name) {
        p->name = name;
        p->flags |= PLACE_NAME;
    }
    // Unlike in Sprite_DuplicateChild, the old node goes first: the record already holds all that
    // is needed from it.
    Stage_RemoveChildNode(stage, child);
    Dict_RetainCharacter(empty);
    DisplayNode* node = Stage_PlaceObject(stage, parent, p);
    if (node)
        node->flags = (node->flags & ~(uint32_t)NODE_VISIBLE) | visible;
    Dict_ReleaseCharacter(empty);  // freed here when no node took it
    Heap_Delete(name);
    arena->used = used;
}
