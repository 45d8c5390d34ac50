// The player API: the only door into the engine. A host creates a player in
// a memory block of its own, registers its host table, hands over a frame
// buffer and a movie, and then steps the player.
//
// The engine is not re-entrant. While a guarded call runs (including the
// host callbacks it makes) every further guarded call on the same player is
// refused with 0, and Player_Destroy is deferred until the outermost call
// leaves. Refusals are silent: no error is raised.
//
// Booleans are 16-bit 0 or 1. Rectangles are four s16 in device pixels.
#ifndef LUMARIND_PLAYER_API_H
#define LUMARIND_PLAYER_API_H

#include <stddef.h>
#include <stdint.h>

#include "core/player_error.h"

struct Player;
struct HostTable;

// The host's sound output (Player_InitSoundOutput). Output kinds: 1 5512,
// 2 11025, 3 22050, 4 44100 Hz, 5 8000 Hz (mixed at 11025 and resampled by
// 8/11), 6 16000 Hz (mixed at 22050 and resampled by 8/11).
struct SoundOutputFormat {
    uint16_t kind;        // 1..6
    uint16_t sampleSize;  // 1 8-bit, 2 16-bit
    uint16_t channels;    // 1 or 2
};
// Buffer size in bytes of what the host plays, the ring's buffer count (at
// most 32 are used) and the codec ids the host decodes.
struct SoundOutputRequest {
    uint16_t bufferBytes;
    uint16_t bufferCount;
    uint16_t codecCount;
    const int32_t* codecs;
};
static_assert(sizeof(SoundOutputFormat) == 6, "the output format record is 6 bytes");
static_assert(sizeof(SoundOutputRequest) == 12, "the output request record is 12 bytes");

// Below this a block cannot hold a player.
enum { PLAYER_MIN_BLOCK_SIZE = 32768 };

enum PlayerStepStatus {
    PLAYER_STEP_IDLE = 0,
    PLAYER_STEP_REDRAW = 1,
    PLAYER_STEP_ERROR = 2,
    PLAYER_STEP_ERROR_REDRAW = 3,
    PLAYER_STEP_ABORTED = 4,
    PLAYER_STEP_STALLED = 5,
    PLAYER_STEP_YIELDED = 6,
    PLAYER_STEP_ABORTED_ERROR = 7,
    PLAYER_STEP_STALLED_ERROR = 8,
    PLAYER_STEP_YIELDED_ERROR = 9
};

// Core flags given to Player_Create.
enum {
    PLAYER_CORE_FOUR_WAY_KEYS = 0x1,
    PLAYER_CORE_EXTENDED_HOST = 0x10,   // image decoding slots, "Event@" labels, fscommand2 extras
    PLAYER_CORE_PERSISTENT_DATA = 0x20,
    PLAYER_CORE_SHUTDOWN_EVENT = 0x40,
    PLAYER_CORE_MASKED_BIT = 0x800000   // cleared at creation
};

// Key event types of Player_HandleKey.
enum {
    PLAYER_KEY_DOWN = 16,
    PLAYER_KEY_UP = 17,
    PLAYER_KEY_PRESS = 18
};

struct PlayerRect {
    int16_t xmin, xmax, ymin, ymax;
};
static_assert(sizeof(PlayerRect) == 8, "API rectangles are four s16");

// Header check and creation need no player.
uint16_t Player_CheckHeader(const uint8_t* data, uint32_t length);
Player* Player_Create(void* block, uint32_t size, uint32_t coreFlags);
void Player_Destroy(Player* player);

uint16_t Player_RegisterHost(Player* player, const HostTable* hostTable, struct PlayerApiTable* apiTable);
uint32_t Player_GetClientData(Player* player);
void Player_SetClientData(Player* player, uint32_t value);

// 0 when accepted; 16 (after raising error 16) when the index is refused.
uint16_t Player_SetEncoding(Player* player, int32_t index);
uint16_t Player_SetFrameBuffer(Player* player, void* pixels, uint16_t width, uint16_t height);
uint16_t Player_SetDisplayRect(Player* player, const PlayerRect* rect);
void Player_SetQuality(Player* player, int16_t quality);
uint16_t Player_GetQuality(Player* player);
void Player_SetBackgroundColor(Player* player, int16_t red, int16_t green, int16_t blue);
void Player_SetBackgroundAlpha(Player* player, uint16_t alpha, uint8_t transparent);
void Player_SetClipRect(Player* player, const PlayerRect* rect);
void Player_InvalidateRect(Player* player, const PlayerRect* rect);
void Player_GetUpdateRect(Player* player, PlayerRect* out);

