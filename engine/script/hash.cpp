// Chained hash tables. PtrHash and StrHash share one put/get/remove core;
// a small table of functions gives each its hash and key comparison.
#include "script/hash.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "script/str.h"

namespace {

// The policy that separates the two table kinds. rehash must give the same number as hash for a
// stored key: Hash_Rehash places entries with the one and lookups search with the other, so a
// mismatch would make entries unfindable after the first doubling.
struct HashKeying {
    uint32_t (*hash)(const HashTable* table, const void* key);
    bool (*equals)(const HashTable* table, const void* a, const void* b);
    HashKeyFn rehash;
    bool freesKeys;  // StrHash: honour ownsKeys
};

// With hashStrings set, pointers to equal text share a bucket, yet PtrKeying_Equals still keeps
// them apart as separate keys.
uint32_t PtrKeying_Hash(const HashTable* table, const void* key) { return PtrHash_HashKey(table, key); }
bool PtrKeying_Equals(const HashTable*, const void* a, const void* b) { return a == b; }
uint32_t StrKeying_Hash(const HashTable*, const void* key) { return StrHash_HashString((const char*)key); }
bool StrKeying_Equals(const HashTable* table, const void* a, const void* b) {
    return StrHash_KeyEquals(table, (const char*)a, (const char*)b);
}

const HashKeying kPtrKeying = {PtrKeying_Hash, PtrKeying_Equals, PtrHash_RehashKey, false};
const HashKeying kStrKeying = {StrKeying_Hash, StrKeying_Equals, StrHash_RehashKey, true};

EngineHeap* Hash_Heap(const HashTable* table) { return table->hostContext ? table->hostContext->heap : nullptr; }

inline bool Hash_HasBuckets(const HashTable* table) { return table->buckets && table->bucketCount >= 2; }

// Needs bucketCount >= 2, which Hash_HasBuckets checks first; a count of 1 would divide by zero.
// With 7 buckets the index is hash % 6, so 0 to 5.
inline uint32_t Hash_Bucket(uint32_t hash, uint32_t bucketCount) { return hash % (bucketCount - 1); }

// PtrHash passes freesKeys false, so its keys stay untouched even when ownsKeys is set.
void Hash_DropKey(HashTable* table, const HashKeying* k, const void* key) {
    if (k->freesKeys && table->ownsKeys) Heap_Delete((void*)key);
}

// Growth is tried before the key is looked up, so replacing an existing value can also double the
// table, and can return false when that doubling fails.
bool Hash_PutKeyed(HashTable* table, const HashKeying* k, const void* key, void* value) {
    if (!Hash_HasBuckets(table)) return false;
    // A 7-bucket table doubles to 14 on a put that finds 3 entries. Starting from 7, doubling ends
    // at 57344 buckets, since 114688 would exceed the limit; later puts skip this step and
    // lengthen the chains.
    if (table->count >= table->bucketCount / 2 && 2u * table->bucketCount <= HASH_MAX_BUCKETS &&
        !Hash_Rehash(table, k->rehash, table))
        return false;
    // Taken only after the possible rehash, which replaces the bucket array and the modulus.
    HashEntry** head = &table->buckets[Hash_Bucket(k->hash(table, key), table->bucketCount)];
    for (HashEntry* e = *head; e; e = e->next) {
        if (k->equals(table, e->key, key)) {
            // Putting back the very pointer that is stored must not free it, because the entry
            // goes on using it.
            if (e->key != key) Hash_DropKey(table, k, e->key);
            e->key = key;
            e->value = value;
            return true;
        }
    }
    // Tested after the search, so a full table still accepts new values for keys it already holds.
    if (table->count >= HASH_MAX_ENTRIES) return false;
    HashEntry* e = (HashEntry*)Heap_New(sizeof(HashEntry), Hash_Heap(table), 1);
    if (!e) return false;
    e->key = key;
    e->value = value;
    e->next = *head;
    *head = e;
    table->count++;
    return true;
}

HashEntry* Hash_FindKeyed(const HashTable* table, const HashKeying* k, const void* key) {
    if (!Hash_HasBuckets(table)) return nullptr;
    for (HashEntry* e = table->buckets[Hash_Bucket(k->hash(table, key), table->bucketCount)]; e; e = e->next)
        if (k->equals(table, e->key, key)) return e;
    return nullptr;
}

// With ownsKeys the stored key is freed here, so a caller that passes that same pointer must not
// use it afterwards.
bool Hash_RemoveKeyed(HashTable* table, const HashKeying* k, const void* key) {
    if (!Hash_HasBuckets(table)) return false;
    HashEntry** link = &table->buckets[Hash_Bucket(k->hash(table, key), table->bucketCount)];
    // link trails e by one step and addresses whichever pointer leads to it, the bucket head or
    // the previous entry's next, so unlinking needs no special case for the head.
    for (HashEntry* e = *link; e; link = &e->next, e = e->next) {
        if (k->equals(table, e->key, key)) {
            *link = e->next;
            Hash_DropKey(table, k, e->key);
            Heap_Delete(e);
            table->count--;
            return true;
        }
    }
    return false;
}

// Empties the chains but keeps the bucket array at its grown size, ready for new puts. Values are
// not freed; an owner that must release them does so beforehand, for instance through
// Hash_ForEachValue.
void Hash_ClearKeyed(HashTable* table, const HashKeying* k) {
    if (table->buckets) {
        for (uint32_t i = 0; i < table->bucketCount; i++) {
            HashEntry* e = table->buckets[i];
            table->buckets[i] = nullptr;
            while (e) {
                // Read before the entry is deleted, since e->next is gone afterwards.
                HashEntry* next = e->next;
                Hash_DropKey(table, k, e->key);
                Heap_Delete(e);
                e = next;
            }
        }
    }
    table->count = 0;
}

}  // namespace

