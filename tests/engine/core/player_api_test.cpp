// The player API: creation inside the caller's block, host registration, the
// header check, the call guard (re-entry refused, destroy deferred), host
// memory given back at destroy, and the argument rules of the entry points.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/page_heap.h"
#include "engine/core/player.h"
#include "engine/core/player_frame_buffer.h"
#include "engine/player_api.h"
#include "support/fake_host.h"

namespace {

// A movie header: "FWS", version, declared length, a frame RECT whose first
// five bits give its field width (the fields themselves are zero), rate and
// frame count; extra bytes pad the end.
std::vector<uint8_t> Header(uint8_t version, uint32_t rectBits, uint16_t rate, uint16_t count, size_t extra = 0,
                            int32_t declaredDelta = 0, const char* signature = "FWS")
{
    // Takes exactly three characters of the signature, so the string passed in must be at least
    // that long.
    std::vector<uint8_t> h(signature, signature + 3);
    h.push_back(version);
    // Bytes 4 to 7 stay zero here, because the declared length can be written only once the final
    // size is known.
    h.resize(8);
    // Rounds 5 bits of width plus four fields up to whole bytes. With rectBits 16 that is (5 + 64
    // + 7) / 8 = 9, so the movie is 8 + 9 + 4 = 21 bytes long; with 31 it is 17 and the movie is
    // 29 bytes long.
    size_t rectBytes = (5 + 4 * rectBits + 7) / 8;
    // The width sits in the top five bits of the byte, so 16 becomes 0x80. A rectBits above 31
    // would lose its high bits in the cast.
    h.push_back((uint8_t)(rectBits << 3));
    h.resize(8 + rectBytes);
    // Rate and count are stored low byte first. The rate is in 1/256 frames per second, so 12 << 8
    // means 12 fps and 30720 means 120 fps.
    h.push_back((uint8_t)rate);
    h.push_back((uint8_t)(rate >> 8));
    h.push_back((uint8_t)count);
    h.push_back((uint8_t)(count >> 8));
    h.resize(h.size() + extra);
    // Counts the extra bytes as well, so the declared length matches the real one unless
    // declaredDelta pushes it off on purpose.
    uint32_t declared = (uint32_t)((int32_t)h.size() + declaredDelta);
    for (int i = 0; i < 4; ++i)
        h[4 + i] = (uint8_t)(declared >> (8 * i));
    return h;
}

// One header and the answer wanted for it. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t expected;
};

class PlayerCheckHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(PlayerCheckHeader, AcceptsOnlyPlayableHeaders)
{
    const HeaderCase& c = GetParam();
    // An exactly sized heap copy, so that a read past the end shows under the sanitizer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
    memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.expected, Player_CheckHeader(exact.get(), (uint32_t)c.bytes.size()));
}

// Cuts a movie to n bytes, working on its own copy. With fixDeclared the length field is rewritten
// to n, so a refusal must come from something other than a length mismatch; n must then be at
// least 8, since bytes 4 to 7 are written.
std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t n, bool fixDeclared)
{
    v.resize(n);
    if (fixDeclared)
        for (int i = 0; i < 4; ++i)
            v[4 + i] = (uint8_t)(n >> (8 * i));
    return v;
}