// copy != 0 copies the movie into the engine heap; otherwise the caller's
// bytes are used in place and must outlive the player.
uint16_t Player_Load(Player* player, const uint8_t* data, uint32_t length, uint32_t ignored, uint16_t copy);
uint16_t Player_Step(Player* player, uint16_t advanceNow);
void Player_Play(Player* player);
void Player_Stop(Player* player);
void Player_Rewind(Player* player);
void Player_SetLoop(Player* player, uint16_t loop);
uint16_t Player_IsPlaying(Player* player);
uint16_t Player_GetCurrentFrame(Player* player);
uint16_t Player_GetFrameCount(Player* player);
void Player_GetMovieSize(Player* player, int16_t* width, int16_t* height);
// The host may set the word at any time; the engine only reads it.
uint16_t* Player_GetAbortFlagPtr(Player* player);

uint16_t Player_HandleKey(Player* player, uint16_t keyCode, uint16_t eventType);
uint16_t Player_PressKey(Player* player, uint16_t keyCode);
uint16_t Player_SetInputText(Player* player, const uint8_t* text, uint32_t length);

uint16_t Player_SetDeviceSoundFormats(Player* player, uint16_t count, const uint32_t* formats);
uint16_t Player_InitSoundOutput(Player* player, const SoundOutputFormat* format, const SoundOutputRequest* request);
void Player_OnSoundBufferDone(Player* player);
void Player_ResetSoundQueue(Player* player);

uint16_t Player_OnLoadData(Player* player, uint32_t requestId, const uint8_t* data, uint32_t length);
uint16_t Player_OnLoadDone(Player* player, uint32_t requestId, uint16_t status);

uint16_t Player_SendEvent(Player* player, const char* label);
// Called by the host from inside the slots that answer with a string.
uint16_t Player_SetHostAnswer(Player* player, const char* text);

