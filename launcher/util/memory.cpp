/*
 * Sends the Mem_ calls through a chain of records that starts at s_current. Each walk stops at the
 * first record holding the wanted function and passes that record's own user pointer.
 */
#include "launcher/util/memory.h"

#include <stdlib.h>

namespace {

Allocator s_default = {Alloc_DefaultMalloc, Alloc_DefaultRealloc, Alloc_DefaultFree, NULL, NULL};
Allocator* s_current = &s_default;

}  // namespace

void* Alloc_DefaultMalloc(void* user, size_t size) {
  (void)user;
  return malloc(size);
}

void* Alloc_DefaultRealloc(void* user, void* block, size_t size) {
  (void)user;
  return realloc(block, size);
}

void Alloc_DefaultFree(void* user, void* block) {
  (void)user;
  free(block);
}

Allocator* Alloc_Default(void) { return &s_default; }

Allocator* Alloc_GetCurrent(void) { return s_current; }

void Alloc_SetCurrent(Allocator* allocator) { s_current = allocator != NULL ? allocator : &s_default; }

void* Alloc_ChainMalloc(Allocator* allocator, size_t size) {
  for (Allocator* a = allocator; a != NULL; a = a->parent) {
    // The result is final even when NULL: a parent stands in for a missing function, not for a
    // failed allocation.
    if (a->mallocFn != NULL) return a->mallocFn(a->user, size);
  }
  return NULL;
}

void* Alloc_ChainRealloc(Allocator* allocator, void* block, size_t size) {
  for (Allocator* a = allocator; a != NULL; a = a->parent) {
    if (a->reallocFn != NULL) return a->reallocFn(a->user, block, size);
  }
  return NULL;
}

// Looked up separately from malloc and realloc, so a record that overrides only some of the three
// must produce blocks its parent's functions can handle.
void Alloc_ChainFree(Allocator* allocator, void* block) {
  for (Allocator* a = allocator; a != NULL; a = a->parent) {
    if (a->freeFn != NULL) {
      a->freeFn(a->user, block);
      return;
    }
  }
}

void* Mem_Alloc(size_t size) { return Alloc_ChainMalloc(s_current, size); }

void* Mem_Realloc(void* block, size_t size) { return Alloc_ChainRealloc(s_current, block, size); }

void Mem_Free(void* block) { Alloc_ChainFree(s_current, block); }
