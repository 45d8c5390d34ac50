// The Player: the engine's one root object. Everything of one playing movie
// hangs from it or is embedded in it, and every engine function receives it.
// Its first word belongs to the host (hostObject); the rest is the engine's.
//
// Fields are in the order of the player record; members of modules that are
// not part of the engine yet join in their place when those modules do.
#ifndef LUMARIND_CORE_PLAYER_H
#define LUMARIND_CORE_PLAYER_H

#include <stdint.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/page_heap.h"
#include "core/pool.h"
#include "input/focus.h"
#include "input/text_ops.h"
#include "net/url.h"
#include "player_api.h"
#include "render/shape_parser.h"
#include "script/arena.h"
#include "script/hash.h"
#include "script/num.h"
#include "script/persist.h"
#include "script/value.h"
#include "swf/geom.h"
#include "swf/movie.h"
#include "swf/stage.h"

struct DriverHooks;
struct FrameBufferDesc;
struct UrlRequest;
struct PlayerEvent;
struct EditText;
struct SoundInstance;

enum {
    PLAYER_QUALITY_LOW = 0,
    PLAYER_QUALITY_HIGH = 1,
    PLAYER_OBJECT_TAG = 1  // Heap_New tag of engine objects
};

// Bits accepted by Player_SetSoundCap.
enum {
    PLAYER_SOUND_CAP_MFI = 0x1,
    PLAYER_SOUND_CAP_CMIDI = 0x2,
    PLAYER_SOUND_CAP_MIDI = 0x4,
    PLAYER_SOUND_CAP_SMAF = 0x8,
    PLAYER_SOUND_CAP_MP3 = 0x10,
    PLAYER_SOUND_CAP_STREAM = 0x8000
};

struct Player {
    void* hostObject;           // the host's own object; host functions find it here
    PageHeap pageHeap;
    HostContext* hostContext;
    int32_t soundServiceMs;
    uint8_t subFrameStep;       // every step waits for the frame's due time
    uint32_t heapSize;          // the caller's block
    uint32_t heapGrown;         // host blocks given to the heap
    // movies and stage
    MovieInstance root;         // level 0: the root movie and main timeline
    Stage stage;
    FrameBufferDesc* frameBuffer;
    Pool lineRecordPool;        // text-field line records
    HashTable boundFields;      // StrHash, keys owned: text fields bound to variable names
    HashTable variableRegistry; // PtrHash: variables changed since the last text-field sync
    int32_t quality;            // 0 low, 1 high
    uint8_t bestQuality;
    uint8_t redrawOnce;         // a stopped player still renders once
    uint8_t loaded;
    uint8_t notStarted;
    int32_t soundBufferTime;    // seconds
    UrlRequest* urlQueueHead;
    UrlRequest* urlQueueTail;
    int32_t eventSerial;
    uint16_t currentEventType;
    uint16_t currentEventKey;
    uint8_t stuck;              // scripts are stuck: no action runs again
    uint8_t halted;
    uint8_t scriptsPending;     // the next step runs the action queue first
    uint8_t draining;
    int32_t actionBudget;
    PlayerEvent* pendingEvents;
    int32_t scriptDepth;        // above 0 while scripts run
    uint32_t nextFrameTick;     // milliseconds
    int32_t remainingFrameMs;
    uint8_t started;
    uint8_t clockRunning;
    uint8_t errorRaised;        // cleared at the start of each step
    uint8_t outOfMemory;
    uint8_t errorDeferral;
    uint8_t deferredError;
    uint32_t activitySeconds;   // seconds clock at the step's start or the last input
    uint8_t frameDone;
    uint16_t stepState;         // 0, or 4 aborted / 5 stalled render to resume
    uint16_t abortWord;         // written by the host at any time
    Num timerBase;              // the zero of getTimer
    EditText* inputField;       // waiting for the host's text input
    int32_t soundTransform[5];
    SoundInstance* currentDeviceSound;  // the device sound playing through the host
    uint32_t sliceStartTick;
    uint16_t reentryCount;
    // the interpreter's value stack: values survive from one run to the next
    ScriptValue* valueStack;
    int32_t valueCount;
    int32_t valueCapacity;
    uint8_t shutdownRunning;    // the shutdown events run (a quit inside them only ends)
    // character encodings: the record in force is one of the ten or the default
    TextOps languageTextOps[TEXT_ENCODING_COUNT];
    int32_t encodingIndex;      // -1: no encoding chosen
    TextOps* currentTextOps;
    TextOps defaultTextOps;     // Shift_JIS
    TextOpsMapFn cachedToUnicode;  // currentTextOps->toUnicode, for the glyph lookup
    int32_t lastKeyCode;
    int32_t lastKeyEventType;
    UrlObject playerUrl;        // the base of the URLs the movie names
    uint16_t soundCaps;
    uint16_t deviceCaps;        // the host's capability answer
    uint8_t stopped;
    uint8_t rewindPending;
    uint8_t dead;               // destroyed or a fatal error; nearly every entry refuses
    uint8_t stopRequested;
    uint8_t starting;
    uint8_t destroyDeferred;    // destroy when the outermost call leaves
    uint16_t rootState;
    int32_t callDepth;          // guarded API calls in progress
    uint8_t inputPending;
    Arena scratchArena;
    Arena placementArena;
    FocusManager focus;         // keypad focus, focus rectangle, tab list
    Rect displayRect;           // device pixels; empty until set
    int32_t urlRequestsThisRun;
    int32_t vibrateRequested;
    uint32_t clientData;
    uint8_t softKeysSet;
    uint8_t vibrating;
    uint8_t deviceSoundsCached;
    uint8_t heapGrowthAllowed;
    uint8_t firstLoadPending;
    uint32_t callErrorFlags;    // cleared by every guarded call
    uint8_t timeCacheValid;
    uint8_t dateCacheValid;
    uint16_t timeDateCache[7];
    uint32_t keyDownTick;
    uint32_t keyPressMs;
    HashTable frameLabelCache;  // StrHash
    PersistStore persistStore;
    uint8_t hostCallActive;     // a host data call may answer through Player_SetHostAnswer
    uint8_t hostAnswered;
    char* hostAnswer;
    char* defaultPersistName;
    int32_t viewRotation;       // 16.16 degrees
    int32_t userScale;          // 16.16
    // Shape parsing: [0] shapes, texts and the start of morphs, [1] the end
    // shapes of morphs.
    ShapeParseContext shapeParsers[2];
    uint8_t scratchMemory[ARENA_SCRATCH_SIZE];
    uint8_t placementMemory[ARENA_PLACEMENT_SIZE];
    // frame driver: the work it hands to modules above it (driver_hooks.h)
    const DriverHooks* driverHooks;
};