// Most rows change one thing in an otherwise playable 21-byte movie. TwentyBytes uses 12-bit
// fields, which give 8 + 7 + 4 = 19 bytes, and one byte of padding, so its declared length is
// right and it is just one byte short of the smallest accepted size. DeclaredLengthShort is 29
// bytes long but declares 28.
const HeaderCase kHeaderCases[] = {
    {"Minimal21Bytes", Header(4, 16, 12 << 8, 1), 1},
    {"TwentyBytes", Header(4, 12, 12 << 8, 1, 1), 0},
    {"DeclaredLengthDiffers", Header(4, 16, 12 << 8, 1, 0, 1), 0},
    {"DeclaredLengthShort", Header(4, 16, 12 << 8, 1, 8, -1), 0},
    {"VersionZero", Header(0, 16, 12 << 8, 1), 1},
    {"VersionFive", Header(5, 16, 12 << 8, 1), 0},
    {"Compressed", Header(4, 16, 12 << 8, 1, 0, 0, "CWS"), 0},
    {"RateOne", Header(4, 16, 1, 1), 0},
    {"RateTwo", Header(4, 16, 2, 1), 1},
    {"Rate120fps", Header(4, 16, 30720, 1), 1},
    {"RateAbove120fps", Header(4, 16, 30721, 1), 0},
    {"NoFrames", Header(4, 16, 12 << 8, 0), 0},
    // 31-bit fields put rate and count at bytes 25..28: past a 21-byte movie.
    {"WideRectPastTheEnd", Truncated(Header(4, 31, 12 << 8, 1), 21, true), 0},
    {"WideRectFits", Header(4, 31, 12 << 8, 1), 1},
    {"SevenBytes", Truncated(Header(4, 16, 12 << 8, 1), 7, false), 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlayerCheckHeader, testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// The size passed is one that a good movie could have, so the null pointer alone must cause the
// refusal.
TEST(PlayerCheckHeaderNull, RefusesNullData) { EXPECT_EQ(0, Player_CheckHeader(nullptr, 21)); }

TEST(PlayerCreate, NeedsABlockOf32KiB)
{
    // The sizes 32767 and 32768 pin the limit from both sides.
    struct {
        uint32_t size;
        bool created;
    } cases[] = {{0, false}, {912, false}, {32767, false}, {32768, true}, {409600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Using uint64_t keeps the block 8-byte aligned. The extra element rounds up sizes that 8
        // does not divide (32767 / 8 + 1 = 4096 elements, or 32768 bytes) and gives a size of 0 a
        // real pointer, so the size is what gets refused and not a null block.
        std::unique_ptr<uint64_t[]> block(new uint64_t[c.size / 8 + 1]);
        Player* p = Player_Create(block.get(), c.size, 0);
        EXPECT_EQ(c.created, p != nullptr);
        if (p) {
            // The heap, the host context and the player all live in the block.
            uint8_t* lo = (uint8_t*)block.get();
            // The player must start after the first byte of the block and end within it; p + 1 is
            // the address just past the player.
            EXPECT_TRUE((uint8_t*)p > lo && (uint8_t*)(p + 1) <= lo + c.size);
            EXPECT_TRUE((uint8_t*)p->hostContext > lo && (uint8_t*)p->hostContext < lo + c.size);
            EXPECT_EQ(c.size, p->heapSize);
            // The player is itself counted as used memory along with other data, so the figure
            // must be larger than the player alone yet fit in the block.
            EXPECT_GT(Player_GetUsedMemory(p), (uint32_t)sizeof(Player));
            EXPECT_LE(Player_GetUsedMemory(p), c.size);
            // Must come before the block goes out of scope, because the player lives inside it.
            Player_Destroy(p);
        }
    }
    EXPECT_EQ(nullptr, Player_Create(nullptr, 409600, 0));
}

TEST(PlayerCreate, ClearsCoreFlagBit23)
{
    std::unique_ptr<uint64_t[]> block(new uint64_t[409600 / 8]);
    Player* p = Player_Create(block.get(), 409600, 0xFFFFFFFFu);
    ASSERT_NE(nullptr, p);
    // All bits were asked for, and only 0x00800000 may be missing: 0xFFFFFFFF without bit 23 is
    // 0xFF7FFFFF.
    EXPECT_EQ(0xFF7FFFFFu, p->hostContext->coreFlags);
    Player_Destroy(p);
}

// The two sizes the caller declares, whether registration accepts them, and whether the slots at
// 0xD4, 0xD8 and 0xDC are filled too.
struct RegisterCase {
    uint16_t hostSize;
    uint16_t apiSize;
    bool accepted;
    bool lastThreeFilled;
};

TEST(PlayerRegisterHost, TableSizes)
{
    // Host sizes 288 and 328 pass, while 224, 0 and 300 do not. An api size of 212 covers the
    // slots up to 0xD0 (0xD0 + 4 = 212) and 211 is too small. At 216 the slot at 0xD4 would fit,
    // yet the last three stay unfilled; they are filled at 224.
    const RegisterCase cases[] = {
        {288, 212, true, false}, {288, 224, true, true}, {328, 212, true, false}, {328, 224, true, true},
        {288, 216, true, false}, {288, 211, false, false}, {224, 224, false, false}, {0, 212, false, false},
        {300, 224, false, false},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.hostSize << " api " << c.apiSize);
        FakeHost host;
        Player* p = host.CreatePlayer();
        ASSERT_NE(nullptr, p);
        PlayerApiTable api;
        // Fills the table with a known pattern so that every slot left alone can be told from one
        // that was written. The version and size are set afterwards, or the pattern would
        // overwrite them.
        memset(&api, 0x5A, sizeof(api));
        api.version = 7;
        api.size = c.apiSize;
        // A copy, so that the odd sizes do not end up in the fake host's own table.
        HostTable table = host.table;
        table.size = c.hostSize;
        EXPECT_EQ(c.accepted ? 1 : 0, Player_RegisterHost(p, &table, &api));

        // Views the table as 4-byte words, so a slot's byte offset divided by 4 is its index: 0xD0
        // is word 52.
        const uint32_t* words = (const uint32_t*)&api;
        const uint32_t untouched = 0x5A5A5A5Au;
        EXPECT_EQ(7, api.version);
        EXPECT_EQ(untouched, words[0x68 / 4]);  // never written
        // Works in both directions: an accepted call must fill each of these slots, and a refused
        // one must leave them all as they were, with no half-filled table.
        for (uint32_t off = 0x04; off <= 0xD0; off += 4) {
            if (off != 0x68) {
                EXPECT_EQ(c.accepted, words[off / 4] != untouched) << "slot 0x" << std::hex << off;
            }
        }
        for (uint32_t off = 0xD4; off <= 0xDC; off += 4)
            EXPECT_EQ(c.lastThreeFilled, words[off / 4] != untouched) << "slot 0x" << std::hex << off;
        if (c.accepted) {
            // The loop above shows only that something was written. These comparisons catch
            // functions that landed in the wrong slot.
            EXPECT_EQ(&Player_CheckHeader, api.checkHeader);
            EXPECT_EQ(&Player_Step, api.step);
            EXPECT_EQ(&Player_Reserved1, api.reserved1a);
            EXPECT_EQ(&Player_Reserved1, api.reserved1b);
            EXPECT_EQ(&Player_ReturnTrue, api.returnTrueB);
            EXPECT_EQ(&Player_GetExtension, api.getExtension);
        }
        if (c.lastThreeFilled) {
            EXPECT_EQ(&Player_SendEvent, api.sendEvent);
            EXPECT_EQ(&Player_SetBackgroundAlpha, api.setBackgroundAlpha);
        }
    }
}

TEST(PlayerRegisterHost, RefusesMissingTables)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    PlayerApiTable api = {};
    // A size that registration accepts, so the missing pointer is the one reason left for each
    // refusal.
    api.size = 224;
    EXPECT_EQ(0, Player_RegisterHost(p, nullptr, &api));
    EXPECT_EQ(0, Player_RegisterHost(p, &host.table, nullptr));
    EXPECT_EQ(0, Player_RegisterHost(nullptr, &host.table, &api));
}

// Provokes an error report from inside a guarded call and uses the host's callback to call the
// player again. Entries behind the guard must refuse, while those that check only for a dead
// player still act. The same entries are then called from outside to show that the refusal was
// temporary.
TEST(PlayerGuard, HostCallbackCannotReenterButDeadChecksAct)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    std::vector<uint8_t> movie = Header(4, 16, 12 << 8, 1);
    Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1);
    // A stop request makes the player answer "not playing", except while a
    // guarded call is active.
    Player_Stop(p);
    PlayerRect rect = {0, 10, 0, 10};
    // The value 9 is one that none of these calls should return, so a callback that never ran
    // cannot pass for a refusal.
    uint16_t innerRect = 9, innerRegister = 9, innerPlaying = 9, innerQuality = 9;
    // Slot 0x80 receives error reports, so this runs while the call that raised the error is still
    // active.
    host.OnCall(0x80, [&](FakeHost& h, const FakeHostCall&) {
        innerRect = Player_SetDisplayRect(p, &rect);
        innerRegister = Player_RegisterHost(p, &h.table, &h.api);
        Player_SetQuality(p, 0);
        innerQuality = Player_GetQuality(p);
        innerPlaying = Player_IsPlaying(p);
        Player_SetClientData(p, 5);
        return 0u;
    });
    uint8_t pixels[16];
    // The zero width is deliberate: it raises the error that leads into the callback above.
    EXPECT_EQ(0, Player_SetFrameBuffer(p, pixels, 0, 10));
    EXPECT_EQ(0, innerRect);
    EXPECT_EQ(0, innerRegister);
    EXPECT_EQ(1, innerQuality);  // SetQuality was refused; GetQuality still answers
    EXPECT_EQ(1, innerPlaying);  // a guarded call is active
    EXPECT_EQ(5u, Player_GetClientData(p));
    // Refusals raise nothing: only the frame buffer's error 7 was reported.
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_INVALID_FRAME_BUFFER}, host.Errors());
    // The depth must be back at 0 after the error path too, or each later guarded call would be
    // taken for a nested one.
    EXPECT_EQ(0, p->callDepth);

    host.Reset(0x80);
    // With no call active the entries refused above now succeed, and the stop request made earlier
    // shows as "not playing".
    EXPECT_EQ(1, Player_SetDisplayRect(p, &rect));
    Player_SetQuality(p, 0);
    EXPECT_EQ(0, Player_GetQuality(p));
    EXPECT_EQ(0, Player_IsPlaying(p));
}

