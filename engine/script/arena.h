// Arena: a bump allocator over a fixed block for short-lived buffers. There
// is no free: a caller reads `used` before its first allocation and writes it
// back on every exit, so allocations nest like a stack.
//
// The player holds two, over memory inside the player object: the scratch
// arena (paths, formatting buffers, the interpreter's temporary strings, the
// renderers' work areas) and the placement arena (the 72-byte placement
// records). Running out is the caller's "Stack limit reached" (error 2).
#ifndef LUMARIND_SCRIPT_ARENA_H
#define LUMARIND_SCRIPT_ARENA_H

#include <stdint.h>

struct Player;

enum {
    ARENA_SCRATCH_SIZE = 6144,
    ARENA_PLACEMENT_SIZE = 504
};

struct Arena {
    uint8_t* base;
    int32_t used;
    int32_t capacity;
};
static_assert(sizeof(Arena) == 12, "Arena is 12 bytes");

void Arena_Init(Arena* arena, int32_t capacity, void* memory);
// base + used, with used advanced by n; null (nothing changed) when n is
// negative or used + n would exceed capacity.
void* Arena_Alloc(Arena* arena, int32_t n);
// Arena_Alloc that raises error 2 on the player when the arena is full.
void* Arena_AllocOrRaise(Arena* arena, Player* player, int32_t n);

#endif
