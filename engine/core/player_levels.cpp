// The level chain, the root reset and the movies loads make (see
// player_levels.h).
#include "core/player_levels.h"

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/host_context.h"
#include "core/play_control.h"
#include "core/player.h"
#include "script/arena.h"
#include "script/hash.h"
#include "script/identity.h"
#include "script/value.h"
#include "script/str.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/placement.h"
#include "swf/sprite.h"
#include "swf/stage.h"

namespace {

// Anything of a load has arrived: header bytes, the data, or an image's bytes.
bool HoldsData(const MovieInstance* movie)
{
    return Movie_Data(movie) != nullptr || movie->headerCount > 0 || movie->loaderLength > 0;
}

// A new movie of the player, not yet on the stage or in the chain.
MovieInstance* NewMovie(Player* player)
{
    HostContext* context = player->hostContext;
    MovieInstance* movie = (MovieInstance*)Heap_New(sizeof(MovieInstance), context->heap, PLAYER_OBJECT_TAG);
    if (!movie)
        return nullptr;
    Movie_Construct(movie, context);
    Movie_SetPlayer(movie, player);
    return movie;
}

bool IsClipNode(const DisplayNode* node)
{
    const CharacterRecord* ch = node->character;
    if (!ch || !node->object)
        return false;
    if (ch->type != CHAR_SPRITE && ch->type != CHAR_LOADED_MOVIE)
        return false;
    return ((const Sprite*)node->object)->node == node;
}

// The node a load into target replaces. A node at a negative depth stands
// for the clip at the sprite's own depth among its siblings.
DisplayNode* TargetNode(Sprite* target)
{
    DisplayNode* node = target->node;
    if (!node || !node->parent)
        return nullptr;
    if (node->depth >= 0)
        return node;
    for (DisplayNode* s = node->parent->firstChild; s; s = s->nextSibling) {
        if (s != node && s->depth == (int32_t)target->depth)
            return IsClipNode(s) ? s : nullptr;
    }
    return nullptr;
}

// Places movie, shown by a new loaded-movie character, in old's place.
// The record p is the caller's; false when memory ran out, and then movie is
// still the caller's.
bool ReplaceClip(Player* player, DisplayNode* old, MovieInstance* movie, PlacementRecord* p)
{
    EngineHeap* heap = player->hostContext->heap;
    // From the engine heap, not the movie's pool: it belongs to the one node
    // that shows it and goes with that node's last release.
    CharacterRecord* ch = (CharacterRecord*)Heap_New(sizeof(CharacterRecord), heap, PLAYER_OBJECT_TAG);
    if (!ch)
        return false;
    Dict_InitCharacter(movie, ch);
    ch->id = (uint16_t)CHAR_ID_LOADED_MOVIE;
    ch->type = CHAR_LOADED_MOVIE;
    ch->tagCode = 0;
    ch->orphaned = 1;
    if (old->character)
        ch->bounds = old->character->bounds;

    Placement_Init(p);
    p->flags = PLACE_CHARACTER | PLACE_MATRIX;
    p->depth = old->depth;
    p->matrix = old->matrix;
    p->character = ch;
    if (old->cxform.flags) {
        p->cxform = old->cxform;
        p->flags |= PLACE_CXFORM;
    }
    p->ratio = old->ratio;
    // The name goes with the old node, so the placement reads a copy.
    char* name = nullptr;
    if (old->name) {
        name = Str_Dup(heap, old->name);
        if (!name) {
            Heap_Delete(ch);
            return false;
        }
        p->name = name;
        p->flags |= PLACE_NAME;
    }
    if (old->clipDepth > 0) {
        p->clipDepth = old->clipDepth;
        p->flags |= PLACE_CLIP_DEPTH;
    }
    p->scriptFlag = (uint8_t)(old->flags & NODE_SCRIPT_TRANSFORMED);

    Stage* stage = &player->stage;
    DisplayNode* parent = old->parent;
    Stage_RemoveChildNode(stage, old);
    // Held across the placement: a record no node took is freed on release.
    Dict_RetainCharacter(ch);
    DisplayNode* node = Stage_PlaceObject(stage, parent, p);
    Dict_ReleaseCharacter(ch);
    Heap_Delete(name);
    // The placement links the node and the movie both ways; the node owns
    // the movie from here on.
    return node != nullptr;
}

}  // namespace

