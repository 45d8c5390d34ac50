// The host interface table: the one definition of the table a host hands to
// Player_RegisterHost, shared by the engine (which calls it only through the
// HostCall_ wrappers) and by every host (which fills it).
//
// Layout is fixed and 32-bit: u16 version, u16 size, then function slots of
// 4 bytes each. A 288-byte table ends after slot 0x11C; a 328-byte table adds
// the ten slots 0x120..0x144. Every host function receives the player first;
// a host finds its own object through the player's first word.
//
// Results travel as 32 bits. For most slots the engine keeps only the low 16
// bits, zero- or sign-extended (host_call.h says which); a host may therefore
// answer -1 from any status slot.
#ifndef LUMARIND_HOST_TABLE_H
#define LUMARIND_HOST_TABLE_H

#include <stddef.h>
#include <stdint.h>

struct Player;

enum {
    HOST_TABLE_VERSION = 1,
    HOST_TABLE_SIZE_BASE = 288,      // slots 0x04..0x11C
    HOST_TABLE_SIZE_EXTENDED = 328,  // adds 0x120..0x144
    HOST_TEXT_ANSWER_SIZE = 128,     // the engine's buffer for out-text slots
    HOST_MEMORY_UNIT = 32768         // slot 0x04 hands out memory in these units
};

// Device capability bits answered by slot 0x98.
enum {
    HOST_CAP_EMAIL = 0x1,
    HOST_CAP_SMS = 0x2,
    HOST_CAP_MMS = 0x4,
    HOST_CAP_LOAD_DATA = 0x8
};

// Event types carried in HostEventRecord::type.
enum {
    HOST_EVENT_NONE = 0,
    HOST_EVENT_KEY_DOWN = 16,
    HOST_EVENT_KEY_UP = 17,
    HOST_EVENT_KEY_PRESS = 18,
    HOST_EVENT_LABEL = 64  // an "Event@" frame label
};

// The event whose handlers were running when a script made a request.
struct HostEventRecord {
    int32_t serial;
    uint16_t type;
    uint16_t key;
};
static_assert(sizeof(HostEventRecord) == 8, "event record is 8 bytes");

// Request record of slots 0x74 (getURL) and 0x78 (open a load stream).
struct HostUrlRequest {
    const char* url;
    uint16_t urlLength;
    uint16_t unused;
    const char* data;      // form-encoded variables sent along, or null
    int32_t dataLength;
    const HostEventRecord* event;
};
static_assert(sizeof(HostUrlRequest) == 20, "URL request record is 20 bytes");

// A run of device-font text (slots 0x18 and 0x30).
struct HostTextRun {
    const char* text;
    uint16_t length;     // bytes
    uint16_t pixelSize;  // of the selected font
    int16_t x, y;        // pen in device pixels; y is the baseline
    int16_t clipXMin, clipXMax, clipYMin, clipYMax;
    uint8_t red, green, blue;
};
static_assert(offsetof(HostTextRun, red) == 20, "text run layout");

// Font description for slot 0x34.
struct HostFontDesc {
    const char* name;
    uint16_t nameLength;
    int16_t pixelSize;
    uint8_t bold;
    uint8_t italic;
    uint8_t shiftJis;
};
static_assert(offsetof(HostFontDesc, bold) == 8, "font description layout");

// Character metrics filled by slot 0x24 (engine-drawn device text).
struct HostCharMetrics {
    int16_t format;  // 1 one bit per pixel, 0x20 32-bit pixels
    uint16_t width;
    uint16_t height;
    uint16_t rowBytes;
    int16_t left;
    int16_t top;     // rows above the baseline
    int16_t advance;
    int16_t extra;
};
static_assert(sizeof(HostCharMetrics) == 16, "character metrics are 16 bytes");

// Glyph bitmap of slot 0x20: the engine supplies the buffer, the host fills it.
struct HostGlyphBitmap {
    void* pixels;
    uint16_t bufferSize;
    uint32_t transparent;  // 32-bit glyphs: pixels of this value are not drawn
};
static_assert(sizeof(HostGlyphBitmap) == 12, "glyph bitmap record is 12 bytes");

// Sound decoder format (slot 0x58; the codec id is a separate argument).
struct HostSoundFormat {
    uint16_t rateCode;  // 1 5512, 2 11025, 3 22050, 4 44100 Hz
    uint16_t bytesPerSample;
    uint16_t channels;
};