// Coordinate conversion between device pixels and movie pixels (16.16).
uint16_t Player_ScreenToMovie(Player* player, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
uint16_t Player_MovieToScreen(Player* player, int32_t x, int32_t y, int32_t* outX, int32_t* outY);
uint16_t Player_ScreenToMovieF(Player* player, float x, float y, float* outX, float* outY);
uint16_t Player_MovieToScreenF(Player* player, float x, float y, float* outX, float* outY);

// View changes; angles, factors, centres and offsets are 16.16.
uint16_t Player_CanAdjustView(Player* player);
void Player_ResetView(Player* player);
uint16_t Player_RotateBy(Player* player, int32_t angle, int32_t centreX, int32_t centreY);
uint16_t Player_ScaleBy(Player* player, int32_t factor, int32_t centreX, int32_t centreY);
uint16_t Player_PanBy(Player* player, int32_t dx, int32_t dy);

// Index 0: Player_GetUsedMemory, 1: Player_GetTotalMemory, else null.
void* Player_GetExtension(Player* player, uint32_t index);
uint32_t Player_GetUsedMemory(Player* player);
uint32_t Player_GetTotalMemory(Player* player);

uint16_t Player_ToBool(Player* player, uint32_t word);
uint16_t Player_ReturnTrue(Player* player);
uint16_t Player_Reserved1(Player* player);
void Player_Reserved2(Player* player);
uint16_t Player_Reserved3(Player* player);

typedef uint32_t (*PlayerMemoryQueryFn)(Player*);

// The table Player_RegisterHost fills for hosts that call through a table.
// The host writes version and size (at least 212; exactly 224 also fills the
// last three slots); slot 0x68 is left as the host set it.
struct PlayerApiTable {
    uint16_t version;                                                        // 0x00
    uint16_t size;                                                           // 0x02
    uint16_t (*checkHeader)(const uint8_t*, uint32_t);                       // 0x04
    Player* (*create)(void*, uint32_t, uint32_t);                            // 0x08
    void (*destroy)(Player*);                                                // 0x0C
    uint32_t (*getClientData)(Player*);                                      // 0x10
    void (*setClientData)(Player*, uint32_t);                                // 0x14
    void (*setBackgroundColor)(Player*, int16_t, int16_t, int16_t);          // 0x18
    uint16_t (*setEncoding)(Player*, int32_t);                               // 0x1C
    uint16_t (*setDisplayRect)(Player*, const PlayerRect*);                  // 0x20
    uint16_t (*setFrameBuffer)(Player*, void*, uint16_t, uint16_t);          // 0x24
    uint16_t (*setInputText)(Player*, const uint8_t*, uint32_t);             // 0x28
    void (*setLoop)(Player*, uint16_t);                                      // 0x2C
    void (*setQuality)(Player*, int16_t);                                    // 0x30
    uint16_t (*load)(Player*, const uint8_t*, uint32_t, uint32_t, uint16_t); // 0x34
    uint16_t (*step)(Player*, uint16_t);                                     // 0x38
    void (*stop)(Player*);                                                   // 0x3C
    void (*play)(Player*);                                                   // 0x40
    void (*setClipRect)(Player*, const PlayerRect*);                         // 0x44
    void (*invalidateRect)(Player*, const PlayerRect*);                      // 0x48
    uint16_t (*setDeviceSoundFormats)(Player*, uint16_t, const uint32_t*);   // 0x4C
    void (*rewind)(Player*);                                                 // 0x50
    uint16_t (*getCurrentFrame)(Player*);                                    // 0x54
    void (*getUpdateRect)(Player*, PlayerRect*);                             // 0x58
    uint16_t* (*getAbortFlagPtr)(Player*);                                   // 0x5C
    uint16_t (*getQuality)(Player*);                                         // 0x60
    void (*getMovieSize)(Player*, int16_t*, int16_t*);                       // 0x64
    void* unused68;                                                          // 0x68
    uint16_t (*isPlaying)(Player*);                                          // 0x6C
    uint16_t (*getFrameCount)(Player*);                                      // 0x70
    uint16_t (*handleKey)(Player*, uint16_t, uint16_t);                      // 0x74
    uint16_t (*pressKey)(Player*, uint16_t);                                 // 0x78
    uint16_t (*reserved1a)(Player*);                                         // 0x7C
    uint16_t (*reserved1b)(Player*);                                         // 0x80
    void (*reserved2)(Player*);                                              // 0x84
    uint16_t (*reserved3)(Player*);                                          // 0x88
    uint16_t (*toBool)(Player*, uint32_t);                                   // 0x8C
    uint16_t (*onLoadDone)(Player*, uint32_t, uint16_t);                     // 0x90
    uint16_t (*onLoadData)(Player*, uint32_t, const uint8_t*, uint32_t);     // 0x94
    uint16_t (*initSoundOutput)(Player*, const SoundOutputFormat*, const SoundOutputRequest*);  // 0x98
    void (*onSoundBufferDone)(Player*);                                      // 0x9C
    void (*resetSoundQueue)(Player*);                                        // 0xA0
    uint16_t (*returnTrueA)(Player*);                                        // 0xA4
    uint16_t (*returnTrueB)(Player*);                                        // 0xA8
    uint16_t (*screenToMovie)(Player*, int32_t, int32_t, int32_t*, int32_t*); // 0xAC
    uint16_t (*movieToScreen)(Player*, int32_t, int32_t, int32_t*, int32_t*); // 0xB0
    uint16_t (*screenToMovieF)(Player*, float, float, float*, float*);       // 0xB4
    uint16_t (*movieToScreenF)(Player*, float, float, float*, float*);       // 0xB8
    uint16_t (*canAdjustView)(Player*);                                      // 0xBC
    void (*resetView)(Player*);                                              // 0xC0
    uint16_t (*rotateBy)(Player*, int32_t, int32_t, int32_t);                // 0xC4
    uint16_t (*scaleBy)(Player*, int32_t, int32_t, int32_t);                 // 0xC8
    uint16_t (*panBy)(Player*, int32_t, int32_t);                            // 0xCC
    void* (*getExtension)(Player*, uint32_t);                                // 0xD0
    // Written only when size is exactly 224.
    uint16_t (*sendEvent)(Player*, const char*);                             // 0xD4
    uint16_t (*setHostAnswer)(Player*, const char*);                         // 0xD8
    void (*setBackgroundAlpha)(Player*, uint16_t, uint8_t);                  // 0xDC
};

enum {
    PLAYER_API_TABLE_MIN_SIZE = 212,  // 0xD4
    PLAYER_API_TABLE_FULL_SIZE = 224  // 0xE0
};

#define PLAYER_API_SLOT(field, offset) \
    static_assert(offsetof(PlayerApiTable, field) == (offset), "player API slot " #field " moved")
PLAYER_API_SLOT(checkHeader, 0x04);
PLAYER_API_SLOT(destroy, 0x0C);
PLAYER_API_SLOT(setBackgroundColor, 0x18);
PLAYER_API_SLOT(load, 0x34);
PLAYER_API_SLOT(setDeviceSoundFormats, 0x4C);
PLAYER_API_SLOT(getMovieSize, 0x64);
PLAYER_API_SLOT(unused68, 0x68);
PLAYER_API_SLOT(reserved1a, 0x7C);
PLAYER_API_SLOT(toBool, 0x8C);
PLAYER_API_SLOT(returnTrueA, 0xA4);
PLAYER_API_SLOT(screenToMovie, 0xAC);
PLAYER_API_SLOT(canAdjustView, 0xBC);
PLAYER_API_SLOT(getExtension, 0xD0);
PLAYER_API_SLOT(sendEvent, 0xD4);
PLAYER_API_SLOT(setBackgroundAlpha, 0xDC);
#undef PLAYER_API_SLOT
static_assert(offsetof(PlayerApiTable, sendEvent) == PLAYER_API_TABLE_MIN_SIZE, "short API table is 212 bytes");
static_assert(sizeof(PlayerApiTable) == PLAYER_API_TABLE_FULL_SIZE, "full API table is 224 bytes");

#endif
