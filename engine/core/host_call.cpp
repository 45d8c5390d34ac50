// The HostCall_ wrappers: read the slot from the player's host context, give
// the fixed default for an empty slot, otherwise call the host with the
// player first and narrow its 32-bit answer to the slot's width.
#include "core/host_call.h"

#include "core/host_context.h"
#include "core/player.h"

// The table is a member of the host context, so the pointer is good only as long as that context.
// Each wrapper looks it up anew, so a slot filled or cleared between two calls takes effect at the
// next one. A null player or a player without a context gives null, which the wrappers treat like
// an empty slot.
static inline const HostTable* HostCall_Table(Player* player)
{
    // && binds tighter than ?:, so the member address is formed only after both pointers have
    // tested non-null.
    return player && player->hostContext ? &player->hostContext->hostTable : nullptr;
}

// Keeps the low 16 bits: 0x00010001 gives 1, and 0x00010000 gives 0, so an answer that is nonzero
// only in its upper half reads as zero.
static inline uint16_t HostCall_U16(uint32_t value) { return (uint16_t)value; }
// Drops the upper half first and then reads bit 15 as the sign: 0xFFFFFFFF and 0x0000FFFF both
// give -1, and 40000 gives -25536. A host answer of -1 therefore looks the same as the -1 the
// signed wrappers return for an empty slot.
static inline int16_t HostCall_S16(uint32_t value) { return (int16_t)(uint16_t)value; }

void HostCall_CreateFont(Player* player, const HostFontDesc* desc, uint32_t* outHandle)
{
    // Cleared before the table is even looked up, so the caller reads 0 when there is no host, no
    // slot, or a host that returns without storing a handle. A null outHandle skips the store but
    // is still passed on.
    if (outHandle)
        *outHandle = 0;
    const HostTable* t = HostCall_Table(player);
    if (t && t->createFont)
        t->createFont(player, desc, outHandle);
}

// The count goes to the host unscaled. Null stands both for an empty slot and for a null answer
// from the host; the caller can't tell the two apart.
void* HostCall_Malloc(Player* player, uint32_t units)
{
    const HostTable* t = HostCall_Table(player);
    return t && t->malloc_ ? t->malloc_(player, units) : nullptr;
}

// Goes to the host's own slot and not to Heap_Free, so it is the counterpart of HostCall_Malloc
// and not of Heap_Alloc. The two slots are tested separately, and with this one empty the block is
// simply not released.
void HostCall_Free(Player* player, void* block)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->free_)
        t->free_(player, block);
}

// The result may be null, for want of a slot or because the host says so, and must be tested
// before pixels are written.
void* HostCall_GetLockedFrameBuff(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    return t && t->getLockedFrameBuff ? t->getLockedFrameBuff(player) : nullptr;
}

// Takes the pointer the lock returned and passes it on unchanged. Nothing here records whether a
// lock is held, so pairing the two calls is up to the caller.
void HostCall_UnlockFrameBuff(Player* player, void* pixels)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->unlockFrameBuff)
        t->unlockFrameBuff(player, pixels);
}

// Begin, draw and end are three independent slots with no state kept between them: a host may fill
// some and leave others empty, and the order of the calls is the caller's to keep.
void HostCall_BeginTextDraw(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->beginTextDraw)
        t->beginTextDraw(player);
}

void HostCall_DrawText(Player* player, const HostTextRun* run)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->drawText)
        t->drawText(player, run);
}

void HostCall_EndTextDraw(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->endTextDraw)
        t->endTextDraw(player);
}

// With an empty slot the result is 0 and *out is not touched, so the result has to be checked
// before out is read.
uint16_t HostCall_GetBitmapInfo(Player* player, uint16_t pixelSize, uint16_t code, HostGlyphBitmap* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getBitmapInfo)
        return 0;
    return HostCall_U16(t->getBitmapInfo(player, pixelSize, code, out));
}

uint16_t HostCall_GetCharacterInfo(Player* player, uint16_t pixelSize, uint16_t code, HostCharMetrics* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getCharacterInfo)
        return 0;
    return HostCall_U16(t->getCharacterInfo(player, pixelSize, code, out));
}

