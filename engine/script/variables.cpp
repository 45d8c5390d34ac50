// Script objects, variable entries, the changed-variable registry and the
// text-field binding table (see variables.h).
#include "script/variables.h"

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "script/paths.h"
#include "script/str.h"
#include "swf/movie.h"
#include "swf/sprite.h"

// Keeps script variables and the links from variables to the text fields that show them. An
// object's entries sit in a doubly linked list and in a name index that borrows each entry's own
// name as its key, so teardown must empty the index before freeing entries. Assignments by name
// end in ScriptObject_AssignEntry, which stores the value and, for a clip whose player is known,
// puts the entry in the player's registry. Var_SyncTextFields later walks that registry and
// empties it. The binding functions separately keep one chain of fields per path.
EngineHeap* ScriptObject_Heap(const ScriptObject* object)
{
    return object->hostContext ? object->hostContext->heap : nullptr;
}

void ScriptObject_Init(ScriptObject* object, HostContext* hostContext)
{
    object->player = nullptr;
    object->owner = nullptr;
    object->first = nullptr;
    object->last = nullptr;
    StrHash_Init(&object->nameIndex, hostContext);
    object->refCount = 0;
    object->flag = 0;
    object->pad = 0;
    object->boundName = nullptr;
    object->hostContext = hostContext;
}

void ScriptObject_InitRef(ScriptObjectRef* pair, void* owner)
{
    pair->object = nullptr;
    pair->owner = owner;
}

void ScriptObject_AddRef(ScriptObject* object)
{
    // Only free-standing objects are counted; a clip's scope lives inside its sprite and goes with
    // it.
    if (object && !object->owner)
        object->refCount++;
}

bool ScriptObject_ResolvePlayer(ScriptObject* object)
{
    // Init leaves player null, so it is looked up here until the owner has a movie with a player,
    // then kept. Without an owner nothing is looked up.
    if (!object->player && object->owner && object->owner->movie)
        object->player = object->owner->movie->player;
    return object->player != nullptr;
}

// 'a'-'z' folded to upper case, as the table's hash folds them.
struct Var_UpperCase {
    // Unlike Var_NameBytes, this keeps ':', '.' and '/' as themselves, so a name containing them
    // hashes in full. 'a' (97) becomes 65; bytes above 'z' are unchanged.
    uint8_t of[256];
    constexpr Var_UpperCase() : of()
    {
        for (int i = 0; i < 256; ++i)
            of[i] = (uint8_t)(i >= 'a' && i <= 'z' ? i - 32 : i);
    }
};
static constexpr Var_UpperCase kVarUpperCase;

static inline uint32_t Var_HashName(const char* name)
{
    uint32_t h = 0;
    // Must give the same result as Var_NameHashStep, since hashes from either are looked up in one
    // index. "ab" gives 0x41, then 0x410 ^ 0x42 = 0x452, and so does "AB".
    for (const uint8_t* c = (const uint8_t*)name; *c; ++c)
        h = (h >> 28) ^ (h << 4) ^ kVarUpperCase.of[*c];
    return h;
}

VarEntry* ScriptObject_FindVariable(ScriptObject* object, const char* name)
{
    ScriptObject_ResolvePlayer(object);
    if (!name)
        return nullptr;
    return Var_FindInIndex(&object->nameIndex, name, Var_HashName(name));
}

bool Var_InitEntry(VarEntry* entry, EngineHeap* heap, const char* name)
{
    ScriptValue_Init(&entry->value);
    ScriptValue_Init(&entry->second);
    entry->prev = nullptr;
    entry->next = nullptr;
    entry->flags = 0;
    // The name comes last, so when the copy fails the entry is already initialised and the caller
    // can pass it to Var_DestroyEntry.
    entry->name = Str_Dup(heap, name);
    return entry->name != nullptr;
}

void Var_DestroyEntry(VarEntry* entry, uint32_t flags)
{
    if (!entry)
        return;
    // The name is also the index key, so an indexed entry must leave the index before it gets
    // here.
    Heap_Delete(entry->name);
    entry->name = nullptr;
    ScriptValue_Reset(&entry->value);
    ScriptValue_Reset(&entry->second);
    if (flags & 1)
        Heap_Delete(entry);
}