// Grows the heap into host memory and takes a page-heap chunk, so that a
// destroy has host blocks of both kinds to give back.
void UseHostMemory(FakeHost& host, Player* p)
{
    // Loading comes first because the first load is what allows the heap to grow; without it the
    // large allocations below would fail. The ASSERT macros need a void function, and a failed one
    // leaves this helper but not the test that called it.
    std::vector<uint8_t> movie = Header(4, 16, 12 << 8, 1);
    Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1);
    ASSERT_TRUE(p->heapGrowthAllowed);
    EngineHeap* heap = p->hostContext->heap;
    ASSERT_NE(nullptr, Heap_Alloc(heap, 600000));
    ASSERT_NE(nullptr, Heap_Alloc(heap, 200000));
    ASSERT_NE(nullptr, PageHeap_Alloc(&p->pageHeap, 20000));
    ASSERT_NE(nullptr, PageHeap_Alloc(&p->pageHeap, 100));
    // At least one host block for each of the two big heap allocations and one for the page heap.
    ASSERT_GE(host.LiveHostBlocks(), 3u);
    // The player's own total must agree with what the host handed out, across both kinds of heap.
    EXPECT_EQ(host.LiveHostBytes(), Player_GetTotalMemory(p));
}

// The pointer p is compared and not followed. Each call to slot 0x08, which gives a block back,
// must name the player that the block was taken for.
void ExpectAllHostMemoryBack(const FakeHost& host, Player* p)
{
    EXPECT_EQ(0u, host.LiveHostBlocks());
    for (const FakeHostCall& c : host.CallsTo(0x08))
        EXPECT_EQ(p, c.player);
}

