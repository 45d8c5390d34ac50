// PersistStore: the player's persistent string store. The fscommand2
// persistent-data commands fill it; it is loaded from and saved to the host
// through slots 0x13C and 0x140 of the 328-byte host table. Keys match by
// their text ignoring the case of A-Z; the store keeps its own copy of every
// key and of every value (an empty value is kept as null).
#ifndef LUMARIND_SCRIPT_PERSIST_H
#define LUMARIND_SCRIPT_PERSIST_H

#include <stdint.h>

#include "script/hash.h"

struct HostContext;
struct Player;

struct PersistEntry {
    HostContext* hostContext;
    char* value;  // engine-heap copy; null for an empty text
};
static_assert(sizeof(PersistEntry) == 8, "PersistEntry is 8 bytes");

struct PersistStore {
    HostContext* hostContext;
    HashTable table;  // PtrHash over the key copies, hashed by their text
};

// A 31-bucket PtrHash with hashStrings set.
void PersistStore_Init(PersistStore* store, HostContext* hostContext);
// Frees every entry, value and key copy and the bucket array; flags bit 0
// frees the store.
void PersistStore_Destroy(PersistStore* store, uint32_t flags);
void PersistStore_FreeEntries(PersistStore* store);

PersistEntry* PersistStore_FindEntry(const PersistStore* store, const char* key);
// The stored text, or null for no entry or an empty value.
const char* PersistStore_Get(const PersistStore* store, const char* key);
// Stores a copy of value under key (creating the entry and a copy of the key
// when needed) and returns the stored copy: null for an empty value, and
// null with nothing changed when memory runs out.
const char* PersistStore_Set(PersistStore* store, const char* key, const char* value);
PersistEntry* PersistStore_CreateEntry(PersistStore* store, const char* key);
// Engine-heap copy of text; null for a null or empty text.
char* PersistStore_DupString(HostContext* hostContext, const char* text);

void PersistEntry_Init(PersistEntry* entry, HostContext* hostContext);
void PersistEntry_FreeValue(PersistEntry* entry);
// False (value kept) when the copy cannot be made.
bool PersistEntry_SetValue(PersistEntry* entry, const char* value);

// Hands every entry to the host's save slot: the key and a temporary copy of
// the value (null when empty).
void PersistStore_SaveAll(PersistStore* store, Player* player);
void PersistStore_SaveEntry(const void* key, void* entry, void* store, void* player);
// Asks the host for key's value; an answer given during a successful call
// (slot result 1) is stored under key.
void PersistStore_Load(PersistStore* store, Player* player, const char* key);

#endif