void Var_SetPath(VarEntry* entry, EngineHeap* heap, char* path, bool copy)
{
    // The copy is made before the old path is freed, so a copied path may be the entry's current
    // one. When the copy fails, the entry ends up with no path.
    char* own = copy ? Str_Dup(heap, path) : path;
    Heap_Delete(entry->value.path);
    entry->value.path = own;
}

VarEntry* ScriptObject_SetVariable(ScriptObject* object, const char* name, const ScriptValue* value,
                                   bool updateEdited, int32_t createFlags)
{
    if (!name || !name[0])
        return nullptr;
    return ScriptObject_SetHashedVariable(object, name, Var_HashName(name), value, updateEdited, createFlags);
}

VarEntry* ScriptObject_SetHashedVariable(ScriptObject* object, const char* name, uint32_t hash,
                                         const ScriptValue* value, bool updateEdited, int32_t createFlags)
{
    if (!name[0])
        return nullptr;
    EngineHeap* heap = ScriptObject_Heap(object);
    // The lookup also resolves object->player, which ScriptObject_AssignEntry reads without
    // resolving it.
    VarEntry* entry = ScriptObject_FindHashedVariable(object, name, hash);
    if (!entry) {
        entry = (VarEntry*)Heap_New(sizeof(VarEntry), heap, 1);
        if (!entry)
            return nullptr;
        // The key is the entry's own copy, not the caller's name, which may not outlive the call.
        // The entry joins the list only after this succeeds, so the failure path has nothing to
        // unlink.
        if (!Var_InitEntry(entry, heap, name) || !StrHash_Put(&object->nameIndex, entry->name, entry)) {
            Var_DestroyEntry(entry, 1);
            return nullptr;
        }
        // VAR_REGISTERED must mean the entry really is in the registry; taken from the caller, it
        // would make the assignment below skip registration. For example, 0x11 is stored as 0x01.
        entry->flags = createFlags & ~VAR_REGISTERED;
        entry->prev = object->last;
        if (object->last)
            object->last->next = entry;
        else
            object->first = entry;
        object->last = entry;
    }
    return ScriptObject_AssignEntry(object, entry, value, updateEdited);
}

VarEntry* ScriptObject_AssignEntry(ScriptObject* object, VarEntry* entry, const ScriptValue* value,
                                   bool updateEdited)
{
    EngineHeap* heap = ScriptObject_Heap(object);
    // Plain values take the cheap copy; others need the heap. Passing false leaves the entry's
    // cached path alone.
    if (!ScriptValue_CopyPlain(&entry->value, value) && !ScriptValue_Copy(&entry->value, heap, value, false))
        return nullptr;
    if (entry->second.type != SCRIPT_UNDEFINED || entry->second.path)
        ScriptValue_Reset(&entry->second);
    Player* player = object->player;
    if (object->owner && player) {
        if (!entry->value.path)
            entry->value.path = Path_BuildVariablePath(player, object->owner, entry->name);
        // An entry already waiting for the sync is not looked up again.
        if (!(entry->flags & VAR_REGISTERED)) {
            if (!PtrHash_Put(&player->variableRegistry, entry, entry))
                return nullptr;
            entry->flags |= VAR_REGISTERED;
        }
        // Once set, the flag outlasts later assignments made with updateEdited false before the
        // sync.
        if (updateEdited)
            entry->flags |= VAR_UPDATE_EDITED;
    }
    return entry;
}

VarEntry* ScriptObject_SetVariableString(ScriptObject* object, const char* name, const char* text,
                                         bool updateEdited)
{
    ScriptValue value;
    ScriptValue_Init(&value);
    ScriptValue_SetString(&value, ScriptObject_Heap(object), (char*)text, true);
    VarEntry* entry = nullptr;
    if (value.type == SCRIPT_STRING)
        entry = ScriptObject_SetVariable(object, name, &value, updateEdited, 0);
    ScriptValue_Reset(&value);
    return entry;
}