TEST(PlayerDestroy, GivesEveryHostBlockBack)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    UseHostMemory(host, p);
    host.DestroyPlayer();
    ExpectAllHostMemoryBack(host, p);
    EXPECT_TRUE(p->dead);  // the player's memory stays in the host's block
}

// Destroying from a callback must only mark the player, since the outer call still uses its
// memory. The real teardown happens when that outer call ends.
TEST(PlayerDestroy, FromACallbackWaitsForTheOuterCall)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    UseHostMemory(host, p);
    size_t blocksBefore = host.LiveHostBlocks();
    p->started = 1;  // the encoding can no longer change: error 16, result 16
    bool deferred = false;
    size_t blocksDuring = 0;
    host.OnCall(0x80, [&](FakeHost& h, const FakeHostCall&) {
        Player_Destroy(p);
        // Has to be sampled inside the callback: by the time the outer call returns the player is
        // already dead and the deferred state can no longer be seen.
        deferred = !p->dead && p->destroyDeferred;
        blocksDuring = h.LiveHostBlocks();
        return 0u;
    });
    EXPECT_EQ(PLAYER_ERR_ENCODING_NOT_SET, Player_SetEncoding(p, 3));
    EXPECT_TRUE(deferred);
    // The block count seen in the callback equals the one before it, so nothing was freed early.
    EXPECT_EQ(blocksBefore, blocksDuring);
    ExpectAllHostMemoryBack(host, p);
    EXPECT_TRUE(p->dead);
    host.player = nullptr;

    // Everything but the few unguarded entry points refuses now.
    PlayerRect rect = {0, 10, 0, 10};
    // Forgets the error and free calls made so far, so the empty list below shows that a dead
    // player refuses without telling the host.
    host.ClearCalls();
    EXPECT_EQ(0, Player_SetDisplayRect(p, &rect));
    EXPECT_EQ(0, Player_SetEncoding(p, 0));
    EXPECT_TRUE(host.calls.empty());
}

// The host is asked for memory in units of 32768 bytes, rounded up. A request for 32769 bytes
// takes 2 units, and 0xA00001 bytes take 321, one more than the exact 320.
TEST(PlayerMemory, GrowHeapAsksForWholeUnits)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    // Set by hand in place of a first load, so that the list of host calls holds only what
    // GrowHeap asks for.
    p->heapGrowthAllowed = 1;
    struct {
        uint32_t bytes;
        uint32_t units;
    } cases[] = {{1, 1}, {32768, 1}, {32769, 2}, {40000, 2}, {65536, 2}, {65537, 3}, {0xA00000, 320}, {0xA00001, 321}};
    uint32_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Needed in each round, because calls[0] below must be this round's request.
        host.ClearCalls();
        uint32_t got = 0;
        void* block = Player_GrowHeap(p, c.bytes, &got);
        ASSERT_NE(nullptr, block);
        ASSERT_EQ(1u, host.CountCalls(0x04));
        EXPECT_EQ(c.units, host.calls[0].args[0]);
        EXPECT_EQ(c.units * 32768u, got);
        total += got;
        // The counter is a running sum of all growth. Each block is freed at the end of its round,
        // yet the next round still expects the earlier sizes to be included.
        EXPECT_EQ(total, p->heapGrown);
        Player_FreeHeapBlock(p, block);
    }

    // Refusals: nothing asked of the host, or the host's refusal passed on.
    uint32_t got = 99;
    host.ClearCalls();
    EXPECT_EQ(nullptr, Player_GrowHeap(p, 0, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(nullptr, Player_GrowHeap(nullptr, 100, &got));
    EXPECT_EQ(0u, host.CountCalls(0x04));
    host.Fail(0x04);
    got = 99;
    EXPECT_EQ(nullptr, Player_GrowHeap(p, 100, &got));
    EXPECT_EQ(0u, got);
    // A request the host refused must not be counted as growth.
    EXPECT_EQ(total, p->heapGrown);
    p->heapGrowthAllowed = 0;
    host.Reset(0x04);
    host.ClearCalls();
    // With growth switched off the host is not even asked, although it would be able to answer
    // again.
    EXPECT_EQ(nullptr, Player_GrowHeap(p, 100, &got));
    EXPECT_EQ(0u, host.CountCalls(0x04));
}

// Describes one way to arrive at the first big allocation: whether a movie is loaded, whether slot
// 0xB0 gives a fixed answer and which one, and whether the heap may then grow.
struct GrowthCase {
    const char* name;
    bool load;
    bool answerMemory;
    uint32_t memoryAnswer;
    bool grows;
};

TEST(PlayerMemory, HeapGrowsOnlyOnceTheFirstLoadAllowsIt)
{
    // An answer of 0 from the host forbids growth, while a nonzero answer or an empty slot allows
    // it. Before any load growth is off whatever the host would say.
    const GrowthCase cases[] = {
        {"before the first load", false, false, 0, false},
        {"host answers 0", true, true, 0, false},
        {"host answers 0xCFFFFFFF", true, true, 0xCFFFFFFFu, true},
        {"empty memory slot", true, false, 0, true},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        if (c.answerMemory)
            host.Answer(0xB0, c.memoryAnswer);
        // Only the last row meets this condition; the first row has no answer either, but it never
        // loads and so never asks.
        if (!c.answerMemory && c.load)
            host.table.getMaxAvailablePlayerMemory = nullptr;
        Player* p = host.CreatePlayer();
        if (c.load) {
            std::vector<uint8_t> movie = Header(4, 16, 12 << 8, 1);
            Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1);
        }
        // Too big for the player's own block, so it succeeds only if the heap can take host
        // memory.
        void* m = Heap_Alloc(p->hostContext->heap, 500000);
        EXPECT_EQ(c.grows, m != nullptr);
        EXPECT_EQ(c.grows, host.CountCalls(0x04) > 0);
        if (c.grows) {
            EXPECT_FALSE(p->dead);
            EXPECT_EQ(host.LiveHostBytes(), Player_GetTotalMemory(p));
        } else {
            // A failed heap allocation does more than return null: it kills the player and reports
            // out of memory to the host exactly once.
            EXPECT_TRUE(p->dead);
            EXPECT_TRUE(p->outOfMemory);
            EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_OUT_OF_MEMORY}, host.Errors());
        }
    }
}

