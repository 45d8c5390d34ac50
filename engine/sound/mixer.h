// Mixer: the software sound mixer shared by the players of one host context.
//
// The host decodes (one decoder per playing sound, slots 0x58..0x6C); the
// mixer mixes the decoded blocks into a ring of PCM output buffers that the
// host plays (slots 0x54, 0x64, 0x68) and reports back one by one through
// Player_OnSoundBufferDone. On the way each sound is converted to the output
// format, faded in, shaped by its SOUNDINFO envelope and scaled by the sound
// transforms of its clips and the player. When more buffers than the ring
// holds were mixed with nothing playing, the output stops by itself.
//
// Block lengths count samples at 44100 Hz; a rate shift turns them into
// samples at a given rate. A host that never configures the output leaves
// the mixer idle: nothing starts.
#ifndef LUMARIND_SOUND_MIXER_H
#define LUMARIND_SOUND_MIXER_H

#include <stdint.h>

#include "host_table.h"
#include "player_api.h"
#include "sound/sound.h"

struct HostContext;
struct Player;
struct Sprite;

enum {
    MIXER_SIZE = 1408,
    MIXER_TEMP_BUFFERS = 8,
    MIXER_DEFAULT_BUFFERS = 4,
    MIXER_DEFAULT_BLOCK = 32768,
    // Codec ids a host lists.
    MIXER_CODEC_RAW = 0x1030000,
    MIXER_CODEC_ADPCM = 0x1020000,
    MIXER_CODEC_MP3 = 0x1010001,
    MIXER_CODEC_RAW_LE = 0x1030001
};

struct MixerRing {
    int32_t index[SOUND_BUFFER_MAX];
    int32_t head;
    int32_t count;
};

struct Mixer {
    SoundInstance* instances;
    int32_t silentBuffers;        // consecutive buffers mixed with no instance
    int32_t blockLength;          // samples at 44100 Hz per output buffer
    int32_t bufferCount;          // 1..32
    int32_t samplesPerBuffer;     // at the mixing rate
    int32_t bytesPerBuffer;
    uint8_t* buffers[SOUND_BUFFER_MAX];
    int32_t tempSize;             // bytes: block length x 4
    int32_t tempNext;
    uint8_t* temps[MIXER_TEMP_BUFFERS];
    uint8_t starting;
    uint8_t pad0[3];
    HostSoundBuffer records[SOUND_BUFFER_MAX];
    HostContext* owner;
    uint32_t formatFlags;         // stereo | 16-bit << 1 | rate index << 2
    HostSoundBuffer* filled[SOUND_BUFFER_MAX];
    MixerRing ready;
    MixerRing playing;
    int32_t submitted;
    uint8_t running;
    uint8_t configured;
    uint8_t deviceSoundsEnabled;
    uint8_t walking;              // a buffer is being mixed: reaping waits
    uint16_t mixingKind;
    uint16_t outputKind;
    uint8_t* resampled[SOUND_BUFFER_MAX];
    uint32_t* deviceFormats;
    int32_t deviceFormatCount;
    int32_t* codecs;
    uint16_t codecCount;
    uint16_t pad2;
    Player* player;               // whose host receives the calls
    int32_t tempAllocSize;        // the size the temporary buffers were made with
};
static_assert(sizeof(Mixer) == MIXER_SIZE, "the mixer is 1408 bytes");

// The sound transform: five percentages (100 = unity): volume, left to
// left, right to left, left to right, right to right.
struct SoundTransform {
    int32_t volume;
    int32_t ll, rl, lr, rr;
};

void Mixer_Clear(Mixer* mixer);
// Empty, 4 buffers, format 0, block 32768, not running or configured.
void Mixer_InitDefaults(Mixer* mixer, HostContext* owner);
// A cleared mixer with defaults from the engine heap, or null.
Mixer* Mixer_Create(HostContext* owner);
// Stops and frees everything it holds; flag bit 0 frees the mixer.
void Mixer_Destroy(Mixer* mixer, uint32_t flags);

bool Mixer_Configure(Mixer* mixer, Player* player, const SoundOutputFormat* format,
                     const SoundOutputRequest* request);
// The codec id the host listed for a format byte's codec, else 0.
int32_t Mixer_FindCodec(const Mixer* mixer, uint32_t format);

void Mixer_StartSound(Mixer* mixer, SoundInstance* instance);
void Mixer_RequestStop(Mixer* mixer, SoundInstance* instance);
void Mixer_ReapStopped(Mixer* mixer);
void Mixer_StopAll(Mixer* mixer);
// Every instance of the sound data stops.
void Mixer_StopSound(Mixer* mixer, const SoundData* data);
bool Mixer_IsSoundPlaying(const Mixer* mixer, const SoundData* data);
// Instances the clip started stop (unless keep); no instance keeps a
// reference to the clip afterwards.
void Mixer_StopForClip(Mixer* mixer, void* clip, bool keep);
void Mixer_DetachSprite(SoundInstance* list, void* sprite);

bool Mixer_Start(Mixer* mixer);
void Mixer_Stop(Mixer* mixer, bool stopInstances);
void Mixer_StopOutput(Mixer* mixer);
void Mixer_Resume(Mixer* mixer, Player* player);
bool Mixer_IsRunning(const Mixer* mixer);
bool Mixer_StartOutput(Mixer* mixer);
void Mixer_StopOutputQueue(Mixer* mixer);

void Mixer_RefillFreeBuffers(Mixer* mixer);
void Mixer_FillBuffer(Mixer* mixer, int32_t index, bool silence);
void Mixer_MixBuffer(Mixer* mixer, int32_t index);
void Mixer_PushReady(Mixer* mixer, int32_t index);
void Mixer_SubmitBuffers(Mixer* mixer);
void Mixer_OnBufferDone(Mixer* mixer);
void Mixer_BufferPlayed(Mixer* mixer, int32_t index);
void Mixer_ResetQueues(Mixer* mixer);

bool Mixer_AllocBuffers(Mixer* mixer);
void Mixer_FreeBuffers(Mixer* mixer);
uint8_t* Mixer_NextTempBuffer(Mixer* mixer);
void Mixer_Shutdown(Mixer* mixer);

// The mixer of a player's host context, or null.
Mixer* Mixer_OfPlayer(const Player* player);

// Driver hooks (driver_hooks.h).
void Sound_DriverRefill(Player* player);
bool Sound_DriverMixerRunning(Player* player);
void Sound_DriverStopOutput(Player* player);
void Sound_DriverStartOutput(Player* player);

#endif