HashEntry** Hash_AllocBuckets(HashTable* table, int32_t n) {
    // The upper limit lets callers store n in the 16-bit bucketCount without loss.
    if (n <= 0 || n > HASH_MAX_BUCKETS) return nullptr;
    HashEntry** b = (HashEntry**)Heap_New((uint32_t)n * sizeof(HashEntry*), Hash_Heap(table), 1);
    if (b) memset(b, 0, (size_t)n * sizeof(HashEntry*));
    return b;
}

// Both flags start at 0, so an owner sets hashStrings or ownsKeys after this call and before the
// first put; changing hashStrings later would send lookups to other buckets.
void Hash_Init(HashTable* table, HostContext* hostContext, int32_t n) {
    // One bucket would make the modulus bucketCount - 1 zero.
    if (n < 2) n = 2;
    if (n > HASH_MAX_BUCKETS) n = HASH_MAX_BUCKETS;
    // Must precede Hash_AllocBuckets, which finds its heap through this field.
    table->hostContext = hostContext;
    table->count = 0;
    table->hashStrings = 0;
    table->ownsKeys = 0;
    table->buckets = Hash_AllocBuckets(table, n);
    // A count of 0 after a failed allocation makes later puts, gets and removes return false
    // instead of indexing a null array.
    table->bucketCount = table->buckets ? (uint16_t)n : 0;
}

// Entries still chained here would become unreachable, which is why the Destroy functions clear
// first.
void Hash_FreeBuckets(HashTable* table, uint32_t flags) {
    Heap_Delete(table->buckets);
    table->buckets = nullptr;
    table->bucketCount = 0;
    table->count = 0;
    if (flags & 1) Heap_Delete(table);
}

void Hash_ForEachValue(HashTable* table, HashValueFn fn, void* context) {
    if (table->count == 0 || !table->buckets) return;
    for (uint32_t i = 0; i < table->bucketCount; i++) {
        for (HashEntry* e = table->buckets[i]; e;) {
            // Saved first so that fn may remove e. Removing the following entry would leave this
            // pointer dangling, and a put from fn could rehash and move entries while they are
            // being walked.
            HashEntry* next = e->next;
            fn(e->value, context);
            e = next;
        }
    }
}

void Hash_ForEachEntry(HashTable* table, HashEntryFn fn, void* context1, void* context2) {
    if (!table->buckets) return;
    for (uint32_t i = 0; i < table->bucketCount; i++) {
        for (HashEntry* e = table->buckets[i]; e;) {
            HashEntry* next = e->next;
            fn(e->key, e->value, context1, context2);
            e = next;
        }
    }
}

