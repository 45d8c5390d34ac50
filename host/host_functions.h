// The desktop host's side of the host table: the builder that fills and
// registers it, and the functions it installs. On the desktop the engine
// believes it runs on a phone: full battery, no signal, a device called
// "Windows emulator", the user's language, the local date and time.
// Device-font slots live in font_helper.h.
#ifndef LUMARIND_HOST_HOST_FUNCTIONS_H
#define LUMARIND_HOST_HOST_FUNCTIONS_H

#include <stdint.h>

#include "host_table.h"

struct Player;
struct PlayerHost;

enum { HOST_LOCALE_TEXT_SIZE = 100 };  // locale strings, terminator included

// The memory answer: nonzero, so the engine may grow its heap, and negative
// as a signed value, so the free and total memory queries answer -1.
const uint32_t HOST_MAX_PLAYER_MEMORY = 0xCFFFFFFFu;

// Fills a 288-byte table and a 212-byte API table, stores the host in the
// player's first word and registers; true when the engine accepted them.
bool PlayerHost_BuildHostTable(PlayerHost* host, Player* player);
// The table as the builder fills it (version, size and slots).
void PlayerHost_FillHostTable(HostTable* table);

// The language code of a language identifier (primary language in the low
// 10 bits, sublanguage above): "de", "en-US", ..., "xu" for any other.
const char* Host_GetLanguageCode(uint16_t languageId);
// The name of a player error code taken as a signed 16-bit value.
const char* Host_ErrorName(int32_t code);

void* BI_Malloc(Player* player, uint32_t units);
void Host_Free(Player* player, void* block);
void Host_ReportError(Player* player, int32_t code);
void Host_SetFrameInterval(Player* player, uint32_t milliseconds);
uint32_t BI_DoFsCommand(Player* player, const char* command, const char* arguments, const HostEventRecord* event);
uint32_t BI_GetBatteryLevel(Player* player);
uint32_t BI_GetDate(Player* player, int16_t* day, int16_t* month, int16_t* year, int16_t* weekday);
uint32_t BI_GetDevice(Player* player, char* out);
uint32_t BI_GetDeviceCapabilities(Player* player);
uint32_t BI_GetDeviceID(Player* player, char* out);
uint32_t BI_GetLanguage(Player* player, char* out);
uint32_t BI_GetLocaleLongDate(Player* player, char* out);
uint32_t BI_GetLocaleShortDate(Player* player, char* out);
uint32_t BI_GetLocaleTime(Player* player, char* out);
uint32_t BI_GetMaxAvailablePlayerMemory(Player* player);
uint32_t BI_GetMaxBatteryLevel(Player* player);
uint32_t BI_GetMaxSignalLevel(Player* player);
uint32_t BI_GetMaxVolumeLevel(Player* player);
uint32_t BI_GetNetworkName(Player* player, char* out);
uint32_t Host_GetNetworkRequestStatus(Player* player);
uint32_t Host_GetNetworkStatus(Player* player);
uint32_t BI_GetPlatform(Player* player, char* out);
uint32_t BI_GetPowerSource(Player* player);
uint32_t BI_GetSignalLevel(Player* player);
uint32_t BI_GetTimeOfDay(Player* player, int16_t* hours, int16_t* minutes, int16_t* seconds);
uint32_t BI_GetTimeZoneOffset(Player* player);
uint32_t BI_GetVolumeLevel(Player* player);
uint32_t BI_Launch(Player* player, int32_t count, const char* const* arguments, const HostEventRecord* event);
uint32_t BI_Quit(Player* player, const HostEventRecord* event);
uint32_t Host_FullScreen(Player* player, uint32_t on);
uint32_t BI_SetSoftKeys(Player* player, const char* left, const char* right);
uint32_t BI_StartVibrate(Player* player, int32_t onMs, int32_t offMs, int32_t repeat);
uint32_t Host_ResetSoftKeys(Player* player);
uint32_t BI_StopVibrate(Player* player);
void Host_PrintLine(Player* player, const char* text);

#endif
