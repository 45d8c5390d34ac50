// Device sounds: ring-tone data (MIDI, MFi, SMAF, or a container of several)
// carried by a DefineSound of format 15 and rendered by the phone's own
// player through host slots 0x40..0x50. The host lists the formats it
// plays; a sound plays only when its data matches one of them.
//
// A listed format: bits 16..30 the family (1 MFi, 2 MIDI, 3 CMIDI, 4 SMAF),
// bits 0..15 a sub-format, bit 31 "cache the sound in the host first".
#ifndef LUMARIND_SOUND_DEVICE_SOUND_H
#define LUMARIND_SOUND_DEVICE_SOUND_H

#include <stdint.h>

struct Mixer;
struct MovieInstance;
struct Player;
struct SoundInstance;

enum {
    DEVICE_FAMILY_CONTAINER = 0x1000,
    DEVICE_FAMILY_MFI = 0x10000,
    DEVICE_FAMILY_MIDI = 0x20000,
    DEVICE_FAMILY_SMAF = 0x40000
};

#define DEVICE_FORMAT_CACHE 0x80000000u

// The family of the data: 0x20000 MIDI, 0x10000 MFi, 0x40002/3/5 SMAF,
// 0x1000 a container, 0 anything else.
uint32_t Sound_ClassifyDeviceData(const uint8_t* data, uint32_t length);
// The container entry whose code the host lists earliest: its data, length
// and the listed value. An entry header or data not wholly inside the
// container is corrupt data (fatal error 3) and gives 0.
uint32_t Sound_FindInContainer(const Mixer* mixer, Player* player, const uint8_t* data, uint32_t length,
                               const uint8_t** outData, uint32_t* outLength);
// The listed format the data matches (0: none), with the data to play.
uint32_t Mixer_MatchDeviceFormat(const Mixer* mixer, Player* player, const uint8_t* data, uint32_t length,
                                 const uint8_t** outData, uint32_t* outLength);
// Copies the list (count 0 disables device sounds) and sets the player's
// capability bit of each family listed. False without memory.
bool Mixer_SetDeviceFormats(Mixer* mixer, Player* player, int32_t count, const uint32_t* formats);
// Plays a device-sound instance through the host (only while the PCM output
// is not running).
void Mixer_StartDeviceSound(Mixer* mixer, Player* player, SoundInstance* instance);

// The player's current device sound. Setting one clears the playing mark of
// the one before, which the mixer then reaps.
void Player_SetCurrentDeviceSound(Player* player, SoundInstance* sound);
// When the current device sound plays: it stops (slot 0x50) and is forgotten.
void Player_StopDeviceSound(Player* player);
// When it plays: stopped through the host but kept current.
void Player_PauseDeviceSound(Player* player);

// Gives every cached device sound of the movie's sound characters back to
// the host (slot 0x48) and forgets the handles.
void Sound_ReleaseCachedSounds(MovieInstance* movie, Player* player);

#endif
