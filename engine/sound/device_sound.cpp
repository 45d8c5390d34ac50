// Device sounds (see device_sound.h).
#include "sound/device_sound.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/player.h"
#include "core/player_error.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "swf/dictionary.h"
#include "swf/movie.h"

namespace {

// Recognises ring-tone data by its leading bytes, picks a format from the host's list and plays
// the sound through host calls instead of the mixer's own buffers. Mixer_SetDeviceFormats stores
// the list, whose order is the order of preference, and Mixer_MatchDeviceFormat turns raw data
// into one of its values. Mixer_StartDeviceSound acts on such a value in SoundData. The player has
// one current device sound; stopping or replacing it only flags the instance, which stays in the
// mixer's list until Mixer_ReapStopped runs. Cache handles live in SoundData until
// Sound_ReleaseCachedSounds gives them back.
inline uint32_t LoadBE32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Does no length check: the caller must know that four bytes are readable at p.
inline bool HasTag(const uint8_t* p, const char* tag) { return memcmp(p, tag, 4) == 0; }

// The cache bit tells how to play a sound, not what its data is, so it is masked off before
// comparing: 0x80040002 equals 0x40002.
inline uint32_t Unflagged(uint32_t format) { return format & ~DEVICE_FORMAT_CACHE; }

}  // namespace

uint32_t Sound_ClassifyDeviceData(const uint8_t* data, uint32_t length)
{
    if (!data || length < 4)
        return 0;
    if (HasTag(data, "MThd"))
        return DEVICE_FAMILY_MIDI;
    if (HasTag(data, "melo"))
        return DEVICE_FAMILY_MFI;
    if (HasTag(data, "FLCS"))
        return DEVICE_FAMILY_CONTAINER;
    // SMAF needs 18 bytes, since the second tag lies at offset 8 and the deciding byte at offset
    // 17.
    if (!HasTag(data, "MMMD") || length <= 17 || !HasTag(data + 8, "CNTI"))
        return 0;
    // The high half decides first, and the low half counts only when the high half is 3 to 5. So
    // 0x32 gives 0x40003, 0x35 gives 0x40005 and 0x39 gives 0.
    uint32_t high = data[17] >> 4;
    uint32_t low = data[17] & 0xF;
    if (high <= 2)
        return DEVICE_FAMILY_SMAF | 2;
    if (high >= 6)
        return 0;
    if (low <= 1)
        return DEVICE_FAMILY_SMAF | 2;
    if (low <= 3)
        return DEVICE_FAMILY_SMAF | 3;
    if (low <= 8)
        return DEVICE_FAMILY_SMAF | 5;
    return 0;
}

// The outputs mean something only when the result is nonzero: a corrupt entry after a match
// returns 0 with both already written.
uint32_t Sound_FindInContainer(const Mixer* mixer, Player* player, const uint8_t* data, uint32_t length,
                               const uint8_t** outData, uint32_t* outLength)
{
    if (!mixer || !data || length < 5) {
        Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
        return 0;
    }
    int32_t count = data[4];
    uint32_t at = 5;
    // One past the last rank, so the first search covers the whole list.
    int32_t bestRank = mixer->deviceFormatCount;
    uint32_t best = 0;
    for (int32_t e = 0; e < count; ++e) {
        // Each header and the data it announces must lie wholly inside.
        if (at > length || length - at < 8) {
            Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
            return 0;
        }
        uint32_t code = LoadBE32(data + at);
        uint32_t size = LoadBE32(data + at + 4);
        at += 8;
        // at cannot exceed length here, so the subtraction does not wrap; testing at + size
        // instead could overflow for a huge size.
        if (size > length - at) {
            Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
            return 0;
        }
        // Only ranks better than the current best are searched. With a list A, B, C, an entry C
        // sets rank 2, a later A sets rank 0, and a B after that changes nothing. Of two entries
        // with the same code the first wins.
        for (int32_t i = 0; i < bestRank; ++i) {
            if (Unflagged(mixer->deviceFormats[i]) == Unflagged(code)) {
                bestRank = i;
                // The host's own value is kept, not the entry's code, so that its cache bit
                // reaches the caller.
                best = mixer->deviceFormats[i];
                *outData = data + at;
                *outLength = size;
                break;
            }
        }
        at += size;
    }
    return best;
}

uint32_t Mixer_MatchDeviceFormat(const Mixer* mixer, Player* player, const uint8_t* data, uint32_t length,
                                 const uint8_t** outData, uint32_t* outLength)
{
    if (!mixer || mixer->deviceFormatCount <= 0)
        return 0;
    uint32_t family = Sound_ClassifyDeviceData(data, length);
    if (family == DEVICE_FAMILY_CONTAINER)
        return Sound_FindInContainer(mixer, player, data, length, outData, outLength);
    if (family == 0)
        return 0;
    for (int32_t i = 0; i < mixer->deviceFormatCount; ++i) {
        uint32_t listed = mixer->deviceFormats[i];
        // MFi data is classified without a sub-format, so any listed value of family 1 fits, such
        // as 0x10003. Other families must agree in full: 0x40002 does not match 0x40003.
        bool match = family == DEVICE_FAMILY_MFI ? ((Unflagged(listed) >> 16) == 1) : Unflagged(listed) == family;
        if (match) {
            *outData = data;
            *outLength = length;
            return listed;
        }
    }
    return 0;
}