MovieInstance* Player_FindLevel(MovieInstance* first, int32_t n)
{
    uint16_t number = (uint16_t)n;
    for (MovieInstance* level = first; level; level = level->nextLevel) {
        if (level->sprite.depth == number)
            return level;
    }
    return nullptr;
}

MovieInstance* Player_GetOrCreateLevel(Player* player, int32_t n, bool keep)
{
    MovieInstance* root = &player->root;
    if ((uint16_t)n == 0 && !keep && HoldsData(root)) {
        Player_ResetRoot(player);
        // The frame driver completes the switch once the new movie is there.
        player->rootState = PLAYER_ROOT_STATE_RESET;
    }
    MovieInstance* level = Player_FindLevel(root, n);
    if (!level) {
        level = NewMovie(player);
        if (!level)
            return nullptr;
        level->nextLevel = root->nextLevel;
        root->nextLevel = level;
        level->sprite.stage = &player->stage;
        Stage_AddSprite(&player->stage, &level->sprite);
        level->sprite.depth = (uint16_t)n;
    } else if (!keep && (HoldsData(level) || level != root)) {
        Movie_Unload(level);
    }
    Player_SetVersionVariable(player, level);
    return level;
}

void Player_RemoveLevel(Player* player, int32_t n)
{
    uint16_t number = (uint16_t)n;
    if (number == 0) {
        Player_ResetRoot(player);
        return;
    }
    for (MovieInstance** link = &player->root.nextLevel; *link; link = &(*link)->nextLevel) {
        MovieInstance* level = *link;
        if (level->sprite.depth == number) {
            *link = level->nextLevel;
            level->nextLevel = nullptr;
            Movie_Destroy(level, 3);
            return;
        }
    }
}

void Player_RemoveAllLevels(Player* player)
{
    MovieInstance* level = player->root.nextLevel;
    player->root.nextLevel = nullptr;
    while (level) {
        MovieInstance* next = level->nextLevel;
        level->nextLevel = nullptr;
        Movie_Destroy(level, 3);
        level = next;
    }
    Movie_Unload(&player->root);
}

void Player_ResetRoot(Player* player)
{
    player->dead = 0;
    player->starting = 1;
    Player_StopAllSounds(player);
    Player_RemoveAllLevels(player);
    player->started = 0;
    Player_UpdateView(player, 2);
    Player_SetVersionVariable(player, &player->root);
    Player_SetSoundCapVariables(player);
    const DriverHooks* hooks = player->driverHooks;
    if (hooks->focusReset)
        hooks->focusReset(player);
    StrHash_Clear(&player->frameLabelCache);
}

MovieInstance* Player_NewMovieInTarget(Player* player, Sprite* target)
{
    if (!target)
        return nullptr;
    Arena* arena = &player->placementArena;
    int32_t used = arena->used;
    PlacementRecord* p = (PlacementRecord*)Arena_AllocOrRaise(arena, player, PLACEMENT_RECORD_SIZE);
    if (!p)
        return nullptr;
    MovieInstance* movie = nullptr;
    DisplayNode* old = TargetNode(target);
    if (old) {
        movie = NewMovie(player);
        if (movie && !ReplaceClip(player, old, movie, p)) {
            Movie_Destroy(movie, 1);
            movie = nullptr;
        }
    }
    arena->used = used;
    return movie;
}

MovieInstance* Player_NewVariablesLoader(Player* player, const ScriptValue* target)
{
    if (!target)
        return nullptr;
    MovieInstance* loader = NewMovie(player);
    if (!loader)
        return nullptr;
    if (!ScriptValue_Copy(&loader->loadTarget, player->hostContext->heap, target, true)) {
        Movie_Destroy(loader, 1);
        return nullptr;
    }
    return loader;
}
