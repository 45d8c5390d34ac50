// Character encodings: the record each index selects, bytes to text units
// per encoding, and stepping through characters.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/input/text_convert.h"
#include "engine/input/text_ops.h"
#include "support/fake_host.h"

namespace {

using Units = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// Copies the units into a vector and frees the engine's buffer, so callers own nothing. A null
// result is recorded as a failure and gives an empty vector. The 0 unit after the last one is
// checked here but is not part of the count.
Units Convert(Player* p, const Bytes& bytes)
{
    int32_t n = -1;
    uint16_t* u = Text_ToUtf16(p, bytes.data(), 0, (int32_t)bytes.size(), &n);
    EXPECT_NE(nullptr, u);
    if (!u)
        return {};
    EXPECT_EQ(0, u[n]) << "units end with a 0 unit";
    Units out(u, u + n);
    Heap_Delete(u);
    return out;
}

// The host is declared before p because p's initialiser calls it. A failed assertion in Select
// leaves only Select, and the calling test carries on.
struct Rig {
    FakeHost host;
    Player* p = host.CreatePlayer();
    void Select(int32_t index) { ASSERT_EQ(1, Text_SelectEncoding(p, index)); }
};

TEST(Encoding, ANewPlayerUsesShiftJisRulesAndSelectsUntilStarted)
{
    Rig rig;
    Player* p = rig.p;
    EXPECT_EQ(-1, p->encodingIndex);
    EXPECT_EQ(&p->defaultTextOps, p->currentTextOps);
    EXPECT_TRUE(Text_IsMultiByte(p));
    EXPECT_TRUE(Text_IsLeadByte(p, 0x81));
    EXPECT_TRUE(Text_IsLeadByte(p, 0xFC));
    EXPECT_FALSE(Text_IsLeadByte(p, 0xA0));
    EXPECT_FALSE(Text_IsLeadByte(p, 0xFD));

    // Records exist for 0 to 9. An index outside that range is still accepted, but selects the
    // default record with its double-byte rules.
    for (int32_t index : {10, 255, -5}) {
        rig.Select(index);
        EXPECT_EQ(&p->defaultTextOps, p->currentTextOps) << index;
        EXPECT_TRUE(Text_IsLeadByte(p, 0xE0)) << index;
    }
    rig.Select(3);
    EXPECT_EQ(&p->languageTextOps[3], p->currentTextOps);
    // The cached function pointer has to follow the selected record, or conversions through it
    // would use the previous encoding.
    EXPECT_EQ(p->languageTextOps[3].toUnicode, p->cachedToUnicode);
    // Once the player has started, the encoding is fixed: the internal call returns 0, the API
    // call returns the error and also reports it to the host, and both leave index 3 in place.
    p->started = 1;
    EXPECT_EQ(0, Text_SelectEncoding(p, 0));
    EXPECT_EQ(3, p->encodingIndex);
    EXPECT_EQ(PLAYER_ERR_ENCODING_NOT_SET, Player_SetEncoding(p, 0));
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_ENCODING_NOT_SET}, rig.host.Errors());
    EXPECT_EQ(3, p->encodingIndex);
}