bool Hash_Rehash(HashTable* table, HashKeyFn hash, void* context) {
    if (!Hash_HasBuckets(table)) return false;
    uint32_t oldCount = table->bucketCount, newCount = 2 * oldCount;
    if (newCount > HASH_MAX_BUCKETS) return false;
    // Allocated before any entry moves, so a failure leaves the old table intact.
    HashEntry** fresh = Hash_AllocBuckets(table, (int32_t)newCount);
    if (!fresh) return false;
    for (uint32_t i = 0; i < oldCount; i++) {
        for (HashEntry* e = table->buckets[i]; e;) {
            HashEntry* next = e->next;
            // Each entry is relinked, not copied, so HashEntry pointers stay valid. The new
            // modulus can move it: hash 20 sits in bucket 20 % 6 = 2 of 7, then in 20 % 13 = 7 of
            // 14.
            HashEntry** head = &fresh[Hash_Bucket(hash(context, e->key), newCount)];
            e->next = *head;
            *head = e;
            e = next;
        }
    }
    Heap_Delete(table->buckets);
    table->buckets = fresh;
    table->bucketCount = (uint16_t)newCount;
    return true;
}

// --- PtrHash ---

void PtrHash_Init(HashTable* table, HostContext* hostContext, int32_t n) { Hash_Init(table, hostContext, n); }

// With hashStrings set, the text must stay readable and unchanged while its key is stored, because
// each lookup and rehash reads it again.
uint32_t PtrHash_HashKey(const HashTable* table, const void* key) {
    return table->hashStrings ? StrHash_HashString((const char*)key) : (uint32_t)(uintptr_t)key;
}

uint32_t PtrHash_RehashKey(void* table, const void* key) { return PtrHash_HashKey((const HashTable*)table, key); }

bool PtrHash_Grow(HashTable* table) { return Hash_Rehash(table, PtrHash_RehashKey, table); }

bool PtrHash_Put(HashTable* table, const void* key, void* value) {
    return Hash_PutKeyed(table, &kPtrKeying, key, value);
}

// value may be null to test for presence only; on a miss *value is left as it was.
bool PtrHash_Get(const HashTable* table, const void* key, void** value) {
    HashEntry* e = Hash_FindKeyed(table, &kPtrKeying, key);
    if (!e) return false;
    if (value) *value = e->value;
    return true;
}

bool PtrHash_Remove(HashTable* table, const void* key) { return Hash_RemoveKeyed(table, &kPtrKeying, key); }

void PtrHash_Clear(HashTable* table) { Hash_ClearKeyed(table, &kPtrKeying); }

void PtrHash_Destroy(HashTable* table, uint32_t flags) {
    PtrHash_Clear(table);
    Hash_FreeBuckets(table, flags);
}

// --- StrHash ---

void StrHash_Init(HashTable* table, HostContext* hostContext) { Hash_Init(table, hostContext, HASH_STR_BUCKETS); }

// Case folding here has to agree with StrHash_KeyEquals, or names that compare equal would land in
// different buckets.
uint32_t StrHash_HashString(const char* text) {
    uint32_t h = 0;
    if (!text) return 0;
    for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
        uint32_t c = *p;
        if (c >= 'a' && c <= 'z') c -= 32;
        // The top four bits, which the shift would drop, are fed back in at the bottom, so early
        // characters of long names still count. For "ab": 65, then 1040 ^ 66 = 1106, which is
        // bucket 1106 % 6 = 2 of 7.
        h = (h >> 28) ^ (h << 4) ^ c;
    }
    return h;
}

uint32_t StrHash_HashKey(const HashTable*, const char* key) { return StrHash_HashString(key); }

uint32_t StrHash_RehashKey(void*, const void* key) { return StrHash_HashString((const char*)key); }

bool StrHash_Grow(HashTable* table) { return Hash_Rehash(table, StrHash_RehashKey, table); }

bool StrHash_KeyEquals(const HashTable*, const char* a, const char* b) { return Str_EqualsNoCase(a, b); }

void StrHash_FreeKey(HashTable* table, const char* key) {
    if (table->ownsKeys) Heap_Delete((void*)key);
}

bool StrHash_Put(HashTable* table, const char* key, void* value) {
    return Hash_PutKeyed(table, &kStrKeying, key, value);
}

bool StrHash_Get(const HashTable* table, const char* key, void** value) {
    HashEntry* e = Hash_FindKeyed(table, &kStrKeying, key);
    if (!e) return false;
    if (value) *value = e->value;
    return true;
}

bool StrHash_Remove(HashTable* table, const char* key) { return Hash_RemoveKeyed(table, &kStrKeying, key); }

// Frees the stored keys too when ownsKeys is set.
void StrHash_Clear(HashTable* table) { Hash_ClearKeyed(table, &kStrKeying); }

void StrHash_Destroy(HashTable* table, uint32_t flags) {
    StrHash_Clear(table);
    Hash_FreeBuckets(table, flags);
}
