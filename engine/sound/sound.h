// Sound records: the SoundData of a sound character or a sprite's stream
// head, and the SoundInstance of one playing or starting sound.
//
// Instances are reference counted: the mixer's list, the sprite that owns a
// stream and a caller during a start each hold one; the last release
// destroys the instance. Nothing here is audible by itself: decoding, mixing
// and device playback go through the host's sound slots (mixer.h,
// device_sound.h).
#ifndef LUMARIND_SOUND_SOUND_H
#define LUMARIND_SOUND_SOUND_H

#include <stdint.h>

struct CharacterRecord;
struct Mixer;
struct Player;
struct SoundInstance;

// The SWF sound format byte: bits 4..7 codec, 2..3 rate index, 1 16-bit,
// 0 stereo. 0xF0 and above is a device sound (ring-tone data).
enum {
    SOUND_FORMAT_STEREO = 0x01,
    SOUND_FORMAT_16BIT = 0x02,
    SOUND_FORMAT_RATE_MASK = 0x0C,
    SOUND_FORMAT_DEVICE = 0xF0,
    SOUND_CODEC_RAW = 0,
    SOUND_CODEC_ADPCM = 1,
    SOUND_CODEC_MP3 = 2,
    SOUND_CODEC_RAW_LE = 3,
    SOUND_ENVELOPE_MAX = 8,
    SOUND_BUFFER_MAX = 32,
    SOUND_LEVEL_UNITY = 32768,
    SOUND_INSTANCE_SIZE = 304,
    SOUND_DATA_SIZE = 29
};

#define SOUND_OUT_POINT_NONE 0x7FFFFFFFu

// Instance flags (from SOUNDINFO).
enum {
    SOUND_FLAG_NO_MULTIPLE = 0x1,
    SOUND_FLAG_STOP = 0x2
};

// Packed: it lives inside a character's type area and a sprite's stream-head
// bytes, 29 bytes each.
#pragma pack(push, 1)
struct SoundData {
    uint32_t format;        // the format byte
    int32_t sampleCount;    // event sounds; samples per block for a stream head
    const uint8_t* data;    // the sound bytes (a stream head: the current block)
    uint32_t length;
    uint32_t seekSamples;   // MP3 delay (event) or latency (stream)
    uint32_t cachedHandle;  // the host's cached device sound, 0 when not cached
    uint32_t deviceFormat;  // the listed device format the data matched
    uint8_t played;         // handed to the host or started
};
#pragma pack(pop)
static_assert(sizeof(SoundData) == SOUND_DATA_SIZE, "sound data is 29 bytes");

struct SoundEnvelopePoint {
    uint32_t position;  // 44.1 kHz samples
    uint16_t left;      // 0..32768
    uint16_t right;
};

typedef bool (*SoundRefillFn)(SoundInstance* instance);

struct SoundInstance {
    Mixer* mixer;           // linked in, or null
    SoundInstance* next;
    Player* player;
    int32_t refCount;
    uint8_t stopRequested;
    uint8_t devicePlaying;  // the player's current device sound, playing
    uint8_t pad0[2];
    void* owner;            // the clip whose StartSound started it (a button: the focus manager)
    void* soundClip;        // the sprite whose sound transform applies
    CharacterRecord* character;
    SoundData* data;
    int32_t envelopeCount;
    SoundEnvelopePoint envelope[SOUND_ENVELOPE_MAX];
    uint32_t flags;         // SOUND_FLAG_*
    int32_t loopCount;
    uint32_t inPoint;       // 44.1 kHz samples
    uint32_t outPoint;
    SoundRefillFn refill;   // stream sounds
    void* refillContext;    // the stream's sprite
    int32_t contributed[SOUND_BUFFER_MAX];  // samples given to each output buffer
    uint32_t totalPlayed;
    uint32_t creditTick;    // ms clock of the last credit
    int32_t blockSamples;   // samples left in the current stream block
    int16_t seekSamples;
    uint8_t seekPending;
    uint8_t firstBuffer;    // 1 until the first buffer (fade in)
    uint8_t decoderEmpty;
    uint8_t stalled;
    uint8_t pad1[2];
    int32_t position;       // samples at the sound's rate
    int32_t endPosition;
    uint8_t hasPrevFrame;
    uint8_t pad2[3];
    uint8_t prevFrame[4];   // last sample frame of the previous block, own format
    uint32_t decoder;       // host decoder handle
    uint32_t envelopePosition;  // running 44.1 kHz position for the envelope
    int32_t silenceQueued;  // stream: samples of silence still to give
};
static_assert(sizeof(SoundInstance) == SOUND_INSTANCE_SIZE, "a sound instance is 304 bytes");

// Rate shift of a format byte: halvings from 44100 Hz (5512: 3 ... 44100: 0).
inline int32_t Sound_RateShift(uint32_t format) { return 3 - (int32_t)((format & SOUND_FORMAT_RATE_MASK) >> 2); }
// Bytes of one sample frame of a format byte.
inline int32_t Sound_FrameBytes(uint32_t format)
{
    return ((format & SOUND_FORMAT_16BIT) ? 2 : 1) * ((format & SOUND_FORMAT_STEREO) ? 2 : 1);
}
inline int32_t Sound_Codec(uint32_t format) { return (int32_t)((format >> 4) & 0xF); }
inline bool Sound_IsDeviceFormat(uint32_t format) { return (format & 0xFF) >= SOUND_FORMAT_DEVICE; }

void Sound_ClearData(SoundData* data);
// The SoundData of a sound character (its type area).
SoundData* Sound_CharacterData(CharacterRecord* character);

// Mixer and next null, no references, flags 0, in point 0, out point none,
// first buffer 1, everything else 0.
void Sound_InitInstance(SoundInstance* instance, Player* player);
// A new instance from the engine heap, initialised; null without memory.
SoundInstance* Sound_NewInstance(Player* player);
void Sound_Retain(SoundInstance* instance);
// Drops a reference; the last one destroys and frees the instance.
void Sound_Release(SoundInstance* instance);
// Reaps it from its mixer, closes its decoder, stops it on the device when
// it was played there; flag bit 0 frees it.
void Sound_DestroyInstance(SoundInstance* instance, uint32_t flags);
// Flags it for stopping; the mixer reaps it.
void Sound_StopInstance(SoundInstance* instance);
// Linked in a running mixer and not flagged.
bool Sound_IsPlaying(const SoundInstance* instance);
// The frame a stream's playback has reached.
int32_t Sound_StreamFrame(const SoundInstance* instance);
void Sound_SetSampleData(SoundInstance* instance, SoundData* data);
// A sound character being freed: its cached device sound goes back to the
// host and the mixer stops every instance of it (nothing without a player).
void Sound_FreeCharacter(Player* player, CharacterRecord* character);

#endif
