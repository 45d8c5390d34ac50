// The fake host: recording slot functions, per-slot answers, real host
// memory for slot 0x04, and the settable clocks.
#include "support/fake_host.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include "engine/core/player.h"

namespace {

// Stands in for the host that a player calls through its function table. A table slot holds a
// small generated function that turns its arguments into 32-bit words, finds the FakeHost through
// the player's hostObject and passes the call to Dispatch. Dispatch logs the call, then answers
// from the override a test has set for that slot or from a built-in default. The clocks are
// file-level state shared by all hosts, and constructing a FakeHost resets them, so a test must
// set them after that.
uint32_t g_clockMs = 0;
// Added to the millisecond clock after each tick read, so loops that wait for time to pass can
// finish.
uint32_t g_msPerRead = 0;
bool g_secondsDecoupled = false;
uint32_t g_clockSeconds = 0;

// Slots whose answer is a signed 16-bit status (failure -1).
bool IsSignedStatusSlot(uint32_t slot)
{
    // Decides what Fail answers: all ones for these slots, 0 for the others apart from 0x5C, which
    // Dispatch adds itself.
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
    // Slots are 4 bytes apart and start at 0x04, so 0x04 maps to 0, 0x08 to 1 and 0x144 to 80. The
    // result indexes overrides.
    return (int)(slot / 4) - 1;
}

}  // namespace

FakeHost* FakeHost_FromPlayer(Player* player)
{
    // The cast holds only for a player whose hostObject was set by CreatePlayer.
    return player ? (FakeHost*)player->hostObject : nullptr;
}

static uint32_t FakeHost_Record(Player* player, uint32_t slot, const uint32_t* args, int count)
{
    FakeHost* host = FakeHost_FromPlayer(player);
    if (!host) {
        // Reports a test failure and answers 0 instead of going through a null host.
        ADD_FAILURE() << "host slot 0x" << std::hex << slot << " called without a fake host in the player's first word";
        return 0;
    }
    return host->Dispatch(player, slot, args, count);
}

// Every slot records through one function: the slot is the field's table
// offset, the arguments are passed on as 32-bit words.
template <typename T>
uint32_t FakeHost_Word(T value)
{
    return (uint32_t)value;
}

template <typename T>
uint32_t FakeHost_Word(T* pointer)
{
    // The whole address survives only where pointers are 32 bits wide.
    return (uint32_t)(uintptr_t)pointer;
}

// Narrows the answer to the slot's return type: 0xFFFFFFFF becomes -1 for a signed 16-bit result.
template <typename R>
R FakeHost_Result(uint32_t word)
{
    return (R)word;
}

template <>
void* FakeHost_Result<void*>(uint32_t word)
{
    return (void*)(uintptr_t)word;
}

template <uint32_t Slot, typename Fn>
struct FakeHost_Recorder;

// Takes the slot's function pointer type apart, so Call gets exactly the signature the table field
// needs. The player is passed on separately and is not counted among the arguments.
template <uint32_t Slot, typename R, typename... Args>
struct FakeHost_Recorder<Slot, R (*)(Player*, Args...)> {
    static R Call(Player* player, Args... args)
    {
        // The extra element keeps the array from having zero length when a slot takes only the
        // player. It is not included in the count.
        const uint32_t words[sizeof...(Args) + 1] = {FakeHost_Word(args)...};
        return FakeHost_Result<R>(FakeHost_Record(player, Slot, words, (int)sizeof...(Args)));
    }
};

// Takes both the slot number and the signature from the field itself, so the recorder cannot
// disagree with the table layout.
#define FAKE_HOST_RECORD(field) \
    t->field = FakeHost_Recorder<offsetof(HostTable, field), decltype(t->field)>::Call

