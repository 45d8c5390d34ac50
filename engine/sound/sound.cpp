// Sound records and instance lifetime (see sound.h).
#include "sound/sound.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/player.h"
#include "sound/device_sound.h"
#include "sound/mixer.h"
#include "swf/character.h"

// Manages the life of a sound instance, from a zeroed record through reference counting to
// teardown, and ties it to the sound data stored inside a character record. Stopping only sets a
// flag; the instance leaves the mixer when stopped instances are reaped. Teardown therefore
// detaches from the mixer first and then releases the decoder and the player's device sound.
static_assert(sizeof(SoundData) <= CHARACTER_TYPE_AREA_SIZE, "sound data fits a character's type area");
static_assert((int)CHARACTER_TYPE_AREA_CLEARED == (int)SOUND_DATA_SIZE, "definition clears exactly the sound data");

void Sound_ClearData(SoundData* data) { memset(data, 0, sizeof(*data)); }

SoundData* Sound_CharacterData(CharacterRecord* character) { return (SoundData*)character->typeData.raw; }

void Sound_InitInstance(SoundInstance* instance, Player* player)
{
    memset(instance, 0, sizeof(*instance));
    instance->player = player;
    instance->outPoint = SOUND_OUT_POINT_NONE;
    instance->firstBuffer = 1;
}

// The new instance has a reference count of 0, so a holder must call Sound_Retain before any
// Sound_Release. Null means no player, no host context or no memory.
SoundInstance* Sound_NewInstance(Player* player)
{
    if (!player || !player->hostContext)
        return nullptr;
    SoundInstance* instance =
        (SoundInstance*)Heap_New(sizeof(SoundInstance), player->hostContext->heap, PLAYER_OBJECT_TAG);
    if (instance)
        Sound_InitInstance(instance, player);
    return instance;
}

void Sound_Retain(SoundInstance* instance)
{
    if (instance)
        instance->refCount++;
}

void Sound_Release(SoundInstance* instance)
{
    // Testing for 0 or less also destroys an instance that was never retained.
    if (instance && --instance->refCount <= 0)
        Sound_DestroyInstance(instance, 3);
}

void Sound_DestroyInstance(SoundInstance* instance, uint32_t flags)
{
    if (!instance)
        return;
    if (Mixer* mixer = instance->mixer) {
        // Reaped under a temporary reference; while the mixer walks its list
        // the reap waits and the list's reference keeps the instance alive.
        instance->refCount++;
        instance->stopRequested = 1;
        Mixer_ReapStopped(mixer);
        instance->refCount--;
        // Still attached, so nothing may be freed yet; the stop request stays set.
        if (instance->mixer)
            return;
    }
    Player* player = instance->player;
    if (instance->decoder) {
        HostCall_CloseSoundDecoder(player, instance->decoder);
        instance->decoder = 0;
    }
    // The player must not keep a pointer to an instance that is about to go.
    if (player && player->currentDeviceSound == instance) {
        Mixer* mixer = Mixer_OfPlayer(player);
        if (instance->devicePlaying && mixer && mixer->deviceSoundsEnabled)
            HostCall_StopSound(player);
        player->currentDeviceSound = nullptr;
    }
    // Without bit 0 the contents are torn down but the storage stays with the caller.
    if (flags & 1)
        Heap_Delete(instance);
}

void Sound_StopInstance(SoundInstance* instance)
{
    if (instance)
        instance->stopRequested = 1;
}

bool Sound_IsPlaying(const SoundInstance* instance)
{
    return instance && instance->mixer && instance->mixer->running && !instance->stopRequested;
}

int32_t Sound_StreamFrame(const SoundInstance* instance)
{
    int32_t perBlock = instance->data ? instance->data->sampleCount : 0;
    if (perBlock <= 0)
        return 0;
    int32_t shift = Sound_RateShift(instance->data->format);
    uint32_t ms = 0;
    if (!instance->stalled) {
        // Estimates progress since the last credit, capped at 63 ms, while a stalled stream adds
        // none. The extra half block rounds to the nearest frame: at shift 1 with 1000 samples per
        // block, 2500 played and 50 ms give 2500 + 1100 + 500 = 4100, frame 4.
        ms = Host_GetTickCount() - instance->creditTick;
        if (ms > 63)
            ms = 63;
    }
    uint32_t played = instance->totalPlayed + ((ms * 44) >> shift) + (uint32_t)perBlock / 2;
    return (int32_t)(played / (uint32_t)perBlock);
}

void Sound_SetSampleData(SoundInstance* instance, SoundData* data)
{
    if (instance)
        instance->data = data;
}

void Sound_FreeCharacter(Player* player, CharacterRecord* character)
{
    if (!player || !character)
        return;
    SoundData* data = Sound_CharacterData(character);
    if (data->cachedHandle) {
        HostCall_FreeCachedSound(player, data->cachedHandle);
        data->cachedHandle = 0;
    }
    // Instances hold a plain pointer to this data, so those using it must stop before the
    // character goes.
    Mixer_StopSound(Mixer_OfPlayer(player), data);
}