TEST(PlayerMemory, UsedMemoryAndExtensions)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    uint32_t before = Player_GetUsedMemory(p);
    // Fits in the player's own block, so used memory rises by at least this much while the total
    // taken from the host stays 0.
    ASSERT_NE(nullptr, Heap_Alloc(p->hostContext->heap, 100000));
    EXPECT_GE(Player_GetUsedMemory(p), before + 100000);
    EXPECT_LE(Player_GetUsedMemory(p), 409600u);
    EXPECT_EQ(0u, Player_GetTotalMemory(p));

    typedef uint32_t (*Query)(Player*);
    // Extensions come back untyped, and the caller must cast them to the right signature. Index 0
    // gives the used-memory query and index 1 the total; calling them and comparing results shows
    // that they are not swapped.
    Query used = reinterpret_cast<Query>(Player_GetExtension(p, 0));
    Query total = reinterpret_cast<Query>(Player_GetExtension(p, 1));
    ASSERT_NE(nullptr, used);
    ASSERT_NE(nullptr, total);
    EXPECT_EQ(Player_GetUsedMemory(p), used(p));
    EXPECT_EQ(0u, total(p));
    EXPECT_EQ(nullptr, Player_GetExtension(p, 2));
}

TEST(PlayerLoad, OnlyTheFirstLoadCountsAndAsksForMemory)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    EXPECT_EQ(0, Player_Step(p, 1));  // nothing loaded
    std::vector<uint8_t> movie = Header(4, 16, 12 << 8, 1);
    Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1);
    EXPECT_TRUE(p->loaded);
    EXPECT_EQ(0, Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1));
    // The second load was refused before it reached the memory question, so the host was asked
    // once in all.
    EXPECT_EQ(1u, host.CountCalls(0xB0));
}

// Gives the edges in the order xmin, xmax, ymin, ymax, the same order the PlayerRect initialisers
// use, so the two can be compared by eye.
std::vector<int32_t> Edges(const Rect& r) { return {r.xmin, r.xmax, r.ymin, r.ymax}; }