static void FakeHost_FillTable(HostTable* t)
{
    // A function field without a line below stays null, so a new slot must be added here to be
    // recorded.
    memset(t, 0, sizeof(*t));
    t->version = HOST_TABLE_VERSION;
    t->size = HOST_TABLE_SIZE_BASE;
    FAKE_HOST_RECORD(malloc_);
    FAKE_HOST_RECORD(free_);
    FAKE_HOST_RECORD(getLockedFrameBuff);
    FAKE_HOST_RECORD(unlockFrameBuff);
    FAKE_HOST_RECORD(beginTextDraw);
    FAKE_HOST_RECORD(drawText);
    FAKE_HOST_RECORD(endTextDraw);
    FAKE_HOST_RECORD(getBitmapInfo);
    FAKE_HOST_RECORD(getCharacterInfo);
    FAKE_HOST_RECORD(getFontMetrics);
    FAKE_HOST_RECORD(getTextWidth);
    FAKE_HOST_RECORD(rotateText);
    FAKE_HOST_RECORD(createFont);
    FAKE_HOST_RECORD(deleteFont);
    FAKE_HOST_RECORD(selectFont);
    FAKE_HOST_RECORD(cacheSound);
    FAKE_HOST_RECORD(playCachedSound);
    FAKE_HOST_RECORD(freeCachedSound);
    FAKE_HOST_RECORD(playSound);
    FAKE_HOST_RECORD(stopSound);
    FAKE_HOST_RECORD(stopSoundOutput);
    FAKE_HOST_RECORD(openSoundDecoder);
    FAKE_HOST_RECORD(decodeSound);
    FAKE_HOST_RECORD(closeSoundDecoder);
    FAKE_HOST_RECORD(startSoundOutput);
    FAKE_HOST_RECORD(queueSoundBuffer);
    FAKE_HOST_RECORD(setDecoderInput);
    FAKE_HOST_RECORD(getInputText);
    FAKE_HOST_RECORD(getUrl);
    FAKE_HOST_RECORD(openUrlStream);
    FAKE_HOST_RECORD(closeUrlStream);
    FAKE_HOST_RECORD(reportError);
    FAKE_HOST_RECORD(setFrameInterval);
    FAKE_HOST_RECORD(doFsCommand);
    FAKE_HOST_RECORD(getBatteryLevel);
    FAKE_HOST_RECORD(getDate);
    FAKE_HOST_RECORD(getDevice);
    FAKE_HOST_RECORD(getDeviceCapabilities);
    FAKE_HOST_RECORD(getDeviceID);
    FAKE_HOST_RECORD(getLanguage);
    FAKE_HOST_RECORD(getLocaleLongDate);
    FAKE_HOST_RECORD(getLocaleShortDate);
    FAKE_HOST_RECORD(getLocaleTime);
    FAKE_HOST_RECORD(getMaxAvailablePlayerMemory);
    FAKE_HOST_RECORD(getMaxBatteryLevel);
    FAKE_HOST_RECORD(getMaxSignalLevel);
    FAKE_HOST_RECORD(getMaxVolumeLevel);
    FAKE_HOST_RECORD(getNetworkConnectStatus);
    FAKE_HOST_RECORD(getNetworkName);
    FAKE_HOST_RECORD(getNetworkRequestStatus);
    FAKE_HOST_RECORD(getNetworkStatus);
    FAKE_HOST_RECORD(getPlatform);
    FAKE_HOST_RECORD(getPowerSource);
    FAKE_HOST_RECORD(getSignalLevel);
    FAKE_HOST_RECORD(getTimeOfDay);
    FAKE_HOST_RECORD(getTimeZoneOffset);
    FAKE_HOST_RECORD(getVolumeLevel);
    FAKE_HOST_RECORD(launch);
    FAKE_HOST_RECORD(quit);
    FAKE_HOST_RECORD(fullScreen);
    FAKE_HOST_RECORD(setSoftKeys);
    FAKE_HOST_RECORD(startVibrate);
    FAKE_HOST_RECORD(resetSoftKeys);
    FAKE_HOST_RECORD(stopVibrate);
    FAKE_HOST_RECORD(closeFile);
    FAKE_HOST_RECORD(readFile);
    FAKE_HOST_RECORD(seekFile);
    FAKE_HOST_RECORD(printLine);
    FAKE_HOST_RECORD(getImageSize);
    FAKE_HOST_RECORD(decodeImage);
    FAKE_HOST_RECORD(fsGet);
    FAKE_HOST_RECORD(fsGetVars);
    FAKE_HOST_RECORD(fsSet);
    FAKE_HOST_RECORD(fsSetVars);
    FAKE_HOST_RECORD(fsSend);
    FAKE_HOST_RECORD(loadPersistentData);
    FAKE_HOST_RECORD(savePersistentData);
    FAKE_HOST_RECORD(getPersistentDataName);
}

#undef FAKE_HOST_RECORD

FakeHost::FakeHost()
{
    FakeClock_Reset();
    FakeHost_FillTable(&table);
    memset(&api, 0, sizeof(api));
}

FakeHost::~FakeHost()
{
    // The player goes first, while the table, the log and the host blocks still exist for calls
    // made during its destruction.
    if (player)
        DestroyPlayer();
    // Frees what the player did not give back. This is not reported, so a test that cares about
    // leaks must check LiveHostBytes.
    for (auto& block : hostBlocks)
        ::operator delete(block.first);
    hostBlocks.clear();
}