void ScriptObject_RemoveAll(ScriptObject* object)
{
    // The index goes first because its keys are the names freed in the loop below.
    StrHash_Clear(&object->nameIndex);
    Player* player = object->owner ? object->player : nullptr;
    VarEntry* entry = object->first;
    object->first = nullptr;
    object->last = nullptr;
    while (entry) {
        VarEntry* next = entry->next;
        // The registry holds bare entry pointers, so each is taken out before its memory is freed.
        if (player)
            PtrHash_Remove(&player->variableRegistry, entry);
        Var_DestroyEntry(entry, 1);
        entry = next;
    }
}

void ScriptObject_Destroy(ScriptObject* object, uint32_t flags)
{
    if (!object)
        return;
    ScriptObject_RemoveAll(object);
    Heap_Delete(object->boundName);
    object->boundName = nullptr;
    StrHash_Destroy(&object->nameIndex, 0);
    if (flags & 1)
        Heap_Delete(object);
}

// --- text-field bindings ---

static EditText** Var_NextBoundLink(EditText* field)
{
    return &((BoundFieldHead*)field)->nextBound;
}

bool Var_BindTextField(HashTable* table, const char* path, EditText* field)
{
    if (!path || !field)
        return false;
    char* key = Str_Dup(table->hostContext ? table->hostContext->heap : nullptr, path);
    if (!key)
        return false;
    // The old head is read before the put replaces it. Binding A and then B under one path stores
    // B, with B linked to A.
    EditText* head = Var_FindBoundField(table, path);
    if (!StrHash_Put(table, key, field)) {
        Heap_Delete(key);
        return false;
    }
    *Var_NextBoundLink(field) = head;
    return true;
}

void Var_UnbindTextField(HashTable* table, const char* path, EditText* field)
{
    EditText* head = Var_FindBoundField(table, path);
    if (!head || !field)
        return;
    // With C, B, A chained, removing C stores B under a fresh key, while removing B just links C
    // to A.
    if (head == field) {
        EditText* next = *Var_NextBoundLink(field);
        *Var_NextBoundLink(field) = nullptr;
        char* key = next ? Str_Dup(table->hostContext ? table->hostContext->heap : nullptr, path) : nullptr;
        if (key && StrHash_Put(table, key, next))
            return;
        // Without a fresh key the rest of the chain cannot stay reachable
        // under this path; the fields keep their own names.
        Heap_Delete(key);
        StrHash_Remove(table, path);
        return;
    }
    // The head is already ruled out, so each step checks the link after f. A field not in the
    // chain changes nothing.
    for (EditText* f = head; f; f = *Var_NextBoundLink(f)) {
        EditText** link = Var_NextBoundLink(f);
        if (*link == field) {
            *link = *Var_NextBoundLink(field);
            *Var_NextBoundLink(field) = nullptr;
            return;
        }
    }
}

EditText* Var_FindBoundField(HashTable* table, const char* path)
{
    void* field = nullptr;
    if (!path || !StrHash_Get(table, path, &field))
        return nullptr;
    return (EditText*)field;
}

void Var_DestroyBindings(HashTable* table, uint32_t flags)
{
    StrHash_Destroy(table, flags);
}

// --- the changed-variable registry ---

static void Var_SyncEntry(void* value, void* context)
{
    Player* player = (Player*)context;
    VarEntry* entry = (VarEntry*)value;
    // The mark is cleared because the registry is emptied after the walk; left set, later
    // assignments would never register the entry again.
    entry->flags &= ~VAR_REGISTERED;
    const DriverHooks* hooks = player->driverHooks;
    if (hooks && hooks->updateBoundFields)
        hooks->updateBoundFields(player, entry);
    else
        entry->flags &= ~VAR_UPDATE_EDITED;
}

void Var_SyncTextFields(Player* player)
{
    Hash_ForEachValue(&player->variableRegistry, Var_SyncEntry, player);
    PtrHash_Clear(&player->variableRegistry);
}
