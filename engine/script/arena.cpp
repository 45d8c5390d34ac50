#include "script/arena.h"

#include "core/player_error.h"

void Arena_Init(Arena* arena, int32_t capacity, void* memory) {
    arena->base = (uint8_t*)memory;
    arena->used = 0;
    arena->capacity = capacity;
}

void* Arena_Alloc(Arena* arena, int32_t n) {
    int32_t used = arena->used;
    // A caller that restored a bad mark must not move base + used outside
    // the block; the subtraction cannot overflow once used is in range.
    if (n < 0 || used < 0 || used > arena->capacity || n > arena->capacity - used) return nullptr;
    arena->used = used + n;
    return arena->base + used;
}

void* Arena_AllocOrRaise(Arena* arena, Player* player, int32_t n) {
    void* p = Arena_Alloc(arena, n);
    if (!p && player) Player_RaiseError(player, PLAYER_ERR_STACK_LIMIT);
    return p;
}
