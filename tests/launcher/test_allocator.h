// An allocator record for tests: counts the calls that reach it and refuses
// allocations once a budget is spent. Installed as the current allocator for
// the lifetime of the object.
#pragma once

#include <stdlib.h>

#include "launcher/util/memory.h"

class TestAllocator {
 public:
  // budget: allocations (malloc or realloc) that succeed; -1 for no limit.
  explicit TestAllocator(int budget = -1) : budget_(budget) {
    record_ = Allocator{Malloc, Realloc, Free, this, nullptr};
    Alloc_SetCurrent(&record_);
  }
  ~TestAllocator() { Alloc_SetCurrent(nullptr); }
  TestAllocator(const TestAllocator&) = delete;
  TestAllocator& operator=(const TestAllocator&) = delete;

  void set_budget(int budget) { budget_ = budget; }
  int allocations() const { return allocations_; }
  int frees() const { return frees_; }

 private:
  bool Take() {
    if (budget_ == 0) return false;
    if (budget_ > 0) --budget_;
    ++allocations_;
    return true;
  }
  static void* Malloc(void* user, size_t size) {
    return static_cast<TestAllocator*>(user)->Take() ? malloc(size) : nullptr;
  }
  static void* Realloc(void* user, void* block, size_t size) {
    return static_cast<TestAllocator*>(user)->Take() ? realloc(block, size) : nullptr;
  }
  static void Free(void* user, void* block) {
    if (block != nullptr) ++static_cast<TestAllocator*>(user)->frees_;
    free(block);
  }

  Allocator record_;
  int budget_;
  int allocations_ = 0;
  int frees_ = 0;
};
