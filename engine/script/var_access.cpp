// Variable access by path (see var_access.h).
#include "script/var_access.h"

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/player.h"
#include "script/conversions.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/value.h"
#include "script/variables.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/sprite.h"
#include "swf/stage.h"

namespace {

enum ScrollKind { NOT_SCROLL = 0, SCROLL = 1, MAX_SCROLL = 2 };

inline bool IsWordNoCase(const char* text, const char* lower)
{
    for (; *lower; ++text, ++lower) {
        if ((*text | 0x20) != *lower)
            return false;
    }
    return *text == 0;
}

// "scroll" and "maxscroll" ignoring case; most names fail at the first byte.
inline ScrollKind ScrollName(const char* name)
{
    char first = (char)(name[0] | 0x20);
    if (first == 's' && IsWordNoCase(name, "scroll"))
        return SCROLL;
    if (first == 'm' && IsWordNoCase(name, "maxscroll"))
        return MAX_SCROLL;
    return NOT_SCROLL;
}

bool SuffixEqualsNoCase(const char* text, const char* start, const char* end)
{
    int32_t n = (int32_t)(end - start);
    if (Str_Length(text) != n)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (Str_LowerCaseTable[(uint8_t)text[i]] != Str_LowerCaseTable[(uint8_t)start[i]])
            return false;
    }
    return true;
}

// The edit-text field a scroll path names: the part of the target text
// after its last '/' or ':' is the field's name, the part before it a
// target resolved from the clip. Null when there is none or no text-field
// module to scroll it.
EditText* FindScrollField(Player* player, Sprite* clip, const char* path, const char* separator)
{
    const DriverHooks* hooks = player->driverHooks;
    if (!hooks->textFieldScroll)
        return nullptr;
    const char* targetEnd = separator ? separator : path + Str_Length(path);
    const char* nameStart = path;
    for (const char* c = path; c < targetEnd; ++c) {
        if (*c == '/' || *c == ':')
            nameStart = c + 1;
    }
    DisplayNode* parent;
    if (nameStart > path) {
        EngineHeap* heap = player->hostContext->heap;
        char* target = Str_DupN(heap, path, (int32_t)(nameStart - 1 - path));
        if (!target)
            return nullptr;
        ScriptObject* scope = Path_ResolveScope(player, &clip->variables, target, 0);
        Heap_Delete(target);
        parent = scope && scope->owner ? scope->owner->node : &player->stage.rootNode;
    } else {
        parent = clip->node;
    }
    if (!parent)
        return nullptr;
    for (DisplayNode* n = parent->firstChild; n; n = n->nextSibling) {
        if (!n->character || n->character->type != CHAR_EDIT_TEXT || !n->editText)
            continue;
        const char* variable = ((BoundFieldHead*)n->editText)->variableName;
        if (!variable)
            continue;
        const char* own = Str_FindChar(variable, ':');
        const char* last = own;
        while (own) {
            last = own;
            own = Str_FindChar(own + 1, ':');
        }
        const char* fieldName = last ? last + 1 : variable;
        if (SuffixEqualsNoCase(fieldName, nameStart, targetEnd))
            return n->editText;
    }
    return nullptr;
}

Sprite* DefaultClip(Player* player, Sprite* clip)
{
    return clip ? clip : &player->root.sprite;
}

// The variable separator; most paths are plain names, which have none, and
// are told by one scan that also hashes them for the name index. *hash
// receives the name-index hash of the name (the text after the separator,
// or all of it).
inline const char* FindSeparator(Player* player, const char* path, uint32_t* hash)
{
    uint32_t h = 0;
    const uint8_t* c = (const uint8_t*)path;
    for (uint32_t u; (u = Var_NameBytes.of[*c]) != 0; ++c)
        h = (h >> 28) ^ (h << 4) ^ u;
    if (!*c) {
        *hash = h;
        return nullptr;
    }
    // A target part: the name is hashed from the last ':' or '.', which is
    // nearly always the separator picked.
    while (Var_NameBytes.of[*c] || *c == '/')
        ++c;
    const char* colon = nullptr;
    const char* dot = nullptr;
    h = 0;
    for (; *c; ++c) {
        uint32_t u = Var_NameBytes.of[*c];
        if (u) {
            h = (h >> 28) ^ (h << 4) ^ u;
        } else if (*c == ':') {
            colon = (const char*)c;
            h = 0;
        } else if (*c == '.') {
            dot = (const char*)c;
            h = 0;
        } else {
            h = (h >> 28) ^ (h << 4) ^ (uint32_t)'/';
        }
    }
    // Without a '.' the separator is the last ':' (or none).
    const char* separator = dot ? Path_PickVariableSeparator(player, colon, dot) : colon;
    if (!separator || separator != (colon > dot ? colon : dot)) {
        // No separator after all (a '/' in a name, or a '.' that separates
        // nothing in SWF4 mode): the whole text is the name; or an earlier
        // ':' (SWF4 mode).
        h = 0;
        for (c = (const uint8_t*)(separator ? separator + 1 : path); *c; ++c)
            h = Var_NameHashStep(h, *c);
    }
    *hash = h;
    return separator;
}

}  // namespace

