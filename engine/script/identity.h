// The script-visible identity of the player: "$version" on a movie, and
// the sound and device capability variables on the root.
#ifndef LUMARIND_SCRIPT_IDENTITY_H
#define LUMARIND_SCRIPT_IDENTITY_H

struct MovieInstance;
struct Player;

#define PLAYER_VERSION_STRING "5,4,102,5"

void Player_SetVersionVariable(Player* player, MovieInstance* movie);
// "_capMFI" ... "_capStreamSound" from soundCaps, each 0 or 1.
void Player_SetSoundCapVariables(Player* player);
// Asks the host (slot 0x98) and sets "_capEmail" ... "_cap4WayKeyAS".
void Player_SetDeviceCapVariables(Player* player);
// Both sets (the start-up's capability variables).
void Player_SetCapabilityVariables(Player* player);

#endif
