// libjpeg's memory layer over the engine heap (see jpeg_mem.h). There is no
// memory limit and no backing store: a multi-scan image keeps its whole
// coefficient buffer in memory, as the heap allows.
#include "render/jpeg_mem.h"

#include <stdio.h>  // jpeglib.h needs FILE declared

#include <jpeglib.h>
#include <jerror.h>

#include "core/heap.h"

// Every block libjpeg asks for is taken from the heap named in the header in front of its object
// and threaded onto that header's circular list, so termination can release what is left. The
// extern "C" entry points forward to the JpegMem functions, which find the header by stepping back
// from cinfo. JpegMem_SetAllocator has to run before libjpeg creates its object, because
// initialisation resets only the list and keeps the heap and function pointers.
static void JpegMem_EmptyList(JpegMemHeader* header)
{
    header->blocks.next = header->blocks.prev = &header->blocks;
}

void JpegMem_SetAllocator(JpegMemHeader* header, void* heap, JpegAllocFn alloc, JpegFreeFn free)
{
    header->heap = heap;
    header->alloc = heap ? alloc : nullptr;
    header->free = heap ? free : nullptr;
    JpegMem_EmptyList(header);
}

void* JpegMem_HeapAlloc(void* heap, uint32_t bytes) { return Heap_Alloc((EngineHeap*)heap, bytes); }

void JpegMem_HeapFree(void* heap, void* memory) { Heap_Free((EngineHeap*)heap, memory); }

void* JpegMem_GetSmall(void* cinfo, size_t bytes)
{
    JpegMemHeader* h = JpegMem_HeaderOf(cinfo);
    // The bound keeps the sum below from wrapping: a request of 0xFFFFFFF8 bytes plus the 8-byte
    // link would come to 0.
    if (!h->alloc || bytes > 0xFFFFFFFFu - sizeof(JpegMemLink))
        return nullptr;
    JpegMemLink* link = (JpegMemLink*)h->alloc(h->heap, (uint32_t)(bytes + sizeof(JpegMemLink)));
    if (!link)
        return nullptr;
    // The new block goes in right after the anchor; since an empty list's anchor points to itself,
    // the first block needs no special case.
    link->next = h->blocks.next;
    link->prev = &h->blocks;
    h->blocks.next->prev = link;
    h->blocks.next = link;
    return link + 1;
}

void* JpegMem_GetLarge(void* cinfo, size_t bytes) { return JpegMem_GetSmall(cinfo, bytes); }

void JpegMem_FreeSmall(void* cinfo, void* memory)
{
    if (!memory)
        return;
    JpegMemHeader* h = JpegMem_HeaderOf(cinfo);
    JpegMemLink* link = (JpegMemLink*)memory - 1;
    // Unlinking comes before the free because the link lies inside the block being released.
    link->prev->next = link->next;
    link->next->prev = link->prev;
    if (h->free)
        h->free(h->heap, link);
}

void JpegMem_FreeLarge(void* cinfo, void* memory) { JpegMem_FreeSmall(cinfo, memory); }

void JpegMem_Init(void* cinfo) { JpegMem_EmptyList(JpegMem_HeaderOf(cinfo)); }

void JpegMem_Term(void* cinfo)
{
    JpegMemHeader* h = JpegMem_HeaderOf(cinfo);
    // Each pass unlinks the first block even when there is no free function, so the loop ends, and
    // a second call finds the list empty.
    while (h->blocks.next != &h->blocks)
        JpegMem_FreeSmall(cinfo, h->blocks.next + 1);
}

uint32_t JpegMem_CountBlocks(const JpegMemHeader* header)
{
    uint32_t n = 0;
    for (const JpegMemLink* l = header->blocks.next; l != &header->blocks; l = l->next)
        ++n;
    return n;
}

// The entry points libjpeg's memory manager calls.
extern "C" {

void* jpeg_get_small(j_common_ptr cinfo, size_t sizeofobject) { return JpegMem_GetSmall(cinfo, sizeofobject); }

void jpeg_free_small(j_common_ptr cinfo, void* object, size_t sizeofobject)
{
    (void)sizeofobject;
    JpegMem_FreeSmall(cinfo, object);
}

void* jpeg_get_large(j_common_ptr cinfo, size_t sizeofobject) { return JpegMem_GetLarge(cinfo, sizeofobject); }

void jpeg_free_large(j_common_ptr cinfo, void* object, size_t sizeofobject)
{
    (void)sizeofobject;
    JpegMem_FreeLarge(cinfo, object);
}

// No limit: whatever is asked for is available.
size_t jpeg_mem_available(j_common_ptr cinfo, size_t min_bytes_needed, size_t max_bytes_needed,
                          size_t already_allocated)
{
    (void)cinfo;
    (void)min_bytes_needed;
    (void)already_allocated;
    // Granting the maximum makes libjpeg keep its virtual arrays whole in memory, so it has no
    // reason to open a backing store.
    return max_bytes_needed;
}

struct backing_store_struct;
void jpeg_open_backing_store(j_common_ptr cinfo, backing_store_struct* info, long total_bytes_needed)
{
    (void)info;
    (void)total_bytes_needed;
    ERREXIT(cinfo, JERR_NO_BACKING_STORE);
}

long jpeg_mem_init(j_common_ptr cinfo)
{
    JpegMem_Init(cinfo);
    // libjpeg takes this as its default memory limit; jpeg_mem_available never reads it, so 0
    // restricts nothing.
    return 0;
}

void jpeg_mem_term(j_common_ptr cinfo) { JpegMem_Term(cinfo); }

}  // extern "C"
