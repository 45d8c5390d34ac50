// The HostCall_ wrappers over every slot (right slot, player first, argument
// order, result narrowing, the empty-slot default), and the rules for copying
// a host table into the host context.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "engine/core/host_call.h"
#include "engine/core/host_context.h"
#include "engine/core/player.h"
#include "support/fake_host.h"

namespace {

// How a wrapper's result is compared. Narrowed() turns the host's 32-bit answer into the value
// each kind should give; kVoid rows have no result, and their call functions return a plain 0 that
// is not checked.
enum Width { kVoid, kU16, kS16, kU32, kPtr };

// One wrapper with what it should send to the host and give back. slot is the byte offset in
// HostTable, and args leaves the player out, since that is compared on its own. Results travel as
// int64_t so that -1 from an s16 slot and 0xFFFFFFFF from a u32 slot stay different values.
struct SlotCase {
    uint32_t slot;
    Width width;
    int64_t emptyValue;  // what the wrapper gives for an empty slot
    // The arguments as the 32-bit words the fake host records, in call order. A pointer is listed
    // by W() and a negative number by its two's complement, so -20 is 0xFFFFFFEC.
    std::vector<uint32_t> args;
    std::function<int64_t(Player*)> call;
};

// Distinct argument values, so that a swapped pair shows.
char g_text[HOST_TEXT_ANSWER_SIZE];
int16_t g_s16[4];
int32_t g_i32;
uint32_t g_u32;
HostTextRun g_run;
HostFontDesc g_font;
HostGlyphBitmap g_glyph;
HostCharMetrics g_metrics;
HostSoundFormat g_format;
HostSoundBuffer g_buffer;
HostDecoderInput g_input;
HostUrlRequest g_url;
HostEventRecord g_event;
HostImageData g_image;
HostImageSize g_imageSize;
HostImagePixels g_pixels;
const char* g_argv[2] = {"a", "b"};
uint8_t g_data[4];

template <typename T>
uint32_t W(T* p)
{
    return (uint32_t)(uintptr_t)p;
}

// Goes through uintptr_t so that the address is zero-extended: 0x80000000 becomes 2147483648 and
// not a negative number, which is how Narrowed() widens a kPtr answer.
int64_t Ptr(void* p) { return (int64_t)(uintptr_t)p; }

// Builds the rows that the first test walks twice, once with filled slots and once with emptied
// ones. Rows run from 0x04 to 0x144 in steps of 4, without 0x108, 0x10C, 0x118 and 0x11C: 81
// offsets less 4 give the 77 that test expects.
std::vector<SlotCase> AllSlots()
{
    // Captured by value in the lambdas below, so that the pointer passed is the one W() put into
    // args. The literals have static storage, and the pointers stay good after this function
    // returns.
    const char* s1 = "one";
    const char* s2 = "two";
    return {
        {0x04, kPtr, 0, {9}, [](Player* p) { return Ptr(HostCall_Malloc(p, 9)); }},
        {0x08, kVoid, 0, {W(g_data)}, [](Player* p) { HostCall_Free(p, g_data); return 0; }},
        {0x0C, kPtr, 0, {}, [](Player* p) { return Ptr(HostCall_GetLockedFrameBuff(p)); }},
        {0x10, kVoid, 0, {W(g_data)}, [](Player* p) { HostCall_UnlockFrameBuff(p, g_data); return 0; }},
        {0x14, kVoid, 0, {}, [](Player* p) { HostCall_BeginTextDraw(p); return 0; }},
        {0x18, kVoid, 0, {W(&g_run)}, [](Player* p) { HostCall_DrawText(p, &g_run); return 0; }},
        {0x1C, kVoid, 0, {}, [](Player* p) { HostCall_EndTextDraw(p); return 0; }},
        {0x20, kU16, 0, {12, 0x8141, W(&g_glyph)},
         [](Player* p) { return (int64_t)HostCall_GetBitmapInfo(p, 12, 0x8141, &g_glyph); }},
        {0x24, kU16, 0, {13, 65, W(&g_metrics)},
         [](Player* p) { return (int64_t)HostCall_GetCharacterInfo(p, 13, 65, &g_metrics); }},
        {0x28, kVoid, 0, {14, W(&g_s16[0]), W(&g_s16[1]), W(&g_s16[2])},
         [](Player* p) { HostCall_GetFontMetrics(p, 14, &g_s16[0], &g_s16[1], &g_s16[2]); return 0; }},
        {0x2C, kU16, 0, {15, W(g_text), 3, W(&g_i32)},
         [](Player* p) { return (int64_t)HostCall_GetTextWidth(p, 15, g_text, 3, &g_i32); }},
        {0x30, kVoid, 0, {W(&g_run), 0x5A0000}, [](Player* p) { HostCall_RotateText(p, &g_run, 0x5A0000); return 0; }},
        {0x34, kVoid, 0, {W(&g_font), W(&g_u32)}, [](Player* p) { HostCall_CreateFont(p, &g_font, &g_u32); return 0; }},
        {0x38, kVoid, 0, {0x77}, [](Player* p) { HostCall_DeleteFont(p, 0x77); return 0; }},
        {0x3C, kVoid, 0, {0x78}, [](Player* p) { HostCall_SelectFont(p, 0x78); return 0; }},
        {0x40, kU32, 0, {W(g_data), 4, 3}, [](Player* p) { return (int64_t)HostCall_CacheSound(p, g_data, 4, 3); }},
        {0x44, kVoid, 0, {0x51, 2}, [](Player* p) { HostCall_PlayCachedSound(p, 0x51, 2); return 0; }},
        {0x48, kVoid, 0, {0x52}, [](Player* p) { HostCall_FreeCachedSound(p, 0x52); return 0; }},
        {0x4C, kVoid, 0, {W(g_data), 4, 5, 6}, [](Player* p) { HostCall_PlaySound(p, g_data, 4, 5, 6); return 0; }},
        {0x50, kVoid, 0, {}, [](Player* p) { HostCall_StopSound(p); return 0; }},
        {0x54, kVoid, 0, {}, [](Player* p) { HostCall_StopSoundOutput(p); return 0; }},
        {0x58, kU32, 0, {W(&g_format), 0x1020000},
         [](Player* p) { return (int64_t)HostCall_OpenSoundDecoder(p, &g_format, 0x1020000); }},
        {0x5C, kVoid, 0, {0x53, W(g_data), 576}, [](Player* p) { HostCall_DecodeSound(p, 0x53, g_data, 576); return 0; }},
        {0x60, kVoid, 0, {0x54}, [](Player* p) { HostCall_CloseSoundDecoder(p, 0x54); return 0; }},
        {0x64, kVoid, 0, {}, [](Player* p) { HostCall_StartSoundOutput(p); return 0; }},
        {0x68, kVoid, 0, {W(&g_buffer)}, [](Player* p) { HostCall_QueueSoundBuffer(p, &g_buffer); return 0; }},
        {0x6C, kVoid, 0, {0x55, W(&g_input)}, [](Player* p) { HostCall_SetDecoderInput(p, 0x55, &g_input); return 0; }},
        {0x70, kVoid, 0, {W(g_text), 5, 40, 2}, [](Player* p) { HostCall_GetInputText(p, g_text, 5, 40, 2); return 0; }},
        {0x74, kU16, 0, {W(&g_url)}, [](Player* p) { return (int64_t)HostCall_GetUrl(p, &g_url); }},
        {0x78, kU16, 0, {7, W(&g_url)}, [](Player* p) { return (int64_t)HostCall_OpenUrlStream(p, 7, &g_url); }},
        {0x7C, kVoid, 0, {8}, [](Player* p) { HostCall_CloseUrlStream(p, 8); return 0; }},
        {0x80, kVoid, 0, {11}, [](Player* p) { HostCall_ReportError(p, 11); return 0; }},
        {0x84, kVoid, 0, {83}, [](Player* p) { HostCall_SetFrameInterval(p, 83); return 0; }},
        {0x88, kU16, 0, {W(s1), W(s2), W(&g_event)},
         [s1, s2](Player* p) { return (int64_t)HostCall_DoFsCommand(p, s1, s2, &g_event); }},
        {0x8C, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetBatteryLevel(p); }},
        {0x90, kS16, -1, {W(&g_s16[0]), W(&g_s16[1]), W(&g_s16[2]), W(&g_s16[3])},
         [](Player* p) { return (int64_t)HostCall_GetDate(p, &g_s16[0], &g_s16[1], &g_s16[2], &g_s16[3]); }},
        {0x94, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetDevice(p, g_text); }},
        {0x98, kU16, 0, {}, [](Player* p) { return (int64_t)HostCall_GetDeviceCapabilities(p); }},
        {0x9C, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetDeviceID(p, g_text); }},
        {0xA0, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetLanguage(p, g_text); }},
        {0xA4, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetLocaleLongDate(p, g_text); }},
        {0xA8, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetLocaleShortDate(p, g_text); }},
        {0xAC, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetLocaleTime(p, g_text); }},
        {0xB0, kU32, 0xFFFFFFFF, {}, [](Player* p) { return (int64_t)HostCall_GetMaxAvailablePlayerMemory(p); }},
        {0xB4, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetMaxBatteryLevel(p); }},
        {0xB8, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetMaxSignalLevel(p); }},
        {0xBC, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetMaxVolumeLevel(p); }},
        {0xC0, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetNetworkConnectStatus(p); }},
        {0xC4, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetNetworkName(p, g_text); }},
        {0xC8, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetNetworkRequestStatus(p); }},
        {0xCC, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetNetworkStatus(p); }},
        {0xD0, kS16, -1, {W(g_text)}, [](Player* p) { return (int64_t)HostCall_GetPlatform(p, g_text); }},
        {0xD4, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetPowerSource(p); }},
        {0xD8, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetSignalLevel(p); }},
        {0xDC, kS16, -1, {W(&g_s16[0]), W(&g_s16[1]), W(&g_s16[2])},
         [](Player* p) { return (int64_t)HostCall_GetTimeOfDay(p, &g_s16[0], &g_s16[1], &g_s16[2]); }},
        {0xE0, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetTimeZoneOffset(p); }},
        {0xE4, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetVolumeLevel(p); }},
        {0xE8, kS16, -1, {2, W(g_argv), W(&g_event)},
         [](Player* p) { return (int64_t)HostCall_Launch(p, 2, g_argv, &g_event); }},
        {0xEC, kS16, -1, {W(&g_event)}, [](Player* p) { return (int64_t)HostCall_Quit(p, &g_event); }},
        {0xF0, kS16, -1, {1}, [](Player* p) { return (int64_t)HostCall_FullScreen(p, 1); }},
        {0xF4, kS16, -1, {W(s1), W(s2)}, [s1, s2](Player* p) { return (int64_t)HostCall_SetSoftKeys(p, s1, s2); }},
        {0xF8, kS16, -1, {100, 200, 3}, [](Player* p) { return (int64_t)HostCall_StartVibrate(p, 100, 200, 3); }},
        {0xFC, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_ResetSoftKeys(p); }},
        {0x100, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_StopVibrate(p); }},
        {0x104, kVoid, 0, {0x61}, [](Player* p) { HostCall_CloseFile(p, 0x61); return 0; }},
        {0x110, kU32, 0, {0x62, W(g_data), 4}, [](Player* p) { return (int64_t)HostCall_ReadFile(p, 0x62, g_data, 4); }},
        {0x114, kU16, 0, {0x63, (uint32_t)-20, 1}, [](Player* p) { return (int64_t)HostCall_SeekFile(p, 0x63, -20, 1); }},
        {0x120, kU16, 0, {W(&g_image), W(&g_imageSize)},
         [](Player* p) { return (int64_t)HostCall_GetImageSize(p, &g_image, &g_imageSize); }},
        {0x124, kU16, 0, {W(&g_image), W(&g_pixels)},
         [](Player* p) { return (int64_t)HostCall_DecodeImage(p, &g_image, &g_pixels); }},
        {0x128, kS16, -1, {2, W(g_argv)}, [](Player* p) { return (int64_t)HostCall_FsGet(p, 2, g_argv); }},
        {0x12C, kS16, -1, {2, W(g_argv)}, [](Player* p) { return (int64_t)HostCall_FsGetVars(p, 2, g_argv); }},
        {0x130, kS16, -1, {2, W(g_argv), W(s1), W(&g_event)},
         [s1](Player* p) { return (int64_t)HostCall_FsSet(p, 2, g_argv, s1, &g_event); }},
        {0x134, kS16, -1, {2, W(g_argv), W(s2), W(&g_event)},
         [s2](Player* p) { return (int64_t)HostCall_FsSetVars(p, 2, g_argv, s2, &g_event); }},
        {0x138, kS16, -1, {2, W(g_argv), W(&g_event)},
         [](Player* p) { return (int64_t)HostCall_FsSend(p, 2, g_argv, &g_event); }},
        {0x13C, kS16, -1, {W(s1)}, [s1](Player* p) { return (int64_t)HostCall_LoadPersistentData(p, s1); }},
        {0x140, kS16, -1, {W(s1), W(s2)},
         [s1, s2](Player* p) { return (int64_t)HostCall_SavePersistentData(p, s1, s2); }},
        {0x144, kS16, -1, {}, [](Player* p) { return (int64_t)HostCall_GetPersistentDataName(p); }},
    };
}

