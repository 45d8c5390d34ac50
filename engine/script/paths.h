// Target paths: text that names clips and variables, resolved against the
// display list. Slash syntax ('/a/b', '../c', '_level1/x'), dot syntax
// ('a.b', '_parent.x', off in SWF4 mode and after a '/') and the colon
// that puts a variable behind a target ('/a/b:score').
//
// Paths are read in segments of at most 127 characters; a longer run of
// name characters is cut into several segments. Empty segments ('a//b',
// a separator right after a cut) name nothing and are passed over.
//
// Absolute forms: a clip's slash path ('/', '/a/b', '_level2/a/b') and dot
// path ('_level0.a.b'), cached in its display node; a variable's path
// ('_level0/:x', '_level0/a:x', '_level2/a:x'), the key of its cache and of
// the text-field bindings.
#ifndef LUMARIND_SCRIPT_PATHS_H
#define LUMARIND_SCRIPT_PATHS_H

#include <stdint.h>

struct DisplayNode;
struct Player;
struct ScriptObject;
struct Sprite;

enum {
    PATH_SEGMENT_MAX = 127,
    PATH_MAX_SEGMENTS = 256,
    PATH_COLON_PLAIN = 0x1,            // ':' is an ordinary character
    PATH_NO_LEVEL = (int32_t)0x80000000
};

// SWF4 mode of the running action context (off without one).
bool Script_Swf4Mode(Player* player);

// The scope of the clip the path names from the start scope (a clip's
// scope), or null.
ScriptObject* Path_ResolveScope(Player* player, ScriptObject* start, const char* path, uint32_t flags);
// The clip the path names from start (null: the root movie's node).
Sprite* Path_ResolveClip(Player* player, DisplayNode* start, const char* path);
Sprite* Path_ResolveFromClip(Player* player, Sprite* clip, const char* path);
// Path_ResolveClip from the root movie's node (the driver's resolveClip).
Sprite* Path_ResolveFromRoot(Player* player, const char* path);
// The number after "_velvex" or "_level" (ignoring case), negated after
// '-'; PATH_NO_LEVEL when the text is no level name. Strict: only digits,
// at most one '.', and one final '/' may follow.
int32_t Path_ParseLevelNumber(const char* text, bool lenient);
// New string: the clip's absolute path with separator '/' or '.'; null for
// a null clip, when memory runs out, or (error 2) more than 256 clips deep.
char* Path_GetClipPath(Player* player, Sprite* clip, char separator);
// The separator between target and variable name, or null.
const char* Path_FindVariableSeparator(Player* player, const char* path);
// The separator given the last ':' and the last '.' of a path (either null).
const char* Path_PickVariableSeparator(Player* player, const char* colon, const char* dot);
// The clip the target part names (start clip, default the root movie,
// without one) and the name after the separator.
Sprite* Path_SplitVariable(Player* player, const char* path, Sprite* start, const char** name);
// The clip the first length bytes of path name as a target from start
// (default the root movie); an empty target is start itself.
Sprite* Path_ResolveTarget(Player* player, Sprite* start, const char* path, int32_t length);
// A clip (in: the default, null for the root movie) and a 0-based frame
// for a frame reference; null when there is none.
Sprite* Path_ResolveFrame(Player* player, const char* text, Sprite** clip, int32_t* frame);
// New strings: the absolute variable path, and the textual absolute form of
// a path whose target does not exist.
char* Path_BuildVariablePath(Player* player, Sprite* clip, const char* path);
char* Path_BuildAbsolute(Player* player, Sprite* clip, const char* path);
// Frees the cached paths of the subtree's nodes and of their clips'
// variables (after a rename).
void Path_ClearCachedPaths(DisplayNode* node);

#endif