// Decoder input (slot 0x6C).
struct HostDecoderInput {
    const void* data;
    uint32_t length;
    uint32_t seekSamples;
    uint32_t flag;
};

// One output buffer handed to slot 0x68.
struct HostSoundBuffer {
    uint32_t busy;
    void* data;
    uint32_t size;  // bytes
    uint32_t index;
    uint32_t reserved;
};
static_assert(sizeof(HostSoundBuffer) == 20, "sound buffer record is 20 bytes");

// Images only the host can decode (slots 0x120 and 0x124).
struct HostImageData {
    const void* data;
    uint32_t length;
};
struct HostImageSize {
    uint16_t width;
    uint16_t height;
    uint16_t hasAlpha;
};
struct HostImagePixels {
    void* pixels;
    uint32_t rowBytes;
};

// Slot signatures. "HostStatusFn"-style results are 32-bit; the engine
// narrows them per slot.
typedef void* (*HostMallocFn)(Player*, uint32_t units);
typedef void (*HostFreeFn)(Player*, void* block);
typedef void* (*HostGetLockedFrameBuffFn)(Player*);
typedef void (*HostUnlockFrameBuffFn)(Player*, void* pixels);
typedef void (*HostVoidFn)(Player*);
typedef uint32_t (*HostQueryFn)(Player*);
typedef uint32_t (*HostDrawTextFn)(Player*, const HostTextRun* run);
typedef uint32_t (*HostGetBitmapInfoFn)(Player*, uint16_t pixelSize, uint16_t code, HostGlyphBitmap* out);
typedef uint32_t (*HostGetCharacterInfoFn)(Player*, uint16_t pixelSize, uint16_t code, HostCharMetrics* out);
typedef void (*HostGetFontMetricsFn)(Player*, uint16_t pixelSize, int16_t* ascent, int16_t* descent,
                                     int16_t* spaceWidth);
typedef uint32_t (*HostGetTextWidthFn)(Player*, uint16_t pixelSize, const char* text, uint32_t count,
                                       int32_t* width);
typedef uint32_t (*HostRotateTextFn)(Player*, const HostTextRun* run, int32_t angle);
typedef uint32_t (*HostCreateFontFn)(Player*, const HostFontDesc* desc, uint32_t* outHandle);
typedef uint32_t (*HostFontHandleFn)(Player*, uint32_t handle);
typedef uint32_t (*HostCacheSoundFn)(Player*, const void* data, uint32_t length, uint32_t format);
typedef uint32_t (*HostPlayCachedSoundFn)(Player*, uint32_t handle, uint32_t loops);
typedef void (*HostHandleFn)(Player*, uint32_t handle);
typedef uint32_t (*HostPlaySoundFn)(Player*, const void* data, uint32_t length, uint32_t format, uint32_t loops);
typedef uint32_t (*HostOpenSoundDecoderFn)(Player*, const HostSoundFormat* format, uint32_t codec);
typedef uint32_t (*HostDecodeSoundFn)(Player*, uint32_t decoder, void* samples, uint32_t count);
typedef uint32_t (*HostQueueSoundBufferFn)(Player*, HostSoundBuffer* buffer);
typedef void (*HostSetDecoderInputFn)(Player*, uint32_t decoder, const HostDecoderInput* input);
typedef void (*HostGetInputTextFn)(Player*, const void* text, uint32_t length, uint32_t maxLength, uint32_t flags);
typedef uint32_t (*HostGetUrlFn)(Player*, const HostUrlRequest* request);
typedef uint32_t (*HostOpenUrlStreamFn)(Player*, uint32_t streamId, const HostUrlRequest* request);
typedef void (*HostReportErrorFn)(Player*, int32_t code);
typedef void (*HostSetFrameIntervalFn)(Player*, uint32_t milliseconds);
typedef uint32_t (*HostDoFsCommandFn)(Player*, const char* command, const char* arguments,
                                      const HostEventRecord* event);
typedef uint32_t (*HostGetDateFn)(Player*, int16_t* day, int16_t* month, int16_t* year, int16_t* weekday);
typedef uint32_t (*HostTextAnswerFn)(Player*, char* out);  // out holds HOST_TEXT_ANSWER_SIZE bytes
typedef uint32_t (*HostGetTimeOfDayFn)(Player*, int16_t* hours, int16_t* minutes, int16_t* seconds);
typedef uint32_t (*HostLaunchFn)(Player*, int32_t count, const char* const* arguments,
                                 const HostEventRecord* event);