TEST(Encoding, ThePlayerApiSelectsTheRecord)
{
    Rig rig;
    // The API returns 0 for success, whereas Text_SelectEncoding returns 1. It is reached here
    // both through the host's function table and directly.
    EXPECT_EQ(0, rig.host.api.setEncoding(rig.p, TEXT_ENCODING_UTF8));
    EXPECT_EQ(&rig.p->languageTextOps[TEXT_ENCODING_UTF8], rig.p->currentTextOps);
    EXPECT_EQ(0, Player_SetEncoding(rig.p, 12));
    // The index is kept as given, not clamped, even though the default record is in use.
    EXPECT_EQ(12, rig.p->encodingIndex);
    EXPECT_EQ(&rig.p->defaultTextOps, rig.p->currentTextOps);
    EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(Encoding, RecordsHoldTheirLanguagesRules)
{
    Rig rig;
    // All 256 byte values are tried against each range. For index 9 every byte from 0x80 up counts
    // as a lead byte, UTF-8 continuation bytes included.
    struct Case {
        int32_t index;
        bool multi;
        int leadFirst, leadLast;  // inclusive, -1: none
    } cases[] = {
        {0, false, -1, -1}, {1, false, -1, -1}, {2, true, 0xA1, 0xFE}, {3, true, 0x81, 0xFE},
        {4, true, 0x81, 0xFE}, {5, false, -1, -1}, {6, false, -1, -1}, {7, false, -1, -1},
        {8, false, -1, -1}, {9, true, 0x80, 0xFF},
    };
    for (const Case& c : cases) {
        rig.Select(c.index);
        EXPECT_EQ(c.multi, Text_IsMultiByte(rig.p)) << c.index;
        for (int b = 0; b < 256; b++)
            ASSERT_EQ(b >= c.leadFirst && b <= c.leadLast && c.leadFirst >= 0, Text_IsLeadByte(rig.p, (uint8_t)b))
                << "index " << c.index << " byte " << b;
    }
    const TextOps& west = rig.p->languageTextOps[0];
    EXPECT_EQ(0x20AC, west.toUnicode(0xA4));
    EXPECT_EQ(0xA4, west.fromUnicode(0x20AC));
    // A character without a place in this record becomes 0x3F, a question mark.
    EXPECT_EQ(0x3F, west.fromUnicode(0x0152));
    EXPECT_EQ(0xE9, west.fromUnicode(0xE9));
    EXPECT_EQ(0x0152, rig.p->languageTextOps[1].toUnicode(0x0152));
    EXPECT_EQ(0x82A0, rig.p->defaultTextOps.toUnicode(0x82A0));
}

TEST(Encoding, BytesBecomeUnitsByTheSelectedEncoding)
{
    const Bytes kana = {0x82, 0xA0, 0x41};
    // CR LF and LF CR each give one 10, while CR CR gives two. Every encoding in the table must
    // agree on this.
    const Bytes lineEnds = {0x61, 0x0D, 0x0A, 0x62, 0x0A, 0x0D, 0x63, 0x0D, 0x0D};
    const Units lineUnits = {0x61, 10, 0x62, 10, 0x63, 10, 10};
    const Bytes euro = {0xE2, 0x82, 0xAC};
    const Bytes eAcute = {0xC3, 0xA9};
    const Bytes loneC3 = {0xC3};
    const Bytes emoji = {0xF0, 0x9F, 0x98, 0x80};
    // A lead byte takes the next byte whatever it is, so index 2 joins E2 82 into 0xE282, and a
    // lead byte at the end stands alone. Index 9 decodes two- and three-byte sequences, E2 82 AC
    // to 0x20AC, drops a lead byte whose sequence is cut short, and gives one unit for each byte
    // of a four-byte sequence.
    struct Case {
        int32_t index;
        Bytes leadLast;
        Units kana, leadLastUnits, euro, eAcute, loneC3, emoji;
    } cases[] = {
        {-1, {0x41, 0x82}, {0x82A0, 0x41}, {0x41, 0x82}, {0xE282, 0xAC}, {0xC3, 0xA9}, {0xC3}, {0xF09F, 0x9880}},
        {10, {0x41, 0x82}, {0x82A0, 0x41}, {0x41, 0x82}, {0xE282, 0xAC}, {0xC3, 0xA9}, {0xC3}, {0xF09F, 0x9880}},
        {255, {0x41, 0xE0}, {0x82A0, 0x41}, {0x41, 0xE0}, {0xE282, 0xAC}, {0xC3, 0xA9}, {0xC3}, {0xF09F, 0x9880}},
        {0, {0x41, 0x82}, {0x82, 0xA0, 0x41}, {0x41, 0x82}, {0xE2, 0x82, 0xAC}, {0xC3, 0xA9}, {0xC3},
         {0xF0, 0x9F, 0x98, 0x80}},
        {2, {0x41, 0xA4}, {0x82, 0xA0, 0x41}, {0x41, 0xA4}, {0xE282, 0xAC}, {0xC3A9}, {0xC3}, {0xF09F, 0x98, 0x80}},
        {9, {0x41, 0xE3}, {0x82, 0xA0, 0x41}, {0x41}, {0x20AC}, {0x00E9}, {}, {0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Select(c.index);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.kana, Convert(rig.p, kana));
        EXPECT_EQ(c.leadLastUnits, Convert(rig.p, c.leadLast));
        EXPECT_EQ(lineUnits, Convert(rig.p, lineEnds));
        EXPECT_EQ(c.euro, Convert(rig.p, euro));
        EXPECT_EQ(c.eAcute, Convert(rig.p, eAcute));
        EXPECT_EQ(c.loneC3, Convert(rig.p, loneC3));
        EXPECT_EQ(c.emoji, Convert(rig.p, emoji));
    }
}

TEST(Encoding, ConversionReadsOnlyItsRangeAndRefusesNothingButMemory)
{
    Rig rig;
    // The range starts at offset and ends after count bytes, even inside a
    // double-byte character.
    const uint8_t bytes[] = {0x82, 0xA0, 0x41, 0x82, 0xA0};
    int32_t n = -1;
    // The range is 41 82. The A0 after it would complete the character but lies outside, so 82
    // becomes a unit of its own.
    uint16_t* u = Text_ToUtf16(rig.p, bytes, 2, 2, &n);
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(2, n);
    EXPECT_EQ(0x41, u[0]);
    EXPECT_EQ(0x82, u[1]);
    Heap_Delete(u);
    // The result is still an allocated buffer holding just the 0 unit, and the caller must free
    // it.
    u = Text_ToUtf16(rig.p, bytes, 0, -4, &n);  // a negative count converts nothing
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, u[0]);
    Heap_Delete(u);

    rig.Select(9);
    const uint8_t cut[] = {0x61, 0xE2, 0x82};  // a three-byte sequence cut short
    u = Text_ToUtf16(rig.p, cut, 0, 3, &n);
    ASSERT_NE(nullptr, u);
    // Only the lead byte E2 is dropped. Reading resumes at the next byte, so 82 comes out as a
    // unit by itself.
    EXPECT_EQ((Units{0x61, 0x82}), Units(u, u + n));
    Heap_Delete(u);
}

TEST(Encoding, Utf8SequenceLengths)
{
    // Pairs mark both ends of each length's range. Continuation bytes, FE and FF count as 1, so a
    // caller stepping by this length always moves forward.
    struct Case {
        uint8_t byte;
        int32_t length;
    } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                 {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 1}, {0xFF, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.length, Text_Utf8SequenceLength(c.byte)) << (int)c.byte;
}

TEST(Encoding, NextCharStepsCharactersButNeverPastTheTerminator)
{
    Rig rig;
    // The 0x55 after the terminator is there to be missed: a plain two-byte step from the lead
    // byte at 3 would land on it at 5, instead of on the terminator at 4.
    const uint8_t sjis[] = {0x82, 0xA0, 0x41, 0x82, 0x00, 0x55};
    EXPECT_EQ(sjis + 2, Text_NextChar(rig.p, sjis, false));
    EXPECT_EQ(sjis + 3, Text_NextChar(rig.p, sjis + 2, false));
    EXPECT_EQ(sjis + 4, Text_NextChar(rig.p, sjis + 3, false)) << "a lead byte before the terminator is alone";
    const uint8_t utf8[] = {0xE2, 0x82, 0xAC, 0x61, 0xE2, 0x82, 0x00, 0x55};
    // The last argument asks for UTF-8 steps, although this player still has its default encoding.
    EXPECT_EQ(utf8 + 3, Text_NextChar(rig.p, utf8, true));
    EXPECT_EQ(utf8 + 4, Text_NextChar(rig.p, utf8 + 3, true));
    // E2 announces three bytes, which would lead to 7, but the step ends at the terminator at 6.
    EXPECT_EQ(utf8 + 6, Text_NextChar(rig.p, utf8 + 4, true));
}

}  // namespace
