// Target paths (see paths.h).
//
// A path is read in place: each segment is a run of the text itself, so
// resolving one needs no buffer and cannot fail for want of one. Clip paths
// collect the clip's ancestors in a block of the scratch arena (256
// pointers); a clip nested deeper than that has no path (error 2).
#include "script/paths.h"

#include <string.h>

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/player_levels.h"
#include "script/arena.h"
#include "script/conversions.h"
#include "script/str.h"
#include "script/strbuf.h"
#include "script/variables.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/sprite.h"
#include "swf/stage.h"

namespace {

struct PathReader {
    const char* p;
    const char* end;
    bool dot;         // dot syntax still on
    bool colonPlain;  // ':' is an ordinary character
};

struct Segment {
    const char* text;
    int32_t length;
};

enum {
    CLIP_CHAIN_BYTES = PATH_MAX_SEGMENTS * (int32_t)sizeof(DisplayNode*),  // 1,024
    SEGMENT_BLOCK_BYTES = PATH_MAX_SEGMENTS * (int32_t)sizeof(Segment)     // 2,048
};

// The next non-empty segment; false at the end of the text.
inline bool NextSegment(PathReader* r, Segment* seg)
{
    while (r->p < r->end) {
        const char* start = r->p;
        int32_t n = 0;
        while (r->p < r->end) {
            char c = *r->p;
            if (c != '/' && c != ':' && c != '.') {
                // A name character, the usual case.
                r->p++;
                if (++n == PATH_SEGMENT_MAX)
                    break;
                continue;
            }
            char next = r->p + 1 < r->end ? r->p[1] : 0;
            if (c == '/') {
                r->p++;
                r->dot = false;
                break;
            }
            if (c == ':' && !r->colonPlain && next != '/') {
                r->p++;
                break;
            }
            if (c == '.' && r->dot) {
                if (next != '.') {
                    r->p++;
                    break;
                }
                r->dot = false;  // ".." stays in the segment
            }
            r->p++;
            if (++n == PATH_SEGMENT_MAX)
                break;
        }
        if (n > 0) {
            seg->text = start;
            seg->length = n;
            return true;
        }
    }
    return false;
}

// name (zero-terminated) equals the n bytes of text (none of them 0)
// ignoring case. Names are nearly always spelled as in the path: equal
// bytes need no folding.
inline bool EqualsNoCaseN(const char* name, const char* text, int32_t n)
{
    if (!name)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t a = (uint8_t)name[i], b = (uint8_t)text[i];
        if (a != b && (!a || Str_LowerCaseTable[a] != Str_LowerCaseTable[b]))
            return false;
    }
    return name[n] == 0;
}

bool SkipPrefixN(const char* text, int32_t n, const char* prefix, int32_t* at)
{
    int32_t k = Str_Length(prefix);
    if (n < k)
        return false;
    for (int32_t i = 0; i < k; ++i) {
        if (Str_LowerCaseTable[(uint8_t)text[i]] != Str_LowerCaseTable[(uint8_t)prefix[i]])
            return false;
    }
    *at = k;
    return true;
}

int32_t ParseLevelN(const char* text, int32_t n, bool lenient)
{
    if (!text)
        return PATH_NO_LEVEL;
    int32_t i;
    if (!SkipPrefixN(text, n, "_velvex", &i) && !SkipPrefixN(text, n, "_level", &i))
        return PATH_NO_LEVEL;
    bool negative = i < n && text[i] == '-';
    if (negative)
        i++;
    if (!lenient) {
        bool dot = false;
        for (int32_t k = i; k < n; ++k) {
            char c = text[k];
            if (c >= '0' && c <= '9')
                continue;
            if (c == '.' && !dot) {
                dot = true;
                continue;
            }
            if (c == '/' && k == n - 1)
                continue;
            return PATH_NO_LEVEL;
        }
    }
    uint32_t value = 0;
    for (int32_t k = i; k < n && text[k] >= '0' && text[k] <= '9'; ++k)
        value = value * 10 + (uint32_t)(text[k] - '0');
    return negative ? (int32_t)(0u - value) : (int32_t)value;
}

inline bool IsParentSegment(const Segment* seg, bool swf4)
{
    if (seg->length == 2 && seg->text[0] == '.' && seg->text[1] == '.')
        return true;
    return !swf4 && seg->length == 7 && EqualsNoCaseN("_parent", seg->text, 7);
}