// There is no result to test: when the slot is empty the three outputs keep their old contents, so
// the caller should set them to usable values first.
void HostCall_GetFontMetrics(Player* player, uint16_t pixelSize, int16_t* ascent, int16_t* descent, int16_t* spaceWidth)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->getFontMetrics)
        t->getFontMetrics(player, pixelSize, ascent, descent, spaceWidth);
}

// The length travels as count, and the text is not read here. *width is left as it was when the
// slot is empty.
uint16_t HostCall_GetTextWidth(Player* player, uint16_t pixelSize, const char* text, uint32_t count, int32_t* width)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getTextWidth)
        return 0;
    return HostCall_U16(t->getTextWidth(player, pixelSize, text, count, width));
}

// Takes the same run record as HostCall_DrawText with the angle beside it. An empty slot draws
// nothing; there is no fallback to the unrotated call.
void HostCall_RotateText(Player* player, const HostTextRun* run, int32_t angle)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->rotateText)
        t->rotateText(player, run, angle);
}

// The handle is not filtered: 0, which HostCall_CreateFont leaves when no font was made, reaches
// the host like any other value.
void HostCall_DeleteFont(Player* player, uint32_t handle)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->deleteFont)
        t->deleteFont(player, handle);
}

void HostCall_SelectFont(Player* player, uint32_t handle)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->selectFont)
        t->selectFont(player, handle);
}

// The handle comes back at full 32-bit width: 0x00010000 would turn into 0 if it went through
// HostCall_U16. An empty slot gives 0.
uint32_t HostCall_CacheSound(Player* player, const void* data, uint32_t length, uint32_t format)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->cacheSound)
        return 0;
    return (t->cacheSound(player, data, length, format));
}

// A handle of 0, the answer of HostCall_CacheSound without a slot, is passed on too; a caller that
// wants to skip it must test for it.
void HostCall_PlayCachedSound(Player* player, uint32_t handle, uint32_t loops)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->playCachedSound)
        t->playCachedSound(player, handle, loops);
}

void HostCall_FreeCachedSound(Player* player, uint32_t handle)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->freeCachedSound)
        t->freeCachedSound(player, handle);
}

// Hands over the sound data itself instead of a cached handle, and returns nothing that would have
// to be freed later.
void HostCall_PlaySound(Player* player, const void* data, uint32_t length, uint32_t format, uint32_t loops)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->playSound)
        t->playSound(player, data, length, format, loops);
}

void HostCall_StopSound(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->stopSound)
        t->stopSound(player);
}

// A slot of its own, separate from stopSound: neither wrapper calls the other or stands in for it
// when its slot is empty.
void HostCall_StopSoundOutput(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->stopSoundOutput)
        t->stopSoundOutput(player);
}

// The decoder id is a full 32-bit value, and 0 is what comes back without a slot. The decode,
// input and close wrappers pass the id on without testing it.
uint32_t HostCall_OpenSoundDecoder(Player* player, const HostSoundFormat* format, uint32_t codec)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->openSoundDecoder)
        return 0;
    return (t->openSoundDecoder(player, format, codec));
}

// Reports nothing back, so with an empty slot the sample buffer silently keeps its previous
// contents.
void HostCall_DecodeSound(Player* player, uint32_t decoder, void* samples, uint32_t count)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->decodeSound)
        t->decodeSound(player, decoder, samples, count);
}

void HostCall_CloseSoundDecoder(Player* player, uint32_t decoder)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->closeSoundDecoder)
        t->closeSoundDecoder(player, decoder);
}

void HostCall_StartSoundOutput(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->startSoundOutput)
        t->startSoundOutput(player);
}

// The buffer is passed as non-const, unlike the decoder input record, so the host may write to it.
void HostCall_QueueSoundBuffer(Player* player, HostSoundBuffer* buffer)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->queueSoundBuffer)
        t->queueSoundBuffer(player, buffer);
}