// The call guard. Player_EnterCall refuses (false) a null or dead player and
// a call made while another is running; otherwise it counts the call and
// clears callErrorFlags. Player_LeaveCall ends it and carries out a destroy
// that was asked for meanwhile: the caller must not touch the player after.
bool Player_EnterCall(Player* player);
void Player_LeaveCall(Player* player);
// Entry points that only refuse a null or dead player.
inline bool Player_IsAlive(const Player* player) { return player != nullptr && !player->dead; }

void Player_Construct(Player* player, HostContext* context);
// Flag bit 0 also frees the player.
void Player_Destruct(Player* player, uint32_t flags);

// Heap hooks installed by Player_Create (data is the player).
void Player_OnHeapExhausted(void* player);
void* Player_GrowHeap(void* player, uint32_t bytes, uint32_t* sizeGot);
void Player_FreeHeapBlock(void* player, void* block);
// The page heap's host hooks: units of 32 KB while heap growth is allowed.
void* Player_AllocPageUnits(void* player, uint32_t units);
void Player_FreePageBlock(void* player, void* block);

// First load: heap growth is allowed unless the host's memory answer is 0.
void Player_QueryMemoryGrowth(Player* player);
// 2 is stored as 1; the view follows, collecting the dirty area.
void Player_ApplyQuality(Player* player, int32_t quality);
// Recomputes the view from the root's frame rect, the display rect and the
// quality; then mode 1 renders at once, mode 2 only collects the dirty
// region, any other mode does nothing more.
void Player_UpdateView(Player* player, int32_t mode);
// Only the bits of PLAYER_SOUND_CAP_* are accepted.
bool Player_SetSoundCap(Player* player, uint16_t bit, bool on);
void Player_FlushCaches(Player* player);
// Before destruction: a rewind is requested, the soft keys are given back,
// the device sound stops and cached device sounds go back to the host.
void Player_Shutdown(Player* player);
// Unless dead: "Event@ShutDown" with core flag 0x40, then (unless that made
// the player dead) the persistent data is saved with core flag 0x20.
void Player_RunShutdownEvents(Player* player);
void Player_ReleaseDeviceSounds(Player* player);
// The persistent-data hooks: every entry of the store goes to the host's save
// slot; a load asks the host for name's data, or for the default name's when
// name is null (nothing when both are null).
void Persist_SaveAll(Player* player);
void Persist_Load(Player* player, const char* name);
// Keeps a copy of the host's answer while a host data call is active.
bool Player_StoreHostAnswer(Player* player, const char* text);

// The stage's background colour from the host's channel values, each clamped
// to 0..255: opaque 0xAARRGGBB.
uint32_t Player_HostBackgroundColour(int16_t red, int16_t green, int16_t blue);

#endif
