// PlayerHost: the host's object behind one Java handle. It owns one engine
// player, the memory block the engine lays its heap in, the 32-bit frame
// buffer the engine renders into, the memory device context used for
// device-font text and the FontHelper, and it drives the engine through the
// player API. Host functions reach it through the player's first word.
#ifndef LUMARIND_HOST_PLAYER_HOST_H
#define LUMARIND_HOST_PLAYER_HOST_H

#include <stdint.h>

#include "port/gdi/gdi.h"

struct Player;
struct FontHelper;

enum {
    PLAYER_HOST_HEAP_SIZE = 409600,        // the engine's block, 0x64000 bytes
    PLAYER_HOST_DEFAULT_INTERVAL_MS = 100  // until the engine reports the movie's rate
};

struct PlayerHost {
    Player* player;           // null when creation failed
    int32_t width;            // frame-buffer size in pixels
    int32_t height;
    HDC memoryDc;             // the frame buffer is selected only while a run is drawn
    HBITMAP dib;              // the frame buffer
    FontHelper* fontHelper;   // null when it could not be made
    int32_t encodingIndex;    // 0, for the player and every device font
    uint8_t* dibBits;         // first pixel of the top row, or null
    int32_t frameIntervalMs;  // -1 until the engine reports one
    int32_t frameCount;       // -1 until a movie is loaded
    uint8_t* heapBuffer;
    int32_t heapSize;
};

// The host object stored in a player's first word, or null.
PlayerHost* PlayerHost_FromPlayer(Player* player);

void PlayerHost_Construct(PlayerHost* host, int32_t width, int32_t height);
bool PlayerHost_InitPlayer(PlayerHost* host);
bool PlayerHost_CreateFrameBuffer(PlayerHost* host);
bool PlayerHost_SetSwfBuffer(PlayerHost* host, const uint8_t* data, uint32_t length);
void PlayerHost_Step(PlayerHost* host);
void PlayerHost_RewindAndPlay(PlayerHost* host);
bool PlayerHost_IsPlaying(PlayerHost* host);
int32_t PlayerHost_GetFrameCount(const PlayerHost* host);
int32_t PlayerHost_GetFrameInterval(const PlayerHost* host);
void PlayerHost_SetFrameInterval(PlayerHost* host, int32_t milliseconds);
// Copies min(count, width x height) pixels as 0xFFRRGGBB, row 0 first.
bool PlayerHost_CopyPixels(const PlayerHost* host, uint32_t* destination, uint32_t count);
void PlayerHost_Release(PlayerHost* host);

// A constructed, initialised PlayerHost with its frame buffer (whatever the
// initialisation's result), or null when its memory cannot be had; and its end.
PlayerHost* PlayerHost_New(int32_t width, int32_t height);
void PlayerHost_Delete(PlayerHost* host);

// The frame-buffer bitmap: 32-bit, top-down, every byte 0xFF.
HBITMAP Host_CreateDibSection(HDC dc, int32_t width, int32_t height);

#endif