TEST(PlayerFrameBuffer, SizeRulesAndTheDisplayRect)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    std::vector<uint32_t> pixels(200 * 150);

    EXPECT_EQ(0, Player_SetFrameBuffer(p, pixels.data(), 0, 150));
    EXPECT_EQ(0, Player_SetFrameBuffer(p, pixels.data(), 200, 0));
    // Each bad size reports its own error 7. The error is not fatal, so the player lives on and no
    // frame buffer is set.
    EXPECT_EQ((std::vector<int32_t>{7, 7}), host.Errors());
    EXPECT_EQ(nullptr, p->frameBuffer);
    EXPECT_FALSE(p->dead);

    // Without a display rect the frame buffer's whole area becomes it.
    ASSERT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), 200, 150));
    ASSERT_NE(nullptr, p->frameBuffer);
    EXPECT_EQ(200, p->frameBuffer->width);
    // 200 pixels of 4 bytes each make 800 bytes in a row.
    EXPECT_EQ(800, p->frameBuffer->rowBytes);
    EXPECT_EQ((void*)pixels.data(), p->frameBuffer->pixels);
    EXPECT_EQ(1, p->frameBuffer->callerOwned);
    EXPECT_EQ((std::vector<int32_t>{0, 200, 0, 150}), Edges(p->displayRect));

    // A smaller buffer clips the display rect's right and bottom edges.
    PlayerRect r = {10, 190, 20, 140};
    ASSERT_EQ(1, Player_SetDisplayRect(p, &r));
    ASSERT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), 100, 100));
    // Right goes from 190 to 100 and bottom from 140 to 100, while left and top stay at 10 and 20.
    EXPECT_EQ((std::vector<int32_t>{10, 100, 20, 100}), Edges(p->displayRect));

    // A host buffer (no pixels) is fetched through slot 0x0C on the first lock
    // and handed back through slot 0x10 on the last unlock.
    ASSERT_EQ(1, Player_SetFrameBuffer(p, nullptr, 64, 64));
    FrameBufferDesc* fb = p->frameBuffer;
    // The address is a marker that is compared and never followed. It has to be set before the
    // first lock, which is when the host is asked.
    host.Answer(0x0C, 0x1000);
    EXPECT_TRUE(FrameBuffer_Lock(fb));
    EXPECT_TRUE(FrameBuffer_Lock(fb));
    FrameBuffer_Unlock(fb);
    // Two locks need two unlocks: after the first unlock the buffer is still held, so the host
    // must not get it back yet.
    EXPECT_EQ(0u, host.CountCalls(0x10));
    FrameBuffer_Unlock(fb);
    ASSERT_EQ(1u, host.CountCalls(0x10));
    EXPECT_EQ(0x1000u, host.CallsTo(0x10)[0].args[0]);
    EXPECT_EQ(1u, host.CountCalls(0x0C));
}

TEST(PlayerDisplayRect, InvalidRectsRaiseErrorEight)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    // In order: zero width, left and right swapped, zero height, top and bottom swapped. With the
    // null rect below that makes the five errors expected.
    const PlayerRect bad[] = {{10, 10, 0, 5}, {10, 5, 0, 5}, {0, 5, 7, 7}, {0, 5, 8, 7}};
    for (const PlayerRect& r : bad)
        EXPECT_EQ(0, Player_SetDisplayRect(p, &r));
    EXPECT_EQ(0, Player_SetDisplayRect(p, nullptr));
    EXPECT_EQ(std::vector<int32_t>(5, PLAYER_ERR_INVALID_DISPLAY_RECT), host.Errors());
    EXPECT_FALSE(p->dead);
    EXPECT_TRUE(Rect_IsEmpty(&p->displayRect));

    // Negative edges are allowed; only an empty or reversed rect is refused.
    PlayerRect good = {-5, 5, -3, 3};
    EXPECT_EQ(1, Player_SetDisplayRect(p, &good));
    EXPECT_TRUE(p->redrawOnce);
    EXPECT_EQ((std::vector<int32_t>{-5, 5, -3, 3}), Edges(p->displayRect));
    // Cleared by hand, so that setting the same rect again would show if it asked for another
    // redraw.
    p->redrawOnce = 0;
    EXPECT_EQ(1, Player_SetDisplayRect(p, &good));  // the same rect changes nothing
    EXPECT_FALSE(p->redrawOnce);
}

TEST(PlayerSettings, QualityIsClampedAndTwoStoredAsOne)
{
    // Anything above 0 ends up as 1 and anything below 0 as 0, down to the smallest 16-bit value.
    const struct {
        int16_t asked;
        uint16_t stored;
    } cases[] = {{5, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 0}, {-1, 0}, {-32768, 0}};
    FakeHost host;
    Player* p = host.CreatePlayer();
    EXPECT_EQ(1, Player_GetQuality(p));
    for (const auto& c : cases) {
        Player_SetQuality(p, c.asked);
        EXPECT_EQ(c.stored, Player_GetQuality(p)) << c.asked;
    }
}

TEST(PlayerSettings, BackgroundChannelsAreClamped)
{
    // The result is laid out as alpha, red, green, blue, with alpha at 0xFF. Here 300 is capped to
    // 0xFF, -5 is raised to 0x00, and 128 is kept as 0x80.
    EXPECT_EQ(0xFFFF0080u, Player_HostBackgroundColour(300, -5, 128));
    EXPECT_EQ(0xFF00FF00u, Player_HostBackgroundColour(-32768, 255, 0));
    EXPECT_EQ(0xFF01FEFFu, Player_HostBackgroundColour(1, 254, 256));
}

