// The engine's two clocks, which it calls directly rather than through the
// host table.
#include "host_table.h"
#include "port/kernel/host_clock.h"

uint32_t Host_GetTickCount(void) {
    return GetTickCount();
}

uint32_t Host_GetSeconds(void) {
    return Host_GetTickCount() / 1000u;
}
