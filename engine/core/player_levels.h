// The level chain and the movies that loads make.
//
// The root movie (embedded in the player) is level 0; every other level is a
// MovieInstance from the engine heap whose sprite depth holds its level
// number, linked through nextLevel from the root. A new level goes directly
// after the root, so the chain holds the newest level first; lookups compare
// numbers and never rely on the order.
//
// A movie loaded into a clip takes the clip's place under the same parent,
// shown through an engine-made character of its own. A variables load
// collects its text in a movie outside the chain.
#ifndef LUMARIND_CORE_PLAYER_LEVELS_H
#define LUMARIND_CORE_PLAYER_LEVELS_H

#include <stdint.h>

struct MovieInstance;
struct ScriptValue;
struct Player;
struct Sprite;

enum {
    PLAYER_ROOT_STATE_NONE = 0,
    PLAYER_ROOT_STATE_RESET = 1  // the root was reset for a new movie on its way
};

// The movie of the chain starting at first whose level number is n, or null.
// Numbers are kept in 16 bits and compared as such.
MovieInstance* Player_FindLevel(MovieInstance* first, int32_t n);
// The level to load into. Level 0 with a root that holds data and keep
// false resets the root (and rootState becomes 1); a missing level is made;
// an existing one is unloaded unless keep is set (the empty root stays as it
// is). Null when memory runs out (error 1 has been raised).
MovieInstance* Player_GetOrCreateLevel(Player* player, int32_t n, bool keep);
// Level 0 resets the root; another level is unlinked and destroyed; a
// missing one changes nothing.
void Player_RemoveLevel(Player* player, int32_t n);
// Destroys every level after the root and unloads the root.
void Player_RemoveAllLevels(Player* player);
// Level 0 is replaced or unloaded: the player lives again and is starting,
// every other level and the root's movie are gone, the view collects its
// dirty area, focus and the frame-label cache start afresh.
void Player_ResetRoot(Player* player);

// A new, empty movie in the target clip's place (depth, matrix, colour
// transform, ratio, name, clip depth and script-transformed bit of the
// clip's node). Null for a null target or one without a node, when memory
// runs out (error 1), or when the placement arena is full (error 2). Once
// the placement has begun the target's node is gone, and with it the clip:
// callers must not touch target afterwards.
MovieInstance* Player_NewMovieInTarget(Player* player, Sprite* target);
// A movie outside the level chain owning a copy of target (path included),
// to collect a variables load; null when memory runs out.
MovieInstance* Player_NewVariablesLoader(Player* player, const ScriptValue* target);

#endif