inline bool IsTargetType(const DisplayNode* node)
{
    const CharacterRecord* ch = node->character;
    if (!ch)
        return false;
    uint32_t type = ch->type;
    if (type < 32)
        return ((1u << CHAR_BUTTON | 1u << CHAR_SPRITE | 1u << CHAR_EDIT_TEXT) >> type) & 1;
    return type == CHAR_LOADED_MOVIE;
}

bool IsLevelTop(const DisplayNode* node)
{
    return node->character && node->character->type == CHAR_ROOT_PLACEHOLDER;
}

// The child of node named by the segment (a clip, button or text field),
// or null. The first byte is tested before anything else: most siblings
// differ there.
inline DisplayNode* FindNamedChild(DisplayNode* node, const Segment* seg)
{
    const char* text = seg->text;
    int32_t n = seg->length;
    uint8_t first = Str_LowerCaseTable[(uint8_t)text[0]];
    for (DisplayNode* child = node->firstChild; child; child = child->nextSibling) {
        const char* name = child->name;
        if (!name || Str_LowerCaseTable[(uint8_t)name[0]] != first)
            continue;
        // The rest of the name (its first byte, not 0, matched), with
        // equal bytes taken without folding.
        int32_t i = 1;
        for (; i < n; ++i) {
            uint8_t a = (uint8_t)name[i], b = (uint8_t)text[i];
            if (a != b && (!a || Str_LowerCaseTable[a] != Str_LowerCaseTable[b]))
                break;
        }
        if (i == n && name[n] == 0 && IsTargetType(child))
            return child;
    }
    return nullptr;
}

// The node one segment names from node, or null. *swf4 is the mode, read
// on first need when still unknown (-1).
inline DisplayNode* StepSegment(Player* player, DisplayNode* node, const Segment* seg, int32_t* swf4)
{
    const char* t = seg->text;
    bool parent = seg->length == 2 && t[0] == '.' && t[1] == '.';
    if (!parent && seg->length == 7 && t[0] == '_') {
        if (*swf4 < 0)
            *swf4 = Script_Swf4Mode(player);
        parent = !*swf4 && EqualsNoCaseN("_parent", t, 7);
    }
    if (parent) {
        DisplayNode* up = node->parent;
        return up && up->object ? up : nullptr;
    }
    return FindNamedChild(node, seg);
}

// The node a path names from node (null: the stage root), or null. swf4 is
// the mode when known (0 or 1), else -1: an absolute path reads it only for
// a "_parent" segment.
DisplayNode* WalkAnyPath(Player* player, DisplayNode* node, const char* text, int32_t length, uint32_t flags,
                         int32_t swf4)
{
    DisplayNode* stageRoot = &player->stage.rootNode;
    if (!node)
        node = stageRoot;
    PathReader r = {text, text + length, false, (flags & PATH_COLON_PLAIN) != 0};
    Segment seg;
    if (length > 0 && text[0] == '/') {
        // Climbing stops at the stage root as well as below it: a clip
        // without a node starts there.
        while (node->parent && node->parent != stageRoot)
            node = node->parent;
        r.p++;
    } else {
        if (swf4 < 0)
            swf4 = Script_Swf4Mode(player);
        r.dot = !swf4;
        // Only the first segment of a relative path may name a level.
        if (!NextSegment(&r, &seg))
            return node;
        int32_t level = seg.text[0] == '_' ? ParseLevelN(seg.text, seg.length, true) : -1;
        if (level >= 0) {
            MovieInstance* movie = Player_FindLevel(&player->root, level);
            node = movie ? movie->sprite.node : nullptr;
        } else {
            node = StepSegment(player, node, &seg, &swf4);
        }
        if (!node)
            return nullptr;
    }
    while (NextSegment(&r, &seg)) {
        node = StepSegment(player, node, &seg, &swf4);
        if (!node)
            return nullptr;
    }
    return node;
}

// Bytes that may end a segment ('/', ':' and '.'); every other byte is a
// name character.
struct PathStops {
    uint8_t of[256];
    constexpr PathStops() : of()
    {
        of[(uint8_t)'/'] = 1;
        of[(uint8_t)':'] = 1;
        of[(uint8_t)'.'] = 1;
    }
};
constexpr PathStops kPathStops;

