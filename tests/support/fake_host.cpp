// The fake host: recording slot functions, per-slot answers, real host
// memory for slot 0x04, and the settable clocks.
#include "support/fake_host.h"

#include <gtest/gtest.h>
#include <string.h>

#include "engine/core/player.h"

namespace {

uint32_t g_clockMs = 0;
bool g_secondsDecoupled = false;
uint32_t g_clockSeconds = 0;

// Slots whose answer is a signed 16-bit status (failure -1).
bool IsSignedStatusSlot(uint32_t slot)
{
    return (slot >= 0x8C && slot <= 0x100 && slot != 0x98 && slot != 0xB0) || (slot >= 0x128 && slot <= 0x144);
}

bool IsTextSlot(uint32_t slot)
{
    switch (slot) {
    case 0x94: case 0x9C: case 0xA0: case 0xA4: case 0xA8: case 0xAC: case 0xC4: case 0xD0:
        return true;
    default:
        return false;
    }
}

int SlotIndex(uint32_t slot)
{
    if (slot < 0x04 || slot > 0x144 || (slot & 3) != 0)
        return -1;
    return (int)(slot / 4) - 1;
}

}  // namespace

FakeHost* FakeHost_FromPlayer(Player* player)
{
    return player ? (FakeHost*)player->hostObject : nullptr;
}

static uint32_t FakeHost_Record(Player* player, uint32_t slot, const uint32_t* args, int count)
{
    FakeHost* host = FakeHost_FromPlayer(player);
    if (!host) {
        ADD_FAILURE() << "host slot 0x" << std::hex << slot << " called without a fake host in the player's first word";
        return 0;
    }
    return host->Dispatch(player, slot, args, count);
}

static void* Rec_malloc_(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    return (void*)(uintptr_t)FakeHost_Record(player, 0x4, args, 1);
}

static void Rec_free_(Player* player, void* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    FakeHost_Record(player, 0x8, args, 1);
}

static void* Rec_getLockedFrameBuff(Player* player)
{
    return (void*)(uintptr_t)FakeHost_Record(player, 0xC, nullptr, 0);
}

static void Rec_unlockFrameBuff(Player* player, void* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    FakeHost_Record(player, 0x10, args, 1);
}

static void Rec_beginTextDraw(Player* player)
{
    FakeHost_Record(player, 0x14, nullptr, 0);
}

static uint32_t Rec_drawText(Player* player, const HostTextRun* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0x18, args, 1);
}

static void Rec_endTextDraw(Player* player)
{
    FakeHost_Record(player, 0x1C, nullptr, 0);
}

static uint32_t Rec_getBitmapInfo(Player* player, uint16_t a0, uint16_t a1, HostGlyphBitmap* a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)a1, (uint32_t)(uintptr_t)a2};
    return FakeHost_Record(player, 0x20, args, 3);
}

static uint32_t Rec_getCharacterInfo(Player* player, uint16_t a0, uint16_t a1, HostCharMetrics* a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)a1, (uint32_t)(uintptr_t)a2};
    return FakeHost_Record(player, 0x24, args, 3);
}

static void Rec_getFontMetrics(Player* player, uint16_t a0, int16_t* a1, int16_t* a2, int16_t* a3)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2, (uint32_t)(uintptr_t)a3};
    FakeHost_Record(player, 0x28, args, 4);
}

static uint32_t Rec_getTextWidth(Player* player, uint16_t a0, const char* a1, uint32_t a2, int32_t* a3)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)a2, (uint32_t)(uintptr_t)a3};
    return FakeHost_Record(player, 0x2C, args, 4);
}

static uint32_t Rec_rotateText(Player* player, const HostTextRun* a0, int32_t a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)a1};
    return FakeHost_Record(player, 0x30, args, 2);
}

static uint32_t Rec_createFont(Player* player, const HostFontDesc* a0, uint32_t* a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x34, args, 2);
}

static uint32_t Rec_deleteFont(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    return FakeHost_Record(player, 0x38, args, 1);
}

static uint32_t Rec_selectFont(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    return FakeHost_Record(player, 0x3C, args, 1);
}