// Works out the expected result from the raw answer, separately from the wrappers. For 0x1234FFFF
// it gives 65535 as kU16, -1 as kS16 and 0x1234FFFF as kU32 or kPtr; for 0x00018001 it gives
// 32769, -32767 and 0x00018001.
int64_t Narrowed(Width width, uint32_t answer)
{
    switch (width) {
    case kU16: return (uint16_t)answer;
    case kS16: return (int16_t)(uint16_t)answer;
    case kU32: return answer;
    case kPtr: return (int64_t)answer;
    default: return 0;
    }
}

// Empties a slot by its offset, so that a row's number is enough and no field name is needed. A
// slot is one 4-byte word; a zero word there is the empty slot that makes a wrapper give its
// default.
void ClearSlot(HostTable* table, uint32_t slot)
{
    memset((uint8_t*)table + slot, 0, 4);
}

TEST(HostCall, EveryWrapperCallsItsSlotAndNarrowsTheAnswer)
{
    FakeHost host;
    // Image and persistent-data slots are kept only with these core flags.
    Player* p = host.CreatePlayer(409600, PLAYER_CORE_EXTENDED_HOST | PLAYER_CORE_PERSISTENT_DATA,
                                  HOST_TABLE_SIZE_EXTENDED);
    ASSERT_NE(nullptr, p);
    std::vector<SlotCase> cases = AllSlots();
    // Every slot the engine calls has a case.
    EXPECT_EQ(77u, cases.size());

    // 0x????FFFF reads as -1 in an s16 slot and 65535 in a u16 slot; the
    // second answer checks that the high half is dropped, not or-ed in.
    const uint32_t answers[] = {0x1234FFFFu, 0x00018001u};
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot 0x" << std::hex << c.slot);
        for (uint32_t answer : answers) {
            host.Answer(c.slot, answer);
            // The second answer would otherwise find the first call still recorded, and the count
            // below would be 2.
            host.ClearCalls();
            int64_t result = c.call(p);
            // A hard stop, because calls[0] is read next and an empty list has no such element.
            ASSERT_EQ(1u, host.calls.size());
            const FakeHostCall& call = host.calls[0];
            EXPECT_EQ(c.slot, call.slot);
            EXPECT_EQ(p, call.player);
            ASSERT_EQ((int)c.args.size(), call.argCount);
            for (size_t i = 0; i < c.args.size(); ++i)
                EXPECT_EQ(c.args[i], call.args[i]) << "argument " << i;
            if (c.width != kVoid) {
                EXPECT_EQ(Narrowed(c.width, answer), result);
            }
        }
        // The canned answer goes before the next row runs. After the 0x04 row, for one, the host
        // would still be answering a memory request with 0x00018001, which is not the address of a
        // block.
        host.Reset(c.slot);
    }

    // Emptied slots: nothing reaches the host and the default comes back.
    HostTable empty = host.table;
    for (const SlotCase& c : cases)
        ClearSlot(&empty, c.slot);
    ASSERT_TRUE(Player_RegisterHost(p, &empty, &host.api));
    // Cleared once ahead of the loop and not per row, so the final check covers the calls of all
    // 77 rows. For void wrappers that check is the whole proof, as they have no default to
    // compare.
    host.ClearCalls();
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "empty slot 0x" << std::hex << c.slot);
        int64_t result = c.call(p);
        if (c.width != kVoid) {
            EXPECT_EQ(c.emptyValue, result);
        }
    }
    EXPECT_TRUE(host.calls.empty());
}