typedef uint32_t (*HostQuitFn)(Player*, const HostEventRecord* event);
typedef uint32_t (*HostFullScreenFn)(Player*, uint32_t on);
typedef uint32_t (*HostSetSoftKeysFn)(Player*, const char* left, const char* right);
typedef uint32_t (*HostStartVibrateFn)(Player*, int32_t onMs, int32_t offMs, int32_t repeat);
typedef uint32_t (*HostReadFileFn)(Player*, uint32_t file, void* buffer, uint32_t count);
typedef uint32_t (*HostSeekFileFn)(Player*, uint32_t file, int32_t offset, uint32_t origin);
typedef void (*HostPrintLineFn)(Player*, const char* text);
typedef uint32_t (*HostGetImageSizeFn)(Player*, const HostImageData* image, HostImageSize* out);
typedef uint32_t (*HostDecodeImageFn)(Player*, const HostImageData* image, HostImagePixels* out);
typedef uint32_t (*HostFsQueryFn)(Player*, int32_t count, const char* const* arguments);
typedef uint32_t (*HostFsSetFn)(Player*, int32_t count, const char* const* arguments, const char* value,
                                const HostEventRecord* event);
typedef uint32_t (*HostFsSendFn)(Player*, int32_t count, const char* const* arguments,
                                 const HostEventRecord* event);
typedef uint32_t (*HostLoadPersistentDataFn)(Player*, const char* name);
typedef uint32_t (*HostSavePersistentDataFn)(Player*, const char* name, const char* value);

struct HostTable {
    uint16_t version;                                    // 0x00, not read by the engine
    uint16_t size;                                       // 0x02, 288 or 328
    HostMallocFn malloc_;                                // 0x04
    HostFreeFn free_;                                    // 0x08
    HostGetLockedFrameBuffFn getLockedFrameBuff;         // 0x0C
    HostUnlockFrameBuffFn unlockFrameBuff;               // 0x10
    HostVoidFn beginTextDraw;                            // 0x14
    HostDrawTextFn drawText;                             // 0x18
    HostVoidFn endTextDraw;                              // 0x1C
    HostGetBitmapInfoFn getBitmapInfo;                   // 0x20
    HostGetCharacterInfoFn getCharacterInfo;             // 0x24
    HostGetFontMetricsFn getFontMetrics;                 // 0x28
    HostGetTextWidthFn getTextWidth;                     // 0x2C
    HostRotateTextFn rotateText;                         // 0x30
    HostCreateFontFn createFont;                         // 0x34
    HostFontHandleFn deleteFont;                         // 0x38
    HostFontHandleFn selectFont;                         // 0x3C
    HostCacheSoundFn cacheSound;                         // 0x40
    HostPlayCachedSoundFn playCachedSound;               // 0x44
    HostHandleFn freeCachedSound;                        // 0x48
    HostPlaySoundFn playSound;                           // 0x4C
    HostVoidFn stopSound;                                // 0x50
    HostQueryFn stopSoundOutput;                         // 0x54
    HostOpenSoundDecoderFn openSoundDecoder;             // 0x58
    HostDecodeSoundFn decodeSound;                       // 0x5C
    HostHandleFn closeSoundDecoder;                      // 0x60
    HostQueryFn startSoundOutput;                        // 0x64
    HostQueueSoundBufferFn queueSoundBuffer;             // 0x68
    HostSetDecoderInputFn setDecoderInput;               // 0x6C
    HostGetInputTextFn getInputText;                     // 0x70
    HostGetUrlFn getUrl;                                 // 0x74
    HostOpenUrlStreamFn openUrlStream;                   // 0x78
    HostHandleFn closeUrlStream;                         // 0x7C
    HostReportErrorFn reportError;                       // 0x80
    HostSetFrameIntervalFn setFrameInterval;             // 0x84
    HostDoFsCommandFn doFsCommand;                       // 0x88
    HostQueryFn getBatteryLevel;                         // 0x8C
    HostGetDateFn getDate;                               // 0x90
    HostTextAnswerFn getDevice;                          // 0x94
    HostQueryFn getDeviceCapabilities;                   // 0x98
    HostTextAnswerFn getDeviceID;                        // 0x9C
    HostTextAnswerFn getLanguage;                        // 0xA0
    HostTextAnswerFn getLocaleLongDate;                  // 0xA4
    HostTextAnswerFn getLocaleShortDate;                 // 0xA8
    HostTextAnswerFn getLocaleTime;                      // 0xAC
    HostQueryFn getMaxAvailablePlayerMemory;             // 0xB0
    HostQueryFn getMaxBatteryLevel;                      // 0xB4
    HostQueryFn getMaxSignalLevel;                       // 0xB8
    HostQueryFn getMaxVolumeLevel;                       // 0xBC
    HostQueryFn getNetworkConnectStatus;                 // 0xC0
    HostTextAnswerFn getNetworkName;                     // 0xC4
    HostQueryFn getNetworkRequestStatus;                 // 0xC8
    HostQueryFn getNetworkStatus;                        // 0xCC
    HostTextAnswerFn getPlatform;                        // 0xD0
    HostQueryFn getPowerSource;                          // 0xD4
    HostQueryFn getSignalLevel;                          // 0xD8
    HostGetTimeOfDayFn getTimeOfDay;                     // 0xDC
    HostQueryFn getTimeZoneOffset;                       // 0xE0
    HostQueryFn getVolumeLevel;                          // 0xE4
    HostLaunchFn launch;                                 // 0xE8
    HostQuitFn quit;                                     // 0xEC
    HostFullScreenFn fullScreen;                         // 0xF0
    HostSetSoftKeysFn setSoftKeys;                       // 0xF4
    HostStartVibrateFn startVibrate;                     // 0xF8
    HostQueryFn resetSoftKeys;                           // 0xFC
    HostQueryFn stopVibrate;                             // 0x100
    HostHandleFn closeFile;                              // 0x104
    void* reserved108;                                   // 0x108, never called
    void* reserved10C;                                   // 0x10C, never called
    HostReadFileFn readFile;                             // 0x110
    HostSeekFileFn seekFile;                             // 0x114
    HostPrintLineFn printLine;                           // 0x118, never called by the engine
    void* reserved11C;                                   // 0x11C, never called
    // Present only in a 328-byte table.
    HostGetImageSizeFn getImageSize;                     // 0x120
    HostDecodeImageFn decodeImage;                       // 0x124
    HostFsQueryFn fsGet;                                 // 0x128
    HostFsQueryFn fsGetVars;                             // 0x12C
    HostFsSetFn fsSet;                                   // 0x130
    HostFsSetFn fsSetVars;                               // 0x134
    HostFsSendFn fsSend;                                 // 0x138
    HostLoadPersistentDataFn loadPersistentData;         // 0x13C
    HostSavePersistentDataFn savePersistentData;         // 0x140
    HostQueryFn getPersistentDataName;                   // 0x144
};