// The usual target: names separated by '/', each found among the
// children, read as the general walk reads them. False, with nothing
// decided, for any other text (a ':', a '.', a long name, a name that
// begins with '_' as "_parent" and level names do); else *found is the
// node, or null when a name is not there.
inline bool WalkSlashNames(Player* player, DisplayNode* node, const char* text, int32_t length,
                           DisplayNode** found)
{
    const char* p = text;
    const char* const end = text + length;
    DisplayNode* stageRoot = &player->stage.rootNode;
    if (!node)
        node = stageRoot;
    if (p < end && *p == '/') {
        while (node->parent && node->parent != stageRoot)
            node = node->parent;
        ++p;
    }
    while (p < end) {
        const char* start = p;
        while (p < end && !kPathStops.of[(uint8_t)*p])
            ++p;
        if (p < end && *p != '/')
            return false;
        int32_t n = (int32_t)(p - start);
        if (n >= PATH_SEGMENT_MAX || (n > 0 && *start == '_'))
            return false;
        if (n > 0) {
            Segment seg = {start, n};
            node = FindNamedChild(node, &seg);
            if (!node) {
                *found = nullptr;
                return true;
            }
        }
        ++p;  // the '/' (or past the end)
    }
    *found = node;
    return true;
}

inline DisplayNode* WalkPath(Player* player, DisplayNode* node, const char* text, int32_t length, uint32_t flags,
                             int32_t swf4)
{
    DisplayNode* found;
    if (WalkSlashNames(player, node, text, length, &found))
        return found;
    return WalkAnyPath(player, node, text, length, flags, swf4);
}

Sprite* NodeClip(DisplayNode* node)
{
    return node ? (Sprite*)node->object : nullptr;
}

DisplayNode* StartNode(Player* player, Sprite* clip)
{
    (void)player;
    return clip ? clip->node : nullptr;
}

// The clip's node and its ancestors below the level's top, innermost
// first, into chain (256 entries); the count, or -1 when deeper. top gets
// the node where the climb stopped (a level top, the stage root or null).
int32_t CollectChain(Player* player, DisplayNode* node, DisplayNode** chain, DisplayNode** top)
{
    DisplayNode* stageRoot = &player->stage.rootNode;
    int32_t count = 0;
    while (node && node != stageRoot && !IsLevelTop(node)) {
        if (count == PATH_MAX_SEGMENTS)
            return -1;
        chain[count++] = node;
        node = node->parent;
    }
    *top = node;
    return count;
}

int32_t TopLevelNumber(Player* player, const DisplayNode* top)
{
    if (top && top != &player->stage.rootNode && top->parent == &player->stage.rootNode)
        return top->depth;
    return 0;
}

EngineHeap* PlayerHeap(Player* player)
{
    return player->hostContext->heap;
}

}  // namespace

bool Script_Swf4Mode(Player* player)
{
    const DriverHooks* hooks = player->driverHooks;
    return hooks && hooks->scriptSwf4Mode && hooks->scriptSwf4Mode(player);
}

int32_t Path_ParseLevelNumber(const char* text, bool lenient)
{
    return ParseLevelN(text, Str_Length(text), lenient);
}

ScriptObject* Path_ResolveScope(Player* player, ScriptObject* start, const char* path, uint32_t flags)
{
    if (!start || !path || !path[0])
        return nullptr;
    DisplayNode* node = WalkPath(player, StartNode(player, start->owner), path, Str_Length(path), flags, -1);
    Sprite* clip = NodeClip(node);
    return clip ? &clip->variables : nullptr;
}

Sprite* Path_ResolveClip(Player* player, DisplayNode* start, const char* path)
{
    if (!path || !path[0])
        return nullptr;
    if (!start)
        start = player->root.sprite.node;
    bool swf4 = Script_Swf4Mode(player);
    return NodeClip(WalkPath(player, start, path, Str_Length(path), swf4 ? PATH_COLON_PLAIN : 0, swf4));
}

Sprite* Path_ResolveFromClip(Player* player, Sprite* clip, const char* path)
{
    return Path_ResolveClip(player, clip ? clip->node : nullptr, path);
}

Sprite* Path_ResolveFromRoot(Player* player, const char* path)
{
    return Path_ResolveClip(player, nullptr, path);
}