bool Mixer_SetDeviceFormats(Mixer* mixer, Player* player, int32_t count, const uint32_t* formats)
{
    if (!mixer)
        return false;
    if (mixer->deviceFormats)
        Heap_Delete(mixer->deviceFormats);
    // The old list is dropped and device sounds are switched off first, so a failed allocation
    // below leaves an empty, disabled list.
    mixer->deviceFormats = nullptr;
    mixer->deviceFormatCount = 0;
    mixer->deviceSoundsEnabled = 0;
    if (count <= 0 || !formats)
        return true;
    mixer->deviceFormats = (uint32_t*)Heap_NewArray(mixer->owner->heap, (uint32_t)count, 4, 0, PLAYER_OBJECT_TAG);
    if (!mixer->deviceFormats)
        return false;
    memcpy(mixer->deviceFormats, formats, (size_t)count * 4);
    mixer->deviceFormatCount = count;
    mixer->deviceSoundsEnabled = 1;
    for (int32_t i = 0; i < count && player; ++i) {
        // The shift drops the sub-format: 0x80040005 becomes 4.
        switch (Unflagged(formats[i]) >> 16) {
        case 1: Player_SetSoundCap(player, PLAYER_SOUND_CAP_MFI, true); break;
        case 2: Player_SetSoundCap(player, PLAYER_SOUND_CAP_MIDI, true); break;
        case 3: Player_SetSoundCap(player, PLAYER_SOUND_CAP_CMIDI, true); break;
        case 4: Player_SetSoundCap(player, PLAYER_SOUND_CAP_SMAF, true); break;
        default: break;
        }
    }
    return true;
}

void Mixer_StartDeviceSound(Mixer* mixer, Player* player, SoundInstance* instance)
{
    if (!mixer || !player || !mixer->deviceSoundsEnabled || mixer->running)
        return;
    SoundData* data = instance->data;
    uint32_t listed = data->deviceFormat;
    uint32_t loop = instance->loopCount != 0 ? 1 : 0;
    if (listed & DEVICE_FORMAT_CACHE) {
        // A handle from an earlier play is reused; only a sound without one is sent to the host
        // for caching.
        if (!data->cachedHandle) {
            Player_ReleaseDeviceSounds(player);
            data->cachedHandle = HostCall_CacheSound(player, data->data, data->length, listed);
            if (!data->cachedHandle)
                return;
            player->deviceSoundsCached = 1;
        }
        // Linked like every played device sound, also when cached just now:
        // an unlinked one would go with the caller's reference while the
        // player still holds it as current.
        Player_StopDeviceSound(player);
        Player_SetCurrentDeviceSound(player, instance);
        HostCall_PlayCachedSound(player, data->cachedHandle, loop);
    } else if (listed != 0) {
        // Stopping first silences the host and clears the current sound before the new one takes
        // its place.
        Player_StopDeviceSound(player);
        Player_SetCurrentDeviceSound(player, instance);
        HostCall_PlaySound(player, data->data, data->length, listed, loop);
    } else {
        return;
    }
    // Mixer_Resume reads this mark and does not restart the output for a device sound that has
    // already played.
    data->played = 1;
    // Superseded device sounds were flagged; they go now.
    Mixer_ReapStopped(mixer);
    // The list holds its own reference, which Mixer_ReapStopped releases when it unlinks the
    // instance.
    Sound_Retain(instance);
    instance->mixer = mixer;
    instance->next = nullptr;
    SoundInstance** link = &mixer->instances;
    while (*link)
        link = &(*link)->next;
    *link = instance;
}

void Player_SetCurrentDeviceSound(Player* player, SoundInstance* sound)
{
    SoundInstance* previous = player->currentDeviceSound;
    // Setting the same sound again must not flag it as superseded; null simply clears the current
    // sound.
    if (previous && previous != sound) {
        previous->devicePlaying = 0;
        previous->stopRequested = 1;  // superseded: reaped by the mixer
    }
    player->currentDeviceSound = sound;
    if (sound)
        sound->devicePlaying = 1;
}

void Player_StopDeviceSound(Player* player)
{
    if (!player)
        return;
    SoundInstance* current = player->currentDeviceSound;
    if (!current || !current->devicePlaying)
        return;
    current->devicePlaying = 0;
    current->stopRequested = 1;
    player->currentDeviceSound = nullptr;
    HostCall_StopSound(player);
}

void Player_PauseDeviceSound(Player* player)
{
    // The playing mark stays set, so a later Player_StopDeviceSound still acts on this sound.
    if (player && player->currentDeviceSound && player->currentDeviceSound->devicePlaying)
        HostCall_StopSound(player);
}

void Sound_ReleaseCachedSounds(MovieInstance* movie, Player* player)
{
    if (!movie)
        return;
    for (int32_t b = 0; b < DICT_BUCKETS; ++b) {
        for (CharacterRecord* r = movie->buckets[b]; r; r = r->bucketNext) {
            if (r->type != CHAR_SOUND)
                continue;
            SoundData* data = Sound_CharacterData(r);
            if (data->cachedHandle) {
                HostCall_FreeCachedSound(player, data->cachedHandle);
                // With the handle cleared, a second call frees nothing and the next start caches
                // the sound again.
                data->cachedHandle = 0;
            }
        }
    }
}