TEST(PlayerRefusals, DeadPlayerRefusesAllButTheUnguardedEntries)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    Player_SetClientData(p, 42);
    // Marks the player as started, so that entries which also wait for the first step refuse here
    // because the player is dead.
    p->notStarted = 0;
    Player_RaiseError(p, PLAYER_ERR_CORRUPT_SWF);
    ASSERT_TRUE(p->dead);
    host.ClearCalls();

    PlayerRect rect = {0, 10, 0, 10};
    uint32_t pixels[4];
    int16_t w = 9, h = 9;
    // Every result is widened to int64_t so that integers and pointers can share one table, where
    // 0 stands for refused. GetMovieSize returns its result through w and h; both begin at 9, and
    // w | h is 0 only if both were cleared.
    const std::vector<std::pair<const char*, std::function<int64_t()>>> refused = {
        {"SetEncoding", [&] { return (int64_t)Player_SetEncoding(p, 0); }},
        {"SetFrameBuffer", [&] { return (int64_t)Player_SetFrameBuffer(p, pixels, 2, 2); }},
        {"SetDisplayRect", [&] { return (int64_t)Player_SetDisplayRect(p, &rect); }},
        {"GetQuality", [&] { return (int64_t)Player_GetQuality(p); }},
        {"Load", [&] { return (int64_t)Player_Load(p, nullptr, 0, 0, 1); }},
        {"Step", [&] { return (int64_t)Player_Step(p, 1); }},
        {"IsPlaying", [&] { return (int64_t)Player_IsPlaying(p); }},
        {"GetAbortFlagPtr", [&] { return (int64_t)(uintptr_t)Player_GetAbortFlagPtr(p); }},
        {"HandleKey", [&] { return (int64_t)Player_HandleKey(p, '5', PLAYER_KEY_DOWN); }},
        {"PressKey", [&] { return (int64_t)Player_PressKey(p, '5'); }},
        {"RotateBy", [&] { return (int64_t)Player_RotateBy(p, 0, 0, 0); }},
        {"ScaleBy", [&] { return (int64_t)Player_ScaleBy(p, 0x10000, 0, 0); }},
        {"PanBy", [&] { return (int64_t)Player_PanBy(p, 0, 0); }},
        {"CanAdjustView", [&] { return (int64_t)Player_CanAdjustView(p); }},
        {"GetUsedMemory", [&] { return (int64_t)Player_GetUsedMemory(p); }},
        {"RegisterHost", [&] { return (int64_t)Player_RegisterHost(p, &host.table, &host.api); }},
        {"GetMovieSize", [&] { Player_GetMovieSize(p, &w, &h); return (int64_t)(w | h); }},
    };
    for (const auto& c : refused)
        EXPECT_EQ(0, c.second()) << c.first;
    // These entries return nothing, so their refusal shows in the state: the quality and stop flag
    // below are unchanged, and the client data still reads 42.
    Player_SetClientData(p, 7);
    Player_SetQuality(p, 0);
    Player_Stop(p);
    EXPECT_EQ(PLAYER_QUALITY_HIGH, p->quality);
    EXPECT_FALSE(p->stopRequested);
    EXPECT_TRUE(host.calls.empty());

    EXPECT_EQ(42u, Player_GetClientData(p));
    EXPECT_NE(nullptr, Player_GetExtension(p, 0));
    // 0x100 has a zero low byte, so an answer of 1 shows that the value is not cut to 8 bits
    // before the test.
    EXPECT_EQ(1, Player_ToBool(p, 0x100));
    EXPECT_EQ(1, Player_ReturnTrue(p));
    EXPECT_EQ(0u, Player_GetClientData(nullptr));
}

TEST(PlayerRefusals, StartedEntriesWaitForTheFirstStep)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    ASSERT_TRUE(p->notStarted);
    // The arguments would leave the view as it is, so the return value tells only whether the call
    // was let through.
    EXPECT_EQ(0, Player_RotateBy(p, 0, 0, 0));
    EXPECT_EQ(0, Player_ScaleBy(p, 0x10000, 0, 0));
    EXPECT_EQ(0, Player_PanBy(p, 0, 0));
    EXPECT_EQ(0, Player_HandleKey(p, '5', PLAYER_KEY_DOWN));
    Player_Rewind(p);
    EXPECT_EQ(0, p->lastKeyCode);
    EXPECT_FALSE(p->stopRequested);

    // Set directly instead of running a step; the same calls are then repeated to show that this
    // flag was what held them back.
    p->notStarted = 0;
    EXPECT_EQ(1, Player_RotateBy(p, 0, 0, 0));
    EXPECT_EQ(1, Player_ScaleBy(p, 0x10000, 0, 0));
    EXPECT_EQ(1, Player_PanBy(p, 0, 0));
    Player_HandleKey(p, '5', PLAYER_KEY_DOWN);
    EXPECT_EQ('5', p->lastKeyCode);
    Player_Rewind(p);
    EXPECT_TRUE(p->stopRequested);
}

