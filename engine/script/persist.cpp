// The persistent store. Its table is a PtrHash whose keys are the store's
// own key copies, hashed by their text; lookups walk the key's bucket and
// compare texts, since a caller's key is never the stored pointer.
#include "script/persist.h"

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "script/str.h"

// Keeps text values by key in a hash table and passes them to and from the host. Setting a value
// looks the key up by its text, replaces the value in place when found and otherwise adds an entry
// with its own key copy. Loading feeds the host's answer through that same path, and saving walks
// the table. Lookups hand out the store's own text, so a returned pointer lasts only until that
// value is replaced or the entries are freed.
static EngineHeap* Persist_Heap(HostContext* context) { return context ? context->heap : nullptr; }

void PersistEntry_Init(PersistEntry* entry, HostContext* hostContext) {
    entry->hostContext = hostContext;
    entry->value = nullptr;
}

char* PersistStore_DupString(HostContext* hostContext, const char* text) {
    if (!text || !text[0]) return nullptr;
    return Str_Dup(Persist_Heap(hostContext), text);
}

void PersistEntry_FreeValue(PersistEntry* entry) {
    Heap_Delete(entry->value);
    entry->value = nullptr;
}

bool PersistEntry_SetValue(PersistEntry* entry, const char* value) {
    // Copy first: value may be the text being replaced.
    char* copy = PersistStore_DupString(entry->hostContext, value);
    // A null copy means either an empty text or no memory; only the second is a failure. Setting
    // "" therefore goes on and leaves the value null.
    if (!copy && value && value[0]) return false;
    PersistEntry_FreeValue(entry);
    entry->value = copy;
    return true;
}

void PersistStore_Init(PersistStore* store, HostContext* hostContext) {
    store->hostContext = hostContext;
    PtrHash_Init(&store->table, hostContext, HASH_PTR_BUCKETS);
    // Must be set before the first entry goes in, since FindEntry picks the bucket from the key's
    // text.
    store->table.hashStrings = 1;
}

static void PersistStore_FreeEntry(const void* key, void* value, void*, void*) {
    PersistEntry* entry = (PersistEntry*)value;
    PersistEntry_FreeValue(entry);
    Heap_Delete(entry);
    Heap_Delete((void*)key);
}

void PersistStore_FreeEntries(PersistStore* store) {
    // After this walk the table still points to freed keys and entries, so nothing may look in it
    // until the clear below.
    Hash_ForEachEntry(&store->table, PersistStore_FreeEntry, nullptr, nullptr);
    PtrHash_Clear(&store->table);
}

void PersistStore_Destroy(PersistStore* store, uint32_t flags) {
    PersistStore_FreeEntries(store);
    PtrHash_Destroy(&store->table, 0);
    if (flags & 1) Heap_Delete(store);
}

PersistEntry* PersistStore_FindEntry(const PersistStore* store, const char* key) {
    const HashTable* t = &store->table;
    // The count of at least 2 keeps the modulus below from being zero; with 31 buckets it is 30,
    // giving buckets 0 to 29.
    if (!key || !t->buckets || t->bucketCount < 2) return nullptr;
    uint32_t bucket = StrHash_HashString(key) % (uint32_t)(t->bucketCount - 1);
    for (HashEntry* e = t->buckets[bucket]; e; e = e->next)
        if (Str_EqualsNoCase((const char*)e->key, key)) return (PersistEntry*)e->value;
    return nullptr;
}

const char* PersistStore_Get(const PersistStore* store, const char* key) {
    PersistEntry* entry = PersistStore_FindEntry(store, key);
    return entry ? entry->value : nullptr;
}

// Does not look for an existing entry, so the caller must have found none, as PersistStore_Set
// does.
PersistEntry* PersistStore_CreateEntry(PersistStore* store, const char* key) {
    EngineHeap* heap = Persist_Heap(store->hostContext);
    PersistEntry* entry = (PersistEntry*)Heap_New(sizeof(PersistEntry), heap, 1);
    char* keyCopy = Str_Dup(heap, key);
    // Once the put succeeds the table owns both blocks. If any of the three steps fails, they are
    // still ours to free.
    if (!entry || !keyCopy || !PtrHash_Put(&store->table, keyCopy, entry)) {
        Heap_Delete(entry);
        Heap_Delete(keyCopy);
        return nullptr;
    }
    PersistEntry_Init(entry, store->hostContext);
    return entry;
}

const char* PersistStore_Set(PersistStore* store, const char* key, const char* value) {
    if (!key) return nullptr;
    PersistEntry* entry = PersistStore_FindEntry(store, key);
    if (!entry) {
        // Make the value first, so that running out of memory creates nothing.
        char* copy = PersistStore_DupString(store->hostContext, value);
        if (!copy && value && value[0]) return nullptr;
        entry = PersistStore_CreateEntry(store, key);
        if (!entry) {
            Heap_Delete(copy);
            return nullptr;
        }
        entry->value = copy;
        return copy;
    }
    if (!PersistEntry_SetValue(entry, value)) return nullptr;
    // The caller's value may have been the old text, freed by now, so only the stored copy is
    // returned.
    return entry->value;
}

void PersistStore_SaveEntry(const void* key, void* value, void* store, void* player) {
    PersistStore* s = (PersistStore*)store;
    PersistEntry* entry = (PersistEntry*)value;
    char* copy = PersistStore_DupString(s->hostContext, entry->value);
    // Without memory for the copy, skip the entry rather than tell the host
    // its value is empty.
    if (!copy && entry->value) return;
    HostCall_SavePersistentData((Player*)player, (const char*)key, copy);
    Heap_Delete(copy);
}

void PersistStore_SaveAll(PersistStore* store, Player* player) {
    Hash_ForEachEntry(&store->table, PersistStore_SaveEntry, store, player);
}

void PersistStore_Load(PersistStore* store, Player* player, const char* key) {
    // Only an answer given during this call counts.
    player->hostAnswered = 0;
    player->hostCallActive = 1;
    int16_t result = HostCall_LoadPersistentData(player, key);
    // Set copies the answer before the last line replaces it with null. A null or empty answer
    // still creates an entry, with a null value.
    if ((uint16_t)result == 1 && player->hostAnswered) PersistStore_Set(store, key, player->hostAnswer);
    player->hostCallActive = 0;
    player->hostAnswered = 0;
    Player_StoreHostAnswer(player, nullptr);
}
