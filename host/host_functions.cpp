// Host functions of the desktop phone emulation and the table builder that
// installs them. Every slot the desktop has no use for stays null, so the
// engine takes its defaults there: no frame-buffer locking, no sound, no text
// input, no URLs, no files, no network connect status.
#include "host/host_functions.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/font_helper.h"
#include "host/host_trace.h"
#include "host/player_host.h"
#include "player_api.h"
#include "port/kernel/host_clock.h"
#include "port/kernel/host_locale.h"

namespace {

const uint32_t kStatusOk = 1;
const uint32_t kStatusRefused = 0xFFFFFFFFu;  // -1 in the s16 status slots
const uint32_t kLevelFull = 10;                // battery, signal and volume scales

// Text answers go into the engine's 128-byte buffer, whose size the slot
// does not carry: never more than 127 characters and the terminator.
uint32_t Host_WriteAnswer(char* out, const char* text) {
    if (out == nullptr) {
        return 0;
    }
    // A longer answer is cut, not refused: of 200 characters the first 127 are kept, and the
    // result is still kStatusOk.
    size_t n = strlen(text);
    if (n > HOST_TEXT_ANSWER_SIZE - 1) {
        n = HOST_TEXT_ANSWER_SIZE - 1;
    }
    memcpy(out, text, n);
    out[n] = '\0';
    return kStatusOk;
}

// Formats into a local buffer of the locale helper's size first; Host_WriteAnswer then applies the
// engine's smaller limit and the test for a null out.
uint32_t Host_WriteLocaleTime(char* out, HostTimeFormat format) {
    char text[HOST_LOCALE_TEXT_SIZE];
    HostLocale_FormatNow(format, text, sizeof text);
    return Host_WriteAnswer(out, text);
}

// One row of the language table: primary is compared with the low ten bits of a Windows language
// identifier, sublanguage with the six bits above them.
struct LanguageCode {
    uint16_t primary;
    int16_t sublanguage;  // -1: any
    const char* code;
};

// First match wins, so a language's specific forms come before its "any".
const LanguageCode kLanguageCodes[] = {
    {0x04, 2, "zh-CN"}, {0x04, 1, "zh-TW"}, {0x04, -1, "zh"},  {0x05, -1, "cs"},
    {0x06, -1, "da"},   {0x07, -1, "de"},   {0x09, 1, "en-US"}, {0x09, 2, "en-UK"},
    {0x09, -1, "en"},   {0x0A, -1, "es"},   {0x0B, -1, "fi"},   {0x0C, -1, "fr"},
    {0x0E, -1, "hu"},   {0x10, -1, "it"},   {0x11, -1, "ja"},   {0x12, -1, "ko"},
    {0x13, -1, "nl"},   {0x14, -1, "no"},   {0x15, -1, "pl"},   {0x16, -1, "pt"},
    {0x19, -1, "ru"},   {0x1D, -1, "sv"},   {0x1F, -1, "tr"},
};

// Indexed by the error code itself, so the order must not change. Codes 1 to 16 have names; entry
// 0 only fills the place of code 0, which Host_ErrorName does not look up.
const char* const kErrorNames[] = {
    nullptr,
    "Out of memory",
    "Stack limit reached",
    "Corrupt SWF Data",
    "ActionScriptStuckError",
    "ActionScriptProcessingError",
    "InfiniteASLoopError",
    "InvalidFrameBuffer",
    "InvalidDisplayRectError",
    "InvalidFrameNumber",
    "InvalidFrameNumber",
    "BadJPEGData",
    "BadSoundData",
    "RootMovieUnloaded",
    "SubMovieCorruptSWFData",
    "HostCouldNotDecode",
    "CharacterEncodingNotSet",
};

}  // namespace

// 0x0409 splits into primary 0x09 and sublanguage 1 and gives "en-US"; 0x0C09 has sublanguage 3,
// passes both specific English rows and ends at "en". A language without a row gives "xu".
const char* Host_GetLanguageCode(uint16_t languageId) {
    uint16_t primary = languageId & 0x3FF;
    // Six bits remain after the shift, so the value is 0 to 63 and cannot be mistaken for the -1
    // that stands for any sublanguage.
    int16_t sublanguage = (int16_t)(languageId >> 10);
    for (const LanguageCode& entry : kLanguageCodes) {
        if (entry.primary == primary && (entry.sublanguage < 0 || entry.sublanguage == sublanguage)) {
            return entry.code;
        }
    }
    return "xu";
}