char* Path_GetClipPath(Player* player, Sprite* clip, char separator)
{
    if (!clip)
        return nullptr;
    EngineHeap* heap = PlayerHeap(player);
    DisplayNode* node = clip->node;
    StrBuf buffer;
    StrBuf_Init(&buffer, 5);
    if (!node) {
        bool ok = (clip->depth == 0 && separator != '.')
                      ? StrBuf_Set(&buffer, heap, "/")
                      : StrBuf_Set(&buffer, heap, "_level") && StrBuf_AppendInt(&buffer, heap, clip->depth, 10);
        if (!ok)
            Heap_Delete(buffer.data);
        return ok ? buffer.data : nullptr;
    }
    char** cache = separator == '.' ? &node->cachedDotPath : &node->cachedSlashPath;
    if (*cache)
        return Str_Dup(heap, *cache);

    Arena* arena = &player->scratchArena;
    int32_t used = arena->used;
    DisplayNode** chain = (DisplayNode**)Arena_AllocOrRaise(arena, player, CLIP_CHAIN_BYTES);
    if (!chain)
        return nullptr;
    DisplayNode* top = nullptr;
    int32_t count = CollectChain(player, node, chain, &top);
    if (count < 0) {
        arena->used = used;
        Player_RaiseError(player, PLAYER_ERR_STACK_LIMIT);
        return nullptr;
    }
    bool ok = StrBuf_Reserve(&buffer, heap, 32);
    int32_t level = TopLevelNumber(player, top);
    bool isLevel = top && top != &player->stage.rootNode && top->parent == &player->stage.rootNode;
    if (ok && (separator == '.' || (isLevel && level != 0)))
        ok = StrBuf_Append(&buffer, heap, "_level") && StrBuf_AppendInt(&buffer, heap, level, 10);
    for (int32_t i = count - 1; ok && i >= 0; --i) {
        const char* name = chain[i]->name ? chain[i]->name : "?";
        ok = StrBuf_AppendChar(&buffer, heap, separator) && StrBuf_Append(&buffer, heap, name);
    }
    arena->used = used;
    if (ok && buffer.length == 0)
        ok = StrBuf_Set(&buffer, heap, separator == '.' ? "_root" : "/");
    if (!ok) {
        Heap_Delete(buffer.data);
        return nullptr;
    }
    *cache = Str_Dup(heap, buffer.data);
    return buffer.data;
}

const char* Path_FindVariableSeparator(Player* player, const char* path)
{
    if (!path)
        return nullptr;
    const char* colon = nullptr;
    const char* dot = nullptr;
    for (const char* c = path; *c; ++c) {
        if (*c == ':')
            colon = c;
        else if (*c == '.')
            dot = c;
    }
    return Path_PickVariableSeparator(player, colon, dot);
}

const char* Path_PickVariableSeparator(Player* player, const char* colon, const char* dot)
{
    if (dot && Script_Swf4Mode(player)) {
        if (Str_EqualsNoCase(dot, ".scroll") || Str_EqualsNoCase(dot, ".maxscroll"))
            return dot;
        return colon;
    }
    return colon > dot ? colon : dot;
}

Sprite* Path_ResolveTarget(Player* player, Sprite* start, const char* path, int32_t length)
{
    Sprite* clip = start ? start : &player->root.sprite;
    // ':x' has an empty target: the start clip's own variable.
    if (length <= 0)
        return clip;
    return NodeClip(WalkPath(player, clip->node, path, length, 0, -1));
}

Sprite* Path_SplitVariable(Player* player, const char* path, Sprite* start, const char** name)
{
    const char* separator = Path_FindVariableSeparator(player, path);
    *name = separator ? separator + 1 : path;
    return Path_ResolveTarget(player, start, path, separator ? (int32_t)(separator - path) : 0);
}

Sprite* Path_ResolveFrame(Player* player, const char* text, Sprite** clipInOut, int32_t* frame)
{
    if (!text)
        return nullptr;
    Sprite* clip = *clipInOut ? *clipInOut : &player->root.sprite;
    const char* frameText = text;
    Num number;
    if (!Num_FromString(text, &number, false))
        clip = Path_SplitVariable(player, text, clip, &frameText);
    if (!clip)
        return nullptr;
    int32_t value;
    int64_t index;
    // Widened: "-2147483648" minus 1 stays negative.
    if (Num_ParseInt(frameText, &value, 10, true))
        index = (int64_t)value - 1;
    else
        index = Sprite_FindLabel(clip, frameText, 0);
    if (index < 0)
        return nullptr;
    *clipInOut = clip;
    *frame = (int32_t)index;
    return clip;
}

