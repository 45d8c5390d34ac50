// The frame-buffer descriptor and its counted lock through the host.
#include "core/player_frame_buffer.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"

// FrameBuffer_Init settles ownership by whether pixels were given, and that choice decides whether
// later locks and unlocks merely count or also call the host on the 0-to-1 and 1-to-0 steps.
void FrameBuffer_Init(FrameBufferDesc* fb, Player* player, void* pixels, int32_t depth, int32_t width,
                      int32_t height)
{
    (void)depth;
    memset(fb, 0, sizeof(*fb));
    fb->format = FRAME_BUFFER_FORMAT_32;
    fb->width = width;
    fb->height = height;
    // Unsigned multiplication avoids signed overflow; a width of 640 gives 2560.
    fb->rowBytes = (int32_t)((uint32_t)width * 4u);
    fb->player = player;
    fb->pixels = pixels;
    if (pixels) {
        fb->callerOwned = 1;
        fb->lockCount = 1;
    }
}

void FrameBuffer_Destroy(FrameBufferDesc* fb, uint32_t flags)
{
    if (!fb)
        return;
    fb->pixels = nullptr;
    if (flags & 1)
        Heap_Delete(fb);
}

bool FrameBuffer_Lock(FrameBufferDesc* fb)
{
    fb->lockCount++;
    if (fb->lockCount == 1 && !fb->callerOwned) {
        fb->pixels = HostCall_GetLockedFrameBuff(fb->player);
        return fb->pixels != nullptr;
    }
    return true;
}

void FrameBuffer_Unlock(FrameBufferDesc* fb)
{
    if (fb->lockCount <= 0)
        return;
    fb->lockCount--;
    // With two nested locks, the first unlock leaves the count at 1 and keeps the pixels for the
    // outer holder.
    if (fb->lockCount == 0 && !fb->callerOwned) {
        HostCall_UnlockFrameBuff(fb->player, fb->pixels);
        fb->pixels = nullptr;
    }
}

void FrameBuffer_ForceUnlock(FrameBufferDesc* fb)
{
    if (fb->callerOwned) {
        fb->lockCount = 1;
    } else if (fb->lockCount > 0) {
        // One host call answers the single fetch, however many locks were open.
        fb->lockCount = 0;
        HostCall_UnlockFrameBuff(fb->player, fb->pixels);
        fb->pixels = nullptr;
    }
}
