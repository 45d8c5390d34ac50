// One wrapper per host slot: the only way engine code reaches its host.
// Each passes the player first, returns the slot's fixed default without
// calling anything when the host left the slot empty, and narrows the
// host's 32-bit answer to the width the slot promises:
//   u16  zero-extends the low 16 bits   (empty default 0)
//   s16  sign-extends the low 16 bits   (empty default -1, so 0xFFFF is -1)
//   32   the whole value                (empty default 0, null or 0xFFFFFFFF)
// Callers test results against what the slot promises: the s16 status slots
// mean success only by 1, so an empty slot reads as failure.
#ifndef LUMARIND_CORE_HOST_CALL_H
#define LUMARIND_CORE_HOST_CALL_H

#include <stdint.h>

#include "host_table.h"

struct Player;

// Memory (32 KB units) and frame-buffer locking.
void* HostCall_Malloc(Player* player, uint32_t units);                      // 0x04
void HostCall_Free(Player* player, void* block);                            // 0x08
void* HostCall_GetLockedFrameBuff(Player* player);                          // 0x0C
void HostCall_UnlockFrameBuff(Player* player, void* pixels);                // 0x10

// Device-font text.
void HostCall_BeginTextDraw(Player* player);                                // 0x14
void HostCall_DrawText(Player* player, const HostTextRun* run);             // 0x18
void HostCall_EndTextDraw(Player* player);                                  // 0x1C
uint16_t HostCall_GetBitmapInfo(Player* player, uint16_t pixelSize, uint16_t code,
                                HostGlyphBitmap* out);                      // 0x20
uint16_t HostCall_GetCharacterInfo(Player* player, uint16_t pixelSize, uint16_t code,
                                   HostCharMetrics* out);                   // 0x24
void HostCall_GetFontMetrics(Player* player, uint16_t pixelSize, int16_t* ascent, int16_t* descent,
                             int16_t* spaceWidth);                          // 0x28
uint16_t HostCall_GetTextWidth(Player* player, uint16_t pixelSize, const char* text, uint32_t count,
                               int32_t* width);                             // 0x2C
void HostCall_RotateText(Player* player, const HostTextRun* run, int32_t angle);  // 0x30
// Presets *outHandle to 0 (no font) before asking the host.
void HostCall_CreateFont(Player* player, const HostFontDesc* desc, uint32_t* outHandle);  // 0x34
void HostCall_DeleteFont(Player* player, uint32_t handle);                  // 0x38
void HostCall_SelectFont(Player* player, uint32_t handle);                  // 0x3C

// Sound.
uint32_t HostCall_CacheSound(Player* player, const void* data, uint32_t length, uint32_t format);  // 0x40
void HostCall_PlayCachedSound(Player* player, uint32_t handle, uint32_t loops);  // 0x44
void HostCall_FreeCachedSound(Player* player, uint32_t handle);             // 0x48
void HostCall_PlaySound(Player* player, const void* data, uint32_t length, uint32_t format,
                        uint32_t loops);                                    // 0x4C
void HostCall_StopSound(Player* player);                                    // 0x50
void HostCall_StopSoundOutput(Player* player);                              // 0x54
uint32_t HostCall_OpenSoundDecoder(Player* player, const HostSoundFormat* format, uint32_t codec);  // 0x58
void HostCall_DecodeSound(Player* player, uint32_t decoder, void* samples, uint32_t count);  // 0x5C
void HostCall_CloseSoundDecoder(Player* player, uint32_t decoder);          // 0x60
void HostCall_StartSoundOutput(Player* player);                             // 0x64
void HostCall_QueueSoundBuffer(Player* player, HostSoundBuffer* buffer);    // 0x68
void HostCall_SetDecoderInput(Player* player, uint32_t decoder, const HostDecoderInput* input);  // 0x6C

// Text input, URLs, errors, fscommand.
void HostCall_GetInputText(Player* player, const void* text, uint32_t length, uint32_t maxLength,
                           uint32_t flags);                                 // 0x70
uint16_t HostCall_GetUrl(Player* player, const HostUrlRequest* request);    // 0x74
uint16_t HostCall_OpenUrlStream(Player* player, uint32_t streamId, const HostUrlRequest* request);  // 0x78
void HostCall_CloseUrlStream(Player* player, uint32_t streamId);            // 0x7C
void HostCall_ReportError(Player* player, int32_t code);                    // 0x80
void HostCall_SetFrameInterval(Player* player, uint32_t milliseconds);      // 0x84
uint16_t HostCall_DoFsCommand(Player* player, const char* command, const char* arguments,
                              const HostEventRecord* event);                // 0x88

