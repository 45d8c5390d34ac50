// Script objects and variables.
//
// A ScriptObject holds the variables of one clip (embedded in the clip's
// sprite, owner = the sprite) or of one action context (free-standing,
// reference counted). Its variables are VarEntry records in creation order,
// indexed by name ignoring case; the first spelling assigned is kept.
//
// Every assignment to a clip variable puts its entry in the player's
// changed-variable registry, which the text-field sync walks and clears
// after scripts run; clearing a clip's scope takes its entries out of the
// registry first, so the registry never holds a destroyed entry.
//
// The binding table maps a variable path to the edit-text fields showing
// it: the most recently bound field is stored, the others chained through
// each field's nextBound link.
#ifndef LUMARIND_SCRIPT_VARIABLES_H
#define LUMARIND_SCRIPT_VARIABLES_H

#include <stdint.h>

#include "script/hash.h"
#include "script/str.h"
#include "script/value.h"

struct DisplayNode;
struct EditText;
struct HostContext;
struct Player;
struct Sprite;

enum VarEntryFlags {
    VAR_HIDDEN = 0x1,          // not sent by form encoding
    VAR_UPDATE_EDITED = 0x8,   // bound fields are updated even the one being edited
    VAR_REGISTERED = 0x10      // in the player's registry until the next sync
};

struct VarEntry {
    ScriptValue value;   // its path caches the variable's full path once known
    VarEntry* prev;
    VarEntry* next;
    char* name;          // owned, never empty
    ScriptValue second;  // reset by every assignment
    int32_t flags;       // VarEntryFlags
};
static_assert(sizeof(VarEntry) == 48, "a variable entry is 48 bytes");

struct ScriptObject {
    Player* player;      // found on first need from the owner's movie
    Sprite* owner;       // the clip, or null for a free-standing object
    VarEntry* first;
    VarEntry* last;
    HashTable nameIndex;  // StrHash: name -> entry; keys are the entries' names
    int16_t refCount;    // free-standing objects only
    uint8_t flag;
    uint8_t pad;
    char* boundName;     // owned; null in every object the engine makes
    HostContext* hostContext;
};
static_assert(sizeof(ScriptObject) == 44, "a script object is 44 bytes");

// The head of an edit-text field as the binding table uses it: every
// EditText begins with these fields, in this order.
struct BoundFieldHead {
    DisplayNode* node;
    Player* player;
    int32_t selStart;
    int32_t caret;
    char* variableName;  // the bound variable's absolute path, or ""
    EditText* nextBound;
};

// {object, owner} pair of the interpreter's scope references.
struct ScriptObjectRef {
    ScriptObject* object;
    void* owner;
};

void ScriptObject_Init(ScriptObject* object, HostContext* hostContext);
void ScriptObject_InitRef(ScriptObjectRef* pair, void* owner);
void ScriptObject_AddRef(ScriptObject* object);
bool ScriptObject_ResolvePlayer(ScriptObject* object);
VarEntry* ScriptObject_FindVariable(ScriptObject* object, const char* name);
// One step of the name index's hash (StrHash_HashString: 'a'-'z' count as
// upper case), for callers that hash a name while scanning it anyway.
inline uint32_t Var_NameHashStep(uint32_t hash, uint8_t c)
{
    uint32_t u = c;
    return (hash >> 28) ^ (hash << 4) ^ (u - 'a' <= (uint32_t)('z' - 'a') ? u - 32u : u);
}

// Per byte, what the name index hashes ('a'-'z' folded to upper case, as
// Var_NameHashStep folds them), and 0 for the bytes that end a plain name:
// the terminator, ':', '.' and '/'.
struct Var_NameByteTable {
    uint8_t of[256];
    constexpr Var_NameByteTable() : of()
    {
        for (int i = 1; i < 256; ++i)
            of[i] = (uint8_t)(i >= 'a' && i <= 'z' ? i - 32 : i);
        of[(uint8_t)':'] = 0;
        of[(uint8_t)'.'] = 0;
        of[(uint8_t)'/'] = 0;
    }
};
inline constexpr Var_NameByteTable Var_NameBytes;

