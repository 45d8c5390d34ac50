// libjpeg's system-dependent memory layer, supplied by the engine so that
// libjpeg never calls the platform's allocator. Every libjpeg object is laid
// directly after a JpegMemHeader: the three words naming the heap and its
// allocate and free functions, behind the anchor of the list of blocks
// handed out. Each block carries an 8-byte link in front of the memory, and
// whatever libjpeg leaves in the list is freed when its object terminates.
//
// The extern "C" functions libjpeg calls (jpeg_get_small and the rest) are
// defined in jpeg_mem.cpp; the engine links libjpeg's static archive after
// itself with -u jpeg_get_small, so the archive's own malloc layer is never
// pulled in. Any other libjpeg object in a program that links the engine
// (the test kit's encoder, benchmarks) needs a header of its own.
#ifndef LUMARIND_RENDER_JPEG_MEM_H
#define LUMARIND_RENDER_JPEG_MEM_H

#include <stddef.h>
#include <stdint.h>

typedef void* (*JpegAllocFn)(void* heap, uint32_t bytes);
typedef void (*JpegFreeFn)(void* heap, void* memory);

struct JpegMemLink {
    JpegMemLink* next;
    JpegMemLink* prev;
};
static_assert(sizeof(JpegMemLink) == 8, "a block link is 8 bytes");

struct JpegMemHeader {
    JpegMemLink blocks;   // anchor of the circular list of live blocks
    void* heap;
    JpegAllocFn alloc;    // null: every request fails
    JpegFreeFn free;
};
static_assert(sizeof(JpegMemHeader) == 20, "the memory header is 20 bytes");

// The header in front of a libjpeg object (its j_common_ptr).
inline JpegMemHeader* JpegMem_HeaderOf(void* cinfo) { return (JpegMemHeader*)cinfo - 1; }

// Fills the three words (all null for a null heap) and empties the list.
void JpegMem_SetAllocator(JpegMemHeader* header, void* heap, JpegAllocFn alloc, JpegFreeFn free);
// The engine heap's functions, as JpegAllocFn / JpegFreeFn.
void* JpegMem_HeapAlloc(void* heap, uint32_t bytes);
void JpegMem_HeapFree(void* heap, void* memory);

// The layer itself; cinfo is the libjpeg object after its header.
void* JpegMem_GetSmall(void* cinfo, size_t bytes);
void* JpegMem_GetLarge(void* cinfo, size_t bytes);
void JpegMem_FreeSmall(void* cinfo, void* memory);
void JpegMem_FreeLarge(void* cinfo, void* memory);
void JpegMem_Init(void* cinfo);
void JpegMem_Term(void* cinfo);
// Blocks in the list (tests, and a decode's own accounting).
uint32_t JpegMem_CountBlocks(const JpegMemHeader* header);

#endif
