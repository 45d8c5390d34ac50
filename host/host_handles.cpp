// The set of live handles: a small array, searched linearly (a theme tool
// shows a handful of movies at a time). Java may create and destroy players
// on several threads, so the set alone is guarded by a lock; calls on one
// handle never overlap, by the Java side's contract.
#include "host/host_handles.h"

#include <stdlib.h>

#include <mutex>

static_assert(sizeof(void*) == sizeof(int32_t), "a handle is a 32-bit address");

namespace {

struct HandleSet {
    std::mutex lock;
    PlayerHost** hosts;
    int32_t count;
    int32_t capacity;
};

HandleSet& HostHandles_Set() {
    static HandleSet set{};
    return set;
}

int32_t HostHandles_IndexOf(const HandleSet& set, int32_t handle) {
    for (int32_t i = 0; i < set.count; ++i) {
        if (HostHandles_HandleOf(set.hosts[i]) == handle) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int32_t HostHandles_HandleOf(const PlayerHost* host) {
    return (int32_t)(intptr_t)host;
}

bool HostHandles_Add(PlayerHost* host) {
    if (host == nullptr) {
        return false;
    }
    HandleSet& set = HostHandles_Set();
    std::lock_guard<std::mutex> guard(set.lock);
    if (set.count == set.capacity) {
        int32_t capacity = set.capacity == 0 ? 8 : set.capacity * 2;
        PlayerHost** grown = (PlayerHost**)realloc(set.hosts, (size_t)capacity * sizeof(PlayerHost*));
        if (grown == nullptr) {
            return false;
        }
        set.hosts = grown;
        set.capacity = capacity;
    }
    set.hosts[set.count++] = host;
    return true;
}

PlayerHost* HostHandles_Find(int32_t handle) {
    if (handle == 0) {
        return nullptr;
    }
    HandleSet& set = HostHandles_Set();
    std::lock_guard<std::mutex> guard(set.lock);
    int32_t i = HostHandles_IndexOf(set, handle);
    return i >= 0 ? set.hosts[i] : nullptr;
}

PlayerHost* HostHandles_Take(int32_t handle) {
    if (handle == 0) {
        return nullptr;
    }
    HandleSet& set = HostHandles_Set();
    std::lock_guard<std::mutex> guard(set.lock);
    int32_t i = HostHandles_IndexOf(set, handle);
    if (i < 0) {
        return nullptr;
    }
    PlayerHost* host = set.hosts[i];
    set.hosts[i] = set.hosts[--set.count];
    return host;
}