// The wrapper writes 0 to the handle before it looks at the slot, so a caller gets 0 and not its
// old value when nothing answers. The order matters in the second half: a 0 written after the call
// would wipe out the host's 0x4242.
TEST(HostCall, CreateFontPresetsTheHandleEvenWithoutAHost)
{
    FakeHost host;
    host.table.createFont = nullptr;
    Player* p = host.CreatePlayer();
    ASSERT_NE(nullptr, p);
    uint32_t handle = 77;
    HostCall_CreateFont(p, &g_font, &handle);
    EXPECT_EQ(0u, handle);

    host.table.createFont = [](Player*, const HostFontDesc*, uint32_t* out) -> uint32_t {
        *out = 0x4242;
        return 0;
    };
    ASSERT_TRUE(Player_RegisterHost(p, &host.table, &host.api));
    HostCall_CreateFont(p, &g_font, &handle);
    EXPECT_EQ(0x4242u, handle);
}

// The extended slots and whether each survives the copy.
struct TableCase {
    const char* name;
    uint16_t firstSize;   // 0: no earlier table
    // 288 is 0x120, so such a table ends right before the first extended slot; 328 is 0x148 and
    // ends right after slot 0x144.
    uint16_t size;
    // In these rows 0x10 keeps the two image slots and 0x20 the two persistent-data slots; the
    // other extended slots depend on the size alone.
    uint32_t coreFlags;
    bool accepted;
    bool imageSlots;      // 0x120, 0x124
    bool persistSlots;    // 0x13C, 0x140
    bool otherExtended;   // 0x128..0x138, 0x144
};