#define HOST_TABLE_SLOT(field, offset) \
    static_assert(offsetof(HostTable, field) == (offset), "host table slot " #field " moved")
HOST_TABLE_SLOT(version, 0x00);
HOST_TABLE_SLOT(size, 0x02);
HOST_TABLE_SLOT(malloc_, 0x04);
HOST_TABLE_SLOT(free_, 0x08);
HOST_TABLE_SLOT(getLockedFrameBuff, 0x0C);
HOST_TABLE_SLOT(unlockFrameBuff, 0x10);
HOST_TABLE_SLOT(beginTextDraw, 0x14);
HOST_TABLE_SLOT(drawText, 0x18);
HOST_TABLE_SLOT(endTextDraw, 0x1C);
HOST_TABLE_SLOT(getBitmapInfo, 0x20);
HOST_TABLE_SLOT(getCharacterInfo, 0x24);
HOST_TABLE_SLOT(getFontMetrics, 0x28);
HOST_TABLE_SLOT(getTextWidth, 0x2C);
HOST_TABLE_SLOT(rotateText, 0x30);
HOST_TABLE_SLOT(createFont, 0x34);
HOST_TABLE_SLOT(deleteFont, 0x38);
HOST_TABLE_SLOT(selectFont, 0x3C);
HOST_TABLE_SLOT(cacheSound, 0x40);
HOST_TABLE_SLOT(playCachedSound, 0x44);
HOST_TABLE_SLOT(freeCachedSound, 0x48);
HOST_TABLE_SLOT(playSound, 0x4C);
HOST_TABLE_SLOT(stopSound, 0x50);
HOST_TABLE_SLOT(stopSoundOutput, 0x54);
HOST_TABLE_SLOT(openSoundDecoder, 0x58);
HOST_TABLE_SLOT(decodeSound, 0x5C);
HOST_TABLE_SLOT(closeSoundDecoder, 0x60);
HOST_TABLE_SLOT(startSoundOutput, 0x64);
HOST_TABLE_SLOT(queueSoundBuffer, 0x68);
HOST_TABLE_SLOT(setDecoderInput, 0x6C);
HOST_TABLE_SLOT(getInputText, 0x70);
HOST_TABLE_SLOT(getUrl, 0x74);
HOST_TABLE_SLOT(openUrlStream, 0x78);
HOST_TABLE_SLOT(closeUrlStream, 0x7C);
HOST_TABLE_SLOT(reportError, 0x80);
HOST_TABLE_SLOT(setFrameInterval, 0x84);
HOST_TABLE_SLOT(doFsCommand, 0x88);
HOST_TABLE_SLOT(getBatteryLevel, 0x8C);
HOST_TABLE_SLOT(getDate, 0x90);
HOST_TABLE_SLOT(getDevice, 0x94);
HOST_TABLE_SLOT(getDeviceCapabilities, 0x98);
HOST_TABLE_SLOT(getDeviceID, 0x9C);
HOST_TABLE_SLOT(getLanguage, 0xA0);
HOST_TABLE_SLOT(getLocaleLongDate, 0xA4);
HOST_TABLE_SLOT(getLocaleShortDate, 0xA8);
HOST_TABLE_SLOT(getLocaleTime, 0xAC);
HOST_TABLE_SLOT(getMaxAvailablePlayerMemory, 0xB0);
HOST_TABLE_SLOT(getMaxBatteryLevel, 0xB4);
HOST_TABLE_SLOT(getMaxSignalLevel, 0xB8);
HOST_TABLE_SLOT(getMaxVolumeLevel, 0xBC);
HOST_TABLE_SLOT(getNetworkConnectStatus, 0xC0);
HOST_TABLE_SLOT(getNetworkName, 0xC4);
HOST_TABLE_SLOT(getNetworkRequestStatus, 0xC8);
HOST_TABLE_SLOT(getNetworkStatus, 0xCC);
HOST_TABLE_SLOT(getPlatform, 0xD0);
HOST_TABLE_SLOT(getPowerSource, 0xD4);
HOST_TABLE_SLOT(getSignalLevel, 0xD8);
HOST_TABLE_SLOT(getTimeOfDay, 0xDC);
HOST_TABLE_SLOT(getTimeZoneOffset, 0xE0);
HOST_TABLE_SLOT(getVolumeLevel, 0xE4);
HOST_TABLE_SLOT(launch, 0xE8);
HOST_TABLE_SLOT(quit, 0xEC);
HOST_TABLE_SLOT(fullScreen, 0xF0);
HOST_TABLE_SLOT(setSoftKeys, 0xF4);
HOST_TABLE_SLOT(startVibrate, 0xF8);
HOST_TABLE_SLOT(resetSoftKeys, 0xFC);
HOST_TABLE_SLOT(stopVibrate, 0x100);
HOST_TABLE_SLOT(closeFile, 0x104);
HOST_TABLE_SLOT(reserved108, 0x108);
HOST_TABLE_SLOT(reserved10C, 0x10C);
HOST_TABLE_SLOT(readFile, 0x110);
HOST_TABLE_SLOT(seekFile, 0x114);
HOST_TABLE_SLOT(printLine, 0x118);
HOST_TABLE_SLOT(reserved11C, 0x11C);
HOST_TABLE_SLOT(getImageSize, 0x120);
HOST_TABLE_SLOT(decodeImage, 0x124);
HOST_TABLE_SLOT(fsGet, 0x128);
HOST_TABLE_SLOT(fsGetVars, 0x12C);
HOST_TABLE_SLOT(fsSet, 0x130);
HOST_TABLE_SLOT(fsSetVars, 0x134);
HOST_TABLE_SLOT(fsSend, 0x138);
HOST_TABLE_SLOT(loadPersistentData, 0x13C);
HOST_TABLE_SLOT(savePersistentData, 0x140);
HOST_TABLE_SLOT(getPersistentDataName, 0x144);
#undef HOST_TABLE_SLOT
static_assert(offsetof(HostTable, getImageSize) == HOST_TABLE_SIZE_BASE, "the base table is 288 bytes");
static_assert(sizeof(HostTable) == HOST_TABLE_SIZE_EXTENDED, "the extended table is 328 bytes");

// The host's clocks, which the engine calls directly (the host defines them).
// Host_GetTickCount is a wrapping millisecond counter; Host_GetSeconds is
// Host_GetTickCount() / 1000, so it wraps at 4294967.
uint32_t Host_GetTickCount(void);
uint32_t Host_GetSeconds(void);

#endif