TEST(PlayerView, ScaleStopsAtItsLimits)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    p->notStarted = 0;
    // Halving: the first factor is taken as it is, later ones multiplied in
    // until the scale would fall below 64/65536.
    int halvings = 0;
    // Counts only the calls that succeeded. The bound of 40 ends the loop if the limit is never
    // enforced. The eleventh halving would give 32 and is refused, leaving the scale at 64.
    while (Player_ScaleBy(p, 0x8000, 0, 0) == 1 && halvings < 40)
        ++halvings;
    EXPECT_EQ(10, halvings);  // 0x10000 >> 10 = 64
    EXPECT_EQ(64, p->userScale);

    // Without the reset the doublings would start from 64 and not from 1.0, and the count of 10
    // would be wrong.
    Player_ResetView(p);
    EXPECT_EQ(0x10000, p->userScale);
    int doublings = 0;
    while (Player_ScaleBy(p, 0x20000, 0, 0) == 1 && doublings < 40)
        ++doublings;
    EXPECT_EQ(10, doublings);  // 0x4000000 is the largest scale
    EXPECT_EQ(0x4000000, p->userScale);
}

// One key code sent by one of the two entries in one navigation mode, and whether the player
// should take it.
struct KeyCase {
    bool fourWay;
    bool press;  // Player_PressKey, else Player_HandleKey (down)
    uint16_t code;
    bool accepted;
};

TEST(PlayerKeys, RefusedCodesFollowTheNavigationMode)
{
    // The refused codes depend on both mode and entry. In two-way mode, 14 is taken by HandleKey
    // but refused by PressKey, while 1 is refused by both. In four-way mode 1 and 14 pass, and 18
    // is refused by both.
    const KeyCase cases[] = {
        {false, false, 1, false},  {false, false, 2, false}, {false, false, 14, true}, {false, false, 18, true},
        {false, false, 26, true},  {false, true, 1, false},  {false, true, 14, false}, {false, true, 15, false},
        {false, true, 26, true},   {true, false, 26, false}, {true, false, 18, false}, {true, false, 1, true},
        {true, false, 14, true},   {true, true, 18, false},  {true, true, 14, true},   {true, true, '*', true},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fourWay ? "four-way " : "two-way ") << (c.press ? "press " : "handle ")
                                        << c.code);
        FakeHost host;
        Player* p = host.CreatePlayer(409600, c.fourWay ? PLAYER_CORE_FOUR_WAY_KEYS : 0);
        p->notStarted = 0;
        // No real code equals -1, so finding it afterwards means the key was refused before being
        // recorded.
        p->lastKeyCode = -1;
        if (c.press)
            Player_PressKey(p, c.code);
        else
            Player_HandleKey(p, c.code, PLAYER_KEY_DOWN);
        EXPECT_EQ(c.accepted ? c.code : -1, p->lastKeyCode);
    }
}

TEST(PlayerKeys, EventTypesAndKeyTiming)
{
    FakeHost host;
    Player* p = host.CreatePlayer(409600, PLAYER_CORE_EXTENDED_HOST);
    p->notStarted = 0;
    p->lastKeyCode = -1;
    // An event type the player does not know is refused before the key code is stored.
    EXPECT_EQ(0, Player_HandleKey(p, '5', 19));
    EXPECT_EQ(-1, p->lastKeyCode);

    FakeClock_SetMs(1000);
    FakeClock_SetSeconds(77);
    Player_HandleKey(p, '5', PLAYER_KEY_DOWN);
    EXPECT_EQ(1000u, p->keyDownTick);
    EXPECT_EQ(77u, p->activitySeconds);
    FakeClock_SetMs(1250);
    Player_HandleKey(p, '5', PLAYER_KEY_UP);
    // The time between key down and key up: 1250 - 1000 = 250 ms.
    EXPECT_EQ(250u, p->keyPressMs);
    EXPECT_EQ(PLAYER_KEY_UP, p->lastKeyEventType);

    Player_PressKey(p, '7');
    // PressKey is a whole key stroke in one call, so it clears the timing left by the earlier key
    // and ends in the key-up state.
    EXPECT_EQ(0u, p->keyDownTick);
    EXPECT_EQ(0u, p->keyPressMs);
    EXPECT_EQ('7', p->lastKeyCode);
    EXPECT_EQ(PLAYER_KEY_UP, p->lastKeyEventType);
}

TEST(PlayerHostAnswer, StoredOnlyDuringAHostDataCall)
{
    FakeHost host;
    Player* p = host.CreatePlayer(409600, PLAYER_CORE_EXTENDED_HOST);
    EXPECT_EQ(0, Player_SetHostAnswer(p, "early"));
    EXPECT_EQ(nullptr, p->hostAnswer);
    // Set by hand to imitate a running host data call. The core flag is present from creation, so
    // this is the one condition the refused call above lacked.
    p->hostCallActive = 1;
    EXPECT_EQ(1, Player_SetHostAnswer(p, "1234"));
    EXPECT_STREQ("1234", p->hostAnswer);
    EXPECT_EQ(1, Player_SetHostAnswer(p, nullptr));  // null counts as empty
    EXPECT_STREQ("", p->hostAnswer);
    EXPECT_TRUE(p->hostAnswered);

    FakeHost plain;
    Player* q = plain.CreatePlayer();
    // The reverse case: a host data call is marked active, but this player was created without the
    // flag.
    q->hostCallActive = 1;
    EXPECT_EQ(0, Player_SetHostAnswer(q, "x"));  // needs core flag 0x10
}

}  // namespace