// The last three rows guard what happens to slots the new table does not bring: a 288-byte table
// replaces the base slots and leaves an earlier extension in place, while a refused one changes
// nothing, whether an earlier table was there or not.
const TableCase kTableCases[] = {
    {"328 without flags", 0, 328, 0, true, false, false, true},
    {"328 with image decoding", 0, 328, 0x10, true, true, false, true},
    {"328 with persistent data", 0, 328, 0x20, true, false, true, true},
    {"288 leaves the extension empty", 0, 288, 0x30, true, false, false, false},
    {"288 after 328 keeps the earlier extension", 328, 288, 0x30, true, true, true, true},
    {"size 224 is refused", 0, 224, 0x30, false, false, false, false},
    {"size 0 is refused and the earlier table stays", 328, 0, 0x30, false, true, true, true},
};

class HostTableCopy : public testing::TestWithParam<TableCase> {};

// The offset is part of the mark, so a word copied to the wrong slot shows up: slot 0x80 holds
// 0xA0000080.
uint32_t Marker(uint32_t slot) { return 0xA0000000u | slot; }

// Fills the words after the first with marks, up to the full struct and whatever size says, so a
// copy that runs past the declared size brings in marks and is noticed. tag sets two tables apart
// by a bit no offset uses: with 0x00100000, slot 0x80 holds 0xA0100080.
HostTable MarkedTable(uint16_t size, uint32_t tag)
{
    HostTable t;
    for (uint32_t off = 4; off < sizeof(t); off += 4) {
        uint32_t v = Marker(off) ^ tag;
        memcpy((uint8_t*)&t + off, &v, 4);
    }
    t.version = 1;
    t.size = size;
    return t;
}

