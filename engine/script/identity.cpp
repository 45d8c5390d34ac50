// "$version" and the capability variables (see identity.h). They describe
// the device, not the movie, so the capabilities are hidden from the forms
// a movie sends.
#include "script/identity.h"

#include "core/host_call.h"
#include "core/player.h"
#include "script/value.h"
#include "script/variables.h"
#include "swf/movie.h"

namespace {

// Callers pass a masked bit, and the conversion to bool turns any non-zero result into true, so a
// mask result of 8 is stored as 1. The variable always goes on the root clip.
void SetFlag(Player* player, const char* name, bool on)
{
    ScriptValue value;
    ScriptValue_Init(&value);
    ScriptValue_SetInt(&value, on ? 1 : 0);
    ScriptObject_SetVariable(&player->root.sprite.variables, name, &value, false, VAR_HIDDEN);
}

}  // namespace

void Player_SetVersionVariable(Player* player, MovieInstance* movie)
{
    (void)player;
    // The string is set on the given movie's own clip, not the root; a null movie is ignored.
    if (movie)
        ScriptObject_SetVariableString(&movie->sprite.variables, "$version", PLAYER_VERSION_STRING, false);
}

void Player_SetSoundCapVariables(Player* player)
{
    uint16_t caps = player->soundCaps;
    SetFlag(player, "_capMFI", caps & PLAYER_SOUND_CAP_MFI);
    SetFlag(player, "_capMIDI", caps & PLAYER_SOUND_CAP_MIDI);
    SetFlag(player, "_capSMAF", caps & PLAYER_SOUND_CAP_SMAF);
    SetFlag(player, "_capCMIDI", caps & PLAYER_SOUND_CAP_CMIDI);
    // Set to 1 whatever soundCaps holds.
    SetFlag(player, "_capCompoundSound", true);
    SetFlag(player, "_capMP3", caps & PLAYER_SOUND_CAP_MP3);
    SetFlag(player, "_capStreamSound", caps & PLAYER_SOUND_CAP_STREAM);
}

void Player_SetDeviceCapVariables(Player* player)
{
    // One host query serves the four variables below, and its answer is kept in deviceCaps.
    uint16_t answer = HostCall_GetDeviceCapabilities(player);
    player->deviceCaps = answer;
    SetFlag(player, "_capEmail", answer & 0x1);
    // The bits are not in the order of these lines: an answer of 0x5 gives email and MMS 1, SMS
    // and LoadData 0.
    SetFlag(player, "_capMMS", answer & 0x4);
    SetFlag(player, "_capSMS", answer & 0x2);
    SetFlag(player, "_capLoadData", answer & 0x8);
    // Comes from the host context's coreFlags, not from the host's answer.
    SetFlag(player, "_cap4WayKeyAS", player->hostContext->coreFlags & PLAYER_CORE_FOUR_WAY_KEYS);
}

void Player_SetCapabilityVariables(Player* player)
{
    Player_SetSoundCapVariables(player);
    Player_SetDeviceCapVariables(player);
}