void HostCall_SetDecoderInput(Player* player, uint32_t decoder, const HostDecoderInput* input)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->setDecoderInput)
        t->setDecoderInput(player, decoder, input);
}

// Returns nothing: the text the host supplies for the waiting field has its own event type,
// PLAYER_EVENT_INPUT_TEXT, in the player's queue.
void HostCall_GetInputText(Player* player, const void* text, uint32_t length, uint32_t maxLength, uint32_t flags)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->getInputText)
        t->getInputText(player, text, length, maxLength, flags);
}

uint16_t HostCall_GetUrl(Player* player, const HostUrlRequest* request)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getUrl)
        return 0;
    return HostCall_U16(t->getUrl(player, request));
}

// The caller chooses streamId; the 16-bit answer is a result and not an id. The same id is what
// HostCall_CloseUrlStream later takes.
uint16_t HostCall_OpenUrlStream(Player* player, uint32_t streamId, const HostUrlRequest* request)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->openUrlStream)
        return 0;
    return HostCall_U16(t->openUrlStream(player, streamId, request));
}

void HostCall_CloseUrlStream(Player* player, uint32_t streamId)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->closeUrlStream)
        t->closeUrlStream(player, streamId);
}

// The signed code is passed on without a range check. When the slot is empty the error is dropped
// without a trace.
void HostCall_ReportError(Player* player, int32_t code)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->reportError)
        t->reportError(player, code);
}

void HostCall_SetFrameInterval(Player* player, uint32_t milliseconds)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->setFrameInterval)
        t->setFrameInterval(player, milliseconds);
}

// An empty slot answers 0 here, whereas HostCall_Launch and HostCall_Quit, which also carry an
// event record, answer -1; the callers' tests have to differ accordingly.
uint16_t HostCall_DoFsCommand(Player* player, const char* command, const char* arguments, const HostEventRecord* event)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->doFsCommand)
        return 0;
    return HostCall_U16(t->doFsCommand(player, command, arguments, event));
}

// The signed queries default to -1 and not 0, which leaves 0 free as a real answer from the host.
int16_t HostCall_GetBatteryLevel(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getBatteryLevel)
        return -1;
    return HostCall_S16(t->getBatteryLevel(player));
}

// The date comes back through the pointers and the return value is separate from it. On an empty
// slot the result is -1 and none of the four is written.
int16_t HostCall_GetDate(Player* player, int16_t* day, int16_t* month, int16_t* year, int16_t* weekday)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getDate)
        return -1;
    return HostCall_S16(t->getDate(player, day, month, year, weekday));
}

// No buffer size is passed, so out must have room for whatever the host writes. It stays unwritten
// when the slot is empty; the other text queries with a char* out work the same way.
int16_t HostCall_GetDevice(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getDevice)
        return -1;
    return HostCall_S16(t->getDevice(player, out));
}

// Unsigned with a default of 0, unlike its signed neighbours: -1 in 16 bits would be 0xFFFF, with
// every bit set. An answer of 0x8000 stays 32768, and bits 16 and up are lost.
uint16_t HostCall_GetDeviceCapabilities(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getDeviceCapabilities)
        return 0;
    return HostCall_U16(t->getDeviceCapabilities(player));
}

int16_t HostCall_GetDeviceID(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getDeviceID)
        return -1;
    return HostCall_S16(t->getDeviceID(player, out));
}

int16_t HostCall_GetLanguage(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getLanguage)
        return -1;
    return HostCall_S16(t->getLanguage(player, out));
}

int16_t HostCall_GetLocaleLongDate(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getLocaleLongDate)
        return -1;
    return HostCall_S16(t->getLocaleLongDate(player, out));
}

int16_t HostCall_GetLocaleShortDate(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getLocaleShortDate)
        return -1;
    return HostCall_S16(t->getLocaleShortDate(player, out));
}

int16_t HostCall_GetLocaleTime(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getLocaleTime)
        return -1;
    return HostCall_S16(t->getLocaleTime(player, out));
}

