// The display list (see display.h): placing a node with its per-type object,
// modifying and removing nodes, and the rebuild that keeps unchanged
// children across a backward goto.
//
// Subtrees are freed and walked without recursion and without a stack: the
// walk descends through first children and climbs back through parent
// links, so a deep nesting of clips costs nothing extra and cannot fail.
#include "swf/display.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "input/button.h"
#include "input/edit_text.h"
#include "input/edit_text_content.h"
#include "input/focus.h"
#include "render/display_render.h"
#include "script/str.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/movie.h"
#include "swf/placement.h"
#include "swf/sprite.h"
#include "swf/stage.h"
#include "swf/stage_dirty.h"

static EngineHeap* Display_Heap(const Stage* stage)
{
    HostContext* hc = Stage_GetHostContext(stage);
    return hc ? hc->heap : nullptr;
}

void Display_MarkDirty(DisplayNode* node)
{
    node->flags |= NODE_DIRTY;
    if (node->stage)
        node->stage->redrawRequested = 1;
}

void Stage_ForgetDepthFinger(Stage* stage)
{
    if (stage) {
        for (int i = 0; i < STAGE_DEPTH_FINGERS; i++)
            stage->depthFingers[i] = nullptr;
    }
}

// A node leaves its list: no finger may stay on it.
static void Display_Unfinger(Stage* stage, const DisplayNode* node)
{
    if (!stage)
        return;
    for (int i = 0; i < STAGE_DEPTH_FINGERS; i++)
        if (stage->depthFingers[i] == node)
            stage->depthFingers[i] = nullptr;
}

DisplayNode* Stage_FindDepth(DisplayNode* parent, int32_t depth, DisplayNode*** link)
{
    Stage* stage = parent->stage;
    DisplayNode* prev = nullptr;
    DisplayNode** l = &parent->firstChild;
    int entry = -1;
    if (stage) {
        for (int i = 0; i < STAGE_DEPTH_FINGERS && entry < 0; i++) {
            DisplayNode* finger = stage->depthFingers[i];
            if (finger && finger->parent == parent) {
                entry = i;
                if (finger->depth < depth) {
                    prev = finger;
                    l = &finger->nextSibling;
                }
            }
        }
    }
    while (*l && (*l)->depth < depth) {
        prev = *l;
        l = &prev->nextSibling;
    }
    if (stage && (entry >= 0 || prev)) {
        // A parent without an entry takes a free one, else one in turn.
        for (int i = 0; i < STAGE_DEPTH_FINGERS && entry < 0; i++)
            if (!stage->depthFingers[i])
                entry = i;
        if (entry < 0) {
            entry = stage->nextFinger;
            stage->nextFinger = (uint8_t)((entry + 1) % STAGE_DEPTH_FINGERS);
        }
        stage->depthFingers[entry] = prev;
    }
    if (link)
        *link = l;
    return (*l && (*l)->depth == depth) ? *l : nullptr;
}

// Where node hangs in its parent's child list, or null.
static DisplayNode** Display_LinkOf(DisplayNode* node)
{
    if (!node->parent)
        return nullptr;
    DisplayNode** l = &node->parent->firstChild;
    while (*l && *l != node)
        l = &(*l)->nextSibling;
    return *l ? l : nullptr;
}

// "instance" and the next instance number, on the engine heap.
static char* Display_NewInstanceName(Stage* stage)
{
    char digits[16];
    char* number = Str_FormatInt(++stage->instanceCounter, 10, digits, (int32_t)sizeof(digits));
    return Str_ConcatNew(Display_Heap(stage), "instance", number);
}

// A node that stops being drawn: its drawn area must be drawn again, or
// what it showed would stay on screen.
static void Display_InvalidateBounds(Stage* stage, DisplayNode* node)
{
    if (stage)
        Stage_Invalidate(stage, &node->deviceBounds, true);
    node->flags &= ~(uint32_t)NODE_BOUNDS_VALID;
}

static void Display_FreeNode(Stage* stage, DisplayNode* node)
{
    Display_Unfinger(stage, node);
    if (node->flags & NODE_BOUNDS_VALID)
        Display_InvalidateBounds(stage, node);
    Display_DestroyObjectData(stage, node);
    Pool_Free(&stage->nodePool, node);
}

