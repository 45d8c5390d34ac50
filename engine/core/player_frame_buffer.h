// The frame-buffer descriptor: where the stage renders. Caller pixels count
// as locked for good; a host buffer (no pixels given) is fetched through host
// slot 0x0C on the first lock and handed back through slot 0x10 on the last
// unlock.
#ifndef LUMARIND_CORE_PLAYER_FRAME_BUFFER_H
#define LUMARIND_CORE_PLAYER_FRAME_BUFFER_H

#include <stdint.h>

struct Player;

// 32-bit pixels, bytes blue, green, red, alpha, premultiplied; rows top-down.
enum { FRAME_BUFFER_FORMAT_32 = 12 };

struct FrameBufferDesc {
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t reserved1[3];
    int32_t rowBytes;  // width * 4
    int32_t reserved2;
    Player* player;
    void* pixels;      // null while a host buffer is not locked
    int32_t lockCount;
    uint8_t callerOwned;
};
static_assert(sizeof(FrameBufferDesc) == 48, "the frame-buffer descriptor is 48 bytes");

// The depth is not consulted: the format is always 32-bit.
void FrameBuffer_Init(FrameBufferDesc* fb, Player* player, void* pixels, int32_t depth, int32_t width,
                      int32_t height);
// Flag bit 0 also frees the descriptor (made by Heap_New).
void FrameBuffer_Destroy(FrameBufferDesc* fb, uint32_t flags);
// False when the host gave no pixels; the count is raised anyway so that the
// matching unlock balances it.
bool FrameBuffer_Lock(FrameBufferDesc* fb);
void FrameBuffer_Unlock(FrameBufferDesc* fb);
// After a render: caller pixels go back to one lock, a host buffer is released.
void FrameBuffer_ForceUnlock(FrameBufferDesc* fb);

#endif