// The name index is read directly on the path every variable access takes;
// the hashing and bucket rules are the table's own (StrHash_HashString,
// bucket = hash % (bucketCount - 1)). A name index starts at 7 buckets and
// doubles, so its usual sizes get constant divisors (a multiplication
// instead of a division).
inline uint32_t Var_IndexBucket(uint32_t hash, uint32_t bucketCount)
{
    switch (bucketCount) {
    case 7:
        return hash % 6u;
    case 14:
        return hash % 13u;
    case 28:
        return hash % 27u;
    case 56:
        return hash % 55u;
    case 112:
        return hash % 111u;
    default:
        return hash % (bucketCount - 1u);
    }
}

// The entry named name (hash h) in a name index, or null.
inline VarEntry* Var_FindInIndex(const HashTable* index, const char* name, uint32_t h)
{
    if (!index->buckets || index->bucketCount < 2)
        return nullptr;
    for (HashEntry* e = index->buckets[Var_IndexBucket(h, index->bucketCount)]; e; e = e->next) {
        const uint8_t* a = (const uint8_t*)e->key;
        const uint8_t* b = (const uint8_t*)name;
        // Names are nearly always spelled as first assigned: equal bytes
        // need no folding.
        for (;;) {
            uint8_t x = *a, y = *b;
            if (x != y && Str_LowerCaseTable[x] != Str_LowerCaseTable[y])
                break;
            if (x == 0)
                return (VarEntry*)e->value;
            ++a;
            ++b;
        }
    }
    return nullptr;
}

// ScriptObject_FindVariable of a non-null name whose hash is known; inline,
// as every variable access takes it.
inline VarEntry* ScriptObject_FindHashedVariable(ScriptObject* object, const char* name, uint32_t hash)
{
    if (!object->player)
        ScriptObject_ResolvePlayer(object);
    return Var_FindInIndex(&object->nameIndex, name, hash);
}

// The central setter: creates the entry when missing (flags = createFlags),
// copies the value without touching the entry's path, and for a clip's
// variable caches its full path once and enters it in the registry. Null
// for an empty name or when memory runs out.
VarEntry* ScriptObject_SetVariable(ScriptObject* object, const char* name, const ScriptValue* value,
                                   bool updateEdited, int32_t createFlags);
// ScriptObject_SetVariable of a non-null name whose hash is known.
VarEntry* ScriptObject_SetHashedVariable(ScriptObject* object, const char* name, uint32_t hash,
                                         const ScriptValue* value, bool updateEdited, int32_t createFlags);
// The setter's work on an entry of object that exists: the value copied,
// the entry's path and registration seen to. Null when memory runs out.
VarEntry* ScriptObject_AssignEntry(ScriptObject* object, VarEntry* entry, const ScriptValue* value,
                                   bool updateEdited);
// The same, inline for the interpreter's assignments: a number or boolean
// into a clip variable that already has its path and waits for the sync
// needs nothing but the copy.
inline VarEntry* ScriptObject_AssignVariable(ScriptObject* object, VarEntry* entry, const ScriptValue* value,
                                             bool updateEdited)
{
    // Only a clip's variable (owner and player known) is ever registered.
    if ((entry->flags & VAR_REGISTERED) && entry->value.path && entry->second.type == SCRIPT_UNDEFINED &&
        !entry->second.path && ScriptValue_CopyPlain(&entry->value, value)) {
        if (updateEdited)
            entry->flags |= VAR_UPDATE_EDITED;
        return entry;
    }
    return ScriptObject_AssignEntry(object, entry, value, updateEdited);
}
VarEntry* ScriptObject_SetVariableString(ScriptObject* object, const char* name, const char* text,
                                         bool updateEdited);
void ScriptObject_RemoveAll(ScriptObject* object);
// Flag bit 0 also frees the object.
void ScriptObject_Destroy(ScriptObject* object, uint32_t flags);
// The heap of the object's host context.
EngineHeap* ScriptObject_Heap(const ScriptObject* object);

bool Var_InitEntry(VarEntry* entry, EngineHeap* heap, const char* name);
void Var_DestroyEntry(VarEntry* entry, uint32_t flags);
// copy: path is copied, else adopted.
void Var_SetPath(VarEntry* entry, EngineHeap* heap, char* path, bool copy);

// Bindings (the player's boundFields table).
bool Var_BindTextField(HashTable* table, const char* path, EditText* field);
void Var_UnbindTextField(HashTable* table, const char* path, EditText* field);
EditText* Var_FindBoundField(HashTable* table, const char* path);
void Var_DestroyBindings(HashTable* table, uint32_t flags);

// After scripts: every registered variable's bound fields are updated and
// the registry is emptied (the driver's syncTextFields work).
void Var_SyncTextFields(Player* player);


#endif
