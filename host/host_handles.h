// The PlayerHosts that Java holds handles to. A handle is the PlayerHost's
// address as a Java int; only a handle in this set is ever turned back into
// a PlayerHost, so a handle of 0, one already destroyed or any other int is
// refused instead of followed.
#ifndef LUMARIND_HOST_HOST_HANDLES_H
#define LUMARIND_HOST_HOST_HANDLES_H

#include <stdint.h>

struct PlayerHost;

int32_t HostHandles_HandleOf(const PlayerHost* host);
// False when the set cannot grow.
bool HostHandles_Add(PlayerHost* host);
// The live PlayerHost of a handle, or null.
PlayerHost* HostHandles_Find(int32_t handle);
// Removes the handle from the set and returns its PlayerHost, or null.
PlayerHost* HostHandles_Take(int32_t handle);

#endif