void FakeHost::Answer(uint32_t slot, uint32_t value)
{
    int i = SlotIndex(slot);
    ASSERT_GE(i, 0) << "no such slot";
    // Starts from a blank override, so no text or hook from an earlier setting remains.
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
    // Leaves room for the NUL that Dispatch copies along with the text.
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
        // Only the low 16 bits count, in units of HOST_MEMORY_UNIT: an argument of 0x10002 asks
        // for 2 units.
        uint32_t bytes = (call.args[0] & 0xFFFF) * (uint32_t)HOST_MEMORY_UNIT;
        // The limit applies to the total of live blocks, so freeing one makes room again. A
        // refused request returns 0, as a null block.
        if (bytes == 0 || LiveHostBytes() + bytes > memoryLimit)
            return 0;
        void* block = ::operator new(bytes);
        hostBlocks[block] = bytes;
        return (uint32_t)(uintptr_t)block;
    }
    case 0x08: {
        void* block = call.Ptr(0);
        auto it = hostBlocks.find(block);
        // Freed blocks leave the map, so giving one back twice ends up here too and never reaches
        // operator delete.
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
    // The log keeps at most 6 arguments, though argCount still holds the real number.
    for (int i = 0; i < argCount && i < 6; ++i)
        call.args[i] = args[i];
    // Logged before it is answered, so a hook finds its own call in the list and calls made from
    // the hook come after it.
    calls.push_back(call);

    const Override& o = overrides[SlotIndex(slot)];
    switch (o.kind) {
    case 1:
        return o.value;
    case 2:
        return IsSignedStatusSlot(slot) || slot == 0x5C ? 0xFFFFFFFFu : 0u;
    case 3: {
        char* out = (char*)call.Ptr(0);
        // A null destination is skipped, but the status is returned all the same.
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
    // 64-bit elements give the block 8-byte alignment. The size is rounded up, so 100 bytes take
    // 13 elements, while the player is still told 100.
    std::unique_ptr<uint64_t[]> block(new uint64_t[(blockSize + 7) / 8]);
    Player* created = Player_Create(block.get(), blockSize, coreFlags);
    if (!created)
        return nullptr;
    // Moving the pointer leaves the memory at the address given to Player_Create. On the early
    // return above, the block is freed instead.
    engineBlocks.push_back(std::move(block));
    // Set before registration, so a slot called while registering already finds this host.
    created->hostObject = this;
    // Replaces the size set by the constructor, letting a test present a shorter or longer table
    // than the usual one.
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
    // Cleared before the destroy call, so hooks running during it see no current player and the
    // destructor will not destroy it again.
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
    // The first argument of slot 0x80 is stored as an unsigned word and turned back into a signed
    // code here.
    for (const auto& c : calls)
        if (c.slot == 0x80)
            out.push_back((int32_t)c.args[0]);
    return out;
}

// A jump of the seconds clock armed to happen after a number of reads.
static bool g_jumpArmed = false;
static uint32_t g_jumpReads = 0;
static uint32_t g_jumpSeconds = 0;

// The jump's count and target can stay as they are, since they are read only while a jump is
// armed.
void FakeClock_Reset()
{
    g_clockMs = 0;
    g_msPerRead = 0;
    g_secondsDecoupled = false;
    g_clockSeconds = 0;
    g_jumpArmed = false;
}
void FakeClock_SetMs(uint32_t ms) { g_clockMs = ms; }
void FakeClock_AdvanceMs(uint32_t ms) { g_clockMs += ms; }
void FakeClock_SetSeconds(uint32_t seconds)
{
    // From here the seconds stop following the millisecond clock, until FakeClock_Reset.
    g_secondsDecoupled = true;
    g_clockSeconds = seconds;
}
uint32_t FakeClock_Ms() { return g_clockMs; }
void FakeClock_SetSecondsAfterReads(uint32_t reads, uint32_t seconds)
{
    g_jumpArmed = true;
    g_jumpReads = reads;
    g_jumpSeconds = seconds;
}

// Weak, so that a test linking the real host port uses the host's clocks.
__attribute__((weak)) uint32_t Host_GetTickCount(void)
{
    // Returns the time before the step: starting at 100 with 5 per read, the reads give 100, 105,
    // 110.
    uint32_t now = g_clockMs;
    g_clockMs += g_msPerRead;
    return now;
}
void FakeClock_SetMsPerRead(uint32_t ms) { g_msPerRead = ms; }
__attribute__((weak)) uint32_t Host_GetSeconds(void)
{
    if (g_jumpArmed) {
        // With a count of 2, two reads still give the old time and the third gives the new one.
        // The jump fires once and leaves the seconds decoupled.
        if (g_jumpReads == 0) {
            g_jumpArmed = false;
            FakeClock_SetSeconds(g_jumpSeconds);
        } else {
            g_jumpReads--;
        }
    }
    // While coupled, part seconds are dropped: 2500 ms reads as 2.
    return g_secondsDecoupled ? g_clockSeconds : g_clockMs / 1000u;
}
