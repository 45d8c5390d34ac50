// Line-break permission: the space-and-hyphen rule of the single-byte
// languages and UTF-8, the kinsoku rules, and every kinsoku set against the
// list of its characters.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/player.h"
#include "engine/input/line_break.h"
#include "engine/input/text_ops.h"
#include "support/fake_host.h"

namespace {

// Codes and inclusive ranges as the lists give them ({a, a} for one code).
using Spans = std::vector<std::pair<uint16_t, uint16_t>>;

// Flattens inclusive spans into a set of codes: {0x818B, 0x818E} gives four members and {a, a}
// gives one. Overlaps, duplicates and list order vanish here, so the tables below need not be
// sorted.
std::set<uint16_t> Expand(const Spans& spans)
{
    std::set<uint16_t> out;
    // The inner counter is 32 bits wide because a 16-bit one would wrap to 0 after 0xFFFF and
    // never pass a span that ends there. A span whose first code exceeds its second adds nothing.
    for (const auto& s : spans)
        for (uint32_t c = s.first; c <= s.second; c++)
            out.insert((uint16_t)c);
    return out;
}

// Wraps each code as a one-code span, so that Join can mix loose codes with real ranges.
Spans Singles(std::initializer_list<uint16_t> codes)
{
    Spans out;
    for (uint16_t c : codes)
        out.push_back({c, c});
    return out;
}

// Concatenates only; merging is left to the set that Expand builds.
Spans Join(std::initializer_list<Spans> parts)
{
    Spans out;
    for (const Spans& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Compares membership over all 65536 codes, so an extra character in the engine's set fails just
// as a missing one does. The assertion returns from this helper alone: the first wrong code ends
// the check of this set, and the calling test goes on to the next one.
void ExpectSetIs(const uint8_t* set, const Spans& spans, const char* name)
{
    std::set<uint16_t> want = Expand(spans);
    for (uint32_t c = 0; c <= 0xFFFF; c++)
        ASSERT_EQ(want.count((uint16_t)c) == 1, LineBreak_InSet(set, (uint16_t)c)) << name << " code " << std::hex << c;
}

// The four sets of a language are checked independently, and one code may belong to several: in
// Japanese '$' is both no-end and before-digit, and 0x818B is both no-start and after-digit. A
// change to an engine set needs the same change in its list here.
TEST(KinsokuSets, EachSetHoldsExactlyItsListedCharacters)
{
    const KinsokuSets& ja = LineBreak_JapaneseSets;
    ExpectSetIs(ja.noEnd, Singles({'$', '(', '[', '\\', '{', 0x00A2, 0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F,
                                   0x8171, 0x8173, 0x8175, 0x8177, 0x8179, 0x818F, 0x8190, 0x8192}),
                "ja no-end");
    // '%' stands in this list and not in the Japanese after-digit one, so the pair '5' | '%' is
    // refused by the no-start rule. The other three languages have it the other way round.
    ExpectSetIs(ja.noStart,
                Join({Singles({'!', '%', ')', ',', '.', '?', ']', '}', 0x00A1}), {{0x00A3, 0x00B0}},
                      Singles({0x00DE, 0x00DF}), {{0x8141, 0x814B}, {0x8152, 0x8155}},
                      Singles({0x8158, 0x815B, 0x8166, 0x8168, 0x816A, 0x816C, 0x816E, 0x8170, 0x8172, 0x8174,
                               0x8176, 0x8178, 0x817A}),
                      {{0x818B, 0x818E}},
                      Singles({0x8191, 0x8193, 0x81F1, 0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1,
                               0x82E3, 0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383,
                               0x8385, 0x8387, 0x838E, 0x8395, 0x8396})}),
                "ja no-start");
    ExpectSetIs(ja.beforeDigit,
                Join({Singles({'$', '+', '-', '\\', 0x8160, 0x818F, 0x8190, 0x8191, 0x8192, 0x8197}),
                      {{0x81E5, 0x81E8}}}),
                "ja before-digit");
    // The two 0x87xx ranges are in no other Japanese list, while 0x818B to 0x818E and 0x8193 are
    // also no-start.
    ExpectSetIs(ja.afterDigit, Join({{{0x818B, 0x818E}}, Singles({0x8193}), {{0x879F, 0x87B5}, {0x87BD, 0x87C1}}}),
                "ja after-digit");

    const KinsokuSets& zh = LineBreak_SimplifiedChineseSets;
    ExpectSetIs(zh.noEnd, Singles({'(', '[', '{', 0xA1B2, 0xA1B4, 0xA1B6, 0xA1B8, 0xA1BA, 0xA1BC, 0xA1BE, 0xA3A8,
                                   0xA3DB, 0xA3FB, 0xA6E0, 0xA6E2, 0xA6E4, 0xA6E6, 0xA6E8, 0xA6EA, 0xA6EE, 0xA6F0,
                                   0xA894, 0xA976, 0xA978, 0xA97A}),
                "zh no-end");
    ExpectSetIs(zh.noStart,
                Singles({'!', ')', ',', '.', ':', ';', '?', ']', '}', 0xA1A2, 0xA1A3, 0xA1A9, 0xA1B3, 0xA1B5, 0xA1B7,
                         0xA1B9, 0xA1BB, 0xA1BF, 0xA1BD, 0xA3A1, 0xA3A9, 0xA3AC, 0xA3AE, 0xA3BA, 0xA3BB, 0xA3BF,
                         0xA3DD, 0xA3FD, 0xA4A1, 0xA4A3, 0xA4A5, 0xA4A7, 0xA4A9, 0xA4C3, 0xA4E3, 0xA4E5, 0xA4E7,
                         0xA4EE, 0xA5A1, 0xA5A3, 0xA5A5, 0xA5A7, 0xA5A9, 0xA5C3, 0xA5E3, 0xA5E5, 0xA5E7, 0xA5EE,
                         0xA5F5, 0xA5F6, 0xA6E1, 0xA6E3, 0xA6E5, 0xA6E7, 0xA6E9, 0xA6EB, 0xA6EF, 0xA6F1, 0xA895,
                         0xA961, 0xA962, 0xA966, 0xA967, 0xA96F, 0xA971, 0xA972, 0xA973, 0xA974, 0xA975, 0xA977,
                         0xA979, 0xA97B}),
                "zh no-start");
    ExpectSetIs(zh.beforeDigit,
                Singles({'$', '+', '-', '\\', 0x0080, 0xA1E8, 0xA1C0, 0xA1E7, 0xA1EA, 0xA1ED, 0xA3A4, 0xA986}),
                "zh before-digit");
    ExpectSetIs(zh.afterDigit,
                Join({Singles({'%'}), {{0xA1E3, 0xA1E6}}, Singles({0xA1E9, 0xA1EB, 0xA3A5, 0xA846, 0xA848, 0xA987})}),
                "zh after-digit");

    const KinsokuSets& ko = LineBreak_KoreanSets;
    ExpectSetIs(ko.noEnd,
                Singles({'(', '[', '{', 0xA1B2, 0xA1B4, 0xA1B6, 0xA1B8, 0xA1BA, 0xA1BC, 0xA3A8, 0xA3DB, 0xA3FB}),
                "ko no-end");
    ExpectSetIs(ko.noStart,
                Singles({'!', ')', ',', '.', ':', ';', '?', ']', '}', 0xA1A2, 0xA1A3, 0xA1B5, 0xA1B7, 0xA1B9, 0xA1BB,
                         0xA1BD, 0xA1B3, 0xAAA1, 0xAAA3, 0xAAA5, 0xAAA7, 0xAAA9, 0xAAC3, 0xAAE3, 0xAAE5, 0xAAE7,
                         0xAAEE, 0xABA1, 0xABA3, 0xABA5, 0xABA7, 0xABA9, 0xABC3, 0xABE3, 0xABE5, 0xABE7, 0xABEE,
                         0xABF5, 0xABF6, 0xA3A1, 0xA3A9, 0xA3AC, 0xA3AE, 0xA3BA, 0xA3BB, 0xA3BF, 0xA3DD, 0xA3FD}),
                "ko no-start");
    // '$' and '\\' are missing from the Korean no-end list, so this set binds them to a following
    // digit only. In Japanese they are no-end as well and hold on to whatever follows.
    ExpectSetIs(ko.beforeDigit,
                Singles({'$', '+', '-', '\\', 0xA1BE, 0xA1CC, 0xA1CD, 0xA2B4, 0xA2E0, 0xA2E6, 0xA3A4, 0xA3DC}),
                "ko before-digit");
    ExpectSetIs(ko.afterDigit,
                Join({Singles({'%'}), {{0xA1C6, 0xA1C9}}, Singles({0xA1CB, 0xA2B5, 0xA2B6, 0xA3A5, 0xA7D9})}),
                "ko after-digit");

    const KinsokuSets& tw = LineBreak_TraditionalChineseSets;
    ExpectSetIs(tw.noEnd, Singles({'(', '[', '{', 0xA15D, 0xA15F, 0xA161, 0xA163, 0xA165, 0xA167, 0xA169, 0xA16B,
                                   0xA16D, 0xA16F, 0xA171, 0xA173, 0xA175, 0xA177, 0xA179, 0xA17B, 0xA17D, 0xA1A1,
                                   0xA1A3, 0xA1A9}),
                "tw no-end");
    // The gap at 0xA145 between the first two ranges is deliberate to the check: joining them
    // would demand a code that the set does not hold.
    ExpectSetIs(tw.noStart,
                Join({Singles({'!', ')', ',', '.', ':', ';', '?', ']', '}'}), {{0xA141, 0xA144}, {0xA146, 0xA149}},
                      Singles({0xA14D, 0xA14F}), {{0xA151, 0xA154}},
                      Singles({0xA15E, 0xA160, 0xA162, 0xA164, 0xA166, 0xA168, 0xA16A, 0xA16C, 0xA16E, 0xA170,
                               0xA172, 0xA174, 0xA176, 0xA178, 0xA17A, 0xA17C, 0xA17E, 0xA1A2, 0xA1A4, 0xA1AA})}),
                "tw no-start");
    ExpectSetIs(tw.beforeDigit, Singles({'$', '+', '-', '\\', 0xA1D3, 0xA243, 0xA244, 0xA247, 0xA24C, 0xA3E1}),
                "tw before-digit");
    // Before-digit and after-digit codes interleave here: 0xA247 belongs to the former, its
    // neighbours 0xA246 and 0xA248 to the latter. A range across them would be wrong.
    ExpectSetIs(tw.afterDigit,
                Singles({'%', 0xA1AB, 0xA1AC, 0xA246, 0xA248, 0xA24A, 0xA24B, 0xA24D, 0xA258}), "tw after-digit");
}

// A break is asked for between the two codes: first would end a line and second would begin the
// next, so swapping them can change the answer.
struct Pair {
    uint16_t first, second;
    bool allowed;
};

// Selection must come first, since the break query takes only the player and the two codes. If it
// fails, this language's pairs are skipped; a wrong pair is reported and the rest still run.
void ExpectPairs(Player* p, int32_t index, std::initializer_list<Pair> pairs)
{
    ASSERT_EQ(1, Text_SelectEncoding(p, index));
    for (const Pair& c : pairs)
        EXPECT_EQ(c.allowed, Text_CanBreakBetween(p, c.first, c.second))
            << "index " << index << ": " << std::hex << c.first << " | " << c.second;
}

TEST(LineBreak, EachLanguageBreaksByItsRules)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    // Western: only at blanks and after a hyphen.
    ExpectPairs(p, 0, {{'a', 'b', false}, {'a', ' ', true}, {' ', 'b', true}, {'x', '-', false}, {'-', 'y', true},
                       {'-', 0xE9, true}, {'a', '\t', true}, {0xE9, 0xE8, false}});
    // UTF-8: two CJK characters are never separated.
    ExpectPairs(p, 9, {{0x3042, 0x3044, false}, {0x3042, ' ', true}, {'-', 0x3042, true}});
    // Japanese, by no selection and by the default record.
    for (int32_t index : {-1, 10}) {
        // '1' | 0x87A0 rests on the after-digit set alone, whereas '1' | 0x818B is refused by
        // no-start too. A backslash may begin a line after 'a' but, being no-end, may not be
        // parted from a second backslash.
        ExpectPairs(p, index,
                    {{0x82A0, 0x8142, false}, {0x8175, 0x82A0, false}, {'$', '5', false}, {'5', '%', false},
                     {0x8190, '1', false}, {0x82A0, 0x82A2, true}, {'a', 'b', false}, {'a', '$', true},
                     {'\\', '\\', false}, {'a', '\\', true}, {'a', 0x82A0, true}, {'-', 'a', true},
                     {'a', ' ', true}, {'1', 0x818B, false}, {'1', 0x87A0, false}});
    }
    // Korean: Hangul syllables part; 0xA1A3 never begins a line.
    ExpectPairs(p, 3, {{0xB0A1, 0xB0A2, true}, {0xB0A1, 0xA1A3, false}, {'(', 'a', false}, {'-', 'a', true}});
    // 0x80 is listed only in the Simplified Chinese before-digit set, so its pair with '5' tells
    // this language from the others.
    ExpectPairs(p, 4, {{0xB0A1, 0xB0A2, true}, {0xA1B2, 0xB0A1, false}, {0xB0A1, 0xA1A3, false},
                       {0xB0A1, '5', true}, {'%', '5', false}, {'5', '%', false}, {0x80, '5', false}});
    // One refusal for each Traditional Chinese set: 0xA15D is no-end, 0xA141 no-start, 0xA1D3
    // before-digit and 0xA258 after-digit. The first pair has neither code in any set and may
    // part.
    ExpectPairs(p, 2, {{0xA440, 0xA441, true}, {0xA15D, 0xA440, false}, {0xA440, 0xA141, false},
                       {0xA1D3, '5', false}, {'5', 0xA258, false}});
}

}  // namespace