static uint32_t Rec_cacheSound(Player* player, const void* a0, uint32_t a1, uint32_t a2)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)a1, (uint32_t)a2};
    return FakeHost_Record(player, 0x40, args, 3);
}

static uint32_t Rec_playCachedSound(Player* player, uint32_t a0, uint32_t a1)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)a1};
    return FakeHost_Record(player, 0x44, args, 2);
}

static void Rec_freeCachedSound(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    FakeHost_Record(player, 0x48, args, 1);
}

static uint32_t Rec_playSound(Player* player, const void* a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)a1, (uint32_t)a2, (uint32_t)a3};
    return FakeHost_Record(player, 0x4C, args, 4);
}

static void Rec_stopSound(Player* player)
{
    FakeHost_Record(player, 0x50, nullptr, 0);
}

static uint32_t Rec_stopSoundOutput(Player* player)
{
    return FakeHost_Record(player, 0x54, nullptr, 0);
}

static uint32_t Rec_openSoundDecoder(Player* player, const HostSoundFormat* a0, uint32_t a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)a1};
    return FakeHost_Record(player, 0x58, args, 2);
}

static uint32_t Rec_decodeSound(Player* player, uint32_t a0, void* a1, uint32_t a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)a2};
    return FakeHost_Record(player, 0x5C, args, 3);
}

static void Rec_closeSoundDecoder(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    FakeHost_Record(player, 0x60, args, 1);
}

static uint32_t Rec_startSoundOutput(Player* player)
{
    return FakeHost_Record(player, 0x64, nullptr, 0);
}

static uint32_t Rec_queueSoundBuffer(Player* player, HostSoundBuffer* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0x68, args, 1);
}

static void Rec_setDecoderInput(Player* player, uint32_t a0, const HostDecoderInput* a1)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1};
    FakeHost_Record(player, 0x6C, args, 2);
}

static void Rec_getInputText(Player* player, const void* a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)a1, (uint32_t)a2, (uint32_t)a3};
    FakeHost_Record(player, 0x70, args, 4);
}

static uint32_t Rec_getUrl(Player* player, const HostUrlRequest* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0x74, args, 1);
}

static uint32_t Rec_openUrlStream(Player* player, uint32_t a0, const HostUrlRequest* a1)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x78, args, 2);
}

static void Rec_closeUrlStream(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    FakeHost_Record(player, 0x7C, args, 1);
}

static void Rec_reportError(Player* player, int32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    FakeHost_Record(player, 0x80, args, 1);
}

static void Rec_setFrameInterval(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    FakeHost_Record(player, 0x84, args, 1);
}

static uint32_t Rec_doFsCommand(Player* player, const char* a0, const char* a1, const HostEventRecord* a2)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2};
    return FakeHost_Record(player, 0x88, args, 3);
}

static uint32_t Rec_getBatteryLevel(Player* player)
{
    return FakeHost_Record(player, 0x8C, nullptr, 0);
}

static uint32_t Rec_getDate(Player* player, int16_t* a0, int16_t* a1, int16_t* a2, int16_t* a3)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2, (uint32_t)(uintptr_t)a3};
    return FakeHost_Record(player, 0x90, args, 4);
}

static uint32_t Rec_getDevice(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0x94, args, 1);
}

static uint32_t Rec_getDeviceCapabilities(Player* player)
{
    return FakeHost_Record(player, 0x98, nullptr, 0);
}

static uint32_t Rec_getDeviceID(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0x9C, args, 1);
}

static uint32_t Rec_getLanguage(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xA0, args, 1);
}

static uint32_t Rec_getLocaleLongDate(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xA4, args, 1);
}

static uint32_t Rec_getLocaleShortDate(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xA8, args, 1);
}

static uint32_t Rec_getLocaleTime(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xAC, args, 1);
}

static uint32_t Rec_getMaxAvailablePlayerMemory(Player* player)
{
    return FakeHost_Record(player, 0xB0, nullptr, 0);
}

static uint32_t Rec_getMaxBatteryLevel(Player* player)
{
    return FakeHost_Record(player, 0xB4, nullptr, 0);
}