// The default is -1 widened to unsigned 32 bits, the largest value a uint32_t holds. Test for it
// before doing arithmetic on the result, since adding even 1 wraps to 0. The host's answer is not
// narrowed.
uint32_t HostCall_GetMaxAvailablePlayerMemory(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getMaxAvailablePlayerMemory)
        return 0xFFFFFFFFu;
    return (t->getMaxAvailablePlayerMemory(player));
}

int16_t HostCall_GetMaxBatteryLevel(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getMaxBatteryLevel)
        return -1;
    return HostCall_S16(t->getMaxBatteryLevel(player));
}

// A caller that scales a level by its maximum must rule out -1 first, because the level and its
// maximum are separate slots and either may be empty.
int16_t HostCall_GetMaxSignalLevel(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getMaxSignalLevel)
        return -1;
    return HostCall_S16(t->getMaxSignalLevel(player));
}

int16_t HostCall_GetMaxVolumeLevel(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getMaxVolumeLevel)
        return -1;
    return HostCall_S16(t->getMaxVolumeLevel(player));
}

// Connect status, request status and network status are three separate slots; an empty one yields
// -1 and is not answered from the others.
int16_t HostCall_GetNetworkConnectStatus(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getNetworkConnectStatus)
        return -1;
    return HostCall_S16(t->getNetworkConnectStatus(player));
}

int16_t HostCall_GetNetworkName(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getNetworkName)
        return -1;
    return HostCall_S16(t->getNetworkName(player, out));
}

int16_t HostCall_GetNetworkRequestStatus(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getNetworkRequestStatus)
        return -1;
    return HostCall_S16(t->getNetworkRequestStatus(player));
}

int16_t HostCall_GetNetworkStatus(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getNetworkStatus)
        return -1;
    return HostCall_S16(t->getNetworkStatus(player));
}

int16_t HostCall_GetPlatform(Player* player, char* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getPlatform)
        return -1;
    return HostCall_S16(t->getPlatform(player, out));
}

int16_t HostCall_GetPowerSource(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getPowerSource)
        return -1;
    return HostCall_S16(t->getPowerSource(player));
}

int16_t HostCall_GetSignalLevel(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getSignalLevel)
        return -1;
    return HostCall_S16(t->getSignalLevel(player));
}

// As with the date, the three outputs are written by the host alone, so after -1 from an empty
// slot they still hold what the caller put there.
int16_t HostCall_GetTimeOfDay(Player* player, int16_t* hours, int16_t* minutes, int16_t* seconds)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getTimeOfDay)
        return -1;
    return HostCall_S16(t->getTimeOfDay(player, hours, minutes, seconds));
}

// The sign survives the narrowing: -300 arrives as 0xFFFFFED4, is cut to 0xFED4 and reads as -300
// again. A true offset of -1 can't be told from an empty slot.
int16_t HostCall_GetTimeZoneOffset(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getTimeZoneOffset)
        return -1;
    return HostCall_S16(t->getTimeZoneOffset(player));
}

int16_t HostCall_GetVolumeLevel(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getVolumeLevel)
        return -1;
    return HostCall_S16(t->getVolumeLevel(player));
}

// count and arguments are passed on as a pair without being checked against each other, so count
// must match the array.
int16_t HostCall_Launch(Player* player, int32_t count, const char* const* arguments, const HostEventRecord* event)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->launch)
        return -1;
    return HostCall_S16(t->launch(player, count, arguments, event));
}

// Only forwards the request: nothing in the player is torn down here, and control returns to the
// caller if the host returns.
int16_t HostCall_Quit(Player* player, const HostEventRecord* event)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->quit)
        return -1;
    return HostCall_S16(t->quit(player, event));
}

// The flag is passed as it is and not reduced to 0 or 1.
int16_t HostCall_FullScreen(Player* player, uint32_t on)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->fullScreen)
        return -1;
    return HostCall_S16(t->fullScreen(player, on));
}

int16_t HostCall_SetSoftKeys(Player* player, const char* left, const char* right)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->setSoftKeys)
        return -1;
    return HostCall_S16(t->setSoftKeys(player, left, right));
}

