// The launcher's allocator: every allocation goes through one replaceable
// record. A record that lacks a function hands the call to its parent, so a
// record may override only what it needs; the chain ends in a record that
// has all three.
#pragma once

#include <stddef.h>

struct Allocator {
  void* (*mallocFn)(void* user, size_t size);
  void* (*reallocFn)(void* user, void* block, size_t size);
  void (*freeFn)(void* user, void* block);
  void* user;  // handed as the first argument to the functions of this record
  Allocator* parent;
};

static_assert(sizeof(Allocator) == 20, "Allocator is five 32-bit words");

// The C runtime's functions; they ignore their user data.
void* Alloc_DefaultMalloc(void* user, size_t size);
void* Alloc_DefaultRealloc(void* user, void* block, size_t size);
void Alloc_DefaultFree(void* user, void* block);

// The record of the C runtime's functions, without a parent.
Allocator* Alloc_Default(void);
// The process-wide current record (the default unless replaced); NULL puts
// the default back. Replace it only while nothing it did not allocate is live.
Allocator* Alloc_GetCurrent(void);
void Alloc_SetCurrent(Allocator* allocator);

// Calls through the first record of the chain that has the function; NULL
// (or nothing) when none has.
void* Alloc_ChainMalloc(Allocator* allocator, size_t size);
void* Alloc_ChainRealloc(Allocator* allocator, void* block, size_t size);
void Alloc_ChainFree(Allocator* allocator, void* block);

// Through the current allocator. Mem_Realloc of NULL allocates.
void* Mem_Alloc(size_t size);
void* Mem_Realloc(void* block, size_t size);
void Mem_Free(void* block);