static uint32_t Rec_getMaxSignalLevel(Player* player)
{
    return FakeHost_Record(player, 0xB8, nullptr, 0);
}

static uint32_t Rec_getMaxVolumeLevel(Player* player)
{
    return FakeHost_Record(player, 0xBC, nullptr, 0);
}

static uint32_t Rec_getNetworkConnectStatus(Player* player)
{
    return FakeHost_Record(player, 0xC0, nullptr, 0);
}

static uint32_t Rec_getNetworkName(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xC4, args, 1);
}

static uint32_t Rec_getNetworkRequestStatus(Player* player)
{
    return FakeHost_Record(player, 0xC8, nullptr, 0);
}

static uint32_t Rec_getNetworkStatus(Player* player)
{
    return FakeHost_Record(player, 0xCC, nullptr, 0);
}

static uint32_t Rec_getPlatform(Player* player, char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xD0, args, 1);
}

static uint32_t Rec_getPowerSource(Player* player)
{
    return FakeHost_Record(player, 0xD4, nullptr, 0);
}

static uint32_t Rec_getSignalLevel(Player* player)
{
    return FakeHost_Record(player, 0xD8, nullptr, 0);
}

static uint32_t Rec_getTimeOfDay(Player* player, int16_t* a0, int16_t* a1, int16_t* a2)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2};
    return FakeHost_Record(player, 0xDC, args, 3);
}

static uint32_t Rec_getTimeZoneOffset(Player* player)
{
    return FakeHost_Record(player, 0xE0, nullptr, 0);
}

static uint32_t Rec_getVolumeLevel(Player* player)
{
    return FakeHost_Record(player, 0xE4, nullptr, 0);
}

static uint32_t Rec_launch(Player* player, int32_t a0, const char* const* a1, const HostEventRecord* a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2};
    return FakeHost_Record(player, 0xE8, args, 3);
}

static uint32_t Rec_quit(Player* player, const HostEventRecord* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0xEC, args, 1);
}

static uint32_t Rec_fullScreen(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    return FakeHost_Record(player, 0xF0, args, 1);
}

static uint32_t Rec_setSoftKeys(Player* player, const char* a0, const char* a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0xF4, args, 2);
}

static uint32_t Rec_startVibrate(Player* player, int32_t a0, int32_t a1, int32_t a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)a1, (uint32_t)a2};
    return FakeHost_Record(player, 0xF8, args, 3);
}

static uint32_t Rec_resetSoftKeys(Player* player)
{
    return FakeHost_Record(player, 0xFC, nullptr, 0);
}

static uint32_t Rec_stopVibrate(Player* player)
{
    return FakeHost_Record(player, 0x100, nullptr, 0);
}

static void Rec_closeFile(Player* player, uint32_t a0)
{
    const uint32_t args[] = {(uint32_t)a0};
    FakeHost_Record(player, 0x104, args, 1);
}

static uint32_t Rec_readFile(Player* player, uint32_t a0, void* a1, uint32_t a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)a2};
    return FakeHost_Record(player, 0x110, args, 3);
}

static uint32_t Rec_seekFile(Player* player, uint32_t a0, int32_t a1, uint32_t a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)a1, (uint32_t)a2};
    return FakeHost_Record(player, 0x114, args, 3);
}

static void Rec_printLine(Player* player, const char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    FakeHost_Record(player, 0x118, args, 1);
}

static uint32_t Rec_getImageSize(Player* player, const HostImageData* a0, HostImageSize* a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x120, args, 2);
}

static uint32_t Rec_decodeImage(Player* player, const HostImageData* a0, HostImagePixels* a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x124, args, 2);
}

static uint32_t Rec_fsGet(Player* player, int32_t a0, const char* const* a1)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x128, args, 2);
}

static uint32_t Rec_fsGetVars(Player* player, int32_t a0, const char* const* a1)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x12C, args, 2);
}

static uint32_t Rec_fsSet(Player* player, int32_t a0, const char* const* a1, const char* a2, const HostEventRecord* a3)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2, (uint32_t)(uintptr_t)a3};
    return FakeHost_Record(player, 0x130, args, 4);
}