const char* Host_ErrorName(int32_t code) {
    // Only the low 16 bits count, read as signed: 0x10003 is taken as 3. The range test then sends
    // zero, negative and too large codes to "unknown error".
    int16_t c = (int16_t)code;
    if (c >= 1 && c < (int16_t)(sizeof kErrorNames / sizeof kErrorNames[0])) {
        return kErrorNames[c];
    }
    return "unknown error";
}

// The engine asks in units of HOST_MEMORY_UNIT bytes, and only the low 16 bits of the number are
// used, so 0x10000 counts as zero units. The multiplication is done in size_t. The block is not
// cleared, and it goes back through Host_Free.
void* BI_Malloc(Player*, uint32_t units) {
    size_t bytes = (size_t)(units & 0xFFFF) * HOST_MEMORY_UNIT;
    if (bytes == 0) {
        return nullptr;  // no unit asked for is no block
    }
    void* block = malloc(bytes);
    if (block == nullptr) {
        Host_Trace("BI_Malloc: Out of memory!\n");
    }
    return block;
}

// Must stay the counterpart of BI_Malloc: if one of them changes its allocator, the other has to
// follow.
void Host_Free(Player*, void* block) {
    if (block != nullptr) {
        free(block);
    }
}

void Host_ReportError(Player*, int32_t code) {
    Host_Trace("Velvex Error: %d (%s)\n", (int)(int16_t)code, Host_ErrorName(code));
}

// The interval is stored in the PlayerHost and not applied here to a timer of this function's own;
// without a host the request is dropped, and no trace is written.
void Host_SetFrameInterval(Player* player, uint32_t milliseconds) {
    PlayerHost* host = PlayerHost_FromPlayer(player);
    if (host == nullptr) {
        return;
    }
    PlayerHost_SetFrameInterval(host, (int32_t)milliseconds);
    Host_Trace("Setting Frame interval to %d\n", (int)milliseconds);
}

uint32_t BI_DoFsCommand(Player*, const char*, const char*, const HostEventRecord*) {
    Host_Trace("BI_DoFsCommand\n");
    return 0;  // not handled
}

uint32_t BI_GetBatteryLevel(Player*) {
    Host_Trace("BI_GetBatteryLevel\n");
    return kLevelFull;
}

// Local time, not UTC. Months run from 1 to 12 and weekdays from 0 for Sunday, as SYSTEMTIME has
// them. The four values come from one reading of the clock, so they agree even around midnight,
// and a null pointer skips just its own value.
uint32_t BI_GetDate(Player*, int16_t* day, int16_t* month, int16_t* year, int16_t* weekday) {
    Host_Trace("BI_GetDate\n");
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (day != nullptr) *day = (int16_t)now.wDay;
    if (month != nullptr) *month = (int16_t)now.wMonth;
    if (year != nullptr) *year = (int16_t)now.wYear;
    if (weekday != nullptr) *weekday = (int16_t)now.wDayOfWeek;
    return kStatusOk;
}

uint32_t BI_GetDevice(Player*, char* out) {
    Host_Trace("BI_GetDevice\n");
    return Host_WriteAnswer(out, "Windows emulator");
}

// The answer is fixed and states what the emulated phone claims to offer; it does not depend on
// the PC.
uint32_t BI_GetDeviceCapabilities(Player*) {
    Host_Trace("BI_GetDeviceCapabilities\n");
    return HOST_CAP_EMAIL | HOST_CAP_SMS | HOST_CAP_MMS | HOST_CAP_LOAD_DATA;
}

uint32_t BI_GetDeviceID(Player*, char* out) {
    Host_Trace("BI_GetDeviceID\n");
    return Host_WriteAnswer(out, "1234-5678-9012-3456");
}

// The user's default Windows language is looked up at each call, so the answer is not stored here.
uint32_t BI_GetLanguage(Player*, char* out) {
    Host_Trace("BI_GetLanguage\n");
    return Host_WriteAnswer(out, Host_GetLanguageCode(GetUserDefaultLangID()));
}

uint32_t BI_GetLocaleLongDate(Player*, char* out) {
    Host_Trace("BI_GetLocaleLongDate\n");
    return Host_WriteLocaleTime(out, HOST_TIME_LONG_DATE);
}

uint32_t BI_GetLocaleShortDate(Player*, char* out) {
    Host_Trace("BI_GetLocaleShortDate\n");
    return Host_WriteLocaleTime(out, HOST_TIME_SHORT_DATE);
}