// Device queries (out texts hold HOST_TEXT_ANSWER_SIZE bytes).
int16_t HostCall_GetBatteryLevel(Player* player);                           // 0x8C
int16_t HostCall_GetDate(Player* player, int16_t* day, int16_t* month, int16_t* year,
                         int16_t* weekday);                                 // 0x90
int16_t HostCall_GetDevice(Player* player, char* out);                      // 0x94
uint16_t HostCall_GetDeviceCapabilities(Player* player);                    // 0x98
int16_t HostCall_GetDeviceID(Player* player, char* out);                    // 0x9C
int16_t HostCall_GetLanguage(Player* player, char* out);                    // 0xA0
int16_t HostCall_GetLocaleLongDate(Player* player, char* out);              // 0xA4
int16_t HostCall_GetLocaleShortDate(Player* player, char* out);             // 0xA8
int16_t HostCall_GetLocaleTime(Player* player, char* out);                  // 0xAC
uint32_t HostCall_GetMaxAvailablePlayerMemory(Player* player);              // 0xB0
int16_t HostCall_GetMaxBatteryLevel(Player* player);                        // 0xB4
int16_t HostCall_GetMaxSignalLevel(Player* player);                         // 0xB8
int16_t HostCall_GetMaxVolumeLevel(Player* player);                         // 0xBC
int16_t HostCall_GetNetworkConnectStatus(Player* player);                   // 0xC0
int16_t HostCall_GetNetworkName(Player* player, char* out);                 // 0xC4
int16_t HostCall_GetNetworkRequestStatus(Player* player);                   // 0xC8
int16_t HostCall_GetNetworkStatus(Player* player);                          // 0xCC
int16_t HostCall_GetPlatform(Player* player, char* out);                    // 0xD0
int16_t HostCall_GetPowerSource(Player* player);                            // 0xD4
int16_t HostCall_GetSignalLevel(Player* player);                            // 0xD8
int16_t HostCall_GetTimeOfDay(Player* player, int16_t* hours, int16_t* minutes, int16_t* seconds);  // 0xDC
int16_t HostCall_GetTimeZoneOffset(Player* player);                         // 0xE0
int16_t HostCall_GetVolumeLevel(Player* player);                            // 0xE4

// Device commands.
int16_t HostCall_Launch(Player* player, int32_t count, const char* const* arguments,
                        const HostEventRecord* event);                      // 0xE8
int16_t HostCall_Quit(Player* player, const HostEventRecord* event);        // 0xEC
int16_t HostCall_FullScreen(Player* player, uint32_t on);                   // 0xF0
int16_t HostCall_SetSoftKeys(Player* player, const char* left, const char* right);  // 0xF4
int16_t HostCall_StartVibrate(Player* player, int32_t onMs, int32_t offMs, int32_t repeat);  // 0xF8
int16_t HostCall_ResetSoftKeys(Player* player);                             // 0xFC
int16_t HostCall_StopVibrate(Player* player);                               // 0x100

// Files (glyph cache and movie files).
void HostCall_CloseFile(Player* player, uint32_t file);                     // 0x104
uint32_t HostCall_ReadFile(Player* player, uint32_t file, void* buffer, uint32_t count);  // 0x110
uint16_t HostCall_SeekFile(Player* player, uint32_t file, int32_t offset, uint32_t origin);  // 0x114

// Slots of the 328-byte table.
uint16_t HostCall_GetImageSize(Player* player, const HostImageData* image, HostImageSize* out);  // 0x120
uint16_t HostCall_DecodeImage(Player* player, const HostImageData* image, HostImagePixels* out);  // 0x124
int16_t HostCall_FsGet(Player* player, int32_t count, const char* const* arguments);      // 0x128
int16_t HostCall_FsGetVars(Player* player, int32_t count, const char* const* arguments);  // 0x12C
int16_t HostCall_FsSet(Player* player, int32_t count, const char* const* arguments, const char* value,
                       const HostEventRecord* event);                       // 0x130
int16_t HostCall_FsSetVars(Player* player, int32_t count, const char* const* arguments, const char* value,
                           const HostEventRecord* event);                   // 0x134
int16_t HostCall_FsSend(Player* player, int32_t count, const char* const* arguments,
                        const HostEventRecord* event);                      // 0x138
int16_t HostCall_LoadPersistentData(Player* player, const char* name);      // 0x13C
// A null value ends a save.
int16_t HostCall_SavePersistentData(Player* player, const char* name, const char* value);  // 0x140
int16_t HostCall_GetPersistentDataName(Player* player);                     // 0x144

#endif