uint32_t SlotWord(const HostTable& t, uint32_t slot)
{
    uint32_t v;
    memcpy(&v, (const uint8_t*)&t + slot, 4);
    return v;
}

TEST_P(HostTableCopy, FollowsSizeAndCoreFlags)
{
    const TableCase& c = GetParam();
    HostContext ctx;
    // Filled with junk before HostCtx_Init, so that a slot expected to be 0 has to be cleared by
    // the code under test; left alone it would read 0xEEEEEEEE.
    memset(&ctx, 0xEE, sizeof(ctx));
    HostCtx_Init(&ctx);
    // Set before the first table goes in, because the flags decide which slots the copy keeps.
    ctx.coreFlags = c.coreFlags;
    if (c.firstSize) {
        HostTable first = MarkedTable(c.firstSize, 0);
        ASSERT_TRUE(HostCtx_SetHostTable(&ctx, &first));
    }
    const uint32_t tag = 0x00100000;
    HostTable second = MarkedTable(c.size, tag);
    EXPECT_EQ(c.accepted, HostCtx_SetHostTable(&ctx, &second));

    // The base slots come from the new table when it was accepted.
    uint32_t baseTag = c.accepted ? tag : 0;
    // A refused table after an accepted one leaves 0xA0000080 in this slot. Refused with no
    // earlier table, there is nothing to fall back on and the slot must still be 0.
    if (c.accepted || c.firstSize)
        EXPECT_EQ(Marker(0x80) ^ baseTag, SlotWord(ctx.hostTable, 0x80));
    else
        EXPECT_EQ(0u, SlotWord(ctx.hostTable, 0x80));

    // Which table the surviving extended slots come from.
    uint32_t extTag = (c.accepted && c.size == 328) ? tag : 0;
    // In the row with 288 after 328 the two parts differ in origin: slot 0x80 reads 0xA0100080
    // from the second table, slot 0x120 reads 0xA0000120 from the first. A slot that is not kept
    // must read 0.
    auto expectSlot = [&](uint32_t slot, bool present) {
        EXPECT_EQ(present ? (Marker(slot) ^ extTag) : 0u, SlotWord(ctx.hostTable, slot))
            << "slot 0x" << std::hex << slot;
    };
    expectSlot(0x120, c.imageSlots);
    expectSlot(0x124, c.imageSlots);
    expectSlot(0x13C, c.persistSlots);
    expectSlot(0x140, c.persistSlots);
    for (uint32_t slot : {0x128u, 0x12Cu, 0x130u, 0x134u, 0x138u, 0x144u})
        expectSlot(slot, c.otherExtended);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostTableCopy, testing::ValuesIn(kTableCases),
                         [](const testing::TestParamInfo<TableCase>& info) {
                             std::string n = info.param.name;
                             // gtest takes only letters, digits and underscores in a test name, so
                             // "size 224 is refused" becomes size_224_is_refused. Two rows must
                             // not end up with the same name. The cast matters because isalnum is
                             // undefined for a negative char.
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return n;
                         });

}  // namespace