uint32_t BI_GetLocaleTime(Player*, char* out) {
    Host_Trace("BI_GetLocaleTime\n");
    return Host_WriteLocaleTime(out, HOST_TIME_TIME);
}

uint32_t BI_GetMaxAvailablePlayerMemory(Player*) {
    Host_Trace("BI_GetMaxAvailablePlayerMemory\n");
    return HOST_MAX_PLAYER_MEMORY;
}

uint32_t BI_GetMaxBatteryLevel(Player*) {
    Host_Trace("BI_GetMaxBatteryLevel\n");
    return kLevelFull;
}

uint32_t BI_GetMaxSignalLevel(Player*) {
    Host_Trace("BI_GetMaxSignalLevel\n");
    return kLevelFull;
}

uint32_t BI_GetMaxVolumeLevel(Player*) {
    Host_Trace("BI_GetMaxVolumeLevel\n");
    return kLevelFull;
}

// Returns 2 whatever Host_WriteAnswer reports, so unlike the other text answers the result does
// not show whether out was null.
uint32_t BI_GetNetworkName(Player*, char* out) {
    Host_Trace("BI_GetNetworkName\n");
    Host_WriteAnswer(out, "Test Network");
    return 2;
}

uint32_t Host_GetNetworkRequestStatus(Player*) {
    return kStatusRefused;
}

// This slot and the request status answer refusal without a trace line, unlike the network name.
uint32_t Host_GetNetworkStatus(Player*) {
    return kStatusRefused;
}

uint32_t BI_GetPlatform(Player*, char* out) {
    Host_Trace("BI_GetPlatform\n");
    return Host_WriteAnswer(out, "Win32");
}

uint32_t BI_GetPowerSource(Player*) {
    Host_Trace("BI_GetPowerSource\n");
    return 1;
}

// Answers 0 on the scale whose top BI_GetMaxSignalLevel gives as 10.
uint32_t BI_GetSignalLevel(Player*) {
    Host_Trace("BI_GetSignalLevel\n");
    return 0;
}

// Reads the clock separately from BI_GetDate, so a date and a time fetched by two calls can fall
// on either side of midnight.
uint32_t BI_GetTimeOfDay(Player*, int16_t* hours, int16_t* minutes, int16_t* seconds) {
    Host_Trace("BI_GetTimeOfDay\n");
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (hours != nullptr) *hours = (int16_t)now.wHour;
    if (minutes != nullptr) *minutes = (int16_t)now.wMinute;
    if (seconds != nullptr) *seconds = (int16_t)now.wSecond;
    return kStatusOk;
}

// Windows counts the bias in minutes to be added to local time to get UTC, so places east of
// Greenwich are negative: one hour ahead of UTC gives -60. The casts extend the sign, making that
// 0xFFFFFFC4, which reads as -60 in 16 bits as well as in 32.
uint32_t BI_GetTimeZoneOffset(Player*) {
    Host_Trace("BI_GetTimeZoneOffset\n");
    TIME_ZONE_INFORMATION zone;
    GetTimeZoneInformation(&zone);
    // The base bias: daylight-saving time is not part of the answer.
    return (uint32_t)(int32_t)(int16_t)zone.Bias;
}

uint32_t BI_GetVolumeLevel(Player*) {
    Host_Trace("BI_GetVolumeLevel\n");
    return kLevelFull;
}

// Nothing is started on the PC: the target and its arguments are ignored and the engine is told
// that the request was refused.
uint32_t BI_Launch(Player*, int32_t, const char* const*, const HostEventRecord*) {
    Host_Trace("BI_Launch\n");
    return kStatusRefused;
}

uint32_t BI_Quit(Player*, const HostEventRecord*) {
    Host_Trace("BI_Quit\n");
    return kStatusRefused;
}

// Refuses without looking at the requested mode, so the emulated screen keeps its size.
uint32_t Host_FullScreen(Player*, uint32_t) {
    return kStatusRefused;
}

uint32_t BI_SetSoftKeys(Player*, const char*, const char*) {
    Host_Trace("BI_SetSoftKeys\n");
    return kStatusRefused;
}

// Reports success although nothing vibrates, so a movie carries on as on a phone that can; the
// timing arguments are ignored. BI_StopVibrate answers in the same way.
uint32_t BI_StartVibrate(Player*, int32_t, int32_t, int32_t) {
    Host_Trace("BI_StartVibrate\n");
    return kStatusOk;
}