char* Path_BuildVariablePath(Player* player, Sprite* clip, const char* path)
{
    if (!path)
        return nullptr;
    const char* name = nullptr;
    Sprite* target = Path_SplitVariable(player, path, clip, &name);
    if (!target || !name || !name[0])
        return Path_BuildAbsolute(player, clip, path);
    char* clipPath = Path_GetClipPath(player, target, '/');
    if (!clipPath)
        return nullptr;
    EngineHeap* heap = PlayerHeap(player);
    StrBuf buffer;
    StrBuf_Init(&buffer, 5);
    bool ok = StrBuf_Reserve(&buffer, heap, Str_Length(clipPath) + Str_Length(name) + 9);
    if (ok && clipPath[0] == '/')
        ok = StrBuf_Append(&buffer, heap, "_level0");
    ok = ok && StrBuf_Append(&buffer, heap, clipPath) && StrBuf_AppendChar(&buffer, heap, ':') &&
         StrBuf_Append(&buffer, heap, name);
    Heap_Delete(clipPath);
    if (!ok) {
        Heap_Delete(buffer.data);
        return nullptr;
    }
    return buffer.data;
}

char* Path_BuildAbsolute(Player* player, Sprite* clip, const char* path)
{
    if (!path)
        return nullptr;
    if (!clip)
        clip = &player->root.sprite;
    Arena* arena = &player->scratchArena;
    int32_t used = arena->used;
    Segment* segs = (Segment*)Arena_AllocOrRaise(arena, player, SEGMENT_BLOCK_BYTES);
    if (!segs)
        return nullptr;
    int32_t count = 0;
    int32_t level = clip->depth;
    if (clip->node) {
        // The clip and its ancestors, outermost first: one climb counts
        // them, a second one writes their names from the inside out.
        DisplayNode* stageRoot = &player->stage.rootNode;
        DisplayNode* n = clip->node;
        int32_t depth = 0;
        for (; n && n != stageRoot && !IsLevelTop(n); n = n->parent)
            depth++;
        if (depth > PATH_MAX_SEGMENTS) {
            arena->used = used;
            Player_RaiseError(player, PLAYER_ERR_STACK_LIMIT);
            return nullptr;
        }
        level = TopLevelNumber(player, n);
        count = depth;
        n = clip->node;
        for (int32_t i = depth - 1; i >= 0; --i, n = n->parent) {
            const char* name = n->name ? n->name : "?";
            Segment s = {name, Str_Length(name)};
            segs[i] = s;
        }
    }
    bool swf4 = Script_Swf4Mode(player);
    int32_t length = Str_Length(path);
    PathReader r = {path, path + length, !swf4, false};
    bool levelTest = true;
    if (path[0] == '/') {
        count = 0;
        r.p++;
        r.dot = false;
        levelTest = false;
    }
    Segment seg;
    bool first = true;
    while (NextSegment(&r, &seg)) {
        if (first && levelTest) {
            int32_t n = ParseLevelN(seg.text, seg.length, true);
            if (n >= 0) {
                level = n;
                count = 0;
                first = false;
                continue;
            }
        }
        first = false;
        if (IsParentSegment(&seg, swf4)) {
            if (count > 0)
                count--;
        } else if (count < PATH_MAX_SEGMENTS) {
            segs[count++] = seg;
        }
    }
    EngineHeap* heap = PlayerHeap(player);
    StrBuf buffer;
    StrBuf_Init(&buffer, 5);
    bool ok = StrBuf_Set(&buffer, heap, "_level") && StrBuf_AppendInt(&buffer, heap, level, 10);
    for (int32_t i = 0; ok && i < count; ++i) {
        ok = StrBuf_AppendChar(&buffer, heap, i == count - 1 ? ':' : '/');
        for (int32_t k = 0; ok && k < segs[i].length; ++k)
            ok = StrBuf_AppendChar(&buffer, heap, segs[i].text[k]);
    }
    arena->used = used;
    if (!ok) {
        Heap_Delete(buffer.data);
        return nullptr;
    }
    return buffer.data;
}

void Path_ClearCachedPaths(DisplayNode* node)
{
    for (DisplayNode* n = node; n; n = Display_NextInTree(n, node)) {
        Heap_Delete(n->cachedSlashPath);
        Heap_Delete(n->cachedDotPath);
        n->cachedSlashPath = nullptr;
        n->cachedDotPath = nullptr;
        const CharacterRecord* ch = n->character;
        if (!ch || !n->object)
            continue;
        if (ch->type != CHAR_SPRITE && ch->type != CHAR_LOADED_MOVIE && ch->type != CHAR_ROOT_PLACEHOLDER)
            continue;
        Sprite* clip = (Sprite*)n->object;
        if (clip->node != n)
            continue;
        for (VarEntry* e = clip->variables.first; e; e = e->next) {
            Heap_Delete(e->value.path);
            e->value.path = nullptr;
        }
    }
}
