// HashTable: the engine's one chained hash table, in two keying disciplines.
//   PtrHash  keys compared by pointer value (hashed by the pointer, or by the
//            text it points to when hashStrings is set);
//   StrHash  keys compared as strings ignoring the case of A-Z.
//
// A key lives in bucket hash(key) % (bucketCount - 1), so the last bucket is
// never used. A put first doubles the table when count has reached
// bucketCount / 2; each chain keeps its newest entry first. Entries and the
// bucket array come from the host context's engine heap.
//
// The counts are 16 bits wide. Doubling stops below HASH_MAX_BUCKETS (the
// chains then simply grow longer), and a table holding HASH_MAX_ENTRIES
// refuses new keys, so a movie that makes tens of thousands of variables
// cannot wrap a count and index outside the bucket array.
#ifndef LUMARIND_SCRIPT_HASH_H
#define LUMARIND_SCRIPT_HASH_H

#include <stdint.h>

struct HostContext;

enum {
    HASH_MAX_BUCKETS = 0xFFFF,
    HASH_MAX_ENTRIES = 0xFFFF,
    HASH_STR_BUCKETS = 7,   // every StrHash starts with 7
    HASH_PTR_BUCKETS = 31   // the player's registry and the persistent store
};

struct HashEntry {
    HashEntry* next;  // next entry of the same bucket
    const void* key;
    void* value;      // pointer-sized word, the owner's business
};
static_assert(sizeof(HashEntry) == 12, "HashEntry is 12 bytes");

struct HashTable {
    HashEntry** buckets;  // null when the array could not be allocated
    uint16_t count;
    uint16_t bucketCount;  // 0 without an array
    HostContext* hostContext;
    uint8_t hashStrings;  // PtrHash: hash the text the key points to
    uint8_t ownsKeys;     // StrHash: keys are engine strings the table frees
};
static_assert(sizeof(HashTable) == 16, "HashTable is 16 bytes");

typedef uint32_t (*HashKeyFn)(void* context, const void* key);
typedef void (*HashValueFn)(void* value, void* context);
typedef void (*HashEntryFn)(const void* key, void* value, void* context1, void* context2);

// n zeroed buckets (at least 2); bucketCount 0 when the allocation failed.
void Hash_Init(HashTable* table, HostContext* hostContext, int32_t n);
// Zeroed array of n bucket pointers from the table's heap, or null.
HashEntry** Hash_AllocBuckets(HashTable* table, int32_t n);
// Frees the bucket array (not the entries); flags bit 0 frees the table too
// (it must then come from Heap_New).
void Hash_FreeBuckets(HashTable* table, uint32_t flags);
// Buckets in index order, each chain newest first. fn may remove the entry
// it is given.
void Hash_ForEachValue(HashTable* table, HashValueFn fn, void* context);
void Hash_ForEachEntry(HashTable* table, HashEntryFn fn, void* context1, void* context2);
// Doubles the bucket array, re-placing every entry with hash(context, key).
// False, with the table unchanged, when it has no array, is at
// HASH_MAX_BUCKETS, or the new array cannot be allocated.
bool Hash_Rehash(HashTable* table, HashKeyFn hash, void* context);

// PtrHash.
void PtrHash_Init(HashTable* table, HostContext* hostContext, int32_t n);
uint32_t PtrHash_HashKey(const HashTable* table, const void* key);
uint32_t PtrHash_RehashKey(void* table, const void* key);  // context = the table
bool PtrHash_Grow(HashTable* table);
// Replaces the value of an existing key; false when out of memory, full, or
// the table has no array.
bool PtrHash_Put(HashTable* table, const void* key, void* value);
bool PtrHash_Get(const HashTable* table, const void* key, void** value);
// Frees the entry, never the key or value.
bool PtrHash_Remove(HashTable* table, const void* key);
void PtrHash_Clear(HashTable* table);
void PtrHash_Destroy(HashTable* table, uint32_t flags);

// StrHash.
void StrHash_Init(HashTable* table, HostContext* hostContext);
// h = (h >> 28) ^ (h << 4) ^ c over the bytes, 'a'-'z' folded to upper case;
// null hashes to 0.
uint32_t StrHash_HashString(const char* text);
uint32_t StrHash_HashKey(const HashTable* table, const char* key);
uint32_t StrHash_RehashKey(void* context, const void* key);
bool StrHash_Grow(HashTable* table);
bool StrHash_KeyEquals(const HashTable* table, const char* a, const char* b);
void StrHash_FreeKey(HashTable* table, const char* key);
// With ownsKeys the table takes key on success and frees a replaced key; on
// failure key stays the caller's.
bool StrHash_Put(HashTable* table, const char* key, void* value);
bool StrHash_Get(const HashTable* table, const char* key, void** value);
// Frees the entry and, with ownsKeys, the key that was stored.
bool StrHash_Remove(HashTable* table, const char* key);
void StrHash_Clear(HashTable* table);
void StrHash_Destroy(HashTable* table, uint32_t flags);

#endif