void Display_DestroyObjectData(Stage* stage, DisplayNode* node)
{
    // The renderer's cached edges and fills go back to the stage's pools;
    // the focus manager's references and the edit-text object are released
    // by their modules here.
    Render_FreeEdges(node);
    Tracker_NotifyRemoved(Focus_OfStage(stage ? stage : node->stage), node);
    if (node->editText) {
        EditText* field = node->editText;
        node->editText = nullptr;
        EditText_Destroy(field, 1);
    }

    CharacterRecord* ch = node->character;
    if (ch && node->object) {
        if (ch->type == CHAR_SPRITE) {
            Sprite* sprite = (Sprite*)node->object;
            // A node whose sprite could not be made still carries its
            // parent's object, which is not this node's to destroy.
            if (sprite->node == node) {
                sprite->node = nullptr;
                Sprite_Destruct(sprite, 1);
            }
        } else if (ch->type == CHAR_LOADED_MOVIE) {
            MovieInstance* movie = (MovieInstance*)node->object;
            if (movie->sprite.node == node) {
                movie->sprite.node = nullptr;
                Movie_Destroy(movie, 1);
            }
        } else if (ch->type == CHAR_ROOT_PLACEHOLDER) {
            // A level's own node: the level outlives it.
            Sprite* sprite = (Sprite*)node->object;
            if (sprite->node == node)
                sprite->node = nullptr;
        }
    }
    node->object = nullptr;
    node->character = nullptr;
    Dict_ReleaseCharacter(ch);

    Heap_Delete(node->cachedSlashPath);
    Heap_Delete(node->cachedDotPath);
    Heap_Delete(node->name);
    node->cachedSlashPath = nullptr;
    node->cachedDotPath = nullptr;
    node->name = nullptr;
}

void Display_FreeChildren(Stage* stage, DisplayNode* node)
{
    DisplayNode* n = node->firstChild;
    if (!n)
        return;
    for (;;) {
        while (n->firstChild)
            n = n->firstChild;
        // n is a leaf and its parent's first child.
        DisplayNode* parent = n->parent;
        parent->firstChild = n->nextSibling;
        Display_FreeNode(stage, n);
        if (parent->firstChild)
            n = parent->firstChild;
        else if (parent == node)
            break;
        else
            n = parent;  // now a leaf, and still its parent's first child
    }
}

void Stage_RemoveNode(Stage* stage, DisplayNode** link)
{
    DisplayNode* node = link ? *link : nullptr;
    if (!node)
        return;
    // Unlinked first, so that nothing its object data does can reach it.
    *link = node->nextSibling;
    node->nextSibling = nullptr;
    Display_FreeChildren(stage, node);
    Display_FreeNode(stage, node);
}

void Stage_RemoveDepth(Stage* stage, DisplayNode* parent, int32_t depth)
{
    if (!parent)
        return;
    DisplayNode** link;
    if (Stage_FindDepth(parent, depth, &link))
        Stage_RemoveNode(stage, link);
}

void Stage_RemoveChildNode(Stage* stage, DisplayNode* node)
{
    DisplayNode** link = node ? Display_LinkOf(node) : nullptr;
    if (link)
        Stage_RemoveNode(stage, link);
}