static uint32_t Rec_fsSetVars(Player* player, int32_t a0, const char* const* a1, const char* a2, const HostEventRecord* a3)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2, (uint32_t)(uintptr_t)a3};
    return FakeHost_Record(player, 0x134, args, 4);
}

static uint32_t Rec_fsSend(Player* player, int32_t a0, const char* const* a1, const HostEventRecord* a2)
{
    const uint32_t args[] = {(uint32_t)a0, (uint32_t)(uintptr_t)a1, (uint32_t)(uintptr_t)a2};
    return FakeHost_Record(player, 0x138, args, 3);
}

static uint32_t Rec_loadPersistentData(Player* player, const char* a0)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0};
    return FakeHost_Record(player, 0x13C, args, 1);
}

static uint32_t Rec_savePersistentData(Player* player, const char* a0, const char* a1)
{
    const uint32_t args[] = {(uint32_t)(uintptr_t)a0, (uint32_t)(uintptr_t)a1};
    return FakeHost_Record(player, 0x140, args, 2);
}

static uint32_t Rec_getPersistentDataName(Player* player)
{
    return FakeHost_Record(player, 0x144, nullptr, 0);
}

static void FakeHost_FillTable(HostTable* t)
{
    memset(t, 0, sizeof(*t));
    t->version = HOST_TABLE_VERSION;
    t->size = HOST_TABLE_SIZE_BASE;
    t->malloc_ = Rec_malloc_;
    t->free_ = Rec_free_;
    t->getLockedFrameBuff = Rec_getLockedFrameBuff;
    t->unlockFrameBuff = Rec_unlockFrameBuff;
    t->beginTextDraw = Rec_beginTextDraw;
    t->drawText = Rec_drawText;
    t->endTextDraw = Rec_endTextDraw;
    t->getBitmapInfo = Rec_getBitmapInfo;
    t->getCharacterInfo = Rec_getCharacterInfo;
    t->getFontMetrics = Rec_getFontMetrics;
    t->getTextWidth = Rec_getTextWidth;
    t->rotateText = Rec_rotateText;
    t->createFont = Rec_createFont;
    t->deleteFont = Rec_deleteFont;
    t->selectFont = Rec_selectFont;
    t->cacheSound = Rec_cacheSound;
    t->playCachedSound = Rec_playCachedSound;
    t->freeCachedSound = Rec_freeCachedSound;
    t->playSound = Rec_playSound;
    t->stopSound = Rec_stopSound;
    t->stopSoundOutput = Rec_stopSoundOutput;
    t->openSoundDecoder = Rec_openSoundDecoder;
    t->decodeSound = Rec_decodeSound;
    t->closeSoundDecoder = Rec_closeSoundDecoder;
    t->startSoundOutput = Rec_startSoundOutput;
    t->queueSoundBuffer = Rec_queueSoundBuffer;
    t->setDecoderInput = Rec_setDecoderInput;
    t->getInputText = Rec_getInputText;
    t->getUrl = Rec_getUrl;
    t->openUrlStream = Rec_openUrlStream;
    t->closeUrlStream = Rec_closeUrlStream;
    t->reportError = Rec_reportError;
    t->setFrameInterval = Rec_setFrameInterval;
    t->doFsCommand = Rec_doFsCommand;
    t->getBatteryLevel = Rec_getBatteryLevel;
    t->getDate = Rec_getDate;
    t->getDevice = Rec_getDevice;
    t->getDeviceCapabilities = Rec_getDeviceCapabilities;
    t->getDeviceID = Rec_getDeviceID;
    t->getLanguage = Rec_getLanguage;
    t->getLocaleLongDate = Rec_getLocaleLongDate;
    t->getLocaleShortDate = Rec_getLocaleShortDate;
    t->getLocaleTime = Rec_getLocaleTime;
    t->getMaxAvailablePlayerMemory = Rec_getMaxAvailablePlayerMemory;
    t->getMaxBatteryLevel = Rec_getMaxBatteryLevel;
    t->getMaxSignalLevel = Rec_getMaxSignalLevel;
    t->getMaxVolumeLevel = Rec_getMaxVolumeLevel;
    t->getNetworkConnectStatus = Rec_getNetworkConnectStatus;
    t->getNetworkName = Rec_getNetworkName;
    t->getNetworkRequestStatus = Rec_getNetworkRequestStatus;
    t->getNetworkStatus = Rec_getNetworkStatus;
    t->getPlatform = Rec_getPlatform;
    t->getPowerSource = Rec_getPowerSource;
    t->getSignalLevel = Rec_getSignalLevel;
    t->getTimeOfDay = Rec_getTimeOfDay;
    t->getTimeZoneOffset = Rec_getTimeZoneOffset;
    t->getVolumeLevel = Rec_getVolumeLevel;
    t->launch = Rec_launch;
    t->quit = Rec_quit;
    t->fullScreen = Rec_fullScreen;
    t->setSoftKeys = Rec_setSoftKeys;
    t->startVibrate = Rec_startVibrate;
    t->resetSoftKeys = Rec_resetSoftKeys;
    t->stopVibrate = Rec_stopVibrate;
    t->closeFile = Rec_closeFile;
    t->readFile = Rec_readFile;
    t->seekFile = Rec_seekFile;
    t->printLine = Rec_printLine;
    t->getImageSize = Rec_getImageSize;
    t->decodeImage = Rec_decodeImage;
    t->fsGet = Rec_fsGet;
    t->fsGetVars = Rec_fsGetVars;
    t->fsSet = Rec_fsSet;
    t->fsSetVars = Rec_fsSetVars;
    t->fsSend = Rec_fsSend;
    t->loadPersistentData = Rec_loadPersistentData;
    t->savePersistentData = Rec_savePersistentData;
    t->getPersistentDataName = Rec_getPersistentDataName;
}