uint32_t Host_ResetSoftKeys(Player*) {
    return kStatusRefused;
}

uint32_t BI_StopVibrate(Player*) {
    Host_Trace("BI_StopVibrate\n");
    return kStatusOk;
}

// Goes to standard output, not through Host_Trace. Null prints an empty line, since handing it to
// %s would be undefined.
void Host_PrintLine(Player*, const char* text) {
    printf("%s\n", text != nullptr ? text : "");
}

void PlayerHost_FillHostTable(HostTable* table) {
    // Has to come first: it makes each slot that is not assigned below null, and the table arrives
    // here as uninitialised stack memory from PlayerHost_BuildHostTable.
    memset(table, 0, sizeof *table);
    table->version = HOST_TABLE_VERSION;
    table->size = HOST_TABLE_SIZE_BASE;
    // These two slots belong together, because the engine frees through the second what it got
    // from the first.
    table->malloc_ = BI_Malloc;
    table->free_ = Host_Free;
    table->beginTextDraw = BI_BeginTextDraw;
    table->drawText = Host_DrawText;
    table->endTextDraw = BI_EndTextDraw;
    table->getBitmapInfo = BI_GetBitmapInfo;
    table->getCharacterInfo = BI_GetCharacterInfo;
    table->getFontMetrics = Host_GetFontMetrics;
    table->getTextWidth = Host_GetTextWidth;
    table->rotateText = BI_RotateText;
    table->createFont = BI_CreateFont;
    table->deleteFont = Host_DeleteFont;
    table->selectFont = Host_SelectFont;
    // A new host function takes effect only once it is assigned in this list; declaring it
    // elsewhere leaves its slot null.
    table->reportError = Host_ReportError;
    table->setFrameInterval = Host_SetFrameInterval;
    table->doFsCommand = BI_DoFsCommand;
    table->getBatteryLevel = BI_GetBatteryLevel;
    table->getDate = BI_GetDate;
    table->getDevice = BI_GetDevice;
    table->getDeviceCapabilities = BI_GetDeviceCapabilities;
    table->getDeviceID = BI_GetDeviceID;
    table->getLanguage = BI_GetLanguage;
    table->getLocaleLongDate = BI_GetLocaleLongDate;
    table->getLocaleShortDate = BI_GetLocaleShortDate;
    table->getLocaleTime = BI_GetLocaleTime;
    table->getMaxAvailablePlayerMemory = BI_GetMaxAvailablePlayerMemory;
    table->getMaxBatteryLevel = BI_GetMaxBatteryLevel;
    table->getMaxSignalLevel = BI_GetMaxSignalLevel;
    table->getMaxVolumeLevel = BI_GetMaxVolumeLevel;
    table->getNetworkName = BI_GetNetworkName;
    table->getNetworkRequestStatus = Host_GetNetworkRequestStatus;
    table->getNetworkStatus = Host_GetNetworkStatus;
    table->getPlatform = BI_GetPlatform;
    table->getPowerSource = BI_GetPowerSource;
    table->getSignalLevel = BI_GetSignalLevel;
    table->getTimeOfDay = BI_GetTimeOfDay;
    table->getTimeZoneOffset = BI_GetTimeZoneOffset;
    table->getVolumeLevel = BI_GetVolumeLevel;
    table->launch = BI_Launch;
    table->quit = BI_Quit;
    table->fullScreen = Host_FullScreen;
    table->setSoftKeys = BI_SetSoftKeys;
    table->startVibrate = BI_StartVibrate;
    table->resetSoftKeys = Host_ResetSoftKeys;
    table->stopVibrate = BI_StopVibrate;
    table->printLine = Host_PrintLine;
}

// Fills a host table, links the player to its host and then registers; the order matters because
// registration may already call host functions that look up the host from the player. Returns
// whether the engine accepted the tables.
bool PlayerHost_BuildHostTable(PlayerHost* host, Player* player) {
    // The engine copies both tables, so they may live here on the stack.
    HostTable table;
    PlayerHost_FillHostTable(&table);
    PlayerApiTable api;
    // Apart from version and size the API table is handed over zeroed.
    memset(&api, 0, sizeof api);
    api.version = 1;
    api.size = PLAYER_API_TABLE_MIN_SIZE;
    // A null player only skips the link; the registration is still tried, and its result decides
    // the answer.
    if (player != nullptr) {
        *(void**)player = host;  // hostObject, before the engine may call back
    }
    return Player_RegisterHost(player, &table, &api) != 0;
}
