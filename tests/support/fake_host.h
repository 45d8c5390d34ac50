// A fake host for engine tests.
//
// FakeHost fills every slot of a HostTable with a recording function, so a
// test sees each call the engine makes (slot offset, player, arguments as
// 32-bit words, in order) and decides what the slot answers:
//   host.Answer(0x8C, 7);            // the slot returns 7 from now on
//   host.Fail(0x04);                 // returns the slot's failure value (null / 0 / -1)
//   host.AnswerText(0x9C, "id", 1);  // out-text slots: writes the text, returns 1
//   host.OnCall(0x80, [&](FakeHost& h, const FakeHostCall& c) { ...; return 0u; });
//                                    // runs code inside the call, e.g. re-entering the player
//   host.table.getUrl = nullptr;     // an empty slot (set before registering)
// Without an override a slot answers 0, except: 0x04 allocates real memory
// (units x 32 KB, within SetMemoryLimit), 0x08 frees it (and flags a block
// it never gave out), 0xB0 answers 0xFFFFFFFF (growth allowed).
//
// The engine's two clocks read FakeClock_* (a settable millisecond clock;
// the seconds clock follows it as ms / 1000 unless set on its own). They are
// weak definitions, so a test that links the real host gets the host's.
// Constructing a FakeHost resets both clocks to 0.
//
// CreatePlayer makes a block, creates the player in it, stores the fake host
// in the player's first word and registers the table.
#ifndef VANTREL_TESTS_SUPPORT_FAKE_HOST_H
#define VANTREL_TESTS_SUPPORT_FAKE_HOST_H

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/host_table.h"
#include "engine/player_api.h"

struct FakeHost;

struct FakeHostCall {
    uint32_t slot;        // table offset, 0x04..0x144
    Player* player;
    uint32_t args[6];     // arguments after the player, widened to 32 bits
    int argCount;

    void* Ptr(int i) const { return (void*)(uintptr_t)args[i]; }
    const char* Str(int i) const { return (const char*)(uintptr_t)args[i]; }
};

using FakeHostHook = std::function<uint32_t(FakeHost&, const FakeHostCall&)>;

enum { FAKE_HOST_SLOT_COUNT = 81 };  // 0x04..0x144

struct FakeHost {
    HostTable table;                  // every slot filled; edit before registering
    PlayerApiTable api;               // filled by registration
    std::vector<FakeHostCall> calls;  // every call, in order
    Player* player = nullptr;         // the one CreatePlayer made

    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Overrides; the latest one given for a slot wins.
    void Answer(uint32_t slot, uint32_t value);
    void Fail(uint32_t slot);
    void AnswerText(uint32_t slot, const std::string& text, uint32_t status);
    void OnCall(uint32_t slot, FakeHostHook hook);
    void Reset(uint32_t slot);  // back to the default behaviour

    // Host memory of slot 0x04 beyond this many bytes in total is refused.
    void SetMemoryLimit(uint64_t bytes) { memoryLimit = bytes; }
    uint64_t LiveHostBytes() const;
    size_t LiveHostBlocks() const { return hostBlocks.size(); }

    // Creates a player over a new block of blockSize bytes (null on failure),
    // sets its first word to this host and registers the table with the
    // given size (288 or 328). apiSize goes into the API table's size field.
    Player* CreatePlayer(uint32_t blockSize = 409600, uint32_t coreFlags = 0,
                         uint16_t tableSize = HOST_TABLE_SIZE_BASE, uint16_t apiSize = PLAYER_API_TABLE_MIN_SIZE);
    // Player_Destroy on the player CreatePlayer made; the block is kept until
    // the fake host goes (the engine may not be destroyed yet, see deferral).
    void DestroyPlayer();

    // Calls of one slot, and the error codes reported through slot 0x80.
    std::vector<FakeHostCall> CallsTo(uint32_t slot) const;
    size_t CountCalls(uint32_t slot) const;
    std::vector<int32_t> Errors() const;
    void ClearCalls() { calls.clear(); }

    // What the slot answers without an override; hooks may end with it
    // (e.g. to allocate for real after re-entering the player).
    uint32_t DefaultCall(const FakeHostCall& call) { return DefaultAnswer(call.slot, call); }

    // Used by the recording functions.
    uint32_t Dispatch(Player* player, uint32_t slot, const uint32_t* args, int argCount);

  private:
    struct Override {
        int kind = 0;  // 0 default, 1 answer, 2 fail, 3 text, 4 hook
        uint32_t value = 0;
        std::string text;
        FakeHostHook hook;
    };
    Override overrides[FAKE_HOST_SLOT_COUNT];
    std::map<void*, uint32_t> hostBlocks;  // live blocks of slot 0x04 and their sizes
    uint64_t memoryLimit = ~0ull;
    std::vector<std::unique_ptr<uint64_t[]>> engineBlocks;  // the players' blocks

    uint32_t DefaultAnswer(uint32_t slot, const FakeHostCall& call);
};

// The fake host behind a player (its first word); null when there is none.
FakeHost* FakeHost_FromPlayer(Player* player);

// The engine's clocks in tests.
void FakeClock_Reset();                  // both 0, seconds following ms again
void FakeClock_SetMs(uint32_t ms);        // the seconds clock follows (ms / 1000) unless decoupled
void FakeClock_AdvanceMs(uint32_t ms);
void FakeClock_SetSeconds(uint32_t seconds);  // decouples the seconds clock
uint32_t FakeClock_Ms();
// The seconds clock reads as it is for `reads` more reads, then jumps to
// `seconds` (decoupled): a clock passing a limit in the middle of some work.
void FakeClock_SetSecondsAfterReads(uint32_t reads, uint32_t seconds);
// Every read of the millisecond clock advances it by ms afterwards (0: off).
void FakeClock_SetMsPerRead(uint32_t ms);

#endif