FakeHost::FakeHost()
{
    FakeClock_Reset();
    FakeHost_FillTable(&table);
    memset(&api, 0, sizeof(api));
}

FakeHost::~FakeHost()
{
    if (player)
        DestroyPlayer();
    for (auto& block : hostBlocks)
        ::operator delete(block.first);
    hostBlocks.clear();
}

void FakeHost::Answer(uint32_t slot, uint32_t value)
{
    int i = SlotIndex(slot);
    ASSERT_GE(i, 0) << "no such slot";
    overrides[i] = Override();
    overrides[i].kind = 1;
    overrides[i].value = value;
}

void FakeHost::Fail(uint32_t slot)
{
    int i = SlotIndex(slot);
    ASSERT_GE(i, 0) << "no such slot";
    overrides[i] = Override();
    overrides[i].kind = 2;
}

void FakeHost::AnswerText(uint32_t slot, const std::string& text, uint32_t status)
{
    int i = SlotIndex(slot);
    ASSERT_TRUE(i >= 0 && IsTextSlot(slot)) << "not an out-text slot";
    overrides[i] = Override();
    overrides[i].kind = 3;
    overrides[i].text = text.substr(0, HOST_TEXT_ANSWER_SIZE - 1);
    overrides[i].value = status;
}

void FakeHost::OnCall(uint32_t slot, FakeHostHook hook)
{
    int i = SlotIndex(slot);
    ASSERT_GE(i, 0) << "no such slot";
    overrides[i] = Override();
    overrides[i].kind = 4;
    overrides[i].hook = std::move(hook);
}

void FakeHost::Reset(uint32_t slot)
{
    int i = SlotIndex(slot);
    ASSERT_GE(i, 0) << "no such slot";
    overrides[i] = Override();
}

uint64_t FakeHost::LiveHostBytes() const
{
    uint64_t total = 0;
    for (const auto& block : hostBlocks)
        total += block.second;
    return total;
}

