// The PlayerHosts that Java holds handles to. A handle is a Java int that
// names one PlayerHost: an id handed out once and never again, so a handle
// that was destroyed stays refused even when the allocator puts a later
// PlayerHost at the same address. 0 is never a handle.
#ifndef LUMARIND_HOST_HOST_HANDLES_H
#define LUMARIND_HOST_HOST_HANDLES_H

#include <stdint.h>

struct PlayerHost;

// Enters the PlayerHost and returns its new handle, or 0 when the set cannot
// grow.
int32_t HostHandles_Add(PlayerHost* host);
// The live PlayerHost of a handle, or null.
PlayerHost* HostHandles_Find(int32_t handle);
// Removes the handle from the set and returns its PlayerHost, or null.
PlayerHost* HostHandles_Take(int32_t handle);

#endif
