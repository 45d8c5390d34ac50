// The host context and the copy of the host table it holds.
#include "core/host_context.h"

#include <string.h>

#include "core/heap.h"
#include "net/load_request.h"
#include "render/bitmap_tag.h"
#include "sound/mixer.h"

// The zeroed table makes every slot empty, so HostCall_ wrappers return their fixed defaults until
// HostCtx_SetHostTable succeeds. The heap pointer, player count and bitmap cache are left to
// HostCtx_Clear.
void HostCtx_Init(HostContext* context)
{
    context->alive = 1;
    context->strictTags = 1;
    context->coreFlags = 0;
    context->randomState = RandomState{0, 0, 0};
    memset(&context->hostTable, 0, sizeof(context->hostTable));
    for (int i = 0; i < 3; ++i)
        context->ownedBlocks[i] = nullptr;
}

void HostCtx_Clear(HostContext* context)
{
    context->playerCount = 0;
    context->heap = nullptr;
    context->bitmapCache = nullptr;
}

bool HostCtx_SetHostTable(HostContext* context, const HostTable* table)
{
    if (!context || !table)
        return false;
    // The table's own size field picks the copy length, so a 288-byte table is not read past its
    // end.
    uint16_t size = table->size;
    if (size == HOST_TABLE_SIZE_EXTENDED) {
        memcpy(&context->hostTable, table, HOST_TABLE_SIZE_EXTENDED);
        HostTable* t = &context->hostTable;
        // The gates read coreFlags at copy time, so the flags must be set first; setting one later
        // does not bring a slot back. With coreFlags 0x10, the image slots stay and the two
        // persistent-data slots become null.
        if (!(context->coreFlags & 0x20)) {
            t->loadPersistentData = nullptr;
            t->savePersistentData = nullptr;
        }
        if (!(context->coreFlags & 0x10)) {
            t->getImageSize = nullptr;
            t->decodeImage = nullptr;
        }
        return true;
    }
    if (size == HOST_TABLE_SIZE_BASE) {
        // The extended slots keep what they held.
        memcpy(&context->hostTable, table, HOST_TABLE_SIZE_BASE);
        return true;
    }
    return false;
}

void HostCtx_Destroy(HostContext* context, uint32_t flags)
{
    if (!context)
        return;
    context->alive = 0;
    for (int i = 0; i < 3; ++i) {
        if (context->ownedBlocks[i]) {
            Heap_Delete(context->ownedBlocks[i]);
            context->ownedBlocks[i] = nullptr;
        }
    }
    // The context goes last because the loop above still reads it. Flags 1 or 3 free it; 0 or 2
    // only tear it down.
    if (flags & 1)
        Heap_Delete(context);
}

void HostCtx_DeleteIf(void* object, uint32_t flags)
{
    if (object && (flags & 1))
        Heap_Delete(object);
}

// The context's heap must be set before this call, since the list is allocated from it.
void HostCtx_CreateShared(HostContext* context)
{
    // A member whose allocation fails stays null.
    context->loadStreamList =
        (LoadRequestList*)Heap_New(sizeof(LoadRequestList), context->heap, 1);
    if (context->loadStreamList)
        LoadRequest_InitList(context->loadStreamList);
    context->mixer = Mixer_Create(context);
    context->sharedCreated = 1;
    context->randomState = RandomState{0, 0, 0};
    context->bitmapCache = BitmapTag_NewCache(context);
}

// HostCtx_Destroy does not release these parts, so this has to run while the context still exists.
void HostCtx_DestroyShared(HostContext* context)
{
    LoadRequest_DestroyList(context->loadStreamList, 3);
    context->loadStreamList = nullptr;
    Mixer_Destroy(context->mixer, 3);
    context->mixer = nullptr;
    BitmapTag_DeleteCache(context->bitmapCache);
    context->bitmapCache = nullptr;
}
