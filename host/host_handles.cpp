// The set of live handles: a small array of (id, PlayerHost) pairs, searched
// linearly (a theme tool shows a handful of movies at a time). Ids count up
// from 1 and are not given out again while the counter has not gone round
// all 2^31 - 1 positive values; after a wrap an id still in use is skipped.
// Java may create and destroy players on several threads, so the set alone
// is guarded by a lock; calls on one handle never overlap, by the Java
// side's contract.
#include "host/host_handles.h"

#include <stdlib.h>

#include <mutex>

namespace {

struct HandleEntry {
    int32_t id;
    PlayerHost* host;
};

struct HandleSet {
    std::mutex lock;
    HandleEntry* entries;
    int32_t count;
    int32_t capacity;
    int32_t lastId;
};

HandleSet& HostHandles_Set() {
    static HandleSet set{};
    return set;
}

int32_t HostHandles_IndexOf(const HandleSet& set, int32_t handle) {
    for (int32_t i = 0; i < set.count; ++i) {
        if (set.entries[i].id == handle) {
            return i;
        }
    }
    return -1;
}

int32_t HostHandles_NextId(HandleSet& set) {
    for (;;) {
        set.lastId = set.lastId == INT32_MAX ? 1 : set.lastId + 1;
        if (HostHandles_IndexOf(set, set.lastId) < 0) {
            return set.lastId;
        }
    }
}

}  // namespace

int32_t HostHandles_Add(PlayerHost* host) {
    if (host == nullptr) {
        return 0;
    }
    HandleSet& set = HostHandles_Set();
    std::lock_guard<std::mutex> guard(set.lock);
    if (set.count == set.capacity) {
        int32_t capacity = set.capacity == 0 ? 8 : set.capacity * 2;
        HandleEntry* grown = (HandleEntry*)realloc(set.entries, (size_t)capacity * sizeof(HandleEntry));
        if (grown == nullptr) {
            return 0;
        }
        set.entries = grown;
        set.capacity = capacity;
    }
    int32_t id = HostHandles_NextId(set);
    set.entries[set.count++] = HandleEntry{id, host};
    return id;
}

PlayerHost* HostHandles_Find(int32_t handle) {
    if (handle <= 0) {
        return nullptr;
    }
    HandleSet& set = HostHandles_Set();
    std::lock_guard<std::mutex> guard(set.lock);
    int32_t i = HostHandles_IndexOf(set, handle);
    return i >= 0 ? set.entries[i].host : nullptr;
}

PlayerHost* HostHandles_Take(int32_t handle) {
    if (handle <= 0) {
        return nullptr;
    }
    HandleSet& set = HostHandles_Set();
    std::lock_guard<std::mutex> guard(set.lock);
    int32_t i = HostHandles_IndexOf(set, handle);
    if (i < 0) {
        return nullptr;
    }
    PlayerHost* host = set.entries[i].host;
    set.entries[i] = set.entries[--set.count];
    return host;
}
