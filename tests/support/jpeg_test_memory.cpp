/*
 * Serves libjpeg's memory from the C heap, ignoring the heap argument.
 */
#include "support/jpeg_test_memory.h"

#include <cstdlib>

void* TestJpeg_Alloc(void*, uint32_t bytes) { return std::malloc(bytes); }

void TestJpeg_Free(void*, void* memory) { std::free(memory); }