uint32_t FakeHost::DefaultAnswer(uint32_t slot, const FakeHostCall& call)
{
    switch (slot) {
    case 0x04: {
        uint32_t bytes = (call.args[0] & 0xFFFF) * (uint32_t)HOST_MEMORY_UNIT;
        if (bytes == 0 || LiveHostBytes() + bytes > memoryLimit)
            return 0;
        void* block = ::operator new(bytes);
        hostBlocks[block] = bytes;
        return (uint32_t)(uintptr_t)block;
    }
    case 0x08: {
        void* block = call.Ptr(0);
        auto it = hostBlocks.find(block);
        if (it == hostBlocks.end()) {
            ADD_FAILURE() << "slot 0x08 got a block slot 0x04 never gave out (or gave back twice): " << block;
            return 0;
        }
        ::operator delete(block);
        hostBlocks.erase(it);
        return 0;
    }
    case 0xB0:
        return 0xFFFFFFFFu;
    default:
        return 0;
    }
}

uint32_t FakeHost::Dispatch(Player* callPlayer, uint32_t slot, const uint32_t* args, int argCount)
{
    FakeHostCall call = {};
    call.slot = slot;
    call.player = callPlayer;
    call.argCount = argCount;
    for (int i = 0; i < argCount && i < 6; ++i)
        call.args[i] = args[i];
    calls.push_back(call);

    const Override& o = overrides[SlotIndex(slot)];
    switch (o.kind) {
    case 1:
        return o.value;
    case 2:
        return IsSignedStatusSlot(slot) || slot == 0x5C ? 0xFFFFFFFFu : 0u;
    case 3: {
        char* out = (char*)call.Ptr(0);
        if (out)
            memcpy(out, o.text.c_str(), o.text.size() + 1);
        return o.value;
    }
    case 4: {
        FakeHostHook hook = o.hook;  // the hook may replace itself
        return hook(*this, call);
    }
    default:
        return DefaultAnswer(slot, call);
    }
}

Player* FakeHost::CreatePlayer(uint32_t blockSize, uint32_t coreFlags, uint16_t tableSize, uint16_t apiSize)
{
    std::unique_ptr<uint64_t[]> block(new uint64_t[(blockSize + 7) / 8]);
    Player* created = Player_Create(block.get(), blockSize, coreFlags);
    if (!created)
        return nullptr;
    engineBlocks.push_back(std::move(block));
    created->hostObject = this;
    table.size = tableSize;
    memset(&api, 0, sizeof(api));
    api.version = 1;
    api.size = apiSize;
    if (!Player_RegisterHost(created, &table, &api))
        ADD_FAILURE() << "registration of a " << tableSize << "-byte host table failed";
    player = created;
    return created;
}

void FakeHost::DestroyPlayer()
{
    Player* p = player;
    player = nullptr;
    Player_Destroy(p);
}

std::vector<FakeHostCall> FakeHost::CallsTo(uint32_t slot) const
{
    std::vector<FakeHostCall> out;
    for (const auto& c : calls)
        if (c.slot == slot)
            out.push_back(c);
    return out;
}

size_t FakeHost::CountCalls(uint32_t slot) const
{
    size_t n = 0;
    for (const auto& c : calls)
        n += c.slot == slot;
    return n;
}

std::vector<int32_t> FakeHost::Errors() const
{
    std::vector<int32_t> out;
    for (const auto& c : calls)
        if (c.slot == 0x80)
            out.push_back((int32_t)c.args[0]);
    return out;
}

void FakeClock_Reset()
{
    g_clockMs = 0;
    g_secondsDecoupled = false;
    g_clockSeconds = 0;
}
void FakeClock_SetMs(uint32_t ms) { g_clockMs = ms; }
void FakeClock_AdvanceMs(uint32_t ms) { g_clockMs += ms; }
void FakeClock_SetSeconds(uint32_t seconds)
{
    g_secondsDecoupled = true;
    g_clockSeconds = seconds;
}
uint32_t FakeClock_Ms() { return g_clockMs; }

// Weak, so that a test linking the real host port uses the host's clocks.
__attribute__((weak)) uint32_t Host_GetTickCount(void) { return g_clockMs; }
__attribute__((weak)) uint32_t Host_GetSeconds(void) { return g_secondsDecoupled ? g_clockSeconds : g_clockMs / 1000u; }