void Var_InitScopeChain(Player* player, Sprite* clip, ScriptObject** list)
{
    list[0] = &DefaultClip(player, clip)->variables;
    list[1] = nullptr;
}

// The value and path of a variable found in scope; a clip variable gets its
// path first when it has none yet.
static inline void CopyOut(Player* player, ScriptObject* scope, VarEntry* entry, ScriptValue* out)
{
    if (scope->owner && !entry->value.path)
        entry->value.path = Path_BuildVariablePath(player, scope->owner, entry->name);
    ScriptValue_Copy(out, player->hostContext->heap, &entry->value, true);
}

bool Var_GetInScope(Player* player, ScriptObject* scope, const char* name, ScriptValue* out)
{
    VarEntry* entry = ScriptObject_FindVariable(scope, name);
    if (!entry)
        return false;
    CopyOut(player, scope, entry, out);
    return true;
}

bool Var_Get(Player* player, Sprite* clip, const char* path, ScriptValue* out, ScriptValue* scopeOut)
{
    if (!path)
        return false;
    ScriptObject* chain[VAR_SCOPE_CHAIN_LENGTH];
    Var_InitScopeChain(player, clip, chain);
    clip = DefaultClip(player, clip);
    uint32_t hash = 0;
    const char* separator = FindSeparator(player, path, &hash);
    const char* name = separator ? separator + 1 : path;
    ScrollKind scroll = ScrollName(name);
    if (scroll != NOT_SCROLL) {
        EditText* field = FindScrollField(player, clip, path, separator);
        if (field) {
            int32_t line = player->driverHooks->textFieldScroll(player, field, scroll == MAX_SCROLL);
            ScriptValue_SetInt(out, line + 1);
            return true;
        }
    }
    for (int32_t i = 0; chain[i]; ++i) {
        ScriptObject* scope = chain[i];
        if (separator && separator > path) {
            Sprite* target = Path_ResolveTarget(player, scope->owner, path, (int32_t)(separator - path));
            scope = target ? &target->variables : nullptr;
            if (scopeOut)
                ScriptValue_SetObject(scopeOut, scope);
            if (!scope)
                continue;
        }
        VarEntry* entry = ScriptObject_FindHashedVariable(scope, name, hash);
        if (entry) {
            CopyOut(player, scope, entry, out);
            return true;
        }
    }
    return false;
}

char* Var_GetString(Player* player, Sprite* clip, const char* path)
{
    ScriptValue value;
    ScriptValue_Init(&value);
    char* text = nullptr;
    if (Var_Get(player, clip, path, &value, nullptr))
        text = ScriptValue_ToString(player, &value);
    ScriptValue_Reset(&value);
    return text;
}

void Var_Set(Player* player, Sprite* clip, const char* path, const ScriptValue* value, bool updateEdited)
{
    if (!path)
        return;
    clip = DefaultClip(player, clip);
    uint32_t hash = 0;
    const char* separator = FindSeparator(player, path, &hash);
    const char* name = separator ? separator + 1 : path;
    if (ScrollName(name) == SCROLL) {
        EditText* field = FindScrollField(player, clip, path, separator);
        const DriverHooks* hooks = player->driverHooks;
        if (field && hooks->textFieldSetScroll) {
            int64_t line = (int64_t)ScriptValue_ToInt(player, value) - 1;
            int32_t max = hooks->textFieldScroll(player, field, true);
            if (line > max)
                line = max;
            if (line < 0)
                line = 0;
            hooks->textFieldSetScroll(player, field, (int32_t)line);
            return;
        }
    }
    Sprite* target = clip;
    if (separator && separator > path)
        target = Path_ResolveTarget(player, clip, path, (int32_t)(separator - path));
    if (!target)
        return;
    ScriptObject_SetHashedVariable(&target->variables, name, hash, value, updateEdited, 0);
}

void Var_SetString(Player* player, Sprite* clip, const char* path, const char* text, bool updateEdited)
{
    ScriptValue value;
    ScriptValue_Init(&value);
    ScriptValue_SetString(&value, player->hostContext->heap, (char*)text, true);
    if (value.type == SCRIPT_STRING)
        Var_Set(player, clip, path, &value, updateEdited);
    ScriptValue_Reset(&value);
}

void Var_RebindTextFields(DisplayNode* node)
{
    Player* player = node && node->stage ? node->stage->player : nullptr;
    if (!player || !player->driverHooks->rebindTextField)
        return;
    for (DisplayNode* n = node; n; n = Display_NextInTree(n, node)) {
        if (n->editText)
            player->driverHooks->rebindTextField(player, n->editText);
    }
}