int16_t HostCall_StartVibrate(Player* player, int32_t onMs, int32_t offMs, int32_t repeat)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->startVibrate)
        return -1;
    return HostCall_S16(t->startVibrate(player, onMs, offMs, repeat));
}

// Uses its own slot; a host that fills setSoftKeys but not this one gives -1 here.
int16_t HostCall_ResetSoftKeys(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->resetSoftKeys)
        return -1;
    return HostCall_S16(t->resetSoftKeys(player));
}

int16_t HostCall_StopVibrate(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->stopVibrate)
        return -1;
    return HostCall_S16(t->stopVibrate(player));
}

void HostCall_CloseFile(Player* player, uint32_t file)
{
    const HostTable* t = HostCall_Table(player);
    if (t && t->closeFile)
        t->closeFile(player, file);
}

// The count is not narrowed: 70000 would shrink to 4464 in 16 bits. An empty slot gives 0, so a
// read loop that stops at 0 also ends when there is no host.
uint32_t HostCall_ReadFile(Player* player, uint32_t file, void* buffer, uint32_t count)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->readFile)
        return 0;
    return (t->readFile(player, file, buffer, count));
}

// The offset is signed and can point backwards. The answer is cut to 16 bits, so it can't carry a
// file position of 65536 or more.
uint16_t HostCall_SeekFile(Player* player, uint32_t file, int32_t offset, uint32_t origin)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->seekFile)
        return 0;
    return HostCall_U16(t->seekFile(player, file, offset, origin));
}

uint16_t HostCall_GetImageSize(Player* player, const HostImageData* image, HostImageSize* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getImageSize)
        return 0;
    return HostCall_U16(t->getImageSize(player, image, out));
}

// Takes the same image record as HostCall_GetImageSize but fills a different output. Neither call
// depends on the other here, and a result of 0 from an empty slot leaves out unwritten.
uint16_t HostCall_DecodeImage(Player* player, const HostImageData* image, HostImagePixels* out)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->decodeImage)
        return 0;
    return HostCall_U16(t->decodeImage(player, image, out));
}

// There is no output buffer: all that comes back through this call itself is the 16-bit answer.
int16_t HostCall_FsGet(Player* player, int32_t count, const char* const* arguments)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->fsGet)
        return -1;
    return HostCall_S16(t->fsGet(player, count, arguments));
}

int16_t HostCall_FsGetVars(Player* player, int32_t count, const char* const* arguments)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->fsGetVars)
        return -1;
    return HostCall_S16(t->fsGetVars(player, count, arguments));
}

// The value is passed beside the argument list and is not an entry that this wrapper adds to
// count.
int16_t HostCall_FsSet(Player* player, int32_t count, const char* const* arguments, const char* value, const HostEventRecord* event)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->fsSet)
        return -1;
    return HostCall_S16(t->fsSet(player, count, arguments, value, event));
}

int16_t HostCall_FsSetVars(Player* player, int32_t count, const char* const* arguments, const char* value, const HostEventRecord* event)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->fsSetVars)
        return -1;
    return HostCall_S16(t->fsSetVars(player, count, arguments, value, event));
}

int16_t HostCall_FsSend(Player* player, int32_t count, const char* const* arguments, const HostEventRecord* event)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->fsSend)
        return -1;
    return HostCall_S16(t->fsSend(player, count, arguments, event));
}

// Takes a name but no destination, so the return value is a 16-bit answer and not the stored data.
int16_t HostCall_LoadPersistentData(Player* player, const char* name)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->loadPersistentData)
        return -1;
    return HostCall_S16(t->loadPersistentData(player, name));
}

int16_t HostCall_SavePersistentData(Player* player, const char* name, const char* value)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->savePersistentData)
        return -1;
    return HostCall_S16(t->savePersistentData(player, name, value));
}

// Despite the name, no text passes through this call: it has no buffer and returns a 16-bit
// number, or -1 without a slot.
int16_t HostCall_GetPersistentDataName(Player* player)
{
    const HostTable* t = HostCall_Table(player);
    if (!t || !t->getPersistentDataName)
        return -1;
    return HostCall_S16(t->getPersistentDataName(player));
}