// True when node lies below ancestor.
static bool Display_IsBelow(const DisplayNode* node, const DisplayNode* ancestor)
{
    for (const DisplayNode* p = node ? node->parent : nullptr; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The sprite of a sprite node: its cursor over the DefineSprite body.
static bool Display_MakeSprite(Stage* stage, DisplayNode* node, const PlacementRecord* placement)
{
    CharacterRecord* ch = placement->character;
    HostContext* hc = Stage_GetHostContext(stage);
    Sprite* sprite = (Sprite*)Heap_New(sizeof(Sprite), hc ? hc->heap : nullptr, 1);
    if (!sprite)
        return false;
    Sprite_Construct(sprite, hc);
    node->object = sprite;
    sprite->movie = ch->movie;
    sprite->depth = (uint16_t)placement->depth;
    sprite->node = node;
    sprite->stage = stage;
    Stage_AddSprite(stage, sprite);
    SwfCursor_Init(&sprite->cursor, ch->movie, ch->data, 0);
    SwfCursor_ResetBits(&sprite->cursor);
    sprite->firstTagPos = 0;
    sprite->dataLength = ch->typeData.sprite.length;
    sprite->frameCount = ch->typeData.sprite.frameCount;
    Sprite_CacheTransformProps(sprite, node);
    Sprite_GotoFrame(sprite, 0, false);
    return true;
}

// A loaded movie's node: the movie itself, or with PLACE_SHARED_MOVIE a new
// instance reading the complete source movie's data.
static bool Display_PlaceLoadedMovie(Stage* stage, DisplayNode* node, const PlacementRecord* placement)
{
    CharacterRecord* ch = placement->character;
    MovieInstance* source = ch->movie;
    if (!source)
        return false;
    HostContext* hc = Stage_GetHostContext(stage);
    EngineHeap* heap = hc ? hc->heap : nullptr;
    MovieInstance* movie;
    if (!(placement->flags & PLACE_SHARED_MOVIE)) {
        movie = source;
        if (!movie->sharedDataRefs) {
            movie->sharedDataRefs = (uint32_t*)Heap_New(sizeof(uint32_t), heap, 1);
            if (!movie->sharedDataRefs)
                return false;
            *movie->sharedDataRefs = 0;
        }
        (*movie->sharedDataRefs)++;
        Sprite_ResetTimeline(&movie->sprite);
    } else {
        if (!source->headerParsed || source->declaredLength <= 0 ||
            source->sprite.dataLength != source->declaredLength)
            return false;
        movie = (MovieInstance*)Heap_New(sizeof(MovieInstance), heap, 1);
        if (!movie)
            return false;
        Movie_Construct(movie, hc);
        Movie_SetPlayer(movie, source->player);
        // One use count per data block, shared by every instance that reads
        // it, keeps the data alive until the last of them is unloaded.
        if (!source->sharedDataRefs) {
            source->sharedDataRefs = (uint32_t*)Heap_New(sizeof(uint32_t), heap, 1);
            if (!source->sharedDataRefs) {
                Movie_Destroy(movie, 1);
                return false;
            }
            *source->sharedDataRefs = 1;  // the source's own reading
        }
        movie->sharedDataRefs = source->sharedDataRefs;
        (*movie->sharedDataRefs)++;
        movie->ownsData = source->ownsData;
        movie->declaredLength = source->declaredLength;
        movie->loadedFrames = source->loadedFrames;
        movie->frameRect = source->frameRect;
        movie->frameRate = source->frameRate;
        movie->frameIntervalMs = source->frameIntervalMs;
        movie->swfVersion = source->swfVersion;
        movie->dataType = MOVIE_DATA_SWF;
        movie->headerParsed = 1;
        movie->sprite.firstTagPos = source->sprite.firstTagPos;
        movie->sprite.dataLength = source->sprite.dataLength;
        movie->sprite.frameCount = source->sprite.frameCount;
        SwfCursor_InitOver(&movie->sprite.cursor, movie, source->player, hc, Movie_Data(source),
                           source->declaredLength, source->sprite.firstTagPos);
        ch->movie = movie;
    }
    node->object = movie;
    movie->sprite.movie = movie;
    movie->sprite.depth = (uint16_t)placement->depth;
    movie->sprite.node = node;
    movie->sprite.stage = stage;
    Stage_AddSprite(stage, &movie->sprite);
    SwfCursor_InitOver(&movie->sprite.cursor, movie, movie->player, hc, Movie_Data(movie),
                       movie->declaredLength > 0 ? movie->declaredLength : 0, movie->sprite.firstTagPos);
    Sprite_CacheTransformProps(&movie->sprite, node);
    Sprite_GotoFrame(&movie->sprite, 0, false);
    return true;
}

DisplayNode* Stage_PlaceObject(Stage* stage, DisplayNode* parent, const PlacementRecord* placement)
{
    CharacterRecord* ch = placement->character;
    if (!ch) {
        Player_RaiseFatalError(stage->player, PLAYER_ERR_CORRUPT_SWF);
        return nullptr;
    }
    DisplayNode** link;
    Stage_FindDepth(parent, placement->depth, &link);
    DisplayNode* node = (DisplayNode*)Pool_Alloc(&stage->nodePool);
    if (!node)
        return nullptr;
    memset(node, 0, sizeof(*node));
    node->stage = stage;
    node->parent = parent;
    node->nextSibling = *link;
    *link = node;
    node->character = ch;
    Dict_RetainCharacter(ch);
    node->matrix = placement->matrix;
    node->cxform = placement->cxform;
    Rect_SetEmpty(&node->deviceBounds);
    node->depth = placement->depth;
    node->ratio = placement->ratio;
    node->flags = (placement->scriptFlag & NODE_SCRIPT_TRANSFORMED) | NODE_VISIBLE;

    const char* name = (placement->flags & PLACE_NAME) ? placement->name : nullptr;
    if (!name && (ch->type == CHAR_SPRITE || ch->type == CHAR_BUTTON))
        node->name = Display_NewInstanceName(stage);
    else if (name)
        node->name = Str_Dup(Display_Heap(stage), name);

    node->object = parent->object;
    node->clipDepth = (placement->flags & PLACE_CLIP_DEPTH) ? placement->clipDepth : 0;
    Display_MarkDirty(node);

    bool made = true;
    switch (ch->type) {
    case CHAR_BUTTON:
        // Placed in the up state with that state's characters, unless it
        // re-creates a focused button, which comes back in its focus state.
        node->buttonState = BUTTON_UP;
        Tracker_NotifyPlaced(Focus_OfStage(stage), node);
        Button_SetState(stage, node, node->buttonState, 0);
        break;
    case CHAR_SPRITE:
        made = Display_MakeSprite(stage, node, placement);
        break;
    case CHAR_EDIT_TEXT:
        // The edit-text object pulls its variable at once, or at the end of
        // the rebuild that placed it.
        node->editText = EditText_New(node, stage->player);
        if (!node->editText) {
            made = false;
            break;
        }
        if (stage->rebuildNode && Display_IsBelow(node, stage->rebuildNode))
            stage->editTextPlaced = 1;
        else
            EditText_PullVariable(node->editText);
        break;
    case CHAR_LOADED_MOVIE:
        made = Display_PlaceLoadedMovie(stage, node, placement);
        break;
    default:
        break;
    }
    if (!made) {
        DisplayNode** own = Display_LinkOf(node);
        if (own)
            *own = node->nextSibling;
        Display_Unfinger(stage, node);
        Display_DestroyObjectData(stage, node);
        Pool_Free(&stage->nodePool, node);
        return nullptr;
    }
    return node;
}

DisplayNode* Stage_ModifyObject(Stage* stage, DisplayNode* parent, const PlacementRecord* placement)
{
    (void)stage;
    DisplayNode* node = Stage_FindDepth(parent, placement->depth, nullptr);
    if (!node || (node->flags & NODE_SCRIPT_TRANSFORMED))
        return nullptr;
    Display_MarkDirty(node);
    CharacterRecord* ch = placement->character;
    if ((placement->flags & PLACE_CHARACTER) && ch && node->character) {
        uint8_t oldType = node->character->type, newType = ch->type;
        bool oldKeeps = oldType == CHAR_SPRITE || oldType == CHAR_BUTTON;
        bool newKeeps = newType == CHAR_SPRITE || newType == CHAR_BUTTON;
        if (oldType == newType || (!oldKeeps && !newKeeps)) {
            CharacterRecord* old = node->character;
            Dict_RetainCharacter(ch);
            node->character = ch;
            Dict_ReleaseCharacter(old);
        }
    }
    if (placement->flags & PLACE_MATRIX) {
        node->matrix = placement->matrix;
        if (node->object)
            Sprite_CacheTransformProps((Sprite*)node->object, node);
    }
    if (placement->flags & PLACE_CXFORM)
        node->cxform = placement->cxform;
    if (placement->flags & PLACE_RATIO)
        node->ratio = placement->ratio;
    return node;
}

void Stage_BeginRebuild(Stage* stage, DisplayNode* node)
{
    Stage_ForgetDepthFinger(stage);
    stage->rebuildNode = node;
    stage->detachedChildren = node->firstChild;
    node->firstChild = nullptr;
    stage->editTextPlaced = 0;
}

static bool Display_IsTimelineDepth(int32_t depth)
{
    return depth >= 0 && depth <= DISPLAY_TIMELINE_DEPTH_MAX;
}

static bool Display_IsClip(const CharacterRecord* ch)
{
    return ch && (ch->type == CHAR_SPRITE || ch->type == CHAR_LOADED_MOVIE);
}

// old stays in the rebuilt list in place of the new node at *link.
static DisplayNode** Display_KeepOld(Stage* stage, DisplayNode** link, DisplayNode* old)
{
    DisplayNode* fresh = *link;
    old->nextSibling = fresh->nextSibling;
    *link = old;
    fresh->nextSibling = nullptr;
    // Focus references on the new node move to the kept one.
    Tracker_NotifyReplaced(Focus_OfStage(stage), fresh, old);
    Display_FreeChildren(stage, fresh);
    Display_FreeNode(stage, fresh);
    return &old->nextSibling;
}

static void Display_TakeTransform(DisplayNode* old, const DisplayNode* fresh)
{
    if (old->flags & NODE_SCRIPT_TRANSFORMED)
        return;
    old->matrix = fresh->matrix;
    old->cxform = fresh->cxform;
    Display_MarkDirty(old);
    if (old->object)
        Sprite_CacheTransformProps((Sprite*)old->object, old);
}

static void Display_DropDetached(Stage* stage, DisplayNode* old)
{
    old->nextSibling = nullptr;
    Display_FreeChildren(stage, old);
    Display_FreeNode(stage, old);
}

void Stage_EndRebuild(Stage* stage)
{
    DisplayNode* node = stage->rebuildNode;
    if (!node)
        return;
    DisplayNode* old = stage->detachedChildren;
    stage->detachedChildren = nullptr;
    DisplayNode** link = &node->firstChild;  // the cursor in the rebuilt list
    while (old) {
        DisplayNode* cur = *link;
        if (cur && old->depth > cur->depth) {
            link = &cur->nextSibling;
            continue;
        }
        DisplayNode* next = old->nextSibling;
        if (!cur || old->depth < cur->depth) {
            if (Display_IsTimelineDepth(old->depth)) {
                Display_DropDetached(stage, old);
            } else {
                // Made by a script: it stays where it was.
                old->nextSibling = cur;
                *link = old;
                link = &old->nextSibling;
            }
        } else if (old->character == cur->character && old->ratio == cur->ratio &&
                   old->clipDepth == cur->clipDepth) {
            bool same = Placement_MatrixEqual(&old->matrix, &cur->matrix) &&
                        Placement_CxformEqual(&old->cxform, &cur->cxform);
            bool sprite = old->character && old->character->type == CHAR_SPRITE;
            if (same) {
                link = Display_KeepOld(stage, link, old);
            } else if (sprite) {
                Display_TakeTransform(old, cur);
                link = Display_KeepOld(stage, link, old);
            } else {
                Display_DropDetached(stage, old);
                link = &cur->nextSibling;
            }
        } else if (old->ratio == cur->ratio && Display_IsClip(old->character) && Display_IsClip(cur->character)) {
            Display_TakeTransform(old, cur);
            link = Display_KeepOld(stage, link, old);
        } else {
            Display_DropDetached(stage, old);
        }
        old = next;
    }
    Stage_ForgetDepthFinger(stage);
    if (stage->editTextPlaced)
        Stage_ResetEditTexts(stage, node);
    stage->rebuildNode = nullptr;
}

DisplayNode* Display_NextInTree(DisplayNode* n, const DisplayNode* top)
{
    if (n->firstChild)
        return n->firstChild;
    while (n != top && !n->nextSibling)
        n = n->parent;
    return n == top ? nullptr : n->nextSibling;
}

void Stage_ResetEditTexts(Stage* stage, DisplayNode* node)
{
    stage->editTextPlaced = 0;
    if (!node)
        return;
    for (DisplayNode* n = node; n; n = Display_NextInTree(n, node)) {
        if (n->editText)
            EditText_PullVariable(n->editText);
    }
}

void Stage_FreeNodeCaches(Stage* stage, DisplayNode* root)
{
    // Each node's cached edges and fill instances go back to the stage's
    // pools; the nodes are built again when next drawn.
    (void)stage;
    for (DisplayNode* n = root->firstChild; n; n = Display_NextInTree(n, root))
        Render_FreeEdges(n);
}
